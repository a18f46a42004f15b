#pragma once

#include "core/change_notifier.h"
#include "document/commands.h"
#include "document/document_ui.h"
#include "document/document_views.h"
#include "logger/logger_link.h"
#include "photo/photo_manager.h"
#include "project/project_flows.h"
#include "project/project_mgr.h"

#include <QString>

#include <optional>
#include <vector>

namespace pictrail {

// How a command ended. Per-item failures inside a batch (a photo that cannot be written) are
// shown as messages and leave the command Done.
enum class CommandOutcome { Done, Cancelled, Failed };

// The one document of a run: it stands for the open project and carries out every command,
// calling the subsystem that does the work, showing progress and messages, notifying the
// panes and keeping the modified flag and the title. It owns none of the project's data.
class CwayMarkDoc final : public ProjectDocument_V {
public:
    CwayMarkDoc(ProjectMgr &projects, CPhotoManager &photos, DocumentUi_V &ui, PortProvider_V &ports);
    ~CwayMarkDoc() override;
    CwayMarkDoc(const CwayMarkDoc &) = delete;
    CwayMarkDoc &operator=(const CwayMarkDoc &) = delete;

    // The windows that show the project (none: the document works without them).
    void setViews(DocumentViews_V *views);
    // Logger links are set up from the options unless settings are given here.
    void setLinkSettings(std::optional<LinkSettings_S> settings) { m_linkSettings = std::move(settings); }
    void setLinkTimings(const LinkTimings_S &timings) { m_linkTimings = timings; }

    // The modified flag and the title.
    void SetModifiedFlag(bool modified);
    bool IsModified() const { return m_modified; }
    const QString &title() const { return m_title; }
    const QString &pathName() const { return m_pathName; }
    // Asks to save unsaved changes, closes the project's map views and redraws the photo
    // view; false (and nothing changed) when the user cancels.
    bool DeleteContents();
    // The main window may close: unsaved changes were saved or given up.
    bool CanCloseFrame();
    // Save Project with the remembered archive path.
    bool DoFileSave();

    const QString &photoFolder() const { return m_photoFolder; }
    void setPhotoFolder(const QString &folder) { m_photoFolder = folder; }
    int imageFilterIndex() const { return m_imageFilterIndex; }
    void setImageFilterIndex(int index) { m_imageFilterIndex = index; }
    const std::vector<Map *> &mapViews() const { return m_mapViews; }
    int listenerId() const { return m_listener.id(); }

    // Commands by id.
    bool isCommandEnabled(int id) const;
    // Runs a command of the document; none for ids it does not handle.
    std::optional<CommandOutcome> runCommand(int id);

    // The command procedures.
    CommandOutcome OnReadLog();
    CommandOutcome OnClearLog();
    CommandOutcome OnConfigGps();
    CommandOutcome OnOpenProject();
    CommandOutcome OnSaveProject();
    CommandOutcome OnSaveProjectAs();
    CommandOutcome OnExportProject();
    CommandOutcome OnImportProject();
    CommandOutcome OnExportTracks();
    CommandOutcome OnViewInGoogleEarth();
    CommandOutcome OnExportKmz();
    CommandOutcome OnAddPhotosFromFolder();
    CommandOutcome OnAddPhotosFromFiles();
    // Adds photo files and folders of photos (with their sub-folders) to the open project and matches
    // them: what the two commands above and a drop on the main window do.
    CommandOutcome AddPhotos(const QStringList &files, const QStringList &folders);
    CommandOutcome OnImportTrackFiles();
    // Adds the tracks and place marks of track files (GPX, KML, KMZ, NMEA, or what gpsbabel reads) to the
    // open project and matches the photos: the command above, a drop on the main window, the command line.
    CommandOutcome ImportTrackFiles(const QStringList &files);
    // Deletes a track with its points after asking, and matches the photos again.
    CommandOutcome RemoveTrack(Line *track);
    CommandOutcome OnRemovePhoto();
    CommandOutcome OnWriteGps();
    CommandOutcome OnShiftPhotoTime();
    // The current photo shows a clock: its camera's clock is set from the time the user reads on it.
    CommandOutcome OnSyncCameraClock();
    // Every photo whose original tags are kept, after asking; the photos given, without asking.
    CommandOutcome OnRestoreOriginalTags();
    CommandOutcome RestoreOriginalTags(const std::vector<CPhoto *> &photos);
    CommandOutcome OnInsertMap();
    CommandOutcome OnReplaceMapImage();
    // The reopen steps: photos loaded from the project, a view for every map of it, the photo
    // panes refreshed.
    void ReopenViews();

