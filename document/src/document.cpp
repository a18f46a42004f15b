/*
 * Connects a project manager, a photo manager, a user-interface interface and a port provider into
 * one document that runs the application's menu commands. runCommand looks an id up in the command
 * table, checks its enable rule with isCommandEnabled, and dispatches to an On… handler. Long
 * handlers run their work inside withProgress, which shows a busy cursor and a progress window.
 * Handlers that change the project usually re-match photos, refresh the map views, notify other
 * listeners and set the modified flag, which also rebuilds the title. m_mapViews mirrors the map
 * views that are open and is emptied whenever the project's objects go away.
 */
#include "document/document.h"

#include "core/ui_text.h"
#include "export/kmz.h"
#include "export/track_import.h"
#include "export/track_export.h"
#include "logger/log_download.h"
#include "logger/logger_config.h"
#include "photo/match_evidence.h"
#include "store/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace pictrail {

namespace {

// The wait cursor while a command works.
class BusyScope {
public:
    // The constructor turns the busy state on and the destructor turns it off, so every return
    // path, including early returns inside a work lambda, clears it. Copying is deleted so that
    // only one object clears the state.
    explicit BusyScope(DocumentUi_V &ui) : m_ui(ui) { m_ui.setBusy(true); }
    ~BusyScope() { m_ui.setBusy(false); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    DocumentUi_V &m_ui;
};

// Falls back to the root folder when the platform reports no Pictures location, so the folder
// dialog always gets a starting path.
QString defaultPhotoFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::rootPath() : pictures;
}

} // namespace

// The returned callback holds the window by reference, so the window must outlive the link that
// calls it. Returning false stops the link, either when the user cancelled or when the step code
// has no text.
LinkProgressFn LinkProgressOver(ProgressWindow_V &window)
{
    return [&window](int position, int stepCode, int number) {
        if (window.cancelled())
            return false;
        const std::optional<QString> text = LinkStepText(stepCode, number);
        if (!text)
            return false;
        window.setStepText(*text);
        window.setPosition(position);
        return true;
    };
}

// Same contract as LinkProgressOver, but the percent and text come ready-made from the photo code.
ProgressSink PhotoProgressOver(ProgressWindow_V &window)
{
    return [&window](int percent, const QString &text) {
        if (window.cancelled())
            return false;
        window.setStepText(text);
        window.setPosition(percent);
        return true;
    };
}

// m_listener forwards every change notification to onChange. The body registers this document with
// both managers, and the destructor undoes those registrations. SetModifiedFlag(false) gives the
// initial title.
CwayMarkDoc::CwayMarkDoc(ProjectMgr &projects, CPhotoManager &photos, DocumentUi_V &ui, PortProvider_V &ports)
    : m_projects(projects), m_photos(photos), m_ui(ui), m_ports(ports), m_flows(projects, *this),
      m_photoFolder(defaultPhotoFolder()),
      m_listener([this](int senderId, int kind, const void *) { onChange(senderId, kind); })
{
    m_photos.setUserInteraction(&m_ui);
    m_projects.setClosingHandler([this] { projectClosing(); });
    SetModifiedFlag(false);
}

// Detaches from both managers so that neither keeps a pointer to this document after it is gone.
CwayMarkDoc::~CwayMarkDoc()
{
    m_projects.setClosingHandler({});
    m_photos.setUserInteraction(nullptr);
}

// Pushes the current title as soon as views attach. Passing null detaches them, and later title
// changes then go nowhere.
void CwayMarkDoc::setViews(DocumentViews_V *views)
{
    m_views = views;
    if (m_views != nullptr)
        m_views->setTitle(m_title);
}

// Ignores notifications this document sent itself, because its commands set the flag directly.
// Only track, photo and object-edit changes mark the project modified; other kinds, such as a
// project being opened, leave it alone.
void CwayMarkDoc::onChange(int senderId, int kind)
{
    if (senderId != listenerId() &&
        (kind == kChangeTracksAdded || kind == kChangePhotos || kind == kChangeObjectsEdited))
        SetModifiedFlag(true);
}

// The project's objects are about to go: nothing may keep pointing at them.
void CwayMarkDoc::projectClosing()
{
    // Each map view is closed before the list is emptied, and then the photos are detached from
    // the closing project's store and icons.
    if (m_views != nullptr) {
        for (Map *map : m_mapViews)
            m_views->closeMapView(map);
    }
    m_mapViews.clear();
    m_photos.setProject(nullptr, nullptr, nullptr);
}

// ---- modified flag, title, closing ----

void CwayMarkDoc::SetModifiedFlag(bool modified)
{
    // The title comes from the project name. For example, project "Trip" gives "Trip*" while
    // modified and "Trip" when saved, and the path name stays "Trip". With no project name, both
    // become "Untitled" whatever the flag.
    m_modified = modified;
    const QString name = m_projects.projectName();
    if (name.isEmpty()) {
        m_title = QStringLiteral("Untitled");
        m_pathName = m_title;
    } else {
        m_title = modified ? name + QLatin1Char('*') : name;
        m_pathName = name;
    }
    if (m_views != nullptr)
        m_views->setTitle(m_title);
}

