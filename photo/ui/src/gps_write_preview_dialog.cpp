/*
 * Lists the photos a GPS write would change and asks whether to write them, returning true only
 * when the user presses Write. Each plan becomes one row: the photo's name, the position its file
 * holds now (or a dash), the position to be written, and how matching placed it. Plans whose photo
 * changed since it was added show that instead of the match, greyed in that column. The prompt
 * gives the photo count and the precision, plus how many positions go into sidecars when there are
 * any. Nothing is written here; the caller acts on the answer.
 */
#include "photo_cells_p.h"
#include "photo_texts_p.h"
#include "photo_ui/photo_windows.h"

#include "core/ui_text.h"
#include "core_ui/dialog_position.h"
#include "photo/match_evidence.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace pictrail {

bool RunGpsWritePreviewDialog(QWidget *parent, const std::vector<GpsWritePlan_S> &plans, GpsPrecision precision)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CGpsWritePreviewDlg"));
    dialog.setWindowTitle(UiText(kPhotoTextWriteGpsCaption));
    // Hundredths precision also shows the altitude to be written to a tenth of a metre. Whole
    // seconds shows it in whole metres.
    const bool fine = precision == GpsPrecision::Hundredths;

    QString text = UiText(kPhotoTextWriteGpsPrompt)
                       .arg(plans.size())
                       .arg(UiText(fine ? kPhotoTextHundredths : kPhotoTextWholeSeconds));
    // RAW and HEIC photos (and JPEGs, when the options say so) keep their positions beside them.
    if (const auto sidecars = std::count_if(plans.begin(), plans.end(), [](const auto &plan) { return plan.intoSidecar; });
        sidecars > 0)
        text += QLatin1Char(' ') + UiText(kPhotoTextIntoSidecars).arg(sidecars);
    auto *prompt = new QLabel(text);
    prompt->setWordWrap(true);

    auto *list = new QTreeWidget;
    list->setObjectName(QStringLiteral("gpsWrites"));
    list->setRootIsDecorated(false);
    list->setAlternatingRowColors(true);
    list->setHeaderLabels({UiText(kPhotoTextName), UiText(kPhotoTextInFileNow), UiText(kPhotoTextToWrite),
                           UiText(kTextMatchColumn)});
    for (const GpsWritePlan_S &plan : plans) {
        // The position now in the file always shows its altitude to a tenth, whatever precision
        // was chosen.
        const QString now = plan.inFile ? PositionText(plan.inFile->latitude, plan.inFile->longitude,
                                                       plan.inFile->altitude, true)
                                        : QStringLiteral("\u2014");
        const QString match =
            plan.changedSinceAdded ? UiText(kPhotoTextChangedSinceAdded) : MatchEvidenceText(plan.photo->match);
        auto *row = new QTreeWidgetItem(
            list, {plan.photo->name, now,
                   PositionText(plan.toWrite.latitude, plan.toWrite.longitude, plan.toWrite.altitude, fine), match});
        // The full path is the name column's tooltip.
        row->setToolTip(0, plan.photo->path);
        if (plan.changedSinceAdded)
            row->setForeground(3, list->palette().brush(QPalette::Disabled, QPalette::Text));
    }
    // Columns fit their contents, and the last one takes the remaining width.
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->header()->setStretchLastSection(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(UiText(kPhotoTextWrite));
    buttons->button(QDialogButtonBox::Cancel)->setText(UiText(kPhotoTextCancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(prompt);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    dialog.resize(900, 420);
    // With focus on Write, pressing Enter or Space writes at once.
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    KeepDialogPosition(&dialog, QStringLiteral("CGpsWritePreviewDlg-Saved-Position"));
    return dialog.exec() == QDialog::Accepted;
}

} // namespace pictrail
