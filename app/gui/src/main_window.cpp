/*
 * Builds the program's main window: menus, a toolbar and panes made from QActions keyed by command
 * id, each action routed either to the document's command runner or to the program commands
 * handled here. The m_listener callback, given a change kind and a parameter, keeps the recent
 * projects, the map tab, the picked place mark and the overview current. Work goes through
 * runExclusively, whose m_running flag refuses further commands, drags and closing until it
 * returns; a timer and the opening of each menu bring the actions' enabling up to date. The panes
 * come in through MainWindowParts_S, and any of them may be absent.
 */
#include "main_window.h"

#include "app_texts.h"
#include "core/app_folders.h"
#include "core/ui_text.h"
#include "document/commands.h"
#include "export/track_import.h"
#include "charts_ui/attribute_view.h"
#include "mapview_ui/map_texts.h"
#include "project_overview.h"
#include "store/settings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QSettings>
#include <QMessageBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace pictrail {

namespace {

// How often the commands' enabling is brought up to date while the user works.
constexpr int kCommandUpdateMilliseconds = 300;

// Takes the icon of that name from the desktop theme, and the style's standard pixmap when the
// theme has none.
QIcon themeIcon(const char *name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}

} // namespace

MainWindow::MainWindow(CwayMarkDoc &doc, MainWindowParts_S parts)
    : m_doc(doc), m_parts(std::move(parts)), m_listener([this](int, int kind, const void *parameter) {
          // A newly opened project is remembered for the recent list, and opening a project or
          // adding tracks may bring the map to the front. Every change goes through
          // pickedObjectChanged, but current-photo and focus-location changes, which come often,
          // leave the overview and the counts alone.
          if (kind == kChangeProjectOpened)
              rememberRecentProject(m_doc.projects().projectName());
          if (kind == kChangeProjectOpened || kind == kChangeTracksAdded)
              showMapWhenThereIsSomethingOnIt();
          pickedObjectChanged(kind, parameter);
          if (kind != kChangeCurrentPhoto && kind != kChangeFocusLocation)
              refreshOverview();
      })
{
    setObjectName(QStringLiteral("MainWindow"));
    setAcceptDrops(true);
    // buildMenus must run first: the toolbar and the overview only look actions up by id, and
    // action() returns null for an id that no menu created.
    buildMenus();
    buildToolBar();
    buildPanes();

    m_coordinates = new QLabel;
    statusBar()->addPermanentWidget(m_coordinates);
    m_counts = new QLabel;
    statusBar()->addPermanentWidget(m_counts);
    statusBar()->showMessage(UiText(kTextReady));

    // Parented to the window, so the timer stops with it.
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &MainWindow::updateCommands);
    timer->start(kCommandUpdateMilliseconds);
    // The first size, within the screen's free area (a 1024 x 640 screen gets a window that fits).
    QSize size(1280, 800);
    // screen() can be null before the window is on a screen; the default size is then kept.
    if (const QScreen *shown = screen())
        size = size.boundedTo(shown->availableSize());
    resize(size);
    setTitle(m_doc.title());
    refreshOverview();
    updateCommands();
}

MainWindow::~MainWindow() = default;

// Returns null for an id that no commandAction call registered.
QAction *MainWindow::action(int commandId) const
{
    const auto found = m_actions.find(commandId);
    return found != m_actions.end() ? found->second : nullptr;
}