// Sets title and path directly, leaving m_modified untouched.
void CwayMarkDoc::setTitleAndPath(const QString &name)
{
    m_title = name;
    m_pathName = name;
    if (m_views != nullptr)
        m_views->setTitle(m_title);
}

// Returns true without asking when nothing is modified or no project is open. On Yes, closing goes
// ahead only if the save succeeds; No closes without saving; Cancel or any other answer keeps the
// document open.
bool CwayMarkDoc::mayClose()
{
    if (!m_modified || !m_projects.isOpen())
        return true;
    switch (m_ui.showMessage(UiTextWith(kTextAskToSave, m_projects.projectName()), MessageKind::QuestionYesNoCancel)) {
    case MessageAnswer::Yes:
        return DoFileSave();
    case MessageAnswer::No:
        return true;
    default:
        return false;
    }
}

// Returns false and changes nothing when the user refuses to close. Otherwise it closes the map
// views and refreshes the photo panes.
bool CwayMarkDoc::DeleteContents()
{
    if (!mayClose())
        return false;
    if (m_views != nullptr) {
        for (Map *map : m_mapViews)
            m_views->closeMapView(map);
        m_views->refreshPhotoPanes();
    }
    m_mapViews.clear();
    return true;
}

bool CwayMarkDoc::deleteContents()
{
    return DeleteContents();
}

// Clears m_modified so that a later close check does not ask again. The title is not rebuilt here.
bool CwayMarkDoc::CanCloseFrame()
{
    if (!mayClose())
        return false;
    m_modified = false;
    return true;
}

// Saves to the current target without asking for one. Unlike OnSaveProject, it leaves the modified
// flag as it was.
bool CwayMarkDoc::DoFileSave()
{
    return saveProject(false) == CommandOutcome::Done;
}

// Sent under the document's own id, so onChange ignores it here.
void CwayMarkDoc::notifyProjectOpened()
{
    ChangeNotifier::Instance().Notify(listenerId(), kChangeProjectOpened);
}

// With no store, only detaches the photos. Otherwise it attaches the photos to the store and
// icons, loads them, and opens a view for every live map not already shown, so calling it again
// does not duplicate views.
void CwayMarkDoc::ReopenViews()
{
    ObjStore *store = m_projects.store();
    if (store == nullptr) {
        m_photos.setProject(nullptr, nullptr, nullptr);
    } else {
        m_photos.setProject(store, &m_projects.projectIcons(), &m_projects.systemIcons());
        // Beside the project's saved files: the photos' files change at once, whether the project is saved or not.
        const QString folder = m_projects.projectFolder();
        // When the project has no folder, the journal path is empty.
        m_photos.setOriginalsJournal(
            folder.isEmpty() ? QString() : QDir(folder).filePath(QString::fromLatin1(kPhotoOriginalsFileName)));
        m_photos.LoadFromProject();
        // The global map first, then the maps of inserted images.
        std::vector<Map *> maps = store->liveObjects<Map>();
        Map *global = store->globalMap();
        // stable_partition moves the global map to the front and keeps the other maps in store
        // order.
        std::stable_partition(maps.begin(), maps.end(), [global](const Map *map) { return map == global; });
        for (Map *map : maps) {
            if (std::find(m_mapViews.begin(), m_mapViews.end(), map) != m_mapViews.end())
                continue;
            m_mapViews.push_back(map);
            if (m_views != nullptr)
                m_views->openMapView(map);
        }
    }
    if (m_views != nullptr)
        m_views->refreshPhotoPanes();
}

// ---- commands ----

bool CwayMarkDoc::isCommandEnabled(int id) const
{
    // An unknown id is never enabled. Every rule except Always and FrameworkRule needs an open
    // project, and the view-based rules are false while no views are attached.
    const DocCommand_S *command = FindDocumentCommand(id);
    if (command == nullptr)
        return false;
    const bool open = m_projects.isOpen();
    switch (command->rule) {
    case DocRule::Always:
    case DocRule::FrameworkRule:
        return true;
    case DocRule::ProjectOpen:
        return open;
    case DocRule::ProjectHasTracks:
        // projectTracks builds a fresh vector from the store on each call.
        return open && !projectTracks().empty();
    case DocRule::CurrentPhoto:
        return open && m_photos.current() != nullptr;
    case DocRule::HasPhotos:
        return open && m_photos.count() > 0;
    case DocRule::SelectedObject:
        return open && m_views != nullptr && m_views->hasSelectedObject();
    case DocRule::MapShown:
        return open && m_views != nullptr && m_views->currentMap() != nullptr;
    case DocRule::Never:
        return false;
    }
    return false;
}

