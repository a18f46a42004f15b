#pragma once

#include <QString>

namespace pictrail {

// Texts of the main window: the ids of the original string table, then the program's own.
enum AppTextId : int {
    kTextWndTabs = 96,
    kTextPhotoView = 97,
    kTextPhotoList = 99,
    kTextAltitudeView = 126, // the chart pages' tabs
    kTextSpeedView = 127,
    kTextTrackList = 245,
    kTextOkButton = 61195,
    kTextCancelButton = 61196,
    kTextMenuFile = 94001,
    kTextMenuPhoto,
    kTextMenuTrack,
    kTextMenuTools,
    kTextMenuHelp,
    kTextMenuAddPhotos,
    kTextToolbarPhoto,
    kTextToolbarTitle,
    kTextReady,
    kTextNoProject,
    kTextOverviewTracks,
    kTextOverviewNoTracks,
    kTextOverviewPhotos,
    kTextOverviewNoPhotos,
    kTextOverviewPlaceMarks,
    kTextRoadReadLog,
    kTextRoadAddPhotos,
    kTextRoadWriteGps,
    kTextRoadExportKmz,
    kTextStatusCounts,
    kTextManualMissing,
    kTextAboutTitle,
    kTextAboutVersion,
    kTextAboutBuildDate,
    kTextAboutDescription,
    kTextMenuRecentProjects,
    kTextNoRecentProjects,
};

// Commands of the program rather than the document.
enum AppCommandId : int {
    kCmdAbout = 57664,
    kCmdUsersManual = 32951,
    kCmdOnlineSupport = 33005,
    kCmdSoftwareUpdate = 33012,
    kCmdIconManager = 32863,
    kCmdOptions = 32804,
    kCmdProjectManager = 94100, // the program's own: File > Projects...
};

// Registers the main window's texts and the menu texts of every command.
void RegisterAppUiTexts();

// A menu text of a command in the interface language, without its shortcut.
QString MenuText(int commandId);
// The shortcut written after a tab in the English menu text ("Ctrl+O"); empty without one.
QString MenuShortcut(int commandId);

} // namespace pictrail
