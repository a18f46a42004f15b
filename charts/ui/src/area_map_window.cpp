/*
 * Draws the open project in an AreaMapProjection (plain ground, calibrated picture-map tiles,
 * tracks, place marks, calibration crosses) and turns mouse and key input into panning, zooming,
 * selection and edits. The view lives only in m_view: changes made here go through setView, which
 * raises m_centreChanged so the next paint reports centre and zoom to the map page once, while
 * setCentreAndZoom takes the page's view without raising it. A left press sets a gesture, a move
 * beyond kDragPixels may turn it into a map drag, and the release acts on the gesture: area zoom,
 * a route node, a moved place mark, a dropped track point, or a plain selection by hit test. The
 * selection is kept as an ObjRef and looked up again on each use. Edits end in edited() or a
 * direct notice through the change notifier, sent with this window's listener id.
 */
#include "charts_ui/area_map_window.h"
#include "store/live_object.h"

#include "chart_texts_p.h"
#include "style_colour_p.h"
#include "core/coord_text.h"
#include "core/ui_text.h"
#include "core/units.h"
#include "document/document.h"
#include "grid/image_grid.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace pictrail {

namespace {

// Colours of ground, tracks without a live style, place-mark pins, the selection halo, routes and
// crosses, and the translucent fill of the area-zoom band.
const QColor kLand(238, 240, 232);
const QColor kPlainTrack(30, 30, 30);
const QColor kPlaceMark(30, 110, 210);
const QColor kSelection(255, 140, 0);
const QColor kRoute(200, 0, 0);
const QColor kAreaBand(0, 0, 200, 40);

// How long the mouse rests on an object before its information pops up.
constexpr int kRestMilliseconds = 700;
// The window's first view before a project says where it is.
constexpr int kStartZoom = 2;

PixelPoint pixelOf(QPoint point)
{
    return {point.x(), point.y()};
}

QPoint pointOf(PixelPoint pixel)
{
    return {pixel.x, pixel.y};
}

// Formats one coordinate in the latitude/longitude unit the program currently uses, through
// CoordText.
QString coordinate(double value, bool latitude)
{
    CoordText text;
    text.kind = latitude ? CoordText::Latitude : CoordText::Longitude;
    text.value = value;
    const std::string format = CoordDisplayFormat(CurrentLatLongUnit());
    text.format(format.c_str());
    return QString::fromStdString(text.text);
}

} // namespace