std::optional<CommandOutcome> CwayMarkDoc::runCommand(int id)
{
    // Returns nullopt for an unknown or disabled id, and for the framework and photo-service
    // actions, which tells the caller the document did not handle the command.
    const DocCommand_S *command = FindDocumentCommand(id);
    if (command == nullptr || !isCommandEnabled(id))
        return std::nullopt;
    switch (command->action) {
    case DocAction::ReadLog:
        return OnReadLog();
    case DocAction::ClearLog:
        return OnClearLog();
    case DocAction::ConfigGps:
        return OnConfigGps();
    case DocAction::OpenProject:
        return OnOpenProject();
    case DocAction::SaveProject:
        return OnSaveProject();
    case DocAction::SaveProjectAs:
        return OnSaveProjectAs();
    case DocAction::ExportTracks:
        return OnExportTracks();
    case DocAction::ViewInGoogleEarth:
        return OnViewInGoogleEarth();
    case DocAction::ExportKmz:
        return OnExportKmz();
    case DocAction::AddPhotosFromFolder:
        return OnAddPhotosFromFolder();
    case DocAction::AddPhotosFromFiles:
        return OnAddPhotosFromFiles();
    case DocAction::RemovePhoto:
        return OnRemovePhoto();
    case DocAction::WriteGps:
        return OnWriteGps();
    case DocAction::ShiftPhotoTime:
        return OnShiftPhotoTime();
    case DocAction::ExportProject:
        return OnExportProject();
    case DocAction::ImportProject:
        return OnImportProject();
    case DocAction::InsertMap:
        return OnInsertMap();
    case DocAction::ReplaceMapImage:
        return OnReplaceMapImage();
    case DocAction::RemoveSelectedObject:
        m_views->deleteSelectedObject();
        return CommandOutcome::Done;
    case DocAction::Properties:
        m_views->showSelectedObjectProperties();
        return CommandOutcome::Done;
    case DocAction::AddNewPlaceMark:
        // Toggles the placemark mode: each run flips it.
        m_views->setAddPlaceMarkMode(!m_views->isAddPlaceMarkMode());
        return CommandOutcome::Done;
    case DocAction::ImportTrackFiles:
        return OnImportTrackFiles();
    case DocAction::SyncCameraClock:
        return OnSyncCameraClock();
    case DocAction::RestoreOriginalTags:
        return OnRestoreOriginalTags();
    case DocAction::ZoomIn:
        m_views->zoomIn();
        return CommandOutcome::Done;
    case DocAction::Nothing:
        return CommandOutcome::Done;
    case DocAction::UploadToFlickr: // the photo service's windows run it
    case DocAction::Framework:
        return std::nullopt;
    }
    return std::nullopt;
}

void CwayMarkDoc::showError(const QString &text)
{
    m_ui.showMessage(text, MessageKind::Error);
}

// Runs work under a busy cursor with a fresh progress window at position 0 and returns the work's
// outcome. If no window can be opened, the work never runs and the command fails with an error.
template <class Work>
CommandOutcome CwayMarkDoc::withProgress(int titleId, Work &&work)
{
    BusyScope busy(m_ui);
    std::unique_ptr<ProgressWindow_V> window = m_ui.startProgress(UiText(titleId));
    if (window == nullptr) {
        showError(UiText(kTextNoProgressWindow));
        return CommandOutcome::Failed;
    }
    window->setPosition(0);
    return work(*window);
}

LinkSettings_S CwayMarkDoc::linkSettings() const
{
    // An explicitly set override wins; otherwise the settings are read from the options on every
    // call.
    return m_linkSettings ? *m_linkSettings : LinkSettingsFromOptions();
}

std::vector<Line *> CwayMarkDoc::projectTracks() const
{
    ObjStore *store = m_projects.store();
    return store != nullptr ? store->liveObjects<Line>() : std::vector<Line *>{};
}

// Re-matches photos to tracks. When no map is shown, ReopenViews opens the map views, for example
// after the first tracks arrive; otherwise only the current map view is redrawn.
void CwayMarkDoc::matchAndRefresh()
{
    m_photos.MatchPhotos();
    if (m_views != nullptr) {
        if (m_views->currentMap() == nullptr)
            ReopenViews();
        else
            m_views->refreshMapView();
    }
}

