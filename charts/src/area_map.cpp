/*
 * Converts between geographic positions and pixels of the area map, and turns pointer positions
 * into edits of tracks, track points and place marks in the ObjStore. AreaMapProjection derives
 * the view's top-left corner and degrees per pixel from its centre, zoom and size, and the hit and
 * edit functions go through its toPixel, fromPixel and boxOf. Hit tests first turn a square of
 * kHitPixels around the pointer into a GeoBox to narrow the candidates, then compare pixel
 * distances. The editing functions keep each track point's via point in step with the place mark
 * tied to it, inserting, retargeting or deleting it with the point.
 */
#include "charts/area_map.h"
#include "store/live_object.h"

#include "photo/photo_manager.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pictrail {

namespace {

// Degrees of longitude a pixel spans at zoom 0.
constexpr double kLongitudePerPixelAtZero = 1.41312;

PixelRect reachAround(PixelPoint pixel)
{
    // For example, the pixel (100, 50) gives the square (92, 42) to (108, 58).
    return {pixel.x - kHitPixels, pixel.y - kHitPixels, pixel.x + kHitPixels, pixel.y + kHitPixels};
}

} // namespace

AreaMapProjection::AreaMapProjection(double longitude, double latitude, int zoom, int width, int height)
    : m_longitude(longitude), m_latitude(latitude), m_zoom(zoom < 0 || zoom > kAreaMapMaxZoom ? kAreaMapMaxZoom : zoom),
      m_width(width), m_height(height)
{
    // ldexp(1, z) is 2^z; at zoom 10 a pixel spans 1.41312 / 1024 ≈ 0.00138 degrees of longitude.
    m_longitudePerPixel = kLongitudePerPixelAtZero / std::ldexp(1.0, m_zoom);
    // For example, a centre at latitude 60° halves the step, since cos 60° = 0.5.
    m_latitudePerPixel = m_longitudePerPixel * std::cos(m_latitude * std::numbers::pi / 180.0);
    // The left edge lies half the width west of the centre. The top lies half the height north,
    // because y grows downward.
    m_left = m_longitude - m_width * m_longitudePerPixel / 2.0;
    m_top = m_latitude + m_height * m_latitudePerPixel / 2.0;
}

PixelPoint AreaMapProjection::toPixel(double longitude, double latitude) const
{
    // The cast truncates toward zero, so positions up to one pixel left of or above the view also
    // land on pixel 0.
    return {static_cast<int>((longitude - m_left) / m_longitudePerPixel),
            static_cast<int>((m_top - latitude) / m_latitudePerPixel)};
}

GeoPos_S AreaMapProjection::fromPixel(PixelPoint pixel) const
{
    // The inverse of toPixel without truncation; the altitude is always 0.
    return {m_left + pixel.x * m_longitudePerPixel, m_top - pixel.y * m_latitudePerPixel, 0.0};
}

GeoBox AreaMapProjection::boxOf(const PixelRect &rect) const
{
    const GeoPos_S a = fromPixel({rect.left, rect.top});
    const GeoPos_S b = fromPixel({rect.right, rect.bottom});
    return GeoBox::fromCorners(a.longitude, a.latitude, b.longitude, b.latitude);
}

AreaMapProjection AreaMapProjection::pannedBy(int dx, int dy) const
{
    // The centre's offset from the left edge is cut to whole pixels before dx is added, so pans do
    // not drift by fractions. For example, a 101-pixel-wide view has its centre at 50.5 pixels,
    // which becomes 50 + dx.
    const double longitude =
        m_left + m_longitudePerPixel * (static_cast<int>((m_longitude - m_left) / m_longitudePerPixel) + dx);
    const double latitude = m_top - m_latitudePerPixel * (static_cast<int>((m_top - m_latitude) / m_latitudePerPixel) + dy);
    // The new view recomputes latitude per pixel from its new centre latitude.
    return {longitude, latitude, m_zoom, m_width, m_height};
}

AreaMapProjection AreaMapProjection::withCentre(double longitude, double latitude, int zoom) const
{
    return {longitude, latitude, zoom, m_width, m_height};
}

AreaMapProjection AreaMapProjection::withSize(int width, int height) const
{
    return {m_longitude, m_latitude, m_zoom, width, height};
}

std::optional<int> FitZoom(const GeoBox &box, int width, int height)
{
    // A box with no width or no height fits at every zoom, so no zoom is given.
    if (box.minX == box.maxX || box.minY == box.maxY)
        return std::nullopt;
    const double longitude = (box.minX + box.maxX) / 2.0;
    const double latitude = (box.minY + box.maxY) / 2.0;
    // Zooms are tried from the closest outward, and the first where the box lies strictly inside
    // the view's edges wins. A box too large even at zoom 0 still gets 0.
    for (int zoom = kAreaMapMaxZoom; zoom >= 0; --zoom) {
        const AreaMapProjection view(longitude, latitude, zoom, width, height);
        const double right = view.leftLongitude() + width * view.longitudePerPixel();
        const double bottom = view.topLatitude() - height * view.latitudePerPixel();
        if (view.leftLongitude() < box.minX && box.maxX < right && bottom < box.minY && box.maxY < view.topLatitude())
            return zoom;
    }
    return 0;
}

