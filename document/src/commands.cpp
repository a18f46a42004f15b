/*
 * Holds the document's command table and the two lookups over it. Each entry ties a menu id and an
 * optional toolbar id to a menu text, an enabling rule and the action the document runs. Entries
 * with an empty menu text are still found and enabled by their rule. DocumentCommands returns the
 * whole table in menu order, and FindDocumentCommand searches it by either id.
 */
#include "document/commands.h"

#include <algorithm>

namespace pictrail {

namespace {

// Entries are in menu order, grouped File, Photo, Track, then those without a menu entry; text
// after a tab in a menu text is the shortcut. A second id of 0 marks an entry with no toolbar
// button.
constexpr DocCommand_S kCommands[] = {
    // File
    {{kCmdOpenProject, 0}, "&Open Project...\tCtrl+O", DocRule::Always, DocAction::OpenProject},
    {{kCmdSaveProject, 0}, "&Save Project\tCtrl+S", DocRule::ProjectOpen, DocAction::SaveProject},
    {{kCmdSaveProjectAs, 0}, "Save Project &As", DocRule::ProjectOpen, DocAction::SaveProjectAs},
    {{kCmdExportTracks, 0}, "Export &Track(s)...", DocRule::ProjectHasTracks, DocAction::ExportTracks},
    {{kCmdViewInGoogleEarth, kCmdViewInGoogleEarthButton},
     "&View in Google Earth",
     DocRule::ProjectOpen,
     DocAction::ViewInGoogleEarth},
    {{kCmdExportKmz, kCmdExportKmzButton}, "&Export as KMZ...\tCtrl+E", DocRule::ProjectOpen, DocAction::ExportKmz},
    {{kCmdExit, 0}, "E&xit", DocRule::FrameworkRule, DocAction::Framework},
    // Photo
    {{kCmdAddPhotosFromFolder, kCmdAddPhotosFromFolderButton},
     "From F&older...\tCtrl+Shift+A",
     DocRule::ProjectOpen,
     DocAction::AddPhotosFromFolder},
    {{kCmdAddPhotosFromFiles, kCmdAddPhotosFromFilesButton},
     "From F&iles...",
     DocRule::ProjectOpen,
     DocAction::AddPhotosFromFiles},
    {{kCmdRemovePhoto, 0}, "&Remove Photo", DocRule::CurrentPhoto, DocAction::RemovePhoto},
    {{kCmdWriteGps, kCmdWriteGpsButton}, "&Write GPS Info into Photos\tCtrl+G", DocRule::HasPhotos, DocAction::WriteGps},
    {{kCmdUploadToFlickr, kCmdUploadToFlickrButton},
     "&Upload Photos to Flickr...",
     DocRule::HasPhotos,
     DocAction::UploadToFlickr},
    {{kCmdShiftPhotoTime, kCmdShiftPhotoTimeButton},
     "&Shift Photo Time...",
     DocRule::HasPhotos,
     DocAction::ShiftPhotoTime},
    {{kCmdSyncCameraClock, 0}, "Set Camera &Clock from Photo...", DocRule::CurrentPhoto, DocAction::SyncCameraClock},
    {{kCmdRestoreOriginalTags, 0},
     "Restore &Original Tags...",
     DocRule::HasPhotos,
     DocAction::RestoreOriginalTags},
    // Track
    {{kCmdReadLog, kCmdReadLogButton}, "&Read Log...\tCtrl+L", DocRule::Always, DocAction::ReadLog},
    {{kCmdImportTrackFiles, 0}, "&Import Track File(s)...", DocRule::ProjectOpen, DocAction::ImportTrackFiles},
    {{kCmdClearLog, 0}, "&Clear Log", DocRule::Always, DocAction::ClearLog},
    {{kCmdConfigGps, 0}, "Config &GPS...", DocRule::Always, DocAction::ConfigGps},
    {{kCmdRemoveSelectedObject, 0},
     "&Remove Selected Object\tDel",
     DocRule::SelectedObject,
     DocAction::RemoveSelectedObject},
    {{kCmdProperties, 0}, "&Properties", DocRule::SelectedObject, DocAction::Properties},
    // Kept without a menu entry.
    {{kCmdExportProject, 0}, "", DocRule::ProjectOpen, DocAction::ExportProject},
    {{kCmdImportProject, 0}, "", DocRule::Always, DocAction::ImportProject},
    {{kCmdInsertMap, 0}, "", DocRule::ProjectOpen, DocAction::InsertMap},
    {{kCmdReplaceMapImage, 0}, "", DocRule::MapShown, DocAction::ReplaceMapImage},
    {{kCmdAddNewPlaceMark, 0}, "", DocRule::MapShown, DocAction::AddNewPlaceMark},
    {{kCmdZoomInMap, 0}, "", DocRule::MapShown, DocAction::ZoomIn},
    {{kCmdPrint, 0}, "", DocRule::MapShown, DocAction::Framework},
    {{kCmdPrintPreview, 0}, "", DocRule::MapShown, DocAction::Framework},
    {{kCmdNewProject, 0}, "", DocRule::Always, DocAction::Nothing},
    {{kCmdSaveProjectAsTemplate, 0}, "", DocRule::Always, DocAction::Nothing},
    {{kCmdCalibrate, 0}, "", DocRule::Always, DocAction::Nothing},
    {{kCmdBlankMap, 0}, "", DocRule::Always, DocAction::Nothing},
    {{kCmdRemoveMap, 0}, "", DocRule::Always, DocAction::Nothing},
};

} // namespace

std::span<const DocCommand_S> DocumentCommands()
{
    // The array converts to a span over the static table, so callers read the entries in place.
    return kCommands;
}

const DocCommand_S *FindDocumentCommand(int id)
{
    // Zero is the empty toolbar slot, so without this check it would match the first entry whose
    // second id is 0.
    if (id == 0)
        return nullptr;
    // A linear scan that accepts either slot, so a toolbar id finds the same entry as its menu id;
    // kCmdReadLogButton, for example, finds the Read Log entry. Only the first match is returned,
    // so a duplicated id would hide the later entry.
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands), [id](const DocCommand_S &command) {
        return command.ids[0] == id || command.ids[1] == id;
    });
    // The pointer is into the static table and stays valid for the whole run.
    return found != std::end(kCommands) ? &*found : nullptr;
}

} // namespace pictrail