CommandOutcome CwayMarkDoc::OnReadLog()
{
    // Reading the log needs a project store, because the downloaded tracks are created in it.
    ObjStore *store = m_projects.store();
    if (store == nullptr) {
        showError(UiText(kTextNoActiveProject));
        return CommandOutcome::Failed;
    }
    m_ui.showReminder(UiText(kTextConnectReminder), UiText(kTextConnecting), 10);
    std::vector<Line *> tracks;
    const CommandOutcome downloaded = withProgress(kTextConnecting, [&](ProgressWindow_V &window) {
        LoggerLink link(linkSettings(), m_ports, LinkProgressOver(window), m_linkTimings);
        link.setMessageHandler([this](const QString &text) { showError(text); });
        // DownloadLog fills tracks with the lines it created in the store.
        const int result = DownloadLog(link, *store, tracks);
        if (result != kLinkOk) {
            const QString message = LinkResultMessage(result);
            if (!message.isEmpty())
                showError(message);
            // A cancel on the link counts as Cancelled and every other link error as Failed, after
            // any message for the result has been shown.
            return result == kLinkCancelled ? CommandOutcome::Cancelled : CommandOutcome::Failed;
        }
        // The port is remembered only after a successful download.
        RememberLoggerPort(link);
        return CommandOutcome::Done;
    });
    if (downloaded != CommandOutcome::Done)
        return downloaded;

    // Tracks the user does not tick are deleted from the store. For example, three tracks with
    // ticks {true, false} keep track 0 and delete tracks 1 and 2, so kept is 1. If the dialog is
    // cancelled, all downloaded tracks are deleted and the command is Cancelled.
    std::size_t kept = 0;
    if (!tracks.empty()) {
        const std::optional<std::vector<bool>> ticked =
            m_ui.selectTracks(UiText(kTextSelectTracksAfterRead), *store, tracks);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            if (!ticked || i >= ticked->size() || !(*ticked)[i])
                store->deleteLine(tracks[i]);
            else
                ++kept;
        }
        if (!ticked)
            return CommandOutcome::Cancelled;
    }
    // Reached with the dialog confirmed or with nothing downloaded, in which case 0 tracks are
    // reported.
    m_ui.showResult(UiText(kTextResultTracksRead).arg(kept));
    matchAndRefresh();
    ChangeNotifier::Instance().Notify(listenerId(), kChangeTracksAdded);
    SetModifiedFlag(true);
    return CommandOutcome::Done;
}

CommandOutcome CwayMarkDoc::OnImportTrackFiles()
{
    const std::optional<QStringList> files = m_ui.chooseOpenFiles(TrackFileFilter(), QStringLiteral("gpx"), true);
    if (!files || files->isEmpty())
        return CommandOutcome::Cancelled;
    return ImportTrackFiles(*files);
}

// Each file gets its own progress window. A cancel, or a window that cannot open, stops the loop
// but keeps the files imported before it. A read error or failure moves on to the next file and
// leaves the outcome Failed.
CommandOutcome CwayMarkDoc::ImportTrackFiles(const QStringList &files)
{
    ObjStore *store = m_projects.store();
    if (store == nullptr) {
        showError(UiText(kTextNoActiveProject));
        return CommandOutcome::Failed;
    }
    // The import texts are registered before any file is read.
    RegisterTrackImportTexts();
    QStringList notes;
    bool added = false;
    bool odd = false;
    CommandOutcome outcome = CommandOutcome::Done;
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        TrackImport_S import;
        // Read and added in one go, the progress window up all along: a large file is never held whole.
        const CommandOutcome step = withProgress(kTextImportingTracks, [&](ProgressWindow_V &window) {
            window.setStepText(name);
            import = ImportTrackFile(*store, path, QFileInfo(path).completeBaseName(), [&window](int percent) {
                window.setPosition(percent);
                return !window.cancelled();
            });
            return import.cancelled ? CommandOutcome::Cancelled : CommandOutcome::Done;
        });
        if (step != CommandOutcome::Done) {
            outcome = step;
            break;
        }
        if (!import.error.isEmpty()) {
            showError(import.error);
            outcome = CommandOutcome::Failed;
            continue;
        }
        if (import.failed) {
            showError(TrackImportFailure(name));
            outcome = CommandOutcome::Failed;
            continue;
        }
        added = true;
        const QStringList told = TrackImportNotes(import);
        // A file whose notes hold more than one entry makes the summary a message box.
        odd = odd || told.size() > 1;
        // With several files each summary is prefixed by the file name, for example "a.gpx: …"; a
        // single file's notes are joined by line breaks.
        notes << (files.size() > 1 ? name + QStringLiteral(": ") + told.join(QLatin1Char(' ')) : told.join(u'\n'));
    }
    // Refresh, notification and modified flag happen only when at least one file was added,
    // including when a later file cancelled or failed.
    if (added) {
        matchAndRefresh();
        ChangeNotifier::Instance().Notify(listenerId(), kChangeTracksAdded);
        SetModifiedFlag(true);
    }
    if (!notes.isEmpty()) {
        // What was odd about the files is worth a box; a plain import goes to the status bar.
        if (odd)
            m_ui.showMessage(notes.join(QLatin1Char('\n')), MessageKind::Information);
        else
            m_ui.showResult(notes.join(QLatin1Char(' ')));
    }
    return outcome;
}

CommandOutcome CwayMarkDoc::OnClearLog()
{
    // Clearing goes ahead only on an explicit Yes.
    if (m_ui.showMessage(UiText(kTextConfirmClearLog), MessageKind::QuestionYesNo) != MessageAnswer::Yes)
        return CommandOutcome::Cancelled;
    return withProgress(kTextClearingLog, [&](ProgressWindow_V &window) {
        LoggerLink link(linkSettings(), m_ports, LinkProgressOver(window), m_linkTimings);
        link.setMessageHandler([this](const QString &text) { showError(text); });
        const int result = ClearLoggerLog(link);
        if (result != kLinkOk) {
            const QString message = LinkResultMessage(result);
            if (!message.isEmpty())
                showError(message);
            return result == kLinkCancelled ? CommandOutcome::Cancelled : CommandOutcome::Failed;
        }
        RememberLoggerPort(link);
        return CommandOutcome::Done;
    });
}