WP *TrackPointUnder(ObjStore &store, const Line &line, const AreaMapProjection &projection, PixelPoint pixel)
{
    const LineShape *shape = store.shapeOf(&line);
    if (shape == nullptr)
        return nullptr;
    // Only the pieces of the track near the pixel are looked at.
    const GeoBox reach = projection.boxOf(reachAround(pixel));
    WP *nearest = nullptr;
    // best starts just beyond reach, so the first point within reach is taken; on a tie the
    // earlier point stays.
    double best = kHitPixels + 1.0;
    for (const ShapeChunk &chunk : shape->chunks) {
        // A chunk whose box does not overlap the reach is skipped with its points.
        if (chunk.box.maxX < reach.minX || chunk.box.minX > reach.maxX || chunk.box.maxY < reach.minY ||
            chunk.box.minY > reach.maxY)
            continue;
        for (WP *point : chunk.points) {
            const PixelPoint at = projection.toPixel(point->fLongitude, point->fLatitude);
            const double distance = std::hypot(at.x - pixel.x, at.y - pixel.y);
            // The reach box is square, so this check also drops its corners beyond kHitPixels.
            if (distance <= kHitPixels && distance < best) {
                best = distance;
                nearest = point;
            }
        }
    }
    return nearest;
}

bool ShowsPlaceMark(const POI &placeMark, const HitOptions_S &options)
{
    // A window with map 0, or a place mark with map 0, always shows the place mark.
    return options.externalPlaceMarks || options.mapId == 0 || placeMark.fMapID == 0 || placeMark.fMapID == options.mapId;
}

AreaMapHit_S HitTest(ObjStore &store, const AreaMapProjection &projection, PixelPoint pixel, const ObjHeader *selected,
                     const HitOptions_S &options)
{
    const PixelRect reach = reachAround(pixel);
    const GeoBox box = projection.boxOf(reach);
    // A selected track keeps the pointer from the place marks on it, so that its points can be taken.
    bool onSelectedTrack = false;
    if (IsLiveObject(selected) && selected->typeId == kLine) {
        const kroLineHdl_C handle(store, static_cast<Line *>(const_cast<ObjHeader *>(selected)));
        const double distance = handle.hitDistance(projection, pixel, reach);
        // A negative distance counts as a miss, here and below.
        onSelectedTrack = distance >= 0.0 && distance <= kHitPixels;
    }
    AreaMapHit_S hit;
    double best = kHitPixels + 1.0;
    for (ObjHeader *candidate : store.objectsInBox(box, {.lines = true, .placeMarks = true}, projection.zoom())) {
        const bool isPlaceMark = candidate->typeId == kPOI;
        if (isPlaceMark && (onSelectedTrack || !ShowsPlaceMark(*static_cast<const POI *>(candidate), options)))
            continue;
        const std::unique_ptr<kroObjHdl_V> handle = MakeObjHandle(store, candidate);
        if (handle == nullptr)
            continue;
        const double distance = handle->hitDistance(projection, pixel, reach);
        if (distance < 0.0 || distance > kHitPixels)
            continue;
        // A place mark within reach takes over a track already hit even when farther away. best
        // then holds the place mark's distance, so a later candidate still wins only by being
        // nearer.
        const bool beatsTrack = isPlaceMark && hit.object != nullptr && hit.object->typeId == kLine;
        if (distance < best || beatsTrack) {
            best = distance;
            hit.object = candidate;
        }
    }
    // Calibration points of the window's own map are picked like place marks, when they are shown.
    if (options.calibrationPoints && !onSelectedTrack) {
        for (CP *point : store.queryControlPoints({options.mapId, {}, box})) {
            const PixelPoint at = projection.toPixel(point->fLongitude, point->fLatitude);
            const double distance = std::hypot(at.x - pixel.x, at.y - pixel.y);
            // Calibration points follow the same rule as place marks: within reach, one replaces a
            // track hit.
            const bool beatsTrack = hit.object != nullptr && hit.object->typeId == kLine;
            if (distance <= kHitPixels && (distance < best || beatsTrack)) {
                best = distance;
                hit.object = point;
            }
        }
    }
    // The track point is looked up only when a track was hit.
    if (hit.object != nullptr && hit.object->typeId == kLine)
        hit.trackPoint = TrackPointUnder(store, *static_cast<Line *>(hit.object), projection, pixel);
    return hit;
}