// Until the first resize the projection assumes an 800 by 600 window centred at longitude 0,
// latitude 20; the listener ignores its first argument and passes kind and parameter to onChange.
CMainAreaMapWnd::CMainAreaMapWnd(CwayMarkDoc &doc, AreaMapLinks_S links, QWidget *parent)
    : QWidget(parent), m_doc(doc), m_links(std::move(links)), m_view(0.0, 20.0, kStartZoom, 800, 600),
      m_listener([this](int, int kind, const void *parameter) { onChange(kind, parameter); })
{
    setObjectName(QStringLiteral("AreaMap"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
    // The tool bar is a child placed by hand over the map, not in a layout, so adjustSize gives it
    // its size and move keeps it in the top-left corner.
    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(16, 16));
    m_zoomIn = m_toolBar->addAction(QIcon::fromTheme(QStringLiteral("zoom-in"), style()->standardIcon(QStyle::SP_ArrowUp)),
                                    UiText(kAreaTextZoomIn), this, [this] { zoomBy(1); });
    m_zoomOut = m_toolBar->addAction(QIcon::fromTheme(QStringLiteral("zoom-out"), style()->standardIcon(QStyle::SP_ArrowDown)),
                                     UiText(kAreaTextZoomOut), this, [this] { zoomBy(-1); });
    m_toolBar->addAction(QIcon::fromTheme(QStringLiteral("zoom-fit-best"), style()->standardIcon(QStyle::SP_TitleBarMaxButton)),
                         UiText(kAreaTextFit), this, [this] { fitToWindow(); });
    m_areaZoomAction = m_toolBar->addAction(QIcon::fromTheme(QStringLiteral("zoom-select"), style()->standardIcon(QStyle::SP_FileDialogDetailedView)),
                                            UiText(kAreaTextAreaZoom), this, [this](bool on) { setAreaZoom(on); });
    m_areaZoomAction->setCheckable(true);
    m_newRouteAction = m_toolBar->addAction(QIcon::fromTheme(QStringLiteral("draw-path"), style()->standardIcon(QStyle::SP_FileDialogNewFolder)),
                                            UiText(kAreaTextNewRoute), this, [this](bool on) { drawNewRoute(on); });
    m_newRouteAction->setCheckable(true);
    // The information-tips button exists only when both switch links are given, since its state is
    // read from and written back to them.
    if (m_links.switchedOn && m_links.setSwitch) {
        QAction *tips = m_toolBar->addAction(
            QIcon::fromTheme(QStringLiteral("dialog-information"), style()->standardIcon(QStyle::SP_MessageBoxInformation)),
            UiText(kAreaTextInformationTips));
        tips->setCheckable(true);
        tips->setChecked(switchedOn(AreaMapSwitch::InformationTips));
        connect(tips, &QAction::toggled, this, [this](bool shown) { toggle(AreaMapSwitch::InformationTips, shown); });
    }
    m_toolBar->setStyleSheet(QStringLiteral("QToolBar { background: rgba(255, 255, 255, 225); border: 1px solid #a0a0a0; "
                                            "border-radius: 3px; }"));
    m_toolBar->adjustSize();
    m_toolBar->move(6, 6);
    // Single-shot and restarted by every move while no gesture runs, so it fires only once the
    // pointer has rested kRestMilliseconds in one place.
    m_restTimer = new QTimer(this);
    m_restTimer->setSingleShot(true);
    m_restTimer->setInterval(kRestMilliseconds);
    connect(m_restTimer, &QTimer::timeout, this, [this] {
        // No popup while the pointer is outside, a gesture runs, no project is open or tips are
        // off.
        if (!m_mouse || !m_links.showInformation || store() == nullptr || m_gesture != Gesture::None)
            return;
        if (!switchedOn(AreaMapSwitch::InformationTips))
            return;
        // The hit test runs at the resting position; a miss passes a null object, which hides the
        // popup.
        const AreaMapHit_S hit = HitTest(*store(), m_view, pixelOf(*m_mouse), selection(), hitOptions());
        m_links.showInformation(hit.object, mapToGlobal(*m_mouse));
    });
    // Sets the zoom buttons for the start zoom.
    updateCommands();
}

CMainAreaMapWnd::~CMainAreaMapWnd() = default;

// Null while no project is open; paintEvent then draws only the ground.
ObjStore *CMainAreaMapWnd::store() const
{
    return m_doc.projects().isOpen() ? m_doc.store() : nullptr;
}

// Looks the selection up anew on each call, so an object deleted elsewhere reads as no selection
// instead of a stale pointer.
ObjHeader *CMainAreaMapWnd::selection() const
{
    ObjStore *projectStore = store();
    if (!m_selection || projectStore == nullptr)
        return nullptr;
    ObjHeader *object = projectStore->find(*m_selection);
    return IsLiveObject(object) ? object : nullptr;
}

// The path for every view change made in this window: m_centreChanged makes the next paint tell
// the map page.
void CMainAreaMapWnd::setView(const AreaMapProjection &view)
{
    m_view = view;
    m_centreChanged = true;
    updateCommands();
    update();
}

void CMainAreaMapWnd::setCentreAndZoom(double longitude, double latitude, int zoom)
{
    // The page is there already: nothing goes back to it, so the exchange ends here.
    m_view = m_view.withCentre(longitude, latitude, zoom);
    updateCommands();
    update();
}

// FitZoom picks the level that fits the project box in the window, and the view centres on the
// box's midpoint; when it yields no level but the box is not empty, the view goes to the box's
// minimum corner at zoom 14.
void CMainAreaMapWnd::fitToWindow()
{
    ObjStore *projectStore = store();
    if (projectStore == nullptr)
        return;
    const GeoBox box = projectStore->storeBox();
    if (const std::optional<int> zoom = FitZoom(box, width(), height()))
        setView(m_view.withCentre((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, *zoom));
    else if (!box.isEmpty())
        setView(m_view.withCentre(box.minX, box.minY, 14));
}

// Out-of-range levels are refused, not clamped: at zoom 0, zoomBy(-1) leaves the view unchanged.
void CMainAreaMapWnd::zoomBy(int levels)
{
    const int zoom = m_view.zoom() + levels;
    if (zoom < 0 || zoom > kAreaMapMaxZoom)
        return;
    setView(m_view.withCentre(m_view.centreLongitude(), m_view.centreLatitude(), zoom));
}

// Keeps the checkable action in step when Escape or a finished area zoom ends the mode; setChecked
// emits toggled, not triggered, so the action's handler is not re-entered.
void CMainAreaMapWnd::setAreaZoom(bool on)
{
    m_areaZoom = on;
    m_areaZoomAction->setChecked(on);
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
}

bool CMainAreaMapWnd::switchedOn(AreaMapSwitch which) const
{
    // Without the program's switches the window shows what a new run starts with.
    if (!m_links.switchedOn)
        return which != AreaMapSwitch::ExternalPlaceMarks;
    return m_links.switchedOn(which);
}

// Turning tips off hides an open popup at once; the repaint shows or hides calibration crosses and
// external place marks.
void CMainAreaMapWnd::toggle(AreaMapSwitch which, bool on)
{
    if (m_links.setSwitch)
        m_links.setSwitch(which, on);
    if (which == AreaMapSwitch::InformationTips && !on && m_links.showInformation)
        m_links.showInformation(nullptr, {});
    update();
}

// Map id 0 stands for no global map; the two booleans are the calibration-point and
// external-place-mark switches, in that order.
HitOptions_S CMainAreaMapWnd::hitOptions() const
{
    const Map *shown = store() != nullptr ? store()->globalMap() : nullptr;
    return {shown != nullptr ? shown->fID : 0, switchedOn(AreaMapSwitch::CalibrationPoints),
            switchedOn(AreaMapSwitch::ExternalPlaceMarks)};
}

void CMainAreaMapWnd::updateCommands()
{
    m_zoomIn->setEnabled(m_view.zoom() < kAreaMapMaxZoom);
    m_zoomOut->setEnabled(m_view.zoom() > 0);
}

void CMainAreaMapWnd::centreOn(double longitude, double latitude)
{
    setView(m_view.withCentre(longitude, latitude, m_view.zoom()));
}

// The selection and the point under the pointer are cleared first, so a dead object leaves nothing
// selected and no point of the former track stays marked.
void CMainAreaMapWnd::select(ObjHeader *object, bool centre, bool notify)
{
    m_selection.reset();
    m_pointUnder = nullptr;
    if (IsLiveObject(object))
        m_selection = refOf(*object);
    if (centre && IsLiveObject(object)) {
        // A place mark centres on its real coordinates, a track on the middle of its box; a track
        // with an empty box is selected without moving the view.
        if (object->typeId == kPOI) {
            const auto *placeMark = static_cast<const POI *>(object);
            centreOn(placeMark->fRealLong, placeMark->fRealLati);
        } else if (object->typeId == kLine) {
            const GeoBox box = store()->lineBox(static_cast<const Line *>(object));
            if (!box.isEmpty())
                centreOn((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2);
        }
    }
    // Only live objects are announced; onChange answers picked notices with notify false, so a
    // notice never starts another.
    if (notify && IsLiveObject(object))
        ChangeNotifier::Instance().Notify(m_listener.id(), object->typeId == kPOI ? kChangePlaceMarkPicked : kChangeTrackPicked,
                                          object);
    if (!IsLiveObject(object) && m_links.showInformation)
        m_links.showInformation(nullptr, {});
    update();
}

// Every edit made here marks the document modified and tells the other windows which kind of edit
// it was.
void CMainAreaMapWnd::edited(int subKind)
{
    m_doc.SetModifiedFlag(true);
    ChangeNotifier::Instance().Notify(m_listener.id(), kChangeObjectsEdited, subKind);
    update();
}

void CMainAreaMapWnd::onChange(int kind, const void *parameter)
{
    ObjStore *projectStore = store();
    switch (kind) {
    // A new project invalidates all per-project state, including cached tiles and the maps already
    // reported as damaged; clearing m_fitted lets the next resize or paint fit the new project.
    case kChangeProjectOpened:
        m_damagedGridsTold.clear();
        m_tiles.clear();
        m_selection.reset();
        m_pointUnder = nullptr;
        m_drawingRoute = false;
        m_nodes.clear();
        m_fitted = false;
        update();
        break;
    case kChangeTracksAdded:
    case kChangeObjectsEdited:
        update();
        break;
    // Photo changes move the selection to the current photo's place mark, centred and without a
    // further notice.
    case kChangePhotos:
        if (const CPhoto *photo = m_doc.photos().current(); photo != nullptr && photo->placeMark != nullptr)
            select(photo->placeMark, true, false);
        break;
    case kChangeCurrentPhoto:
        if (const auto *photo = static_cast<const CPhoto *>(parameter); photo != nullptr && photo->placeMark != nullptr)
            select(photo->placeMark, true, false);
        break;
    case kChangePlaceMarkPicked:
    case kChangeTrackPicked:
        select(static_cast<ObjHeader *>(const_cast<void *>(parameter)), true, false);
        break;
    case kChangeFocusLocation:
        if (const auto *location = static_cast<const FocusLocation_S *>(parameter); location != nullptr && projectStore) {
            const PixelPoint at = m_view.toPixel(location->longitude, location->latitude);
            if (rect().contains(pointOf(at)))
                centreOn(location->longitude, location->latitude);
            // The focused track point becomes the point under the pointer and its parent track the
            // selection, without a notice.
            m_pointUnder = static_cast<WP *>(const_cast<void *>(location->trackPoint));
            if (m_pointUnder != nullptr)
                m_selection = ObjRef{kLine, m_pointUnder->fParentID};
            update();
        }
        break;
    default:
        break;
    }
}

// The projection takes the new size first so that a fit uses it; the one fit per project happens
// here or in paintEvent, whichever first finds a project with extent.
void CMainAreaMapWnd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view = m_view.withSize(width(), height());
    if (!m_fitted && store() != nullptr && !store()->storeBox().isEmpty()) {
        m_fitted = true;
        fitToWindow();
    }
}

// Layers are painted in order, each over the one before: ground, picture maps, tracks, place
// marks, calibration crosses, the point under the pointer, the route and the gesture outline.
void CMainAreaMapWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kLand);
    ObjStore *projectStore = store();
    if (projectStore == nullptr)
        return;
    if (!m_fitted && !projectStore->storeBox().isEmpty()) {
        m_fitted = true;
        fitToWindow();
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The box in view is widened by kHitPixels on every side so that strokes of objects just
    // outside the window still reach in.
    const GeoBox shown = m_view.boxOf({-kHitPixels, -kHitPixels, width() + kHitPixels, height() + kHitPixels});
    const ObjHeader *selected = selection();

    drawPictureMaps(painter);

    // Tracks: only their pieces in view, and of those only the points this zoom draws.
    for (Line *line : projectStore->liveObjects<Line>()) {
        const LineShape *shape = projectStore->shapeOf(line);
        if (shape == nullptr || shape->chunks.empty())
            continue;
        // A track without a live style is drawn black, three pixels wide; styled tracks are at
        // least two pixels wide.
        QColor colour = kPlainTrack;
        int lineWidth = 3;
        if (const VStyle *lineStyle = projectStore->styleOf(line); IsLiveObject(lineStyle)) {
            colour = StyleColour(lineStyle->fVSFColor);
            lineWidth = std::max(2, lineStyle->fVSWidth);
        }
        QPolygon run;
        // Draws the collected run and empties it; the selected track gets a halo four pixels wider
        // underneath, and runs of fewer than two points are dropped.
        const auto flush = [&] {
            if (run.size() > 1) {
                if (line == selected) {
                    painter.setPen(QPen(kSelection, lineWidth + 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    painter.drawPolyline(run);
                }
                painter.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.drawPolyline(run);
            }
            run.clear();
        };
        for (std::size_t c = 0; c < shape->chunks.size(); ++c) {
            const ShapeChunk &chunk = shape->chunks[c];
            const bool inView = chunk.box.maxX >= shown.minX && chunk.box.minX <= shown.maxX &&
                                chunk.box.maxY >= shown.minY && chunk.box.minY <= shown.maxY;
            // A piece out of view ends the current run, so no straight line is drawn across it.
            if (!inView) {
                flush();
                continue;
            }
            for (std::size_t i = 0; i < chunk.points.size(); ++i) {
                const WP *point = chunk.points[i];
                // The very first and very last points of the track are always drawn; any other
                // point only when its level is at most the zoom, so at zoom 3 a point of level 5
                // is left out.
                const bool end = (c == 0 && i == 0) || (c + 1 == shape->chunks.size() && i + 1 == chunk.points.size());
                if (!end && point->level > m_view.zoom())
                    continue;
                run << pointOf(m_view.toPixel(point->fLongitude, point->fLatitude));
            }
            // The piece joins the next one.
            if (c + 1 < shape->chunks.size() && !shape->chunks[c + 1].points.empty()) {
                // Because the run then ends on the next piece's first point, a segment leading
                // into a piece that gets culled is still drawn up to that point.
                const WP *next = shape->chunks[c + 1].points.front();
                run << pointOf(m_view.toPixel(next->fLongitude, next->fLatitude));
            }
        }
        flush();
    }

    // Place marks as pins; the selected one ringed.
    const HitOptions_S options = hitOptions();
    for (const POI *placeMark : projectStore->placeMarksInBox(shown)) {
        // Place marks at exactly 0, 0 are taken as not placed and skipped, as are those the hit
        // options hide.
        if ((placeMark->fRealLong == 0.0 && placeMark->fRealLati == 0.0) || !ShowsPlaceMark(*placeMark, options))
            continue;
        const QPoint at = pointOf(m_view.toPixel(placeMark->fRealLong, placeMark->fRealLati));
        if (placeMark == selected) {
            painter.setPen(QPen(kSelection, 3));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(at, 11, 11);
        }
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(kPlaceMark);
        painter.drawEllipse(at, 6, 6);
    }

    if (options.calibrationPoints) {
        painter.setPen(QPen(kRoute, 2));
        // Control points of the global map inside the view, as 12-pixel red crosses.
        for (const CP *point : projectStore->queryControlPoints({options.mapId, {}, shown})) {
            const QPoint at = pointOf(m_view.toPixel(point->fLongitude, point->fLatitude));
            painter.drawLine(at - QPoint(6, 0), at + QPoint(6, 0));
            painter.drawLine(at - QPoint(0, 6), at + QPoint(0, 6));
        }
    }

    // The point under the pointer, the route being drawn, the gesture's outline.
    if (m_pointUnder != nullptr && m_pointUnder->isLive()) {
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(kSelection);
        // An 8 by 8 square centred on the point.
        painter.drawRect(QRect(pointOf(m_view.toPixel(m_pointUnder->fLongitude, m_pointUnder->fLatitude)) - QPoint(4, 4),
                               QSize(8, 8)));
    }
    // The dashed route so far and, while the pointer is inside, a rubber band from its active end
    // (the front when a track is extended at its first point) to the pointer.
    if (m_drawingRoute && !m_nodes.empty()) {
        QPolygon route;
        for (const RouteNode_S &node : m_nodes)
            route << pointOf(node.pixel);
        painter.setPen(QPen(kRoute, 2, Qt::DashLine));
        painter.drawPolyline(route);
        if (m_mouse)
            painter.drawLine(pointOf(m_routeAtFront ? m_nodes.front().pixel : m_nodes.back().pixel), *m_mouse);
    }
    // While a track point is dragged, dashed lines join its neighbours to the pointer.
    if (m_mouse && m_gesture == Gesture::PointDrag && !m_nodes.empty()) {
        painter.setPen(QPen(kRoute, 2, Qt::DashLine));
        if (m_markedNode > 0)
            painter.drawLine(pointOf(m_nodes[m_markedNode - 1].pixel), *m_mouse);
        if (m_markedNode + 1 < m_nodes.size())
            painter.drawLine(*m_mouse, pointOf(m_nodes[m_markedNode + 1].pixel));
    }
    if (m_mouse && m_gesture == Gesture::ObjectMove) {
        painter.setPen(QPen(kSelection, 2, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(*m_mouse, 8, 8);
    }
    if (m_mouse && m_areaZoom && m_gesture == Gesture::Pressed) {
        painter.setPen(QPen(kPlaceMark, 1, Qt::DashLine));
        painter.setBrush(kAreaBand);
        painter.drawRect(QRect(m_pressed, *m_mouse).normalized());
    }

    // The map page follows, once for each change.
    if (m_centreChanged && m_links.zoomMapView) {
        m_centreChanged = false;
        m_links.zoomMapView({m_view.centreLongitude(), m_view.centreLatitude(), 0.0}, m_view.zoom());
    }
}

// Called only from paintEvent after the store was checked. Global, uncalibrated and file-less maps
// are skipped; the screen rectangle runs from (minX, maxY) to (maxX, minY) because pixel y grows
// downward.
void CMainAreaMapWnd::drawPictureMaps(QPainter &painter)
{
    ObjStore *projectStore = store();
    for (const Map *map : projectStore->liveObjects<Map>()) {
        if (map->fMapGlobal != 0 || map->fBeCal == 0 || map->fFile.isEmpty())
            continue;
        const GeoBox box = GeoBox::fromFourCorners(map->fMapLBLong, map->fMapLBLati, map->fMapLULong, map->fMapLULati,
                                                   map->fMapRULong, map->fMapRULati, map->fMapRBLong, map->fMapRBLati);
        const QRect onScreen(pointOf(m_view.toPixel(box.minX, box.maxY)), pointOf(m_view.toPixel(box.maxX, box.minY)));
        if (onScreen.width() < 1 || onScreen.height() < 1 || !onScreen.intersects(rect()))
            continue;
        const QString folder = QDir(m_doc.projects().workingGridFolder()).filePath(map->fFile.str());
        const std::optional<ImageGridLayout_S> layout = ReadImageGridLayout(folder);
        // A grid whose layout can't be read, or with any unreadable tile, is reported, at most
        // once per map.
        if (!layout || !drawImageGrid(painter, folder, *layout, onScreen))
            tellDamagedGrid(*map);
    }
}

bool CMainAreaMapWnd::drawImageGrid(QPainter &painter, const QString &folder, const ImageGridLayout_S &layout,
                                    const QRect &onScreen)
{
    // The coarsest level still as large as the picture on screen; the tiles of the levels before it
    // come first in the grid's numbering.
    int level = 0;
    int firstTile = 1;
    int levelWidth = layout.width;
    int levelHeight = layout.height;
    // Tiles of a w by h level, rounding each side up: 4000 by 3000 with 256-pixel tiles gives 16 ×
    // 12 = 192.
    const auto tilesOf = [&](int w, int h) {
        return ((w + layout.tileSize - 1) / layout.tileSize) * ((h + layout.tileSize - 1) / layout.tileSize);
    };
    // Example: a 4000 by 3000 grid of four levels shown 900 by 700 halves twice, since 2000 ≥ 900
    // and 1500 ≥ 700, then 1000 ≥ 900 and 750 ≥ 700, but 500 < 900; it stops at level 2 (1000 by
    // 750) with firstTile 1 + 192 + 48 = 241.
    while (level + 1 < layout.levels && levelWidth / 2 >= onScreen.width() && levelHeight / 2 >= onScreen.height()) {
        firstTile += tilesOf(levelWidth, levelHeight);
        levelWidth /= 2;
        levelHeight /= 2;
        ++level;
    }
    // Screen pixels per level pixel, separately for each axis: 900 / 1000 = 0.9 across, 700 / 750
    // ≈ 0.93 down in the example.
    const double scaleX = static_cast<double>(onScreen.width()) / levelWidth;
    const double scaleY = static_cast<double>(onScreen.height()) / levelHeight;
    const int columns = (levelWidth + layout.tileSize - 1) / layout.tileSize;
    const int rows = (levelHeight + layout.tileSize - 1) / layout.tileSize;
    bool whole = true;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Tiles of the last column and row are only as wide as what is left: in the example
            // column 3 covers 1000 − 768 = 232 level pixels, about 209 on screen.
            const QRectF target(onScreen.left() + column * layout.tileSize * scaleX,
                                onScreen.top() + row * layout.tileSize * scaleY,
                                std::min(layout.tileSize, levelWidth - column * layout.tileSize) * scaleX,
                                std::min(layout.tileSize, levelHeight - row * layout.tileSize) * scaleY);
            // Tiles outside the window are neither loaded nor drawn.
            if (!target.intersects(rect()))
                continue;
            const QString tile = ImageGridTilePath(folder, firstTile + row * columns + column);
            QImage *image = m_tiles.object(tile);
            if (image == nullptr) {
                // The cache key is the tile's path; the cost is the decoded size in KiB plus one,
                // so the 64 × 1024 limit holds about 64 MiB of tiles and the cache takes ownership
                // on insert.
                auto loaded = std::make_unique<QImage>(QImageReader(tile).read());
                if (loaded->isNull()) {
                    // A missing tile leaves a gap and marks the grid not whole, but the other
                    // tiles are still drawn.
                    whole = false;
                    continue;
                }
                const auto cost = static_cast<qsizetype>(loaded->sizeInBytes() / 1024 + 1);
                image = loaded.get();
                m_tiles.insert(tile, loaded.release(), cost);
            }
            painter.drawImage(target, *image);
        }
    }
    return whole;
}

void CMainAreaMapWnd::tellDamagedGrid(const Map &map)
{
    // The set insert fails for an id already reported, so each map's damage is shown once per
    // project.
    if (!m_damagedGridsTold.insert(map.fID).second)
        return;
    m_doc.documentUi().showResult(UiTextWith(kAreaTextDamagedGrid, map.fName.str()));
}

POI *CMainAreaMapWnd::placeMarkUnder(PixelPoint pixel)
{
    // No selection is passed, so only what lies under the pixel counts; anything but a place mark
    // yields null.
    const AreaMapHit_S hit = HitTest(*store(), m_view, pixel, nullptr, hitOptions());
    return hit.object != nullptr && hit.object->typeId == kPOI ? static_cast<POI *>(hit.object) : nullptr;
}

void CMainAreaMapWnd::mousePressEvent(QMouseEvent *event)
{
    // Taking focus lets the arrow keys, Delete and Escape act after a click.
    setFocus();
    const QPoint at = event->position().toPoint();
    m_mouse = at;
    m_pressed = at;
    m_last = at;
    m_restTimer->stop();
    if (m_links.showInformation)
        m_links.showInformation(nullptr, {});
    // Only a left press with an open project starts a gesture.
    if (event->button() != Qt::LeftButton || store() == nullptr)
        return;
    m_gesture = Gesture::Pressed;
    // In area zoom and route drawing the press only records where it began; the release does the
    // work.
    if (m_areaZoom || m_drawingRoute)
        return;
    ObjHeader *selected = selection();
    const AreaMapHit_S hit = HitTest(*store(), m_view, pixelOf(at), selected, hitOptions());
    // A press only grabs what is already selected; anything else stays a press that may become a
    // map drag or a click.
    if (selected == nullptr || hit.object != selected)
        return;
    if (selected->typeId == kLine && hit.trackPoint != nullptr) {
        m_nodes = TrackRouteNodes(*store(), *static_cast<Line *>(selected), m_view);
        const auto marked = std::find_if(m_nodes.begin(), m_nodes.end(),
                                         [&](const RouteNode_S &node) { return node.point == hit.trackPoint; });
        // A point missing from the nodes leaves m_markedNode at the nodes' size and the gesture a
        // plain press; the release checks m_markedNode against that size.
        m_markedNode = static_cast<std::size_t>(marked - m_nodes.begin());
        m_gesture = marked != m_nodes.end() ? Gesture::PointDrag : Gesture::Pressed;
    } else if (selected->typeId == kPOI) {
        m_gesture = Gesture::ObjectMove;
    }
    // Not yet a drag: it becomes one beyond the drag distance.
    m_pointUnder = hit.trackPoint;
}

void CMainAreaMapWnd::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    m_mouse = at;
    // Shows latitude first, then longitude, for the pixel under the pointer.
    if (m_links.showCoordinates && store() != nullptr) {
        const GeoPos_S position = m_view.fromPixel(pixelOf(at));
        m_links.showCoordinates(UiTextWith(kAreaTextCoordinates,
                                           {coordinate(position.latitude, true), coordinate(position.longitude, false)}));
    }
    const bool beyondClick =
        std::abs(at.x() - m_pressed.x()) > kDragPixels || std::abs(at.y() - m_pressed.y()) > kDragPixels;
    // Only a plain press turns into a map drag, so moving a place mark or a track point never
    // pans.
    if ((event->buttons() & Qt::LeftButton) && m_gesture == Gesture::Pressed && beyondClick && !m_areaZoom && !m_drawingRoute)
        m_gesture = Gesture::MapDrag;
    if (m_gesture == Gesture::MapDrag) {
        // Panning by the previous minus the current position makes the content follow the pointer:
        // dragging 10 pixels right pans by −10.
        const QPoint moved = m_last - at;
        if (!moved.isNull())
            setView(m_view.pannedBy(moved.x(), moved.y()));
    }
    m_last = at;
    // Hovering restarts the rest timer and, on a selected track, finds the point under the pointer
    // for the marker.
    if (m_gesture == Gesture::None) {
        m_restTimer->start();
        if (store() != nullptr) {
            const ObjHeader *selected = selection();
            if (selected != nullptr && selected->typeId == kLine)
                m_pointUnder = TrackPointUnder(*store(), *static_cast<const Line *>(selected), m_view, pixelOf(at));
        }
    }
    update();
}

void CMainAreaMapWnd::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // The gesture is cleared before any return, so each release leaves no gesture behind; a
    // release with no gesture belongs to no handled press.
    const Gesture gesture = std::exchange(m_gesture, Gesture::None);
    ObjStore *projectStore = store();
    if (event->button() != Qt::LeftButton || projectStore == nullptr || gesture == Gesture::None)
        return;
    const bool beyondClick =
        std::abs(at.x() - m_pressed.x()) > kDragPixels || std::abs(at.y() - m_pressed.y()) > kDragPixels;
    if (m_areaZoom) {
        // The dragged rectangle becomes a box that fills the window; when FitZoom yields no level
        // the zoom stays, and area zoom ends after one use.
        const QRect area = QRect(m_pressed, at).normalized();
        const GeoBox box = m_view.boxOf({area.left(), area.top(), area.right(), area.bottom()});
        const int zoom = FitZoom(box, width(), height()).value_or(m_view.zoom());
        setView(m_view.withCentre((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, zoom));
        setAreaZoom(false);
        return;
    }
    if (m_drawingRoute) {
        // Each release adds a route node, wherever it falls.
        addRouteNode(pixelOf(at), false);
        return;
    }
    if (gesture == Gesture::MapDrag)
        return;
    ObjHeader *selected = selection();
    // A place mark moved farther than a click is shifted by the drop's pixel offset; the edit is
    // announced only when the handle reports a move, and a short move falls through to selection.
    if (gesture == Gesture::ObjectMove && beyondClick && selected != nullptr) {
        if (const std::unique_ptr<kroObjHdl_V> handle = MakeObjHandle(*projectStore, selected);
            handle != nullptr && handle->moveBy(m_view, at.x() - m_pressed.x(), at.y() - m_pressed.y()))
            edited(kObjectChanged);
        return;
    }
    if (gesture == Gesture::PointDrag && beyondClick && selected != nullptr && m_markedNode < m_nodes.size()) {
        // The dragged point goes to the drop pixel, together with the place mark lying there, if
        // any.
        DropTrackPoint(*projectStore, m_view, *static_cast<Line *>(selected), *m_nodes[m_markedNode].point, pixelOf(at),
                       placeMarkUnder(pixelOf(at)));
        m_nodes.clear();
        m_doc.SetModifiedFlag(true);
        update();
        return;
    }
    m_nodes.clear();
    // A click selects what it hits, or clears the selection on empty ground, and tells the other
    // windows.
    const AreaMapHit_S hit = HitTest(*projectStore, m_view, pixelOf(at), selected, hitOptions());
    select(hit.object, false, true);
    m_pointUnder = hit.trackPoint;
}

void CMainAreaMapWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // Qt delivers the second click's release before this event, so that release already added the
    // node here; addRouteNode drops the duplicate pixel and only ends the route.
    if (m_drawingRoute) {
        addRouteNode(pixelOf(at), true);
        return;
    }
    const GeoPos_S position = m_view.fromPixel(pixelOf(at));
    // The view centres on the clicked position, one level closer, or one farther with the right
    // button; the clamp keeps the zoom in range at either end.
    const int zoom = m_view.zoom() + (event->button() == Qt::RightButton ? -1 : 1);
    setView(m_view.withCentre(position.longitude, position.latitude, std::clamp(zoom, 0, kAreaMapMaxZoom)));
}

void CMainAreaMapWnd::wheelEvent(QWheelEvent *event)
{
    // One level per event, whatever the size of the turn; purely horizontal turns are ignored.
    if (event->angleDelta().y() != 0)
        zoomBy(event->angleDelta().y() > 0 ? 1 : -1);
}

void CMainAreaMapWnd::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        // Each arrow key pans by a tenth of the window's width or height.
        setView(m_view.pannedBy(-width() / 10, 0));
        break;
    case Qt::Key_Right:
        setView(m_view.pannedBy(width() / 10, 0));
        break;
    case Qt::Key_Up:
        setView(m_view.pannedBy(0, -height() / 10));
        break;
    case Qt::Key_Down:
        setView(m_view.pannedBy(0, height() / 10));
        break;
    case Qt::Key_Delete:
        deleteSelectedObject();
        break;
    case Qt::Key_Escape:
        // Escape discards an unfinished route, clears the selection and leaves area zoom.
        drawNewRoute(false);
        setAreaZoom(false);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CMainAreaMapWnd::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Without a mouse position the paint draws no rubber band and the rest timer's callback shows
    // nothing.
    m_mouse.reset();
    m_restTimer->stop();
    if (m_links.showCoordinates)
        m_links.showCoordinates({});
    update();
}