CommandOutcome CwayMarkDoc::OnConfigGps()
{
    m_ui.configureLogger();
    return CommandOutcome::Done;
}

CommandOutcome CwayMarkDoc::OnOpenProject()
{
    // The open flow reports no result, so success is inferred. It is Done when the project name
    // changed or any project is open afterwards, including one that was already open before.
    const QString before = m_projects.projectName();
    m_flows.openProject();
    return m_projects.projectName() != before || m_projects.isOpen() ? CommandOutcome::Done : CommandOutcome::Cancelled;
}

CommandOutcome CwayMarkDoc::saveProject(bool ask)
{
    // ask chooses whether the user picks a target before saving to the archive.
    return m_flows.saveToArchive(ask) ? CommandOutcome::Done : CommandOutcome::Failed;
}

CommandOutcome CwayMarkDoc::OnSaveProject()
{
    const CommandOutcome outcome = saveProject(false);
    if (outcome == CommandOutcome::Done)
        SetModifiedFlag(false);
    return outcome;
}

CommandOutcome CwayMarkDoc::OnSaveProjectAs()
{
    const CommandOutcome outcome = saveProject(true);
    if (outcome == CommandOutcome::Done)
        SetModifiedFlag(false);
    return outcome;
}

CommandOutcome CwayMarkDoc::OnExportProject()
{
    // Asks for a target like Save As but leaves the modified flag unchanged.
    return saveProject(true);
}

CommandOutcome CwayMarkDoc::OnImportProject()
{
    m_ui.runProjectManager(ProjectDialogMode::Import);
    return CommandOutcome::Done;
}

CommandOutcome CwayMarkDoc::OnExportTracks()
{
    // Returns Cancelled without a message when there is no project or no track.
    ObjStore *store = m_projects.store();
    const std::vector<Line *> tracks = projectTracks();
    if (store == nullptr || tracks.empty())
        return CommandOutcome::Cancelled;
    const std::optional<std::vector<bool>> ticked =
        m_ui.selectTracks(UiText(kTextSelectTracksToExport), *store, tracks);
    if (!ticked)
        return CommandOutcome::Cancelled;
    std::vector<Line *> chosen;
    // Ticks beyond the track list are ignored, and tracks without a tick entry are left out. The
    // chosen list may be empty.
    for (std::size_t i = 0; i < tracks.size() && i < ticked->size(); ++i) {
        if ((*ticked)[i])
            chosen.push_back(tracks[i]);
    }
    const std::optional<QString> file =
        m_ui.chooseSaveFile(QString::fromLatin1(kTrackFileFilter), QStringLiteral("gpx nmea kml"), true);
    if (!file)
        return CommandOutcome::Cancelled;
    BusyScope busy(m_ui);
    if (!ExportTracks(*store, chosen, *file)) {
        showError(UiText(kTextExportTracksFailed));
        return CommandOutcome::Failed;
    }
    m_ui.showResult(UiText(kTextResultTracksWritten).arg(chosen.size()).arg(QDir::toNativeSeparators(*file)));
    return CommandOutcome::Done;
}

CommandOutcome CwayMarkDoc::OnViewInGoogleEarth()
{
    // Without a viewer the package would open nowhere: it can be saved instead.
    if (!HasKmlViewer())
        return m_ui.showMessage(UiText(kTextNoKmlViewer), MessageKind::QuestionYesNo) == MessageAnswer::Yes
                   ? OnExportKmz()
                   : CommandOutcome::Cancelled;
    // The busy cursor stays on while the package is built and handed to the viewer.
    BusyScope busy(m_ui);
    return ViewInGoogleEarth(m_photos, m_projects.systemIcons(), GetMaxKMZPhotoSize()) ? CommandOutcome::Done
                                                                                       : CommandOutcome::Failed;
}

CommandOutcome CwayMarkDoc::OnExportKmz()
{
    const std::optional<QString> file =
        m_ui.chooseSaveFile(QString::fromLatin1(kKmzFileFilter), QStringLiteral("kmz"), true);
    if (!file)
        return CommandOutcome::Cancelled;
    // Work runs in a progress window. A failure while the window reports cancelled counts as
    // Cancelled rather than as an error.
    return withProgress(kTextGeneratingKmz, [&](ProgressWindow_V &window) {
        if (BuildKmz(m_photos, m_projects.systemIcons(), *file, GetMaxKMZPhotoSize(), PhotoProgressOver(window),
                     false)) {
            m_ui.showResult(UiText(kTextResultKmzWritten).arg(QDir::toNativeSeparators(*file)));
            return CommandOutcome::Done;
        }
        if (window.cancelled())
            return CommandOutcome::Cancelled;
        // A package that could not be written is not passed off as done.
        showError(UiTextWith(kTextCreateFileFailed, *file));
        return CommandOutcome::Failed;
    });
}

