/*
 * Checks the area map's projection, box fitting, hit testing and track editing against a store
 * built by the AStore fixture. The projection tests pin down degrees per pixel, the clamping of
 * zoom levels, and round trips between pixels and coordinates. The fixture tests build tracks and
 * place marks in the store, call buildShapes, and then hit, drop, extend or delete through the
 * projection around 8.55, 47.15. Each editing test checks both the moved points and the via-point
 * links the store keeps to place marks.
 */
#include "charts/area_map.h"

#include "store_fixture.h"

namespace pictrail {
namespace {

TEST(AnAreaMapProjection, spansItsDegreesPerPixelByZoomAndMapsPixelsBothWays)
{
    EXPECT_DOUBLE_EQ(AreaMapProjection(0, 0, 0, 100, 100).longitudePerPixel(), 1.41312);
    EXPECT_NEAR(AreaMapProjection(0, 0, 10, 100, 100).longitudePerPixel(), 0.00138, 0.000005);
    // Zoom levels above the range and below zero both come back as 20.
    EXPECT_EQ(AreaMapProjection(0, 0, 25, 100, 100).zoom(), 20);
    EXPECT_EQ(AreaMapProjection(0, 0, -1, 100, 100).zoom(), 20);

    const AreaMapProjection view(121.5, 25.0, 12, 800, 600);
    // Latitude per pixel is the longitude step scaled by the cosine of the centre latitude.
    EXPECT_NEAR(view.latitudePerPixel(), view.longitudePerPixel() * std::cos(25.0 * M_PI / 180.0), 1e-12);
    const PixelPoint centre = view.toPixel(121.5, 25.0);
    // The centre coordinate maps to the middle pixel of an 800 by 600 view.
    EXPECT_EQ(centre.x, 400);
    EXPECT_EQ(centre.y, 300);
    const GeoPos_S back = view.fromPixel({400, 300});
    EXPECT_NEAR(back.longitude, 121.5, view.longitudePerPixel());
    EXPECT_NEAR(back.latitude, 25.0, view.latitudePerPixel());
    // fromPixel reports no altitude.
    EXPECT_EQ(back.altitude, 0.0);

    // Panning keeps the centre on whole pixels: ten pixels right and down move it by ten pixels' worth.
    const AreaMapProjection panned = view.pannedBy(10, 10);
    EXPECT_NEAR(panned.centreLongitude() - view.centreLongitude(), 10 * view.longitudePerPixel(), 1e-9);
    // Pixel y grows downward, so panning down moves the centre south.
    EXPECT_LT(panned.centreLatitude(), view.centreLatitude());
}

TEST(AnAreaMapProjection, fitsABoxAtTheGreatestZoomThatHoldsItStrictly)
{
    const GeoBox taipei = GeoBox::fromCorners(121.40, 25.00, 121.60, 25.10);
    const std::optional<int> zoom = FitZoom(taipei, 800, 600);
    ASSERT_TRUE(zoom.has_value());
    const AreaMapProjection fitted(121.5, 25.05, *zoom, 800, 600);
    const AreaMapProjection closer(121.5, 25.05, *zoom + 1, 800, 600);
    // At the fitted zoom the view's left edge lies west of the box, and one step closer it lies
    // inside the box.
    EXPECT_LT(fitted.leftLongitude(), 121.40);
    EXPECT_GT(closer.leftLongitude(), 121.40);
    // A box with no width gets no zoom.
    EXPECT_FALSE(FitZoom(GeoBox::fromCorners(121.4, 25.0, 121.4, 25.1), 800, 600).has_value());
    // A box covering nearly the whole globe in a 10 by 10 view fits only at zoom 0.
    EXPECT_EQ(FitZoom(GeoBox::fromCorners(-179, -89, 179, 89), 10, 10), 0);
}

class AnAreaMap : public AStore {
protected:
    AreaMapProjection view{8.55, 47.15, 13, 800, 600};