void CMainAreaMapWnd::contextMenuEvent(QContextMenuEvent *event)
{
    ObjStore *projectStore = store();
    // No menu while a route is being drawn, so a right click can't interrupt it.
    if (projectStore == nullptr || m_drawingRoute)
        return;
    const AreaMapHit_S hit = HitTest(*projectStore, m_view, pixelOf(event->pos()), selection(), hitOptions());
    // A right click on an unselected object selects it first, so the commands act on it; on empty
    // ground the selection stays.
    if (hit.object != nullptr && hit.object != selection())
        select(hit.object, false, true);
    // Kept because the commands run after exec returns and the pointer may have moved by then.
    m_pointUnderMenu = hit.trackPoint;
    const ObjHeader *selected = selection();
    const Line *track = selected != nullptr && selected->typeId == kLine ? static_cast<const Line *>(selected) : nullptr;
    // A track can only be extended from its first or last point.
    const bool atAnEnd = track != nullptr && m_pointUnderMenu != nullptr &&
                         (m_pointUnderMenu == projectStore->firstPoint(track) || m_pointUnderMenu == projectStore->lastPoint(track));
    QMenu menu(this);
    menu.addAction(UiText(kAreaTextDeletePoint), this, [this] { deletePointUnderMenu(); })
        ->setEnabled(track != nullptr && m_pointUnderMenu != nullptr);
    menu.addAction(UiText(kAreaTextExtendTrack), this, [this] { extendTrackUnderMenu(); })->setEnabled(atAnEnd);
    const PixelPoint menuPixel = pixelOf(event->pos());
    // The pixel is captured by value, so the route starts where the menu opened.
    menu.addAction(UiText(kAreaTextRouteFromHere), this, [this, menuPixel] { drawNewRoute(true, menuPixel); });
    menu.addSeparator();
    menu.addAction(UiText(kAreaTextDeleteObject), this, [this] { deleteSelectedObject(); })->setEnabled(selected != nullptr);
    menu.addAction(UiText(kAreaTextProperties), this, [this] { showProperties(); })
        ->setEnabled(selected != nullptr && selected->typeId == kPOI);
    menu.addSeparator();
    // The switch actions belong to the menu on the stack and are gone with it after exec; each
    // toggle goes to the program's switches.
    for (const auto &[which, text] : {std::pair{AreaMapSwitch::CalibrationPoints, kAreaTextShowCalibrationPoints},
                                      std::pair{AreaMapSwitch::ExternalPlaceMarks, kAreaTextShowExternalPlaceMarks}}) {
        QAction *shown = menu.addAction(UiText(text));
        shown->setCheckable(true);
        shown->setChecked(switchedOn(which));
        const AreaMapSwitch toggled = which;
        connect(shown, &QAction::toggled, this, [this, toggled](bool on) { toggle(toggled, on); });
    }
    menu.exec(event->globalPos());
}