CommandOutcome CwayMarkDoc::OnAddPhotosFromFolder()
{
    const std::optional<QString> folder = m_ui.chooseFolder(m_photoFolder);
    if (!folder)
        return CommandOutcome::Cancelled;
    // The chosen folder is remembered even if adding is later cancelled, so the next dialog starts
    // there.
    m_photoFolder = *folder;
    return AddPhotos({}, {*folder});
}

CommandOutcome CwayMarkDoc::AddPhotos(const QStringList &files, const QStringList &folders)
{
    // With no project, nothing is added and no report is shown.
    if (m_projects.store() == nullptr)
        return CommandOutcome::Cancelled;
    bool cancelled = false;
    // The report is reset so that it describes only this call.
    m_photos.resetAddReport();
    // stopped is checked before each folder. Single files are always added, even after a cancel.
    auto add = [&](const ProgressSink &progress, const std::function<bool()> &stopped) {
        for (const QString &folder : folders) {
            if (!stopped())
                m_photos.AddFolder(folder, true, progress);
        }
        for (const QString &file : files)
            m_photos.AddFile(file);
        // What was added before a cancel stays, in order and matched.
        m_photos.SortByTime();
        m_photos.MatchPhotos();
    };
    // Adding only files runs under the busy cursor without a progress window and can never be
    // cancelled.
    if (folders.isEmpty()) {
        BusyScope busy(m_ui);
        add({}, [] { return false; });
    } else {
        const CommandOutcome outcome = withProgress(kTextAddingPhotos, [&](ProgressWindow_V &window) {
            add(PhotoProgressOver(window), [&window] { return window.cancelled(); });
            // Cancellation is read after adding finishes, because add itself does not report it.
            cancelled = window.cancelled();
            return CommandOutcome::Done;
        });
        if (outcome != CommandOutcome::Done)
            return outcome;
    }
    // The report, notification and modified flag follow even on a cancel, because the photos added
    // so far stay.
    tellWhatAddingDid();
    ChangeNotifier::Instance().Notify(listenerId(), kChangePhotos, kPhotosAdded);
    SetModifiedFlag(true);
    return cancelled ? CommandOutcome::Cancelled : CommandOutcome::Done;
}

void CwayMarkDoc::tellWhatAddingDid()
{
    // Of the files that could not be read, the first few by name; the count tells the rest.
    constexpr qsizetype kNamedFiles = 10;
    // For example, 12 unreadable files list the first 10 names and then an ellipsis line, while
    // the count still says 12.
    const PhotoAddReport_S &report = m_photos.addReport();
    QStringList paragraphs;
    if (report.alreadyThere > 0)
        paragraphs << UiTextWith(kTextPhotosAlreadyThere, QString::number(report.alreadyThere));
    if (report.takenAnew > 0)
        paragraphs << UiTextWith(kTextPhotosTakenAnew, QString::number(report.takenAnew));
    if (!report.unreadable.isEmpty()) {
        QStringList named = report.unreadable.mid(0, kNamedFiles);
        if (report.unreadable.size() > kNamedFiles)
            named << QStringLiteral("\u2026");
        paragraphs << UiTextWith(kTextPhotosUnreadable,
                                 {QString::number(report.unreadable.size()), named.join(QLatin1Char('\n'))});
    }
    // Paragraphs are separated by a blank line, and nothing is shown when the report is empty.
    if (!paragraphs.isEmpty())
        m_ui.showMessage(paragraphs.join(QStringLiteral("\n\n")), MessageKind::Information);
}

std::optional<QStringList> CwayMarkDoc::chooseImages()
{
    return m_ui.chooseOpenFiles(QString::fromLatin1(kImageFileFilter), QString(), true);
}

CommandOutcome CwayMarkDoc::OnAddPhotosFromFiles()
{
    const std::optional<QStringList> files = chooseImages();
    if (!files)
        return CommandOutcome::Cancelled;
    return AddPhotos(*files, {});
}

CommandOutcome CwayMarkDoc::RemoveTrack(Line *track)
{
    // Needs a live track and an explicit Yes; otherwise nothing changes and the command is
    // Cancelled.
    ObjStore *store = m_projects.store();
    if (store == nullptr || track == nullptr || !track->isLive())
        return CommandOutcome::Cancelled;
    if (m_ui.showMessage(UiTextWith(kTextConfirmRemoveTrack, track->fName.str()), MessageKind::QuestionYesNo) !=
        MessageAnswer::Yes)
        return CommandOutcome::Cancelled;
    if (!store->deleteLine(track))
        return CommandOutcome::Failed;
    matchAndRefresh();
    // Two notifications are sent: one for the edited objects and one so the track lists are
    // rebuilt.
    ChangeNotifier::Instance().Notify(listenerId(), kChangeObjectsEdited, kObjectChanged);
    ChangeNotifier::Instance().Notify(listenerId(), kChangeTracksAdded); // the track panes list the tracks anew
    SetModifiedFlag(true);
    return CommandOutcome::Done;
}

