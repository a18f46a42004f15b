/*
 * Builds and runs the application. RunPictrail prepares Qt, checks the shipped data and makes a
 * PictrailProgram. Its start() registers every subsystem's texts, sets up the workspace, reads the
 * stored view flags and units, and creates the document, the global command object, the panes and
 * the main window. The panes are joined to each other through callbacks in MainWindowParts_S and
 * AreaMapLinks_S, then the initial project opens. After the event loop, finish() stores the flags
 * back; the destructor cuts the document's and the interaction's links to the window before the
 * window goes.
 */
#include "pictrail_program.h"

#include "app_texts.h"
#include "charts_ui/area_map_window.h"
#include "charts_ui/attribute_view.h"
#include "cmdline/version.h"
#include "core/app_folders.h"
#include "core/ui_text.h"
#include "document/app_setup.h"
#include "export/kmz.h"
#include "export/track_import.h"
#include "flickr_ui/flickr_windows.h"
#include "icons_ui/icon_dialogs.h"
#include "logger_ui/logger_windows.h"
#include "mapview/info_page.h"
#include "mapview_ui/map_schemes.h"
#include "mapview_ui/map_texts.h"
#include "mapview_ui/map_view.h"
#include "mapview_ui/object_info.h"
#include "mapview_ui/placemark_dialog.h"
#include "options_ui/options_dialog.h"
#include "options_ui/start_language.h"
#include "photo/match_evidence.h"
#include "photo_ui/photo_windows.h"
#include "project/project_flows.h"
#include "recorder/cmd_obj.h"
#include "store/settings.h"
#include "store_ui/project_manager_dialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include <unistd.h>

#include <cstdio>