void CMainAreaMapWnd::deleteSelectedObject()
{
    ObjHeader *selected = selection();
    ObjStore *projectStore = store();
    if (selected == nullptr || projectStore == nullptr)
        return;
    const std::unique_ptr<kroObjHdl_V> handle = MakeObjHandle(*projectStore, selected);
    const QString name = handle != nullptr ? handle->name() : QString();
    // Nothing is deleted unless the user answers Yes; the name is empty when no handle is made.
    if (m_doc.ui().showMessage(UiTextWith(kTextConfirmDelete, name), MessageKind::QuestionYesNo) != MessageAnswer::Yes)
        return;
    if (m_links.showInformation)
        m_links.showInformation(nullptr, {});
    // The selection is dropped before deletion so nothing in this window refers to the object
    // afterwards.
    m_selection.reset();
    m_pointUnder = nullptr;
    if (selected->typeId == kPOI) {
        // Photos removed with the place mark are announced separately from the edit itself.
        if (DeletePlaceMarkWithPhotos(*projectStore, m_doc.photos(), *static_cast<POI *>(selected)) > 0)
            ChangeNotifier::Instance().Notify(m_listener.id(), kChangePhotos, kPhotoRemoved);
        edited(kPlaceMarkDeleted);
    } else if (selected->typeId == kLine) {
        projectStore->deleteLine(static_cast<Line *>(selected));
        edited(kTrackDeleted);
    }
}

