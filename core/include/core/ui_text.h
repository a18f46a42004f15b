#pragma once

#include <QHash>
#include <QString>

#include <initializer_list>
#include <span>
#include <vector>

namespace pictrail {

// Ids of the user-visible texts that logic code needs. The windows' own texts join the
// table with the user interface.
enum UiTextId : int {
    kTextNameInvalid = 24,
    kTextIconExists = 31,
    kTextTemplateExists = 32,
    kTextDeleteActiveProject = 33,
    kTextCreateFolderFailed = 34,
    kTextNotAFolder = 35,
    kTextProjectMissing = 36,
    kTextDeleteProjectFailed = 37,
    kTextRenameProjectFailed = 38,
    kTextRenameFolderFailed = 39,
    kTextTemplateMissing = 40,
    kTextDeleteTemplateFailed = 41,
    kTextCreateMapFailed = 42,
    kTextDeleteFileFailed = 44,
    kTextCreateFileFailed = 45,
    kTextNoActiveProject = 46,
    kTextCopyFileFailed = 47,
    kTextMoveFileFailed = 48,
    kTextConfirmDelete = 51,
    kTextMetric = 93,
    kTextImperial = 94,
    kTextNautical = 95,
    kTextGeneratingKmz = 116,
    kTextShiftingPhotoTime = 117,
    kTextWritingGps = 118,
    kTextConnectFailed = 119,
    kTextWriteDeviceFailed = 120,
    kTextReadDeviceFailed = 122,
    kTextWriteProjectFailed = 123,
    kTextTempFileFailed = 124,
    kTextConnecting = 125,
    kTextDescription = 135,
    kTextNoDeviceData = 136,
    kTextAddingPhotos = 138,
    kTextConfirmClearLog = 139,
    kTextClearingLog = 141,
    kTextConnectReminder = 168,
    kTextSelectTrack = 173,
    kTextUploadToFlickr = 181,
    kTextStepFirmware = 223,
    kTextStepEntry = 224,
    kTextStepSector = 225,
    kTextStepLine = 226,
    kTextStepScan = 227,
    kTextStepReadLog = 228,
    kTextStepReadStatus = 229,
    kTextStepClearLog = 230,
    kTextStepConfigure = 231,
    kTextSelectTracksToAdd = 236,
    kTextSelectTracksAfterRead = 254,
    kTextSelectTracksToExport = 255,
    kTextExportTracksFailed = 256,
    kTextOpenProjectFailed = 23377,
    kTextSaveProjectFailed = 23380,
    kTextProjectExists = 23381,
    // This program's own texts.
    kTextAskToSave = 90001,
    kTextNoProgressWindow = 90002,
    kTextReplaceProjectWithArchive = 90010,
    kTextProjectInUse = 90011,
    kTextPhotoChangedSinceAdded = 90012,
    kTextPhotosAlreadyThere = 90013,
    kTextPhotosTakenAnew = 90014,
    kTextPhotosUnreadable = 90015,
    kTextShiftOutOfRange = 90016,
    kTextArchiveUnreadable = 90020,
    kTextArchiveNotAnArchive = 90021,
    kTextArchiveDamaged = 90022,
    kTextArchiveFailsCheck = 90023,
    kTextArchiveTooLarge = 90024,
    kTextArchiveUnsafeEntry = 90025,
    kTextArchiveNoProject = 90026,
    kTextArchiveBadDatabase = 90027,
    kTextPhotoUnsupported = 90030,
    kTextPhotoUnreadable = 90031,
    kTextPhotoNotWritable = 90032,
    kTextPhotoNotReplaced = 90033,
    kTextPhotoChangedReason = 90034,
    kTextPhotoNotLossless = 90035,
    kTextGpsNotSavedTo = 90036,
    kTextAndMore = 90037,
    kTextResultGpsWritten = 90040,
    kTextResultTracksRead = 90041,
    kTextResultTracksWritten = 90042,
    kTextResultKmzWritten = 90043,
    kTextNoKmlViewer = 90044,
    kTextConfirmRemoveTrack = 90045,
    kTextPhotoDamagedTiffHeader = 90046,
    kTextPhotoDamagedImageDirectory = 90047,
    kTextPhotoDamagedExifDirectory = 90048,
    kTextPhotoDamagedGpsDirectory = 90049,
    kTextPhotoExifSegmentFull = 90050,
    kTextPhotoSidecarNotXmp = 90051,
};

// An English text of the table. Windows register their own: the ids the original string table gave
// them, and beyond that the program's own ranges (90000 core, 91000 logger windows, 92000 photo
// windows, 93000 dialogs, 94000 the main window). Menu texts are registered under
// kMenuTextBase + command id.
struct UiTextEntry_S {
    int id;
    const char *english;
};

constexpr int kMenuTextBase = 1000000;

// Adds English texts to the table; an id already there keeps its text.
void RegisterUiTexts(std::span<const UiTextEntry_S> texts);

// Every id of the table, in rising order: the logic's and the registered ones.
std::vector<int> KnownUiTextIds();

// The text of a string-table id in the current interface language; the English text when
// the language has none, and an empty text for an unknown id.
QString UiText(int id);

// The text with its "%s" filled in by `argument` (texts without one come back unchanged).
QString UiTextWith(int id, const QString &argument);
// The text with its "%s" filled in by the arguments in turn.
QString UiTextWith(int id, std::initializer_list<QString> arguments);

// Installs the texts of the interface language (id to text); an empty table means English.
void SetUiLanguageTexts(QHash<int, QString> texts);

} // namespace pictrail