CommandOutcome CwayMarkDoc::OnRemovePhoto()
{
    CPhoto *photo = m_photos.current();
    if (photo == nullptr)
        return CommandOutcome::Cancelled;
    m_photos.RemovePhoto(photo);
    ChangeNotifier::Instance().Notify(listenerId(), kChangePhotos, kPhotoRemoved);
    SetModifiedFlag(true);
    return CommandOutcome::Done;
}

CommandOutcome CwayMarkDoc::OnWriteGps()
{
    // pending counts the photos that still have a GPS position to write. It runs before and after
    // writing, and the difference gives the number written.
    auto pending = [this] {
        int count = 0;
        for (const auto &photo : m_photos.photos())
            count += photo->HasGpsToWrite() ? 1 : 0;
        return count;
    };
    const int toWrite = pending();
    // Confirmation is asked only when something is pending; with none, writing still runs through
    // the progress window.
    if (toWrite > 0 && !m_ui.confirmGpsWrite(m_photos.PlanGpsWrites(), m_photos.gpsPrecision()))
        return CommandOutcome::Cancelled;
    bool cancelled = false;
    const CommandOutcome outcome = withProgress(kTextWritingGps, [&](ProgressWindow_V &window) {
        m_photos.WriteGpsToPhotos(PhotoProgressOver(window));
        cancelled = window.cancelled();
        return CommandOutcome::Done;
    });
    if (outcome != CommandOutcome::Done)
        return outcome;
    // For example, 5 pending before and 1 after reports 4 of 5.
    m_ui.showResult(UiText(kTextResultGpsWritten).arg(toWrite - pending()).arg(toWrite));
    ChangeNotifier::Instance().Notify(listenerId(), kChangePhotos, kPhotosGpsWritten);
    return cancelled ? CommandOutcome::Cancelled : CommandOutcome::Done;
}

CommandOutcome CwayMarkDoc::OnShiftPhotoTime()
{
    // One choice per camera, counting only photos that are not missing. The offset text is empty
    // unless the clock has a nonzero offset or recorded syncs.
    std::vector<CameraChoice_S> cameras;
    for (const CameraId_S &camera : m_photos.cameras()) {
        const CameraClock_S &clock = m_photos.cameraClocks().of(camera.key());
        int count = 0;
        for (const auto &photo : m_photos.photos())
            count += !photo->missing && photo->camera().key() == camera.key() ? 1 : 0;
        cameras.push_back({camera.key(), camera.displayName(), count,
                           clock.offset != 0 || !clock.syncs.empty() ? SignedTimeSpanText(clock.offset) : QString(),
                           clock.followsDaylightSaving});
    }
    const std::optional<PhotoTimeShift_S> shift = m_ui.askPhotoTimeShift(cameras);
    if (!shift)
        return CommandOutcome::Cancelled;
    // A named camera changes that camera's clock instead of shifting every photo.
    if (!shift->camera.isEmpty())
        return shiftCameraClock(*shift);
    bool cancelled = false;
    const CommandOutcome outcome = withProgress(kTextShiftingPhotoTime, [&](ProgressWindow_V &window) {
        if (!m_photos.ShiftPhotoTimes(shift->days, shift->plus, shift->hours, shift->minutes, shift->seconds,
                                      PhotoProgressOver(window)))
            return CommandOutcome::Failed; // refused, and said why; nothing changed
        cancelled = window.cancelled();
        // Times moved, so the photos are matched to tracks again.
        m_photos.MatchPhotos();
        return CommandOutcome::Done;
    });
    if (outcome != CommandOutcome::Done)
        return outcome;
    ChangeNotifier::Instance().Notify(listenerId(), kChangeObjectsEdited, kPhotoTimesShifted);
    SetModifiedFlag(true);
    return cancelled ? CommandOutcome::Cancelled : CommandOutcome::Done;
}

CommandOutcome CwayMarkDoc::shiftCameraClock(const PhotoTimeShift_S &shift)
{
    // A zero shift skips the clock change. The daylight-saving setting is written only when it
    // differs and the shift before it succeeded. Either failure gives one error.
    bool kept = true;
    if (const std::int64_t ticks = shift.ticks(); ticks != 0)
        kept = m_photos.ShiftCameraClock(shift.camera, ticks);
    if (kept && shift.followsDaylightSaving != m_photos.cameraClocks().of(shift.camera).followsDaylightSaving)
        kept = m_photos.SetCameraFollowsDaylightSaving(shift.camera, shift.followsDaylightSaving);
    if (!kept) {
        showError(UiText(kTextClockNotKept));
        return CommandOutcome::Failed;
    }
    cameraClockChanged(shift.camera);
    return CommandOutcome::Done;
}