void DropTrackPoint(ObjStore &store, const AreaMapProjection &projection, Line &line, WP &point, PixelPoint drop,
                    POI *placeMarkUnder)
{
    GeoPos_S position = projection.fromPixel(drop);
    PixelPoint pixel = drop;
    if (IsLiveObject(placeMarkUnder)) {
        // On a place mark the point takes its real position and altitude, and the pixel is
        // recomputed from them rather than taken from the drop.
        position = {placeMarkUnder->fRealLong, placeMarkUnder->fRealLati, placeMarkUnder->fAltitude};
        pixel = projection.toPixel(position.longitude, position.latitude);
    }
    store.setPointPosition(&point, position, pixel.x, pixel.y);
    VP *viaPoint = store.viaPointOf(&point);
    // Dropped on empty map: the point is untied by deleting its via point.
    if (!IsLiveObject(placeMarkUnder)) {
        if (viaPoint != nullptr)
            store.deleteViaPoint(viaPoint);
        return;
    }
    // An existing via point is retargeted to the new place mark; otherwise a new via point named
    // after the place mark ties them.
    if (viaPoint != nullptr)
        store.setField(viaPoint, &VP::fPOIID, placeMarkUnder->fID);
    else
        store.insertViaPoint(placeMarkUnder->fName.str(), store.placeMarkCategory(), placeMarkUnder, &point, &line);
}

std::vector<RouteNode_S> TrackRouteNodes(ObjStore &store, const Line &line, const AreaMapProjection &projection)
{
    std::vector<RouteNode_S> nodes;
    for (WP *point : store.points(&line)) {
        const VP *viaPoint = store.viaPointOf(point);
        // A via point whose place mark is missing or not live gives a node with no place mark.
        POI *placeMark = viaPoint != nullptr ? store.find<POI>(viaPoint->fPOIID) : nullptr;
        nodes.push_back({projection.toPixel(point->fLongitude, point->fLatitude), point,
                         IsLiveObject(placeMark) ? placeMark : nullptr});
    }
    return nodes;
}

void StoreRouteNodes(ObjStore &store, const AreaMapProjection &projection, Line &line,
                     const std::vector<RouteNode_S> &nodes)
{
    WP *previous = nullptr;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const RouteNode_S &node = nodes[i];
        WP *point = node.point;
        if (point == nullptr) {
            GeoPos_S position = projection.fromPixel(node.pixel);
            if (IsLiveObject(node.placeMark))
                position = {node.placeMark->fRealLong, node.placeMark->fRealLati, 0.0};
            // A new node is prepended when no stored point comes before it; otherwise it goes
            // after the previous stored point, so the points follow the node order.
            point = i == 0 || previous == nullptr
                        ? store.prependPoint(&line, position, node.pixel.x, node.pixel.y)
                        : store.insertPointAfter(previous, &line, position, node.pixel.x, node.pixel.y);
            if (point != nullptr && IsLiveObject(node.placeMark))
                store.insertViaPoint(node.placeMark->fName.str(), store.placeMarkCategory(), node.placeMark, point, &line);
        } else {
            // An existing point's position is left as it is, and a via point already tied to
            // another place mark is kept unchanged.
            VP *viaPoint = store.viaPointOf(point);
            if (!IsLiveObject(node.placeMark) && viaPoint != nullptr)
                store.deleteViaPoint(viaPoint);
            else if (IsLiveObject(node.placeMark) && viaPoint == nullptr)
                store.insertViaPoint(node.placeMark->fName.str(), store.placeMarkCategory(), node.placeMark, point, &line);
        }
        // A failed insert leaves previous on the last point actually stored.
        if (point != nullptr)
            previous = point;
    }
}

bool DeleteTrackPoint(ObjStore &store, Line &line, WP &point)
{
    // The via point goes first, so none is left pointing at a deleted point.
    if (VP *viaPoint = store.viaPointOf(&point))
        store.deleteViaPoint(viaPoint);
    store.deletePoint(&point);
    const std::vector<WP *> left = store.points(&line);
    // With two or more points left, the track stays.
    if (left.size() > 1)
        return false;
    // The remaining single point, if any, goes with its via point, and then the line itself.
    for (WP *last : left) {
        if (VP *viaPoint = store.viaPointOf(last))
            store.deleteViaPoint(viaPoint);
        store.deletePoint(last);
    }
    store.deleteLine(&line);
    return true;
}

int DeletePlaceMarkWithPhotos(ObjStore &store, CPhotoManager &photos, POI &placeMark)
{
    // Photos are collected first, so none is removed while the list is being walked.
    std::vector<CPhoto *> carried;
    for (const auto &photo : photos.photos()) {
        if (photo->placeMark == &placeMark)
            carried.push_back(photo.get());
    }
    for (CPhoto *photo : carried)
        photos.RemovePhoto(photo);
    // Checked again, as the place mark may no longer be live once its photos are gone.
    if (placeMark.isLive())
        store.deletePlaceMark(&placeMark);
    return static_cast<int>(carried.size());
}

} // namespace pictrail
