#pragma once

#include "document/document.h"
#include "document_ui/responsive_ports.h"
#include "gui_interaction.h"
#include "icons/icon_pools.h"
#include "logger/serial_port.h"
#include "main_window.h"
#include "photo/photo_manager.h"
#include "project/project_mgr.h"

#include <QStringList>

#include <memory>

namespace pictrail {

class CMainAreaMapWnd;
class CObjPopupInfoWnd;
class PhotoViewPane;
class PhotoListPane;

// One run of the desktop program: its subsystems, started and ended in their order.
class PictrailProgram {
public:
    // `workspace`: the projects' folder instead of the one of the options (tests).
    explicit PictrailProgram(QString workspace = {});
    ~PictrailProgram();
    PictrailProgram(const PictrailProgram &) = delete;
    PictrailProgram &operator=(const PictrailProgram &) = delete;

    // Starts everything and opens the initial project: the archive named by `arguments` (imported
    // into the workspace), or a new "Untitled". False when the program must end; the user has
    // seen why.
    bool start(const QStringList &arguments);
    // The exit steps: the options the program keeps are written back.
    void finish();

    MainWindow &window() { return *m_window; }
    CwayMarkDoc &document() { return *m_doc; }
    ProjectMgr &projects() { return m_projects; }
    CPhotoManager &photos() { return m_photos; }
    GuiInteraction &interaction() { return m_ui; }

private:
    bool openInitialProject(const QStringList &arguments);
    // The place mark's dialog; true when the user changed it.
    bool editPlaceMark(POI *placeMark);
    // The information popup of the object the mouse rests on over the area map (none: hidden).
    void showInformation(ObjHeader *object, QPoint at);

    QString m_workspace;
    ProjectMgr m_projects;
    CPhotoManager m_photos;
    SystemPorts_C m_systemPorts;
    ResponsivePorts m_ports; // the document's: the windows live while it waits on the logger
    GuiInteraction m_ui;
    IconImageCache m_iconImages;
    std::unique_ptr<CwayMarkDoc> m_doc;
    std::unique_ptr<MainWindow> m_window;
    PhotoViewPane *m_photoView = nullptr;
    PhotoListPane *m_photoList = nullptr;
    CMainAreaMapWnd *m_areaMap = nullptr;
    CObjPopupInfoWnd *m_popup = nullptr;
    bool m_viewFlags[3] = {};
};

// Registers the texts of every window of the program with the string table.
void RegisterProgramUiTexts();

// The desktop program's main: the application object, the program's run, its end.
int RunPictrail(int argc, char **argv);

} // namespace pictrail