CommandOutcome CwayMarkDoc::OnSyncCameraClock()
{
    CPhoto *photo = m_photos.current();
    // Without a current photo the command fails without a message.
    if (photo == nullptr)
        return CommandOutcome::Failed;
    if (!photo->HasCaptureTime()) {
        showError(UiText(kTextNoTimeToSync).arg(photo->name));
        return CommandOutcome::Failed;
    }
    // The user's clock reading is paired with the photo's capture time to set the camera's clock.
    const std::optional<TimeTicks> reading = m_ui.askClockReading(photo->path, photo->captureTime);
    if (!reading)
        return CommandOutcome::Cancelled;
    if (!m_photos.SyncCameraClock(*photo, *reading)) {
        showError(UiText(kTextClockNotKept));
        return CommandOutcome::Failed;
    }
    cameraClockChanged(photo->camera().key());
    return CommandOutcome::Done;
}

CommandOutcome CwayMarkDoc::OnRestoreOriginalTags()
{
    // Only photos that are present and have original tags on record can be restored.
    std::vector<CPhoto *> kept;
    for (const auto &photo : m_photos.photos()) {
        if (!photo->missing && m_photos.hasOriginalTags(*photo))
            kept.push_back(photo.get());
    }
    // Having nothing to restore counts as Done, after an informational message.
    if (kept.empty()) {
        m_ui.showMessage(NoOriginalTagsText(), MessageKind::Information);
        return CommandOutcome::Done;
    }
    if (m_ui.showMessage(RestoreQuestion(kept.size()), MessageKind::QuestionYesNo) != MessageAnswer::Yes)
        return CommandOutcome::Cancelled;
    return RestoreOriginalTags(kept);
}

CommandOutcome CwayMarkDoc::RestoreOriginalTags(const std::vector<CPhoto *> &photos)
{
    RestoreReport_S report;
    const CommandOutcome outcome = withProgress(kTextRestoringTags, [&](ProgressWindow_V &window) {
        report = m_photos.RestoreOriginalTags(photos, PhotoProgressOver(window));
        return CommandOutcome::Done;
    });
    if (outcome != CommandOutcome::Done)
        return outcome;
    // Refresh, notification and modified flag happen only when at least one photo was restored.
    if (report.restored > 0) {
        // Capture times and positions are the files' own again.
        matchAndRefresh();
        ChangeNotifier::Instance().Notify(listenerId(), kChangePhotos, kPhotosGpsWritten);
        SetModifiedFlag(true);
    }
    const QString text = RestoreReportText(report, photos.size());
    // Any photo left alone turns the report into an error and the outcome into Failed, even if
    // others were restored.
    if (report.leftAlone.empty()) {
        m_ui.showResult(text);
        return CommandOutcome::Done;
    }
    showError(text);
    return CommandOutcome::Failed;
}

void CwayMarkDoc::cameraClockChanged(const QString &cameraKey)
{
    ChangeNotifier::Instance().Notify(listenerId(), kChangeObjectsEdited, kPhotoTimesShifted);
    SetModifiedFlag(true);
    // The result is shown for the camera whose key matches; an unknown key shows nothing.
    for (const CameraId_S &camera : m_photos.cameras()) {
        if (camera.key() == cameraKey)
            m_ui.showResult(CameraClockResult(camera, m_photos.cameraClocks().of(cameraKey)));
    }
}

CommandOutcome CwayMarkDoc::OnInsertMap()
{
    const std::optional<QStringList> files = chooseImages();
    if (!files)
        return CommandOutcome::Cancelled;
    BusyScope busy(m_ui);
    // Maps are inserted and opened one by one. The first failure stops the loop, but maps inserted
    // before it stay, with the modified flag already set.
    for (const QString &file : *files) {
        int result = kPrjOk;
        Map *map = m_projects.insertMap(file, &result);
        if (map == nullptr) {
            showError(m_projects.failureMessage(result));
            return CommandOutcome::Failed;
        }
        // The new map lives in the project: it must not be lost on close.
        SetModifiedFlag(true);
        m_mapViews.push_back(map);
        if (m_views != nullptr)
            m_views->openMapView(map);
    }
    return CommandOutcome::Done;
}

CommandOutcome CwayMarkDoc::OnReplaceMapImage()
{
    // A non-null map here also means m_views is set, so the redraw below has views to call.
    Map *map = m_views != nullptr ? m_views->currentMap() : nullptr;
    if (map == nullptr)
        return CommandOutcome::Cancelled;
    const std::optional<QStringList> files =
        m_ui.chooseOpenFiles(QString::fromLatin1(kImageFileFilter), QString(), false);
    if (!files || files->isEmpty())
        return CommandOutcome::Cancelled;
    BusyScope busy(m_ui);
    // Only the first chosen file is used; the dialog is opened for a single file.
    const int result = m_projects.replaceMapImage(map, files->front());
    if (result != kPrjOk) {
        showError(m_projects.failureMessage(result));
        return CommandOutcome::Failed;
    }
    SetModifiedFlag(true);
    m_views->redrawMap(map);
    return CommandOutcome::Done;
}

} // namespace pictrail
