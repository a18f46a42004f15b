/*
 * Serves the program's user-interface texts by numeric id. UiText looks an id up first in the
 * language table that SetUiLanguageTexts installs, then in the built-in English table, then among
 * the English texts added by RegisterUiTexts, and gives an empty string when none of them has it.
 * UiTextWith takes the text UiText finds and fills its %s placeholders in order. One mutex guards
 * the language table and the registered texts, so lookups, registration and language changes can
 * run on different threads; the built-in table is constant and is read without the lock.
 */
#include "core/ui_text.h"

#include <algorithm>
#include <mutex>

namespace pictrail {

namespace {

// Built-in English texts keyed by id, which englishOf searches linearly. An id found here cannot
// be replaced by RegisterUiTexts, only shadowed by a language table.
constexpr UiTextEntry_S kEnglish[] = {
    {kTextNameInvalid, "Name exists or is invaild. Please give another new name."},
    {kTextIconExists, "Icon %s is existing in icon pool.\nReplace it with the imported icon?"},
    {kTextTemplateExists, "Template project %s exists.\nReplace it with the current project?"},
    {kTextDeleteActiveProject, "Delete current active project - %s?"},
    {kTextCreateFolderFailed, "Fail to create directory - %s !"},
    {kTextNotAFolder, "'%s' is not a directory!"},
    {kTextProjectMissing, "Project - '%s' is not exist."},
    {kTextDeleteProjectFailed, "Failed to delete project - %s!"},
    {kTextRenameProjectFailed, "Failed to rename project - %s!"},
    {kTextRenameFolderFailed, "Failed to rename directory - %s!"},
    {kTextTemplateMissing, "Template project '%s' is not exist."},
    {kTextDeleteTemplateFailed, "Failed to delete template project - %s!"},
    {kTextCreateMapFailed, "Failed to create map - %s!"},
    {kTextDeleteFileFailed, "Failed to delete file - %s!"},
    {kTextCreateFileFailed, "Failed to create file - %s!"},
    {kTextNoActiveProject, "There is no active project!"},
    {kTextCopyFileFailed, "Failed to copy file - %s!"},
    {kTextMoveFileFailed, "Failed to move file - %s!"},
    {kTextConfirmDelete, "Are you sure you want to delete %s?"},
    {kTextMetric, "Metric"},
    {kTextImperial, "Imperial"},
    {kTextNautical, "Nautical"},
    {kTextGeneratingKmz, "Generating KMZ file..."},
    {kTextShiftingPhotoTime, "Shifting photo time..."},
    {kTextWritingGps, "Writing GPS info into photos..."},
    {kTextConnectFailed, "Failed to connect GPS module!"},
    {kTextWriteDeviceFailed, "Failed to write data into GPS module!"},
    {kTextReadDeviceFailed, "Failed to read data from GPS module!"},
    {kTextWriteProjectFailed, "Failed to write data into current project!"},
    {kTextTempFileFailed, "Failed to open temp file!"},
    {kTextConnecting, "Connecting to GPS module..."},
    {kTextDescription, "Description"},
    {kTextNoDeviceData, "No data in device."},
    {kTextAddingPhotos, "Add Photos..."},
    {kTextConfirmClearLog, "Are you sure you want to clear all data?"},
    {kTextClearingLog, "Clearing GPS log..."},
    {kTextConnectReminder, "Please connect to data logger and turn on the switch before reading the log."},
    {kTextSelectTrack, "Select Track"},
    {kTextUploadToFlickr, "Upload Photos to Flickr..."},
    {kTextStepFirmware, "Please contact with your distributor for update firmware."},
    {kTextStepEntry, "Retrieve Log data #%d entry ..."},
    {kTextStepSector, "Retrieve log data from %dth sector ..."},
    {kTextStepLine, "Creating %dth line ... "},
    {kTextStepScan, "Scan %dth comport ... "},
    {kTextStepReadLog, "Read log ... "},
    {kTextStepReadStatus, "Read status ... "},
    {kTextStepClearLog, "Clear log ... "},
    {kTextStepConfigure, "Configure log ..."},
    {kTextSelectTracksToAdd, "Please select tracks to add to current project:"},
    {kTextSelectTracksAfterRead, "Please select tracks to add to current project:"},
    {kTextSelectTracksToExport, "Please select tracks to export:"},
    {kTextExportTracksFailed, "Failed to export track(s)!"},
    {kTextOpenProjectFailed, "Failed to open project - %s."},
    // The texts below are this program's own: the original tables gave the two project results
    // no English message, and the framework's texts were not in them.
    {kTextSaveProjectFailed, "Failed to save project - %s!"},
    {kTextProjectExists, "A project named '%s' exists already."},
    {kTextAskToSave, "Save changes to %s?"},
    {kTextNoProgressWindow, "Couldn't show the progress window."},
    {kTextReplaceProjectWithArchive, "Project %s exists.\nReplace it with the project of the archive?"},
    {kTextProjectInUse, "Project '%s' is in use by another Pictrail."},
    {kTextPhotoChangedSinceAdded,
     "%s has changed since it was added to the project and is left as it is.\nAdd it again to take it as it is now."},
    {kTextPhotosAlreadyThere, "%s photo(s) already in the project were skipped."},
    {kTextPhotosTakenAnew, "%s photo(s) in the project had changed or were missing and were taken as they are now."},
    {kTextPhotosUnreadable, "%s file(s) could not be read as photos:\n%s"},
    {kTextArchiveUnreadable, "The file cannot be read."},
    {kTextArchiveNotAnArchive, "The file is no project archive: it is no ZIP archive, or its directory is damaged."},
    {kTextArchiveDamaged, "The archive is damaged or cut short."},
    {kTextArchiveFailsCheck, "The archive is damaged: the data of an entry fail their check (CRC)."},
    {kTextArchiveTooLarge,
     "The archive would unpack to far more than a project takes, or to more than the disk holds."},
    {kTextArchiveUnsafeEntry, "The archive holds an entry that would land outside the project's folder: %s"},
    {kTextArchiveNoProject, "The archive holds no project description that can be read."},
    {kTextArchiveBadDatabase, "The archive's project database cannot be opened: %s."},
    {kTextPhotoUnsupported, "Only JPEG and TIFF files take the tags this program writes."},
    {kTextPhotoUnreadable, "The file cannot be read whole, or its metadata are damaged."},
    {kTextPhotoNotWritable, "A new copy could not be written beside it: its folder is read-only, or the disk is full."},
    {kTextPhotoNotReplaced, "The photo is read-only, or another program changed it meanwhile."},
    {kTextPhotoChangedReason,
     "It has changed since it was added to the project; add it again to take it as it is now."},
    {kTextPhotoNotLossless, "Its width or height is not a whole number of JPEG blocks, so it turns only by being "
                            "compressed again."},
    {kTextPhotoDamagedTiffHeader, "Its EXIF segment (APP1) does not begin with a sound TIFF header, so no tag can "
                                  "be added without damaging it. The file was left as it was."},
    {kTextPhotoDamagedImageDirectory, "The first image directory (IFD0) of its EXIF segment, which every new tag "
                                      "must be linked into, runs past the end of the segment. The file was left as it was."},
    {kTextPhotoDamagedExifDirectory, "Its EXIF directory, where the capture time belongs, is damaged: its pointer, "
                                     "its table or the value to be replaced lies outside the EXIF segment. The file "
                                     "was left as it was."},
    {kTextPhotoDamagedGpsDirectory, "Its GPS directory is damaged: its pointer, its table or a value to be "
                                    "replaced lies outside the EXIF segment. The file was left as it was."},
    {kTextPhotoExifSegmentFull, "Its EXIF segment would grow beyond the 64 KB a JPEG segment can hold. The file "
                                "was left as it was."},
    {kTextPhotoSidecarNotXmp, "Its XMP sidecar does not read as XMP. The sidecar was left as it was."},
    {kTextGpsNotSavedTo, "GPS data could not be saved to %1 of %2 photos:"},
    {kTextAndMore, "... and %1 more."},
    {kTextResultGpsWritten, "GPS written into %1 of %2 photos."},
    {kTextResultTracksRead, "%1 track(s) read from the logger."},
    {kTextResultTracksWritten, "%1 track(s) written to %2."},
    {kTextResultKmzWritten, "Google Earth package written to %1."},
    {kTextNoKmlViewer, "No program that shows Google Earth files (KML) is installed here.\nSave the tracks and "
                       "photos as a KMZ package instead?"},
    {kTextConfirmRemoveTrack, "Delete the track \"%s\" with its points from the project?\nIts photos are matched "
                              "again to the other tracks."},
    {kTextShiftOutOfRange,
     "The shift would take the capture time of %s outside the years 1900 to 9999: no photo was changed."},
};

// Guards languageTexts as well as registeredTexts. Every public function here except UiTextWith
// takes it itself, and UiTextWith reaches the tables only through UiText.
std::mutex languageMutex;
// Texts of the current language, replaced as a whole by SetUiLanguageTexts; an id missing here
// falls back to English.
QHash<int, QString> languageTexts;
// Stores the callers' pointers, not copies of the strings, so the texts passed to RegisterUiTexts
// must stay alive as long as they can be looked up.
QHash<int, const char *> registeredTexts; // guarded by languageMutex

// The caller must already hold languageMutex because this reads registeredTexts. The mutex is not
// recursive, so this function must not lock it again. Returns null when no English text exists for
// the id.
const char *englishOf(int id)
{
    for (const UiTextEntry_S &entry : kEnglish) {
        if (entry.id == id)
            return entry.english;
    }
    const auto registered = registeredTexts.constFind(id);
    return registered != registeredTexts.constEnd() ? *registered : nullptr;
}

} // namespace

// The result is a copy taken under the lock, so a later SetUiLanguageTexts cannot change text that
// was already returned.
QString UiText(int id)
{
    std::lock_guard lock(languageMutex);
    const auto translated = languageTexts.constFind(id);
    if (translated != languageTexts.constEnd())
        return *translated;
    const char *english = englishOf(id);
    // An unknown id gives an empty QString, not a placeholder or the id.
    return english != nullptr ? QString::fromUtf8(english) : QString();
}

// The first registration wins. An id that already has English text, built in or registered
// earlier, is skipped, so one caller cannot replace another's text. A duplicate id within one span
// also keeps its first entry, because that entry is inserted before the second one is checked.
void RegisterUiTexts(std::span<const UiTextEntry_S> texts)
{
    std::lock_guard lock(languageMutex);
    for (const UiTextEntry_S &entry : texts) {
        if (englishOf(entry.id) == nullptr)
            registeredTexts.insert(entry.id, entry.english);
    }
}

// Lists every id that has English text, built-in ones first and registered ones after, then sorts
// them ascending. Registered ids never repeat built-in ones because RegisterUiTexts skips those.
// Ids that appear only in the language table are not listed.
std::vector<int> KnownUiTextIds()
{
    std::lock_guard lock(languageMutex);
    std::vector<int> ids;
    for (const UiTextEntry_S &entry : kEnglish)
        ids.push_back(entry.id);
    for (auto it = registeredTexts.constBegin(); it != registeredTexts.constEnd(); ++it)
        ids.push_back(it.key());
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString UiTextWith(int id, const QString &argument)
{
    // Wraps the single argument in a list for the general overload.
    return UiTextWith(id, {argument});
}

QString UiTextWith(int id, std::initializer_list<QString> arguments)
{
    QString text = UiText(id);
    qsizetype from = 0;
    for (const QString &argument : arguments) {
        // Each pass finds the next %s at or after 'from'. For example, "%s file(s) could not be
        // read as photos:\n%s" with {"3", "a.jpg"} becomes "3 file(s) could not be read as
        // photos:\na.jpg".
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        // When there are more arguments than placeholders, the rest are ignored. When there are
        // fewer, the remaining %s stay in the text as written.
        if (at < 0)
            break;
        text.replace(at, 2, argument);
        // The search resumes after the inserted argument, so a %s inside an argument is never
        // itself replaced.
        from = at + argument.size();
    }
    return text;
}

// Takes the table by value and moves it in, so the work done under the lock is only a swap.
// Passing an empty hash makes every id fall back to English.
void SetUiLanguageTexts(QHash<int, QString> texts)
{
    std::lock_guard lock(languageMutex);
    languageTexts = std::move(texts);
}

} // namespace pictrail
