#pragma once

#include "charts/area_map.h"
#include "core/change_notifier.h"

#include <QCache>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QAction;
class QTimer;
class QToolBar;

namespace pictrail {

class CwayMarkDoc;

// What the area map shows beside tracks and place marks of its map.
enum class AreaMapSwitch { CalibrationPoints, ExternalPlaceMarks, InformationTips };

// What the area map asks of the windows around it.
struct AreaMapLinks_S {
    // The map page follows the area map's centre and zoom.
    std::function<void(const GeoPos_S &centre, int zoom)> zoomMapView;
    // The pointer's coordinates, or an empty text when it left the map.
    std::function<void(const QString &text)> showCoordinates;
    // The information popup of an object the mouse rests on (none: hide it).
    std::function<void(ObjHeader *object, QPoint globalPosition)> showInformation;
    // A place mark's dialog; true when the user changed anything.
    std::function<bool(POI *placeMark)> editPlaceMark;
    // The display switches the program keeps for every map window.
    std::function<bool(AreaMapSwitch which)> switchedOn;
    std::function<void(AreaMapSwitch which, bool on)> setSwitch;
};

// The project drawn in a simple geographic projection: its tracks and place marks, the selection and
// the point under the pointer. The user pans by dragging or with the arrow keys, zooms with a double
// click, the wheel, the tool bar or an area; moves place marks, drags track points, extends tracks and
// deletes points and objects. Centre and zoom stay in step with the map page.
class CMainAreaMapWnd final : public QWidget {
public:
    CMainAreaMapWnd(CwayMarkDoc &doc, AreaMapLinks_S links, QWidget *parent = nullptr);
    ~CMainAreaMapWnd() override;

    const AreaMapProjection &projection() const { return m_view; }
    ObjHeader *selection() const;
    bool isDrawingRoute() const { return m_drawingRoute; }
    bool isAreaZoom() const { return m_areaZoom; }
    QToolBar *toolBar() const { return m_toolBar; }

    // The map page moved: centre (altitude 0) and zoom follow it.
    void setCentreAndZoom(double longitude, double latitude, int zoom);
    // Fits the project into the window; nothing for a project without extent.
    void fitToWindow();
    void zoomBy(int levels);
    void setAreaZoom(bool on);
    // Makes an object the selection, centring on it and telling the other windows when asked to.
    void selectObject(ObjHeader *object, bool centre, bool notify) { select(object, centre, notify); }
    // The commands of the pop-up menu, on what lay under the pointer where it opened.
    void deleteSelectedObject();
    void deletePointUnderMenu();
    void extendTrackUnderMenu();
    void showProperties();
    // Drawing a new route (from `start` when given): clicks add its points, a double click ends it and
    // makes it a track.
    void drawNewRoute(bool on, std::optional<PixelPoint> start = std::nullopt);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    enum class Gesture { None, Pressed, MapDrag, ObjectMove, PointDrag };

    void onChange(int kind, const void *parameter);
    void setView(const AreaMapProjection &view);
    void select(ObjHeader *object, bool centre, bool notify);
    void centreOn(double longitude, double latitude);
    void edited(int subKind);
    void addRouteNode(PixelPoint pixel, bool finish);
    void finishRoute();
    POI *placeMarkUnder(PixelPoint pixel);
    // Calibrated picture maps, each from the level of its image grid that suits the zoom.
    void drawPictureMaps(class QPainter &painter);
    bool drawImageGrid(class QPainter &painter, const QString &folder, const struct ImageGridLayout_S &layout,
                       const QRect &onScreen);
    void tellDamagedGrid(const Map &map);
    void updateCommands();
    bool switchedOn(AreaMapSwitch which) const;
    void toggle(AreaMapSwitch which, bool on);
    HitOptions_S hitOptions() const;
    ObjStore *store() const;

    CwayMarkDoc &m_doc;
    AreaMapLinks_S m_links;
    AreaMapProjection m_view;
    bool m_fitted = false;
    bool m_centreChanged = false;
    std::optional<ObjRef> m_selection;
    WP *m_pointUnder = nullptr;       // the track point under the pointer (of the selection)
    WP *m_pointUnderMenu = nullptr;   // where the pop-up menu opened
    Gesture m_gesture = Gesture::None;
    QPoint m_pressed;
    QPoint m_last;
    std::optional<QPoint> m_mouse;
    bool m_areaZoom = false;
    bool m_drawingRoute = false;
    bool m_routeAtFront = false;
    Line *m_routeTrack = nullptr;
    std::vector<RouteNode_S> m_nodes;
    std::size_t m_markedNode = 0;
    QToolBar *m_toolBar = nullptr;
    QAction *m_zoomIn = nullptr;
    QAction *m_zoomOut = nullptr;
    QAction *m_areaZoomAction = nullptr;
    QAction *m_newRouteAction = nullptr;
    QTimer *m_restTimer = nullptr;
    QCache<QString, QImage> m_tiles{64 * 1024}; // decoded tiles, in kilobytes
    std::set<std::int32_t> m_damagedGridsTold;    // maps whose damaged grid the user was told of
    ChangeListenerScope m_listener;
};

} // namespace pictrail