namespace pictrail {

// start() calls this first, so every text exists before any message or window needs it.
void RegisterProgramUiTexts()
{
    RegisterAppUiTexts();
    RegisterDocumentUiTexts();
    RegisterLoggerUiTexts();
    RegisterPhotoUiTexts();
    RegisterStoreUiTexts();
    RegisterIconsUiTexts();
    RegisterOptionsUiTexts();
    RegisterInfoPageTexts();
    RegisterPlaceMarkUiTexts();
    RegisterMapViewUiTexts();
    RegisterChartUiTexts();
    RegisterFlickrUiTexts();
    RegisterTrackImportTexts();
    RegisterMatchTexts();
}

namespace {

// Toolbar and menu pictures come from the desktop's icon theme; a session without one (a bare
// X server, a remote desktop) gets the freedesktop theme most systems carry.
void chooseIconTheme()
{
    // The document-open icon is the probe: if the current theme has it, the desktop's theme stays.
    if (QIcon::hasThemeIcon(QStringLiteral("document-open")))
        return;
    QIcon::setThemeName(QStringLiteral("Adwaita"));
}

} // namespace

// The ports' cancel check asks the interaction only when it runs, not here. The last dialog
// dereferences m_doc, which start() creates, so it can only be used after start().
PictrailProgram::PictrailProgram(QString workspace)
    : m_workspace(std::move(workspace)), m_ports(m_systemPorts, [this] { return m_ui.progressCancelled(); }),
      m_ui(GuiInteraction::Dialogs{
          [](QWidget *parent, const QString &prompt, ObjStore &store, const std::vector<Line *> &tracks) {
              return RunTrackSelectionDialog(parent, prompt, store, tracks);
          },
          [](QWidget *parent, const std::vector<CameraChoice_S> &cameras) {
              return RunShiftPhotoTimeDialog(parent, cameras);
          },
          [](QWidget *parent, const QString &photoPath, TimeTicks cameraTime) {
              return RunClockReadingDialog(parent, photoPath, cameraTime);
          },
          [](QWidget *parent, const std::vector<GpsWritePlan_S> &plans, GpsPrecision precision) {
              return RunGpsWritePreviewDialog(parent, plans, precision);
          },
          [this](QWidget *parent) { RunGpsConfigDialog(parent, m_systemPorts); },
          [this](QWidget *parent, ProjectDialogMode mode) { RunProjectManagerDialog(parent, *m_doc, mode); },
      })
{
}

// The views and the dialogs' parent are unhooked before the window is destroyed, so nothing
// reaches a deleted window. Then the global command object is cleared, and the project is closed
// only if one is open.
PictrailProgram::~PictrailProgram()
{
    if (m_doc != nullptr)
        m_doc->setViews(nullptr);
    m_ui.setParentWindow(nullptr);
    m_window.reset();
    prjCmdObj_C::g_SetPrjCmdObj(nullptr);
    if (m_projects.isOpen())
        m_projects.closeProject();
}

// On false the caller exits with status 1 and never enters the event loop.
bool PictrailProgram::start(const QStringList &arguments)
{
    RegisterProgramUiTexts();
    chooseIconTheme();

    // The workspace, the command log and the working copies.
    if (const int result = SetUpProjects(m_projects, m_workspace); result != kPrjOk) {
        m_ui.showMessage(m_projects.failureMessage(result), MessageKind::Error);
        return false;
    }

    // The view flags and units the program keeps for its run.
    m_viewFlags[0] = GetAppViewOptions_ShowCalibPoint();
    m_viewFlags[1] = GetAppViewOptions_ShowExternalPOI();
    m_viewFlags[2] = GetAppViewOptions_ShowPOIInfoTip();
    // The setters make the stored units the ones every text is written in.
    SetDistanceUnit(GetDistanceUnit());
    SetLatLongUnit(GetLatLongUnit());

    // The photo time settings, before any photo arrives.
    m_photos.ApplySettingsFromOptions();

    // The interface language, before any window is made.
    LoadStartUiLanguage();

    // The document is made only after the settings, photo options and language are in place, since
    // it is built from the objects they configure.
    m_doc = std::make_unique<CwayMarkDoc>(m_projects, m_photos, m_ui, m_ports);
    // openInitialProject reaches the project through this global object, so it must be set before
    // that call.
    prjCmdObj_C::g_SetPrjCmdObj(std::make_unique<prjCmdObj_C>(UserDataDir(), m_doc->flows()));

    auto *photoView = new PhotoViewPane(*m_doc);
    auto *photoList = new PhotoListPane(*m_doc);
    auto *trackList = new TrackListPane(*m_doc);
    MainWindowParts_S parts;
    parts.photoView = photoView;
    parts.photoList = photoList;
    parts.altitudeView = new CAltView(*m_doc);
    parts.speedView = new CSpeedView(*m_doc);
    parts.trackList = trackList;
    // The Track menu's Remove and Properties use these to reach Track List's current selection.
    parts.selectedTrack = [trackList] { return trackList->selectedTrack(); };
    parts.editSelectedTrack = [trackList] { trackList->renameSelectedTrack(); };
    parts.refreshPhotoPanes = [photoView, photoList] {
        photoView->refresh();
        photoList->refresh();
    };
    parts.editPlaceMark = [this](POI *placeMark) { return editPlaceMark(placeMark); };
    // The map view is created before m_areaMap, so its centre-and-zoom callback checks for null.
    // Once both exist, a move on the map view recentres the area map.
    auto *mapView = new CGoogleMapView(
        *m_doc, [this](POI *placeMark) { return editPlaceMark(placeMark); },
        [this](const GeoPos_S &centre, int zoom) {
            if (m_areaMap != nullptr)
                m_areaMap->setCentreAndZoom(centre.longitude, centre.latitude, zoom);
        });
    AreaMapLinks_S links;
    // This is the other direction: the area map's zoom drives the map view.
    links.zoomMapView = [mapView](const GeoPos_S &centre, int zoom) { mapView->bridge().zoomMap(centre, zoom, false); };
    // The area map exists before m_window is set at the end of start(), so pointer reports before
    // then are dropped.
    links.showCoordinates = [this](const QString &text) {
        if (m_window != nullptr)
            m_window->showPointerCoordinates(text);
    };
    links.showInformation = [this](ObjHeader *object, QPoint at) { showInformation(object, at); };
    links.editPlaceMark = [this](POI *placeMark) { return editPlaceMark(placeMark); };
    // The switches are the view flags kept for the run: calibration points, external place marks, tips.
    links.switchedOn = [this](AreaMapSwitch which) { return m_viewFlags[static_cast<int>(which)]; };
    links.setSwitch = [this](AreaMapSwitch which, bool on) { m_viewFlags[static_cast<int>(which)] = on; };
    m_areaMap = new CMainAreaMapWnd(*m_doc, std::move(links));
    parts.mapView = mapView;
    parts.areaMap = m_areaMap;
    // A removal from the main window goes through the area map's own deletion by first making the
    // mark its selection.
    parts.deletePlaceMark = [this](POI *placeMark) {
        m_areaMap->selectObject(placeMark, false, false);
        m_areaMap->deleteSelectedObject();
    };
    parts.runOptions = [this](QWidget *parent) { RunOptionsDialog(parent, *m_doc); };
    parts.uploadToFlickr = [this](QWidget *parent) { RunFlickrUpload(parent, *m_doc); };
    // This is a process-wide hook: any request for a new Flickr account opens the authorisation
    // dialog.
    SetNewAccountHandler([](QWidget *parent) { return RunFlickrAuthorisation(parent); });
    parts.runProjectManager = [this](QWidget *parent) {
        RunProjectManagerDialog(parent, *m_doc, ProjectDialogMode::Manage);
    };
    parts.runIconManager = [this](QWidget *parent) {
        RunIconManagerDialog(parent, m_projects.systemIcons(), m_iconImages, m_ui);
    };
    // The window must exist before it becomes the interaction's parent and the document's views,
    // and it is shown only after both links are made.
    m_window = std::make_unique<MainWindow>(*m_doc, std::move(parts));
    m_ui.setParentWindow(m_window.get());
    m_doc->setViews(m_window.get());
    m_window->show();

    return openInitialProject(arguments);
}

// A null object, or no window yet, only hides an existing popup. The popup is created once, on
// first use, as a child of the window. The pointer position is converted from global to window
// coordinates.
void PictrailProgram::showInformation(ObjHeader *object, QPoint at)
{
    if (object == nullptr || m_window == nullptr) {
        if (m_popup != nullptr)
            m_popup->hide();
        return;
    }
    if (m_popup == nullptr)
        m_popup = new CObjPopupInfoWnd(m_projects, m_ui, m_window.get());
    m_popup->showAtMouse(m_window.get(), m_window->mapFromGlobal(at), object);
}

bool PictrailProgram::editPlaceMark(POI *placeMark)
{
    // Returns true only when the user accepts and the dialog reports a change. Cancelling, or
    // accepting with no change, gives false.
    CPlacemarkPropDlg dialog(*placeMark, {&m_photos, &m_projects.systemIcons(), &m_iconImages, &m_ui}, m_window.get());
    return dialog.exec() == QDialog::Accepted && dialog.changed();
}

bool PictrailProgram::openInitialProject(const QStringList &arguments)
{
    // The first argument is an archive path. By default the project name is its complete base
    // name, so "/x/lake.trip.zip" gives "lake.trip". importProject may change the name through the
    // pointer. If mayReplaceWithArchive says no, nothing is imported and the workspace's project
    // of that name is opened.
    if (!arguments.isEmpty()) {
        const QString archive = arguments.constFirst();
        // When the user keeps the workspace's project that the archive would replace, that project opens.
        QString name = QFileInfo(archive).completeBaseName();
        if (m_doc->flows().mayReplaceWithArchive(archive)) {
            const int imported = m_projects.importProject(archive, &name);
            if (imported != kPrjOk) {
                m_ui.showMessage(m_projects.failureMessage(imported), MessageKind::Error);
                return false;
            }
        }
        if (!prjCmdObj_C::g_GetPrjCmdObj()->OpenPrj(name))
            return false;
    } else if (!m_doc->flows().newProject(QStringLiteral("Untitled"), QString())) {
        return false;
    }
    // The panes that follow the project learn of it as they would of one the user opens.
    m_doc->notifyProjectOpened();
    return true;
}

// The flags toggled on the area map during the run are stored for the next start.
void PictrailProgram::finish()
{
    SetAppViewOptions_ShowCalibPoint(m_viewFlags[0]);
    SetAppViewOptions_ShowExternalPOI(m_viewFlags[1]);
    SetAppViewOptions_ShowPOIInfoTip(m_viewFlags[2]);
    // The units are stored whenever the options change them; a copy kept from the start would
    // undo that here.
    WaitForGoogleEarthWorkers();
}

// Returns the process exit code: 1 when the shipped data or start() fails, otherwise the event
// loop's code.
int RunPictrail(int argc, char **argv)
{
    // The map's browser: its "cmd:" reports are known before the application starts, and it runs as the
    // system administrator only without its own sandbox.
    RegisterMapUrlSchemes();
    // This attribute takes effect only if it is set before the QApplication below is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pictrail"));
    QApplication::setOrganizationName(QStringLiteral("Korvane Applications"));
    QApplication::setApplicationVersion(QString::fromLatin1(PictrailVersion()));
    // The check runs before any window exists. The problem is written to stderr as well as shown,
    // so it is seen even without a display.
    if (const QString problem = ShippedDataProblem(); !problem.isEmpty()) {
        std::fprintf(stderr, "pictrail: %s\n", qPrintable(problem));
        QMessageBox::critical(nullptr, QStringLiteral("Pictrail"), problem);
        return 1;
    }
    QApplication::setWindowIcon(QIcon(ShippedDataDir() + QStringLiteral("/app/pictrail.svg")));

    // Declared before the program, so the folder outlives it and is removed only after the program
    // is destroyed.
    const RunTempFolder temporaryFiles; // before the program: its photo manager makes its folders there
    QStringList arguments = QApplication::arguments();
    // Drops the executable's path, leaving only the user's arguments.
    arguments.removeFirst();
    PictrailProgram program;
    if (!program.start(arguments))
        return 1;
    const int code = QApplication::exec();
    // Reached only after the event loop returns, so the flags saved are the ones from the end of
    // the run.
    program.finish();
    return code;
}

} // namespace pictrail
