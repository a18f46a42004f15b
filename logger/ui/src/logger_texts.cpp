/*
 * Supplies the logger windows' default texts and a shared OK/Cancel button row. The table pairs
 * each LoggerTextId with its English text, and RegisterLoggerUiTexts hands the whole table to the
 * text registry in one call. That call must come before UiText is asked for these ids, because
 * OkCancelButtons and every logger window read their labels through it.
 */
#include "logger_texts_p.h"
#include "logger_ui/logger_windows.h"

#include "core/ui_text.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace pictrail {

namespace {

using namespace logger_ui;

// One entry per text id, in the enum's order; the last three texts each hold a %s placeholder for
// a single argument.
constexpr UiTextEntry_S kLoggerTexts[] = {
    {kTextConfigureGps, "Configure GPS module"},
    {kTextConnectionSetting, "Connection Setting"},
    {kTextAutoScan, "Auto Scan GPS Module"},
    {kTextManualSetting, "Manual Setting"},
    {kTextComPort, "COM port:"},
    {kTextGpsLogSetting, "GPS Log Setting"},
    {kTextLogEvery, "Log every"},
    {kTextSeconds, "seconds"},
    {kTextMinimumDistance, "Minimum log distance:"},
    {kTextMeters, "meters"},
    {kTextReconnect, "Reconnect..."},
    {kTextColumnTrackName, "Track Name"},
    {kTextColumnStartTime, "Start Time"},
    {kTextColumnEndTime, "End Time"},
    {kTextColumnTotalDistance, "Total Distance"},
    {kTextTrackListTitle, "Track List"},
    {kTextColumnColor, "Color"},
    {kTextColumnDuration, "Duration"},
    {kTextRenameCaption, "Rename"},
    {kTextOldName, "Old Name:"},
    {kTextNewName, "New Name:"},
    // The original table's spelling, which translations key on.
    {kTextColumnLineWidth, "Line Width"},
    {kTextOk, "OK"},
    {kTextCancel, "Cancel"},
    {kTextRenameTip, "Rename the track"},
    {kTextColorTip, "Click to choose the track's colour"},
    {kTextWidthTip, "Click to choose the track's line width"},
    {kTextTickAllTip, "Tick or clear every track"},
    {kTextChooseColor, "Track Colour"},
    {kTextPortListTip, "The serial ports of this computer. Type the name of another port (a pseudo-terminal, a "
                       "device not listed) to use it."},
    {kTextLoggerAnswers, "The logger answers on %s."},
    {kTextNotConnected, "Not connected: %s"},
    {kTextLastAnsweredOn, "It last answered on %s."},
};

} // namespace

void RegisterLoggerUiTexts()
{
    RegisterUiTexts(kLoggerTexts);
}

QDialogButtonBox *logger_ui::OkCancelButtons(QDialog *dialog)
{
    // The box is created without a parent, and the caller's layout takes ownership when it adds
    // the box. Its standard roles are kept, so the accepted and rejected signals still fire and
    // close the dialog with the matching result.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(UiText(kTextOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(UiText(kTextCancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace pictrail
