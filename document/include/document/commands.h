#pragma once

#include <array>
#include <span>

namespace pictrail {

// What the document does for a command.
enum class DocAction {
    ReadLog,
    ClearLog,
    ConfigGps,
    OpenProject,
    SaveProject,
    SaveProjectAs,
    ExportTracks,
    ViewInGoogleEarth,
    ExportKmz,
    AddPhotosFromFolder,
    AddPhotosFromFiles,
    RemovePhoto,
    WriteGps,
    UploadToFlickr,
    ShiftPhotoTime,
    RemoveSelectedObject,
    Properties,
    ExportProject,
    ImportProject,
    InsertMap,
    ReplaceMapImage,
    AddNewPlaceMark,
    ZoomIn,
    ImportTrackFiles,
    SyncCameraClock,
    RestoreOriginalTags,
    // Handled by the windows' framework (exit, printing); the document only rules enabling.
    Framework,
    // Kept for compatibility; does nothing.
    Nothing,
};

// When a command is enabled.
enum class DocRule {
    Always,
    ProjectOpen,
    ProjectHasTracks,
    CurrentPhoto,   // a project is open and there is a current photo
    HasPhotos,      // a project is open and the photo manager holds a photo
    SelectedObject, // a project is open and the map view has a selected object
    MapShown,       // a project is open and the view shows a map
    FrameworkRule,  // the framework decides
    Never,
};

struct DocCommand_S {
    std::array<int, 2> ids; // the menu's id and the toolbar's second id (0: none)
    const char *menuText;   // empty for commands without a menu entry
    DocRule rule;
    DocAction action;
};

// The command ids of the document.
enum DocCommandId : int {
    kCmdReadLog = 32995,
    kCmdReadLogButton = 32998,
    kCmdImportTrackFiles = 33020,
    kCmdSyncCameraClock = 33021,
    kCmdRestoreOriginalTags = 33022,
    kCmdClearLog = 32996,
    kCmdConfigGps = 32997,
    kCmdOpenProject = 57601,
    kCmdSaveProject = 57603,
    kCmdSaveProjectAs = 57604,
    kCmdExportTracks = 33014,
    kCmdViewInGoogleEarth = 32969,
    kCmdViewInGoogleEarthButton = 33003,
    kCmdExportKmz = 32971,
    kCmdExportKmzButton = 33004,
    kCmdExit = 57665,
    kCmdAddPhotosFromFolder = 32991,
    kCmdAddPhotosFromFolderButton = 32999,
    kCmdAddPhotosFromFiles = 32992,
    kCmdAddPhotosFromFilesButton = 33000,
    kCmdRemovePhoto = 32975,
    kCmdWriteGps = 32977,
    kCmdWriteGpsButton = 33001,
    kCmdUploadToFlickr = 33008,
    kCmdUploadToFlickrButton = 33010,
    kCmdShiftPhotoTime = 32979,
    kCmdShiftPhotoTimeButton = 33006,
    kCmdRemoveSelectedObject = 32981,
    kCmdProperties = 32982,
    kCmdExportProject = 32790,
    kCmdImportProject = 32788,
    kCmdInsertMap = 32793,
    kCmdReplaceMapImage = 32947,
    kCmdAddNewPlaceMark = 32800,
    kCmdZoomInMap = 32811,
    kCmdNewProject = 57600,
    kCmdSaveProjectAsTemplate = 32865,
    kCmdCalibrate = 32794,
    kCmdBlankMap = 32796,
    kCmdRemoveMap = 32870,
    kCmdPrint = 57607,
    kCmdPrintPreview = 57609,
};

// Every command of the document, in menu order.
std::span<const DocCommand_S> DocumentCommands();
// The entry of an id; nullptr for ids that are not the document's.
const DocCommand_S *FindDocumentCommand(int id);

} // namespace pictrail