// Makes one action per command and reuses it on later calls, so a command placed in several menus
// shares one QAction and one enabled state. The text comes in the interface language and the
// shortcut from the English text, "Del" spelled as Qt's "Delete"; the tips drop '&' and a trailing
// "...", so "&Options..." gives "Options".
QAction *MainWindow::commandAction(int commandId, const QIcon &icon)
{
    if (QAction *existing = action(commandId))
        return existing;
    auto *created = new QAction(icon, MenuText(commandId), this);
    if (const QString shortcut = MenuShortcut(commandId); !shortcut.isEmpty())
        created->setShortcut(QKeySequence(shortcut == QLatin1String("Del") ? QStringLiteral("Delete") : shortcut));
    QString tip = created->text();
    tip.remove(QLatin1Char('&'));
    if (tip.endsWith(QLatin1String("...")))
        tip.chop(3);
    created->setToolTip(tip);
    created->setStatusTip(tip);
    m_actions[commandId] = created;
    // A document command is stored under each of its nonzero ids, so action() finds it by any of
    // them; a trigger always runs the id the action was made for.
    if (const DocCommand_S *command = FindDocumentCommand(commandId)) {
        for (const int id : command->ids) {
            if (id != 0)
                m_actions[id] = created;
        }
        connect(created, &QAction::triggered, this, [this, commandId] { runCommand(commandId); });
    } else {
        // Ids the document does not know go to runAppCommand.
        connect(created, &QAction::triggered, this, [this, commandId] { runAppCommand(commandId); });
    }
    return created;
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(UiText(kTextMenuFile));
    file->addAction(commandAction(kCmdOpenProject, themeIcon("document-open", QStyle::SP_DialogOpenButton)));
    QAction *projects = commandAction(kCmdProjectManager, themeIcon("folder", QStyle::SP_DirIcon));
    // Program commands have no English document text, so MenuShortcut gives them no shortcut and
    // theirs are set here.
    projects->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    file->addAction(projects);
    // The recent projects submenu is filled afresh each time it opens, from the settings.
    m_recent = file->addMenu(UiText(kTextMenuRecentProjects));
    m_recent->setObjectName(QStringLiteral("recentProjects"));
    connect(m_recent, &QMenu::aboutToShow, this, &MainWindow::fillRecentProjects);
    file->addSeparator();
    file->addAction(commandAction(kCmdSaveProject, themeIcon("document-save", QStyle::SP_DialogSaveButton)));
    file->addAction(commandAction(kCmdSaveProjectAs, themeIcon("document-save-as", QStyle::SP_DialogSaveButton)));
    file->addSeparator();
    file->addAction(commandAction(kCmdExportTracks, themeIcon("document-export", QStyle::SP_FileIcon)));
    file->addAction(commandAction(kCmdViewInGoogleEarth, themeIcon("applications-internet", QStyle::SP_ComputerIcon)));
    file->addAction(commandAction(kCmdExportKmz, themeIcon("package-x-generic", QStyle::SP_DriveFDIcon)));
    file->addSeparator();
    QAction *exit = commandAction(kCmdExit, themeIcon("application-exit", QStyle::SP_DialogCloseButton));
    exit->setShortcut(QKeySequence::Quit);
    file->addAction(exit);

    QMenu *photo = menuBar()->addMenu(UiText(kTextMenuPhoto));
    QMenu *add = photo->addMenu(themeIcon("list-add", QStyle::SP_FileDialogNewFolder), UiText(kTextMenuAddPhotos));
    add->addAction(commandAction(kCmdAddPhotosFromFolder, themeIcon("folder-pictures", QStyle::SP_DirOpenIcon)));
    add->addAction(commandAction(kCmdAddPhotosFromFiles, themeIcon("image-x-generic", QStyle::SP_FileIcon)));
    photo->addAction(commandAction(kCmdRemovePhoto, themeIcon("list-remove", QStyle::SP_TrashIcon)));
    photo->addSeparator();
    photo->addAction(commandAction(kCmdWriteGps, themeIcon("document-save", QStyle::SP_DialogApplyButton)));
    photo->addAction(commandAction(kCmdShiftPhotoTime, themeIcon("appointment-new", QStyle::SP_BrowserReload)));
    photo->addAction(commandAction(kCmdSyncCameraClock, themeIcon("preferences-system-time", QStyle::SP_BrowserReload)));
    photo->addAction(commandAction(kCmdRestoreOriginalTags, themeIcon("edit-undo", QStyle::SP_ArrowBack)));
    photo->addAction(commandAction(kCmdUploadToFlickr, themeIcon("go-up", QStyle::SP_ArrowUp)));

    QMenu *track = menuBar()->addMenu(UiText(kTextMenuTrack));
    track->addAction(commandAction(kCmdReadLog, themeIcon("go-down", QStyle::SP_ArrowDown)));
    track->addAction(commandAction(kCmdImportTrackFiles, themeIcon("document-import", QStyle::SP_DialogOpenButton)));
    track->addAction(commandAction(kCmdClearLog, themeIcon("edit-clear", QStyle::SP_DialogResetButton)));
    track->addAction(commandAction(kCmdConfigGps, themeIcon("preferences-system", QStyle::SP_ComputerIcon)));
    track->addSeparator();
    track->addAction(commandAction(kCmdRemoveSelectedObject, themeIcon("edit-delete", QStyle::SP_TrashIcon)));
    track->addAction(commandAction(kCmdProperties, themeIcon("document-properties", QStyle::SP_FileDialogInfoView)));

    QMenu *tools = menuBar()->addMenu(UiText(kTextMenuTools));
    tools->addAction(commandAction(kCmdIconManager, themeIcon("applications-graphics", QStyle::SP_DirIcon)));
    QAction *options = commandAction(kCmdOptions, themeIcon("preferences-system", QStyle::SP_ComputerIcon));
    // The menu role lets Qt move Options, and About below, into the application menu on platforms
    // that have one.
    options->setMenuRole(QAction::PreferencesRole);
    tools->addAction(options);

    QMenu *help = menuBar()->addMenu(UiText(kTextMenuHelp));
    QAction *manual = commandAction(kCmdUsersManual, themeIcon("help-contents", QStyle::SP_DialogHelpButton));
    manual->setShortcut(QKeySequence::HelpContents);
    help->addAction(manual);
    help->addAction(commandAction(kCmdOnlineSupport, themeIcon("help-browser", QStyle::SP_MessageBoxQuestion)));
    help->addAction(commandAction(kCmdSoftwareUpdate, themeIcon("system-software-update", QStyle::SP_BrowserReload)));
    help->addSeparator();
    QAction *about = commandAction(kCmdAbout, themeIcon("help-about", QStyle::SP_MessageBoxInformation));
    about->setMenuRole(QAction::AboutRole);
    help->addAction(about);

    // The menus' enabling is checked again as each opens, so it is never stale.
    for (QMenu *menu : {file, photo, add, track, tools, help})
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::updateCommands);
}

