#pragma once

#include "core/change_notifier.h"
#include "document/document.h"
#include "document/document_views.h"

#include <QMainWindow>
#include <QDockWidget>
#include <QMenu>

#include <functional>
#include <map>
#include <optional>

class QAction;
class QLabel;
class QTabWidget;

namespace pictrail {

class ProjectOverview;

// The windows of other subsystems that the main window shows or opens.
struct MainWindowParts_S {
    QWidget *photoView = nullptr; // pages of the tabbed pane; left out when none
    QWidget *photoList = nullptr;
    QWidget *altitudeView = nullptr;
    QWidget *speedView = nullptr;
    QWidget *trackList = nullptr;
    QWidget *mapView = nullptr;   // the project on its map page, the middle's first tab; left out when none
    QWidget *areaMap = nullptr;   // the project drawn by the program itself, the second tab
    std::function<void()> refreshPhotoPanes;
    std::function<void(QWidget *)> runOptions;
    std::function<void(QWidget *)> runIconManager;
    std::function<void(QWidget *)> runProjectManager;
    std::function<void(QWidget *)> uploadToFlickr;
    // The object the Track menu's Remove Selected Object and Properties work on: the track selected in
    // Track List, and its rename.
    std::function<Line *()> selectedTrack;
    std::function<void()> editSelectedTrack;
    // The dialog of a place mark picked on the map or with its photo, and its removal after asking.
    std::function<void(POI *)> editPlaceMark;
    std::function<void(POI *)> deletePlaceMark;
};

// The program's main window: the menus and toolbar of the commands, the tabbed pane of the
// photo and track panes, the project overview and the status bar. It shows the document's
// project and hands every command to the document.
class MainWindow final : public QMainWindow, public DocumentViews_V {
public:
    MainWindow(CwayMarkDoc &doc, MainWindowParts_S parts);
    ~MainWindow() override;

    // The action of a command id (either of a command's two ids); nullptr for an unknown id.
    QAction *action(int commandId) const;
    // Brings every command's enabling up to date (also done on a timer, as the user works).
    void updateCommands();

    // DocumentViews_V
    void setTitle(const QString &title) override;
    // The pointer's position over the area map, in the status bar (empty: none).
    void showPointerCoordinates(const QString &text);
    void openMapView(Map *map) override;
    void closeMapView(Map *map) override;
    void refreshMapView() override;
    void refreshPhotoPanes() override;
    Map *currentMap() const override { return nullptr; }
    bool hasSelectedObject() const override;
    void deleteSelectedObject() override;
    void showSelectedObjectProperties() override;
    bool isAddPlaceMarkMode() const override { return false; }
    void setAddPlaceMarkMode(bool) override {}
    void zoomIn() override {}
    void redrawMap(Map *map) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Photo files and folders dropped on the window are added to the project.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QAction *commandAction(int commandId, const QIcon &icon = {});
    void buildMenus();
    void buildToolBar();
    void buildPanes();
    void runCommand(int commandId);
    // Runs a piece of the user's work with no other starting meanwhile; the commands' enabling, the
    // overview and the status bar follow it.
    void runExclusively(const std::function<void()> &work);
    void runAppCommand(int commandId);
    void showAbout();
    void refreshOverview();
    void showMapWhenThereIsSomethingOnIt();
    // The place mark Properties works on: picked on the map, or the shown photo's.
    void pickedObjectChanged(int kind, const void *parameter);
    POI *pickedPlaceMark() const;
    // File > Recent Projects: the projects of the workspace opened last.
    void rememberRecentProject(const QString &name);
    void fillRecentProjects();

    CwayMarkDoc &m_doc;
    MainWindowParts_S m_parts;
    std::map<int, QAction *> m_actions; // by every id of the command
    ProjectOverview *m_overview = nullptr;
    QTabWidget *m_middle = nullptr;
    std::optional<ObjRef> m_pickedPlaceMark; // the place mark picked last
    QTabWidget *m_tabs = nullptr;
    QLabel *m_counts = nullptr;
    QLabel *m_coordinates = nullptr;
    QMenu *m_recent = nullptr;
    QDockWidget *m_views = nullptr;
    bool m_sized = false; // the panes were given their first width
    ChangeListenerScope m_listener;
    bool m_running = false; // a command is at work; no other starts meanwhile
};

} // namespace pictrail
