#include "core_ui/dialog_position.h"

#include "store/settings.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

namespace pictrail {

void KeepDialogPosition(QDialog *dialog, const QString &dialogName)
{
    const QByteArray saved = GetSavedDialogPosition(dialogName);
    if (!saved.isEmpty()) {
        const QRect before = dialog->geometry();
        // A rectangle left on a screen that is gone would open the dialog out of reach.
        if (dialog->restoreGeometry(saved) && QGuiApplication::screenAt(dialog->geometry().center()) == nullptr &&
            !QGuiApplication::screens().isEmpty())
            dialog->setGeometry(before);
    }
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, dialogName] { SetSavedDialogPosition(dialogName, dialog->saveGeometry()); });
}

} // namespace pictrail