void CMainAreaMapWnd::deletePointUnderMenu()
{
    ObjHeader *selected = selection();
    // The remembered point is taken and cleared in one step, so a second call does nothing.
    WP *point = std::exchange(m_pointUnderMenu, nullptr);
    if (selected == nullptr || selected->typeId != kLine || point == nullptr || !point->isLive())
        return;
    if (m_links.showInformation)
        m_links.showInformation(nullptr, {});
    // Nodes pointing at the point are dropped so no node refers to it after deletion; when
    // DeleteTrackPoint reports true, the selection is dropped as well.
    std::erase_if(m_nodes, [point](const RouteNode_S &node) { return node.point == point; });
    if (m_pointUnder == point)
        m_pointUnder = nullptr;
    if (DeleteTrackPoint(*store(), *static_cast<Line *>(selected), *point))
        m_selection.reset();
    edited(kTrackPointDeleted);
}

void CMainAreaMapWnd::extendTrackUnderMenu()
{
    ObjHeader *selected = selection();
    if (selected == nullptr || selected->typeId != kLine || m_pointUnderMenu == nullptr)
        return;
    auto *track = static_cast<Line *>(selected);
    // Extending at the first point inserts new nodes at the front, at any other point at the back;
    // the track's present nodes are the start.
    m_routeAtFront = m_pointUnderMenu == store()->firstPoint(track);
    m_routeTrack = track;
    m_nodes = TrackRouteNodes(*store(), *track, m_view);
    m_drawingRoute = true;
    setCursor(Qt::CrossCursor);
    update();
}

