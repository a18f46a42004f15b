#pragma once

class QDialog;
class QDialogButtonBox;

namespace pictrail::logger_ui {

// Texts of the logger's windows: the ids of the original string table, then the program's own
// (91000 to 91999).
enum LoggerTextId : int {
    kTextConfigureGps = 151,
    kTextConnectionSetting = 152,
    kTextAutoScan = 153,
    kTextManualSetting = 154,
    kTextComPort = 155,
    kTextGpsLogSetting = 156,
    kTextLogEvery = 157,
    kTextSeconds = 158,
    kTextMinimumDistance = 159,
    kTextMeters = 160,
    kTextReconnect = 161,
    kTextColumnTrackName = 232,
    kTextColumnStartTime = 233,
    kTextColumnEndTime = 234,
    kTextColumnTotalDistance = 235,
    kTextTrackListTitle = 245,
    kTextColumnColor = 246,
    kTextColumnDuration = 247,
    kTextRenameCaption = 248,
    kTextOldName = 249,
    kTextNewName = 250,
    kTextColumnLineWidth = 251,
    kTextOk = 61195,
    kTextCancel = 61196,
    kTextRenameTip = 91002,
    kTextColorTip = 91003,
    kTextWidthTip = 91004,
    kTextTickAllTip = 91005,
    kTextChooseColor = 91006,
    kTextPortListTip = 91007,
    kTextLoggerAnswers = 91008,
    kTextNotConnected = 91009,
    kTextLastAnsweredOn = 91010,
};

// OK and Cancel with the table's texts, accepting and rejecting `dialog`.
QDialogButtonBox *OkCancelButtons(QDialog *dialog);

} // namespace pictrail::logger_ui
