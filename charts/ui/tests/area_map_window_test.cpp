/*
 * Tests CMainAreaMapWnd over a project holding a three-point track "Walk" and a place mark "Lake".
 * A change listener records the picks and edits the window announces. The helpers turn longitude
 * and latitude into widget pixels through the window's own projection, so clicks land on objects
 * whatever zoom the fit chose. The cases cover fitting and zoom reporting, the click-or-drag
 * threshold, dragging a track point, area zoom, drawing a calibrated picture map and its damaged
 * grid, drawing and extending routes, and following a pick made elsewhere.
 */
#include "charts_ui/area_map_window.h"
#include "charts_ui/attribute_view.h"

#include "document_fixture.h"
#include "grid/image_grid.h"

#include <QDir>
#include <QImage>

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <QTimer>

namespace pictrail {
namespace {

class AnAreaMapWindow : public ADocument {
protected:
    Line *walk = nullptr;
    POI *lake = nullptr;
    int zoomsSent = 0;
    // Kind and parameter of each notification the tests check.
    std::vector<std::pair<int, const void *>> told;
    ChangeListenerScope watcher{[this](int, int kind, const void *parameter) {
        if (kind == kChangePlaceMarkPicked || kind == kChangeTrackPicked)
            told.emplace_back(kind, parameter);
        // Edits are recorded with a null parameter, so tests compare only their kind.
        if (kind == kChangeObjectsEdited)
            told.emplace_back(kind, nullptr);
    }};
    std::unique_ptr<CMainAreaMapWnd> map;

    void SetUp() override
    {
        ADocument::SetUp();
        RegisterChartUiTexts();
        newProject(QStringLiteral("Area"));
        ObjStore &store = *projects.store();
        walk = store.createLine(QStringLiteral("Walk"), store.lineCategory(), nullptr);
        for (const GeoPos_S &position : {GeoPos_S{8.50, 47.10, 400}, GeoPos_S{8.55, 47.15, 400}, GeoPos_S{8.60, 47.20, 400}})
            store.appendPoint(walk, position);
        lake = store.createPOI(QStringLiteral("Lake"), 0, 0, {8.52, 47.18, 0}, store.placeMarkCategory(), nullptr);
        store.buildShapes();
        AreaMapLinks_S links;
        // Counts the zoom reports the window sends to the map page, whatever position and zoom
        // they carry.
        links.zoomMapView = [this](const GeoPos_S &, int) { ++zoomsSent; };
        map = std::make_unique<CMainAreaMapWnd>(*doc, links);
        map->resize(800, 600);
        map->show();
        // The first paint fits the view to the objects. The modified flag and the counter are then
        // cleared so that setup's own activity is not counted by any test.
        map->grab();
        doc->SetModifiedFlag(false);
        zoomsSent = 0;
    }

    // Takes longitude first, then latitude.
    QPoint at(double longitude, double latitude) const
    {
        const PixelPoint pixel = map->projection().toPixel(longitude, latitude);
        return {pixel.x, pixel.y};
    }

    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(map.get(), Qt::LeftButton, {}, from);
        QTest::mouseMove(map.get(), to);
        QTest::mouseRelease(map.get(), Qt::LeftButton, {}, to);
    }
};

TEST_F(AnAreaMapWindow, startsFittedAndTellsTheMapPageOncePerChange)
{
    // A fitted view of a track spanning 0.1 degrees is expected at a zoom above 8, with both ends
    // inside the widget.
    EXPECT_GT(map->projection().zoom(), 8);
    const QPoint first = at(8.50, 47.10);
    const QPoint last = at(8.60, 47.20);
    EXPECT_TRUE(map->rect().contains(first) && map->rect().contains(last));

    map->grab();
    zoomsSent = 0;
    // One zoom step followed by two paints is reported exactly once.
    map->zoomBy(1);
    map->grab();
    map->grab();
    EXPECT_EQ(zoomsSent, 1);
    // The page's own moves come back without an answer.
    map->setCentreAndZoom(8.55, 47.15, 12);
    map->grab();
    EXPECT_EQ(zoomsSent, 1);
    EXPECT_EQ(map->projection().zoom(), 12);
    // A step far beyond the zoom range leaves the zoom at 12 rather than changing it.
    map->zoomBy(100);
    EXPECT_EQ(map->projection().zoom(), 12);
}

TEST_F(AnAreaMapWindow, takesFourPixelsAsAClickAndFiveAsADrag)
{
    const QPoint pin = at(8.52, 47.18);
    // A 4-pixel move between press and release still counts as a click, so it selects the place
    // mark and announces it.
    drag(pin, pin + QPoint(4, 0));
    EXPECT_EQ(map->selection(), lake);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), std::make_pair(int{kChangePlaceMarkPicked}, static_cast<const void *>(lake)));

    // Dragging the selected place mark moves it.
    const double before = lake->fRealLong;
    // A 30-pixel drag of the now selected mark moves it east, marks the document modified and
    // announces an edit.
    drag(pin, pin + QPoint(30, 0));
    EXPECT_GT(lake->fRealLong, before);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(told.back().first, int{kChangeObjectsEdited});

    // Dragging the empty map pans it.
    const double centre = map->projection().centreLongitude();
    const QPoint empty(60, 500);
    // A 5-pixel drag to the left on an empty spot is a pan: the content follows the mouse, so the
    // centre longitude grows.
    drag(empty, empty + QPoint(-5, 0));
    EXPECT_GT(map->projection().centreLongitude(), centre);
}