void CMainAreaMapWnd::addRouteNode(PixelPoint pixel, bool finish)
{
    // A node over a place mark snaps to the place mark's own pixel and keeps a link to it.
    RouteNode_S node{pixel, nullptr, placeMarkUnder(pixel)};
    if (node.placeMark != nullptr)
        node.pixel = m_view.toPixel(node.placeMark->fRealLong, node.placeMark->fRealLati);
    const RouteNode_S *end = m_nodes.empty() ? nullptr : (m_routeAtFront ? &m_nodes.front() : &m_nodes.back());
    // A node at the same pixel as the active end is not added again, which also absorbs a double
    // click's repeated position.
    const bool samePixel = end != nullptr && end->pixel.x == node.pixel.x && end->pixel.y == node.pixel.y;
    if (!samePixel)
        m_nodes.insert(m_routeAtFront ? m_nodes.begin() : m_nodes.end(), node);
    if (finish)
        finishRoute();
    update();
}

void CMainAreaMapWnd::finishRoute()
{
    ObjStore *projectStore = store();
    // Extending writes all nodes back into the existing track if it is still live.
    if (m_routeTrack != nullptr && m_routeTrack->isLive() && projectStore != nullptr) {
        StoreRouteNodes(*projectStore, m_view, *m_routeTrack, m_nodes);
        m_doc.SetModifiedFlag(true);
        ChangeNotifier::Instance().Notify(m_listener.id(), kChangeObjectsEdited, 1);
    } else if (m_routeTrack == nullptr && m_nodes.size() > 1 && projectStore != nullptr) {
        // A new route becomes a track of its own, without times.
        const int number = static_cast<int>(projectStore->liveObjects<Line>().size()) + 1;
        Line *route = projectStore->createLine(UiTextWith(kAreaTextRouteName, QString::number(number)),
                                               projectStore->lineCategory(), nullptr);
        if (route != nullptr) {
            StoreRouteNodes(*projectStore, m_view, *route, m_nodes);
            m_doc.SetModifiedFlag(true);
            ChangeNotifier::Instance().Notify(m_listener.id(), kChangeTracksAdded);
            select(route, false, true);
        }
    }
    // Whatever happened, route drawing ends here; unchecking the action emits toggled, not
    // triggered, so drawNewRoute is not called back.
    m_nodes.clear();
    m_routeTrack = nullptr;
    m_drawingRoute = false;
    m_newRouteAction->setChecked(false);
    setCursor(Qt::ArrowCursor);
    update();
}

void CMainAreaMapWnd::drawNewRoute(bool on, std::optional<PixelPoint> start)
{
    // Switching on or off both discard any nodes and start a fresh route at the back, with the
    // selection cleared and no notice.
    m_nodes.clear();
    m_routeTrack = nullptr;
    m_routeAtFront = false;
    m_drawingRoute = on;
    m_newRouteAction->setChecked(on);
    select(nullptr, false, false);
    // From the pop-up menu the first node sits at the menu's pixel, linked to a place mark lying
    // there.
    if (on && start)
        m_nodes.push_back({*start, nullptr, placeMarkUnder(*start)});
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

void CMainAreaMapWnd::showProperties()
{
    ObjHeader *selected = selection();
    // The map repaints only when the dialog reports a change.
    if (selected != nullptr && selected->typeId == kPOI && m_links.editPlaceMark && m_links.editPlaceMark(static_cast<POI *>(selected)))
        update();
}

} // namespace pictrail