// Every entry is looked up with action(), so each command must already have been created by
// buildMenus.
void MainWindow::buildToolBar()
{
    QToolBar *bar = addToolBar(UiText(kTextToolbarTitle));
    bar->setObjectName(QStringLiteral("MainToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    bar->addAction(action(kCmdOpenProject));
    bar->addAction(action(kCmdSaveProject));
    bar->addSeparator();
    bar->addAction(action(kCmdReadLogButton));

    // The "Photo" button: adding photos from a folder at a click, the other ways in its menu.
    auto *photoMenu = new QMenu(this);
    photoMenu->addAction(action(kCmdAddPhotosFromFolderButton));
    photoMenu->addAction(action(kCmdAddPhotosFromFilesButton));
    photoMenu->addSeparator();
    photoMenu->addAction(action(kCmdShiftPhotoTimeButton));
    photoMenu->addAction(action(kCmdSyncCameraClock));
    photoMenu->addAction(action(kCmdUploadToFlickrButton));
    auto *photoButton = new QToolButton;
    photoButton->setText(UiText(kTextToolbarPhoto));
    photoButton->setToolTip(action(kCmdAddPhotosFromFolder)->toolTip());
    photoButton->setIcon(themeIcon("folder-pictures", QStyle::SP_DirOpenIcon));
    photoButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    photoButton->setPopupMode(QToolButton::MenuButtonPopup);
    photoButton->setMenu(photoMenu);
    // A click on the button runs "add photos from a folder"; with MenuButtonPopup, its arrow opens
    // the menu instead.
    connect(photoButton, &QToolButton::clicked, action(kCmdAddPhotosFromFolder), &QAction::trigger);
    bar->addWidget(photoButton);

    bar->addAction(action(kCmdWriteGpsButton));
    bar->addSeparator();
    bar->addAction(action(kCmdViewInGoogleEarthButton));
    bar->addAction(action(kCmdExportKmzButton));
}

// The overview receives the four step actions, so its buttons share the menus' enabled states.
void MainWindow::buildPanes()
{
    m_overview = new ProjectOverview(
        m_doc, {action(kCmdReadLog), action(kCmdAddPhotosFromFolder), action(kCmdWriteGps), action(kCmdExportKmz)});
    m_middle = new QTabWidget;
    m_middle->setObjectName(QStringLiteral("Middle"));
    m_middle->setDocumentMode(true);
    // The map panes are optional; the overview is always added and shown first, and
    // showMapWhenThereIsSomethingOnIt switches to the map later.
    if (m_parts.mapView != nullptr)
        m_middle->addTab(m_parts.mapView, UiText(kMapTextTab));
    if (m_parts.areaMap != nullptr)
        m_middle->addTab(m_parts.areaMap, AreaMapTabText());
    m_middle->addTab(m_overview, UiText(kMapTextOverviewTab));
    // A new project starts with its steps; the map takes over once there is something on it.
    m_middle->setCurrentWidget(m_overview);
    setCentralWidget(m_middle);

    auto *dock = new QDockWidget(UiText(kTextWndTabs), this);
    dock->setObjectName(QStringLiteral("WndTabs"));
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_tabs = new QTabWidget;
    m_tabs->setDocumentMode(true);
    // A page the program leaves null gets no tab, so tab indices depend on which parts exist.
    const std::pair<QWidget *, int> pages[] = {
        {m_parts.photoView, kTextPhotoView},       {m_parts.photoList, kTextPhotoList},
        {m_parts.altitudeView, kTextAltitudeView}, {m_parts.speedView, kTextSpeedView},
        {m_parts.trackList, kTextTrackList}};
    for (const auto &[page, titleId] : pages) {
        if (page != nullptr)
            m_tabs->addTab(page, UiText(titleId));
    }
    dock->setWidget(m_tabs);
    dock->setMinimumWidth(380);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    m_views = dock;

    // F6 and Shift+F6 go from pane to pane.
    auto *next = new QAction(this);
    next->setShortcut(QKeySequence(Qt::Key_F6));
    connect(next, &QAction::triggered, this,
            [this] { m_tabs->setCurrentIndex((m_tabs->currentIndex() + 1) % std::max(1, m_tabs->count())); });
    auto *previous = new QAction(this);
    previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    connect(previous, &QAction::triggered, this, [this] {
        const int count = std::max(1, m_tabs->count());
        // Adding count - 1 rather than subtracting 1 keeps the index positive: from the first of
        // three tabs, (0 + 2) % 3 gives the last.
        m_tabs->setCurrentIndex((m_tabs->currentIndex() + count - 1) % count);
    });
    addActions({next, previous});
}

// Program commands and FrameworkRule document commands are enabled whenever nothing runs; other
// document commands also need isCommandEnabled. An action stored under several ids is set once for
// each of them, and the value set for the last id visited stays.
void MainWindow::updateCommands()
{
    for (const auto &[id, command] : m_actions) {
        if (FindDocumentCommand(id) == nullptr) {
            command->setEnabled(!m_running);
            continue;
        }
        const DocCommand_S *entry = FindDocumentCommand(id);
        const bool enabled =
            entry->rule == DocRule::FrameworkRule ? !m_running : !m_running && m_doc.isCommandEnabled(id);
        command->setEnabled(enabled);
    }
}

void MainWindow::runCommand(int commandId)
{
    if (m_running)
        return;
    // Exit goes through close(), so closeEvent's checks decide as they do for the window's own
    // close button.
    if (commandId == kCmdExit) {
        close();
        return;
    }
    // The photo service's command leads through windows of its own.
    if ((commandId == kCmdUploadToFlickr || commandId == kCmdUploadToFlickrButton) && m_parts.uploadToFlickr) {
        runExclusively([this] { m_parts.uploadToFlickr(this); });
        return;
    }
    runExclusively([this, commandId] { m_doc.runCommand(commandId); });
}

// A call made while work runs is ignored. The status bar is cleared before the work, so any
// message found afterwards came from the work and is kept.
void MainWindow::runExclusively(const std::function<void()> &work)
{
    if (m_running)
        return;
    m_running = true;
    updateCommands();
    statusBar()->clearMessage();
    work();
    m_running = false;
    refreshOverview();
    updateCommands();
    // What the work told of its result stays; otherwise the window is ready again.
    if (statusBar()->currentMessage().isEmpty())
        statusBar()->showMessage(UiText(kTextReady));
}

void MainWindow::runAppCommand(int commandId)
{
    switch (commandId) {
    // Options and the project manager run outside runExclusively and refresh the overview
    // afterwards; the icon manager does not refresh it.
    case kCmdOptions:
        if (m_parts.runOptions)
            m_parts.runOptions(this);
        refreshOverview();
        break;
    case kCmdIconManager:
        if (m_parts.runIconManager)
            m_parts.runIconManager(this);
        break;
    case kCmdProjectManager:
        if (m_parts.runProjectManager)
            m_parts.runProjectManager(this);
        refreshOverview();
        break;
    case kCmdUsersManual: {
        // Shipped with the program's data, as a page the desktop's browser shows.
        const QString manual = QDir(ShippedDataDir()).filePath(QStringLiteral("manual/index.html"));
        // A missing file and a browser that fails to open it both give the same message, naming
        // the path that was looked for.
        if (!QFileInfo::exists(manual) || !QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
            QMessageBox::information(this, QStringLiteral("Pictrail"), UiTextWith(kTextManualMissing, manual));
        break;
    }
    case kCmdOnlineSupport:
        QDesktopServices::openUrl(QUrl(OnlineSupportAddress()));
        break;
    case kCmdSoftwareUpdate:
        QDesktopServices::openUrl(QUrl(SoftwareUpdateAddress()));
        break;
    case kCmdAbout:
        showAbout();
        break;
    default:
        break;
    }
}

// The maker's name, link and logo are read from the bundle values; the logo is scaled to 96 x 96
// keeping its aspect, and the window icon stands in when no logo is named or the file does not
// load. The text is rich text, so every inserted value is HTML-escaped, and __DATE__ is the
// compiler's date of the build.
void MainWindow::showAbout()
{
    QString maker = ReadBundleValue(QStringLiteral("CompanyName"));
    if (maker.isEmpty())
        maker = QStringLiteral("Korvane Applications");
    QString link = ReadBundleValue(QStringLiteral("CompanyURL"));
    QMessageBox box(this);
    box.setWindowTitle(UiText(kTextAboutTitle));
    const QString logo = ReadBundleValue(QStringLiteral("LogoFileName"));
    const QPixmap picture(logo);
    box.setIconPixmap(!logo.isEmpty() && !picture.isNull()
                          ? picture.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                          : windowIcon().pixmap(96, 96));
    box.setTextFormat(Qt::RichText);
    QString text = QStringLiteral("<h3>%1</h3><p>%2</p><p>%3%4</p><p>%5</p>")
                       .arg(UiTextWith(kTextAboutVersion, QApplication::applicationVersion()).toHtmlEscaped(),
                            UiText(kTextAboutDescription).toHtmlEscaped(), UiText(kTextAboutBuildDate).toHtmlEscaped(),
                            QStringLiteral(__DATE__), maker.toHtmlEscaped());
    if (!link.isEmpty())
        text += QStringLiteral("<p><a href=\"%1\">%1</a></p>").arg(link.toHtmlEscaped());
    box.setText(text);
    box.exec();
}

// Counts the store's live tracks and the document's photos; without a store the counts label is
// emptied.
void MainWindow::refreshOverview()
{
    if (m_overview != nullptr)
        m_overview->refresh();
    if (m_counts != nullptr) {
        ObjStore *store = m_doc.store();
        m_counts->setText(
            store == nullptr
                ? QString()
                : UiText(kTextStatusCounts).arg(store->liveObjects<Line>().size()).arg(m_doc.photos().count()));
    }
}

// An empty title gives "Pictrail"; "Alps" gives "Alps - Pictrail".
void MainWindow::setTitle(const QString &title)
{
    setWindowTitle(title.isEmpty() ? QStringLiteral("Pictrail") : title + QStringLiteral(" - Pictrail"));
    refreshOverview();
}

// The map callbacks of the document only bring the overview and counts up to date here; the map
// pane itself is not touched.
void MainWindow::openMapView(Map *)
{
    refreshOverview();
}

void MainWindow::closeMapView(Map *)
{
    refreshOverview();
}

void MainWindow::refreshMapView()
{
    refreshOverview();
}

void MainWindow::redrawMap(Map *)
{
    refreshOverview();
}

void MainWindow::refreshPhotoPanes()
{
    if (m_parts.refreshPhotoPanes)
        m_parts.refreshPhotoPanes();
    refreshOverview();
}

namespace {

constexpr const char *kRecentProjectsKey = "RecentProjects";
// The settings keep at most this many project names, the newest first.
constexpr qsizetype kRecentProjects = 8;

} // namespace

// The name moves to the front and earlier copies are removed before the list is cut to eight: with
// A, B, C stored, opening B gives B, A, C.
void MainWindow::rememberRecentProject(const QString &name)
{
    if (name.isEmpty())
        return;
    QSettings settings;
    QStringList recent = settings.value(QLatin1String(kRecentProjectsKey)).toStringList();
    recent.removeAll(name);
    recent.prepend(name);
    settings.setValue(QLatin1String(kRecentProjectsKey), recent.mid(0, kRecentProjects));
}

void MainWindow::fillRecentProjects()
{
    m_recent->clear();
    // The projects opened last that the workspace still holds, the open one left out.
    const QStringList recent = QSettings().value(QLatin1String(kRecentProjectsKey)).toStringList();
    for (const QString &name : recent) {
        // Names that no longer exist in the workspace stay in the settings and are only hidden
        // here.
        if (name == m_doc.projects().projectName() || !m_doc.projects().projectExists(name))
            continue;
        QAction *open = m_recent->addAction(name);
        // Each entry opens its project by name through runExclusively; the name is captured by
        // value because the loop's variable ends with the loop.
        connect(open, &QAction::triggered, this,
                [this, name] { runExclusively([this, name] { m_doc.flows().openByName(name); }); });
    }
    // With nothing to show, a disabled placeholder keeps the submenu from opening empty.
    if (m_recent->isEmpty())
        m_recent->addAction(UiText(kTextNoRecentProjects))->setEnabled(false);
}

// A place mark pick takes its parameter, and a current photo takes its place mark, which may be
// null and then clears the pick; opening a project or picking a track clears it too, and every
// other kind returns early. Only an id reference is kept, so pickedPlaceMark looks the object up
// again.
void MainWindow::pickedObjectChanged(int kind, const void *parameter)
{
    const POI *placeMark = nullptr;
    if (kind == kChangePlaceMarkPicked)
        placeMark = static_cast<const POI *>(parameter);
    else if (kind == kChangeCurrentPhoto && parameter != nullptr)
        placeMark = static_cast<const CPhoto *>(parameter)->placeMark;
    else if (kind != kChangeProjectOpened && kind != kChangeTrackPicked)
        return;
    m_pickedPlaceMark.reset();
    if (placeMark != nullptr)
        m_pickedPlaceMark = refOf(*placeMark);
}

POI *MainWindow::pickedPlaceMark() const
{
    ObjStore *store = m_doc.store();
    // Null when nothing is picked, no store is open, the id is no longer in the store, or the
    // place mark is no longer live.
    POI *placeMark = m_pickedPlaceMark && store != nullptr ? store->find<POI>(m_pickedPlaceMark->id) : nullptr;
    return placeMark != nullptr && placeMark->isLive() ? placeMark : nullptr;
}

void MainWindow::showPointerCoordinates(const QString &text)
{
    m_coordinates->setText(text);
}

void MainWindow::showMapWhenThereIsSomethingOnIt()
{
    const ObjStore *store = m_doc.store();
    // The map is brought to the front only when the store's bounding box is not empty; otherwise
    // the current tab stays.
    if (m_parts.mapView != nullptr && store != nullptr && !store->storeBox().isEmpty())
        m_middle->setCurrentWidget(m_parts.mapView);
}

bool MainWindow::hasSelectedObject() const
{
    return pickedPlaceMark() != nullptr || (m_parts.selectedTrack && m_parts.selectedTrack() != nullptr);
}

void MainWindow::deleteSelectedObject()
{
    // A picked place mark takes precedence over the track selected in the track list.
    if (POI *placeMark = pickedPlaceMark()) {
        if (m_parts.deletePlaceMark)
            m_parts.deletePlaceMark(placeMark);
    } else if (m_parts.selectedTrack) {
        m_doc.RemoveTrack(m_parts.selectedTrack());
    }
}

void MainWindow::showSelectedObjectProperties()
{
    // The place mark picked last, on the map or with its photo; else the track selected in Track List.
    if (POI *placeMark = pickedPlaceMark(); placeMark != nullptr && m_parts.editPlaceMark)
        m_parts.editPlaceMark(placeMark);
    else if (m_parts.editSelectedTrack)
        m_parts.editSelectedTrack();
}

namespace {

// The local files and folders of a drag; empty when it brings anything else.
QStringList droppedPaths(const QMimeData *data)
{
    // A single non-local URL empties the whole result, so a mixed drag is refused rather than
    // partly taken.
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags are accepted only while no work runs and a project store is open.
    if (!m_running && m_doc.store() != nullptr && !droppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    QStringList files;
    QStringList folders;
    QStringList tracks;
    for (const QString &path : droppedPaths(event->mimeData()))
        (QFileInfo(path).isDir() ? folders : IsTrackFileName(path) ? tracks : files) << path;
    if (files.isEmpty() && folders.isEmpty() && tracks.isEmpty())
        return;
    event->acceptProposedAction();
    // The lambda captures the lists by reference, which holds because runExclusively runs it
    // before returning.
    runExclusively([&] {
        // Tracks first, so that the photos dropped with them are matched to them.
        if (!tracks.isEmpty())
            m_doc.ImportTrackFiles(tracks);
        if (!files.isEmpty() || !folders.isEmpty())
            m_doc.AddPhotos(files, folders);
    });
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The dock is sized on the first show only, so later shows keep the user's layout.
    if (m_sized)
        return;
    m_sized = true;
    // The panes take three fifths of the first window, enough for every column of the lists;
    // the overview needs less. Done once shown: before, the window has no size to share.
    resizeDocks({m_views}, {std::max(380, width() * 60 / 100)}, Qt::Horizontal);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing is refused while work runs or when the document's CanCloseFrame says no.
    if (m_running || !m_doc.CanCloseFrame()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace pictrail