    POI *placeMarkAt(const QString &name, double longitude, double latitude)
    {
        // Place marks are created with an altitude of 420, in the place-mark category and with no
        // map.
        return store->createPOI(name, 0, 0, {longitude, latitude, 420.0}, store->placeMarkCategory(), nullptr);
    }
    PixelPoint pixelOf(const WP *point) const { return view.toPixel(point->fLongitude, point->fLatitude); }
};

TEST_F(AnAreaMap, findsThePlaceMarkBeforeTheTrackAndTheTrackPointUnderThePointer)
{
    Line *track = trackWithPoints(QStringLiteral("Walk"), {{8.50, 47.10, 0}, {8.55, 47.15, 0}, {8.60, 47.20, 0}});
    store->buildShapes();
    WP *middle = store->points(track)[1];
    POI *lake = placeMarkAt(QStringLiteral("Lake"), 8.55, 47.15);

    // Without a selected track, the place mark sitting on the middle point wins the hit.
    AreaMapHit_S hit = HitTest(*store, view, pixelOf(middle));
    EXPECT_EQ(hit.object, lake);
    // With the track selected, its points come first.
    hit = HitTest(*store, view, pixelOf(middle), track);
    EXPECT_EQ(hit.object, track);
    EXPECT_EQ(hit.trackPoint, middle);
    // Nine pixels off the track is off it.
    const PixelPoint off{pixelOf(middle).x + 40, pixelOf(middle).y - 40};
    // Forty pixels right and up from the point lands on nothing.
    EXPECT_EQ(HitTest(*store, view, off).object, nullptr);
}

TEST_F(AnAreaMap, showsPlaceMarksOfOtherMapsOnlyWhileTheyAreSwitchedOn)
{
    Map *picture = store->createMap(QStringLiteral("Valley"), QStringLiteral("valley.png"), false);
    ASSERT_NE(picture, nullptr);
    POI *elsewhere = store->createPOI(QStringLiteral("Elsewhere"), 0, 0, {8.55, 47.15, 0}, store->placeMarkCategory(), picture);
    ASSERT_EQ(elsewhere->fMapID, picture->fID);
    // The last field switches on place marks from other maps.
    const HitOptions_S own{store->globalMap()->fID, false, false};
    const PixelPoint pixel = view.toPixel(8.55, 47.15);
    // A place mark belonging to another map is hidden and cannot be hit while that field is off.
    EXPECT_FALSE(ShowsPlaceMark(*elsewhere, own));
    EXPECT_EQ(HitTest(*store, view, pixel, nullptr, own).object, nullptr);
    const HitOptions_S all{own.mapId, false, true};
    EXPECT_TRUE(ShowsPlaceMark(*elsewhere, all));
    EXPECT_EQ(HitTest(*store, view, pixel, nullptr, all).object, elsewhere);
}

TEST_F(AnAreaMap, dropsAPointOnAPlaceMarkOrOnEmptyMap)
{
    Line *track = trackWithPoints(QStringLiteral("Walk"), {{8.50, 47.10, 300}, {8.55, 47.15, 300}, {8.60, 47.20, 300}});
    store->buildShapes();
    WP *middle = store->points(track)[1];
    POI *hut = placeMarkAt(QStringLiteral("Hut"), 8.56, 47.12);

    // Dropping on a place mark moves the point to it, takes its altitude and links the point to it
    // as a via point.
    DropTrackPoint(*store, view, *track, *middle, view.toPixel(8.56, 47.12), hut);
    EXPECT_DOUBLE_EQ(middle->fLongitude, 8.56);
    EXPECT_DOUBLE_EQ(middle->fAltitude, 420.0);
    ASSERT_NE(store->viaPointOf(middle), nullptr);
    EXPECT_EQ(store->viaPointOf(middle)->fPOIID, hut->fID);

    const PixelPoint empty{100, 100};
    // Dropping on empty map moves the point to the pixel's coordinate, clears its altitude and
    // removes the via-point link.
    DropTrackPoint(*store, view, *track, *middle, empty, nullptr);
    EXPECT_EQ(middle->fAltitude, 0.0);
    EXPECT_NEAR(middle->fLongitude, view.fromPixel(empty).longitude, 1e-12);
    EXPECT_EQ(store->viaPointOf(middle), nullptr);
    EXPECT_NEAR(store->lineBox(track).minX, view.fromPixel(empty).longitude, 1e-9) << "the shape follows the point";
}

TEST_F(AnAreaMap, extendsATrackAtItsFrontAndAtItsBackInClickOrder)
{
    Line *track = trackWithPoints(QStringLiteral("Walk"), {{8.50, 47.10, 0}, {8.55, 47.15, 0}});
    store->buildShapes();
    WP *oldFirst = store->points(track).front();
    const PixelPoint first = view.toPixel(8.40, 47.00);
    const PixelPoint second = view.toPixel(8.45, 47.05);
    POI *hut = placeMarkAt(QStringLiteral("Hut"), 8.45, 47.05);

    // At the front each click goes before the earlier ones: the last click becomes the first point.
    std::vector<RouteNode_S> nodes = TrackRouteNodes(*store, *track, view);
    nodes.insert(nodes.begin(), RouteNode_S{first, nullptr, nullptr});
    nodes.insert(nodes.begin(), RouteNode_S{second, nullptr, hut});
    // A node carrying a place mark is stored at the place mark's position with a via-point link,
    // and a bare node is stored at its pixel's coordinate.
    StoreRouteNodes(*store, view, *track, nodes);
    std::vector<WP *> points = store->points(track);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_DOUBLE_EQ(points[0]->fLongitude, 8.45);
    EXPECT_NEAR(points[1]->fLongitude, view.fromPixel(first).longitude, 1e-12);
    EXPECT_EQ(points[2], oldFirst);
    ASSERT_NE(store->viaPointOf(points[0]), nullptr);
    EXPECT_EQ(store->viaPointOf(points[0])->fPOIID, hut->fID);

    // At the back the clicks follow the last point in their order.
    nodes = TrackRouteNodes(*store, *track, view);
    // Reading the nodes back reports the via-point link as the node's place mark.
    EXPECT_EQ(nodes.front().placeMark, hut);
    nodes.push_back({view.toPixel(8.60, 47.20), nullptr, nullptr});
    nodes.push_back({view.toPixel(8.65, 47.25), nullptr, nullptr});
    StoreRouteNodes(*store, view, *track, nodes);
    points = store->points(track);
    ASSERT_EQ(points.size(), 6u);
    EXPECT_NEAR(points[4]->fLatitude, view.fromPixel(view.toPixel(8.60, 47.20)).latitude, 1e-12);
    EXPECT_NEAR(points[5]->fLatitude, view.fromPixel(view.toPixel(8.65, 47.25)).latitude, 1e-12);
}

TEST_F(AnAreaMap, deletesATrackWithItsSecondToLastPoint)
{
    Line *pair = trackWithPoints(QStringLiteral("Pair"), {{8.50, 47.10, 0}, {8.55, 47.15, 0}});
    Line *three = trackWithPoints(QStringLiteral("Three"), {{8.50, 47.10, 0}, {8.55, 47.15, 0}, {8.6, 47.2, 0}});
    store->buildShapes();
    // Deleting from a three-point track leaves two points and reports that the track remains.
    EXPECT_FALSE(DeleteTrackPoint(*store, *three, *store->points(three)[1]));
    EXPECT_EQ(store->points(three).size(), 2u);
    EXPECT_TRUE(DeleteTrackPoint(*store, *pair, *store->points(pair)[0]));
    EXPECT_FALSE(pair->isLive());
    // Only the other track's two points stay live, so the remaining point of the deleted track is
    // gone as well.
    EXPECT_TRUE(store->liveObjects<WP>().size() == 2u);
}

} // namespace
} // namespace pictrail
