/*
 * Shows a photo large enough to read a clock pictured in it and lets the user type the time that
 * clock shows. The reading starts as the camera's own time. ParseClockReading checks it on each
 * edit and gives the result once the dialog is accepted. The dialog keeps its place on screen
 * between uses.
 */
#include "photo_texts_p.h"
#include "photo_ui/photo_windows.h"

#include "core/ui_text.h"
#include "photo/camera_clock.h"
#include "core_ui/dialog_position.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pictrail {

namespace {

// Large enough to read a clock's digits on a screen in the photo.
constexpr QSize kPictureBox(720, 540);

QImage pictureOf(const QString &path)
{
    // Auto-transform applies the file's orientation tag, so a sideways shot is shown upright.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // When the reader cannot tell the size before decoding, the picture is read at full size.
    // Otherwise it is scaled to fit the box: 4000x3000 becomes 720x540, and 3000x4000 becomes
    // 405x540.
    if (size.isValid())
        reader.setScaledSize(size.scaled(kPictureBox, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

std::optional<TimeTicks> RunClockReadingDialog(QWidget *parent, const QString &photoPath, TimeTicks cameraTime)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CClockReadingDlg"));
    dialog.setWindowTitle(UiText(kPhotoTextClockCaption));

    auto *picture = new QLabel;
    picture->setAlignment(Qt::AlignCenter);
    const QImage image = pictureOf(photoPath);
    if (image.isNull())
        picture->setText(UiText(kPhotoTextPhotoUnavailable));
    else
        picture->setPixmap(QPixmap::fromImage(image));

    auto *prompt = new QLabel(UiText(kPhotoTextClockPrompt));
    prompt->setWordWrap(true);
    auto *said = new QLabel(UiText(kPhotoTextCameraSaid).arg(ClockReadingText(cameraTime)));
    // A time of day is enough ("11:15:42"); the whole date and time is taken too.
    auto *reading = new QLineEdit(ClockReadingText(cameraTime));
    reading->setObjectName(QStringLiteral("clockReading"));
    auto *form = new QFormLayout;
    form->addRow(UiText(kPhotoTextClockReading), reading);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(UiText(kPhotoTextOk));
    // OK stays enabled only while the text parses against the camera time. textChanged is not sent
    // for the starting text, so OK starts enabled.
    QObject::connect(reading, &QLineEdit::textChanged, ok, [ok, cameraTime](const QString &text) {
        ok->setEnabled(ParseClockReading(text, cameraTime).has_value());
    });
    buttons->button(QDialogButtonBox::Cancel)->setText(UiText(kPhotoTextCancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(picture, 1);
    layout->addWidget(prompt);
    layout->addWidget(said);
    layout->addLayout(form);
    layout->addWidget(buttons);
    reading->setFocus();
    // The time of day is what the user types over.
    reading->setSelection(11, 8);
    KeepDialogPosition(&dialog, QStringLiteral("CClockReadingDlg-Saved-Position"));

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The final text is parsed again against the camera time to give the answer.
    return ParseClockReading(reading->text(), cameraTime);
}

} // namespace pictrail