    ProjectMgr &projects() { return m_projects; }
    CPhotoManager &photos() { return m_photos; }
    ProjectFlows &flows() { return m_flows; }
    ObjStore *store() const { return m_projects.store(); }

    // ProjectDocument_V
    bool isModified() const override { return m_modified; }
    void setModified(bool modified) override { SetModifiedFlag(modified); }
    bool mayClose() override;
    bool deleteContents() override;
    void setTitleAndPath(const QString &name) override;
    void refreshViews() override { ReopenViews(); }
    void notifyProjectOpened() override;
    QString archivePath() const override { return m_archivePath; }
    void setArchivePath(const QString &path) override { m_archivePath = path; }
    UserInteraction_V &ui() override { return m_ui; }
    DocumentUi_V &documentUi() { return m_ui; }

private:
    // A shift of one camera's clock (in the project; the files stay as they are).
    CommandOutcome shiftCameraClock(const PhotoTimeShift_S &shift);
    // Tells the windows and the user that a camera's clock changed and the photos moved with it.
    void cameraClockChanged(const QString &cameraKey);
    void onChange(int senderId, int kind);
    void projectClosing();
    LinkSettings_S linkSettings() const;
    // Runs `work` inside a progress window titled by string `titleId`; Failed when the window
    // cannot be shown.
    template <class Work>
    CommandOutcome withProgress(int titleId, Work &&work);
    CommandOutcome saveProject(bool ask);
    void matchAndRefresh();
    std::vector<Line *> projectTracks() const;
    std::optional<QStringList> chooseImages();
    // After photos were added: the ones skipped as already there, taken anew, or unreadable.
    void tellWhatAddingDid();
    void showError(const QString &text);

    ProjectMgr &m_projects;
    CPhotoManager &m_photos;
    DocumentUi_V &m_ui;
    PortProvider_V &m_ports;
    ProjectFlows m_flows;
    DocumentViews_V *m_views = nullptr;
    std::optional<LinkSettings_S> m_linkSettings;
    LinkTimings_S m_linkTimings;

    bool m_modified = false;
    QString m_title;
    QString m_pathName;
    QString m_photoFolder;
    QString m_archivePath;
    int m_imageFilterIndex = 1;
    std::vector<Map *> m_mapViews;
    ChangeListenerScope m_listener;
};

// The filter of the image-file choosers (photos, map images).
inline constexpr const char *kImageFileFilter =
    "Image File (BMP;JPEG;GIF;TIFF;PNG)|*.BMP;*.DIB;*.RLE;*.JPG;*.JPEG;*.JPE;*.JFIF;*.GIF;*.TIF;*.TIFF;*.PNG|"
    "BMP (*.BMP;*.DIB;*.RLE)|*.BMP;*.DIB;*.RLE|JPEG (*.JPG;*.JPEG;*.JPE;*.JFIF)|*.JPG;*.JPEG;*.JPE;*.JFIF|"
    "GIF (*.GIF)|*.GIF|TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|PNG (*.PNG)|*.PNG||";
inline constexpr const char *kKmzFileFilter = "Google Earth KMZ File (*.kmz)|*.kmz||";
inline constexpr const char *kTrackFileFilter =
    "GPX File(*.gpx)|*.gpx|NMEA0183 File(*.nmea)|*.nmea|KML File(*.kml)|*.kml||";

} // namespace pictrail