TEST_F(AnAreaMapWindow, dragsAPointOfTheSelectedTrackAndZoomsWithADoubleClickAndAnArea)
{
    ObjStore &store = *projects.store();
    WP *middle = store.points(walk)[1];
    // This spot lies midway between the second and third points, so the track is selected through
    // its segment, not a point.
    QTest::mouseClick(map.get(), Qt::LeftButton, {}, at(8.575, 47.175));
    ASSERT_EQ(map->selection(), walk);
    const QPoint target = at(8.55, 47.15) + QPoint(0, 40);
    // Dragging the middle point 40 pixels down moves it south. The test also expects its altitude
    // of 400 to become 0.
    drag(at(8.55, 47.15), target);
    EXPECT_LT(middle->fLatitude, 47.15);
    EXPECT_EQ(middle->fAltitude, 0.0);
    EXPECT_TRUE(doc->IsModified());

    const int zoom = map->projection().zoom();
    // A double click zooms in by exactly one step.
    QTest::mouseDClick(map.get(), Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_EQ(map->projection().zoom(), zoom + 1);

    map->setAreaZoom(true);
    // A 40 by 30 pixel rectangle in area-zoom mode zooms past the double-click level and switches
    // the mode off again.
    drag(QPoint(300, 200), QPoint(340, 230));
    EXPECT_GT(map->projection().zoom(), zoom + 1);
    EXPECT_FALSE(map->isAreaZoom());
}

TEST_F(AnAreaMapWindow, drawsACalibratedPictureMapFromItsGridAndTellsOnceWhenTheGridIsDamaged)
{
    // A picture of the walk's area: red on the west half, blue on the east half.
    QImage picture(1200, 800, QImage::Format_RGB32);
    // Columns 0 to 599 are red and 600 to 1199 blue. With the corners set below, the picture spans
    // 8.45 to 8.65 degrees of longitude, so the colour boundary falls at 8.55.
    picture.fill(Qt::red);
    for (int y = 0; y < 800; ++y)
        for (int x = 600; x < 1200; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 255));
    const QString source = q(root.path() / "valley.png");
    ASSERT_TRUE(picture.save(source));
    const QString folder = QDir(projects.workingGridFolder()).filePath(QStringLiteral("valley.png"));
    // The grid is built under the working grid folder, in a folder named after the picture file
    // the map refers to.
    ASSERT_TRUE(BuildImageGrid(source, folder));
    ObjStore &store = *projects.store();
    Map *valley = store.createMap(QStringLiteral("Valley"), QStringLiteral("valley.png"), false);
    ASSERT_NE(valley, nullptr);
    // Marks the map as calibrated. The corners below place its left edge at 8.45, right at 8.65,
    // bottom at 47.05 and top at 47.25.
    store.setField(valley, &Map::fBeCal, std::uint8_t{1});
    for (double Map::*corner : {&Map::fMapLBLong, &Map::fMapLULong})
        store.setField(valley, corner, 8.45);
    for (double Map::*corner : {&Map::fMapRULong, &Map::fMapRBLong})
        store.setField(valley, corner, 8.65);
    for (double Map::*corner : {&Map::fMapLBLati, &Map::fMapRBLati})
        store.setField(valley, corner, 47.05);
    for (double Map::*corner : {&Map::fMapLULati, &Map::fMapRULati})
        store.setField(valley, corner, 47.25);

    QImage shown = map->grab().toImage();
    // 8.505 lies in the red west half and 8.595 in the blue east half, both within the walk's
    // area.
    const QColor west = shown.pixelColor(at(8.505, 47.12));
    EXPECT_GT(west.red(), 220);
    EXPECT_LT(west.blue(), 30);
    const QColor east = shown.pixelColor(at(8.595, 47.12));
    EXPECT_LT(east.red(), 30);
    EXPECT_GT(east.blue(), 220);
    // A whole grid draws without any message to the user.
    EXPECT_TRUE(ui.results.isEmpty()) << ui.results.join(" / ").toStdString();

    // Deleting the grid's index damages it. Two further paints must still produce exactly one
    // message, and that message names the map.
    QFile::remove(QDir(folder).filePath(QStringLiteral("index")));
    shown = map->grab().toImage();
    map->grab();
    EXPECT_GT(shown.pixelColor(at(8.505, 47.12)).blue(), 200) << "the map without its picture";
    ASSERT_EQ(ui.results.size(), 1);
    EXPECT_TRUE(ui.results.first().contains(QStringLiteral("Valley")));
}

TEST_F(AnAreaMapWindow, drawsANewRouteAndExtendsATrackFromItsLastPoint)
{
    ObjStore &store = *projects.store();
    // Route drawing mode: each click adds a point and a double click ends the route.
    map->drawNewRoute(true);
    const QPoint a(100, 100);
    const QPoint b(150, 120);
    const QPoint c(200, 160);
    for (const QPoint &click : {a, b, c})
        QTest::mouseClick(map.get(), Qt::LeftButton, {}, click);
    // The double click on the last clicked spot ends drawing, and the test expects the route to
    // hold three points, not four.
    QTest::mouseDClick(map.get(), Qt::LeftButton, {}, c);
    EXPECT_FALSE(map->isDrawingRoute());
    ASSERT_EQ(store.liveObjects<Line>().size(), 2u);
    // Picks whichever live line is not the walk, without relying on their order.
    Line *route = store.liveObjects<Line>().back() == walk ? store.liveObjects<Line>().front() : store.liveObjects<Line>().back();
    EXPECT_EQ(store.points(route).size(), 3u);
    EXPECT_EQ(map->selection(), route);
    EXPECT_TRUE(doc->IsModified());

    // The pop-up menu at the walk's last point offers to extend it there.
    QTest::mouseClick(map.get(), Qt::LeftButton, {}, at(8.575, 47.175));
    ASSERT_EQ(map->selection(), walk);
    const QPoint last = at(8.60, 47.20);
    // Closes the pop-up once the event loop runs again, so that sending the context-menu event
    // returns to the test.
    QTimer::singleShot(0, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, last, map->mapToGlobal(last));
    QApplication::sendEvent(map.get(), &menu);
    // Extends from the point under the menu, here the walk's last point.
    map->extendTrackUnderMenu();
    ASSERT_TRUE(map->isDrawingRoute());
    const QPoint d = last + QPoint(40, -30);
    QTest::mouseClick(map.get(), Qt::LeftButton, {}, d);
    // One click and a double click at a new spot add two points, growing the walk from three to
    // five. The fourth point sits exactly where d projects.
    QTest::mouseDClick(map.get(), Qt::LeftButton, {}, d + QPoint(30, -20));
    const std::vector<WP *> points = store.points(walk);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_NEAR(points[3]->fLongitude, map->projection().fromPixel({d.x(), d.y()}).longitude, 1e-9);
    EXPECT_GT(points[4]->fLongitude, points[3]->fLongitude);
}

TEST_F(AnAreaMapWindow, followsThePlaceMarkPickedElsewhere)
{
    // Source 0 stands for another window.
    ChangeNotifier::Instance().Notify(0, kChangePlaceMarkPicked, lake);
    EXPECT_EQ(map->selection(), lake);
    EXPECT_NEAR(map->projection().centreLongitude(), 8.52, 1e-9);
    // Only the one notification sent here is recorded, so the window does not re-announce a pick
    // it received.
    EXPECT_EQ(told.size(), 1u) << "what others picked is not sent back";
}

} // namespace
} // namespace pictrail
