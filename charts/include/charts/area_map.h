#pragma once

#include "store/obj_handles.h"
#include "store/obj_store.h"

#include <optional>
#include <vector>

namespace pictrail {

class CPhotoManager;

inline constexpr int kAreaMapMaxZoom = 20;
// How far from an object the pointer may be and still be on it, and how far a press must move
// before it is a drag rather than a click.
inline constexpr int kHitPixels = 8;
inline constexpr int kDragPixels = 4;

// The area map's simple geographic projection: at zoom z a pixel spans 1.41312 / 2^z degrees of
// longitude, and that times the cosine of the centre's latitude of latitude, so that the levels match
// the map page's.
class AreaMapProjection final : public MapProjection_V {
public:
    AreaMapProjection() = default;
    AreaMapProjection(double longitude, double latitude, int zoom, int width, int height);

    double centreLongitude() const { return m_longitude; }
    double centreLatitude() const { return m_latitude; }
    int zoom() const { return m_zoom; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    double longitudePerPixel() const { return m_longitudePerPixel; }
    double latitudePerPixel() const { return m_latitudePerPixel; }
    double leftLongitude() const { return m_left; }
    double topLatitude() const { return m_top; }

    PixelPoint toPixel(double longitude, double latitude) const override;
    GeoPos_S fromPixel(PixelPoint pixel) const override;
    GeoBox boxOf(const PixelRect &rect) const override;

    // The same view moved by whole pixels (the arrow keys, a map drag); the centre stays on a pixel.
    AreaMapProjection pannedBy(int dx, int dy) const;
    AreaMapProjection withCentre(double longitude, double latitude, int zoom) const;
    AreaMapProjection withSize(int width, int height) const;

private:
    double m_longitude = 0.0;
    double m_latitude = 0.0;
    int m_zoom = 0;
    int m_width = 0;
    int m_height = 0;
    double m_longitudePerPixel = 0.0;
    double m_latitudePerPixel = 0.0;
    double m_left = 0.0;
    double m_top = 0.0;
};

// The greatest zoom at which the box, centred, lies strictly inside a view of this size; 0 when none
// does; none for a box without width or height.
std::optional<int> FitZoom(const GeoBox &box, int width, int height);

// What lies under a pixel: the nearest place mark or track within reach (a place mark before a track),
// and for a track the track point under the pixel.
struct AreaMapHit_S {
    ObjHeader *object = nullptr;
    WP *trackPoint = nullptr;
};
// What a map window shows of the project: calibration points of its own map, place marks of other maps.
struct HitOptions_S {
    std::int32_t mapId = 0; // the window's map; 0: any
    bool calibrationPoints = false;
    bool externalPlaceMarks = false;
};
AreaMapHit_S HitTest(ObjStore &store, const AreaMapProjection &projection, PixelPoint pixel,
                     const ObjHeader *selected = nullptr, const HitOptions_S &options = {});
// Whether the window shows this place mark: its own map's, or another map's while those are shown.
bool ShowsPlaceMark(const POI &placeMark, const HitOptions_S &options);
// The point of `line` nearest to the pixel within reach; none when no point is.
WP *TrackPointUnder(ObjStore &store, const Line &line, const AreaMapProjection &projection, PixelPoint pixel);

// A track point dropped at a pixel: on a place mark it takes the place mark's position and is tied to
// it; on empty map it takes the pixel's position at altitude 0 and loses its place mark.
void DropTrackPoint(ObjStore &store, const AreaMapProjection &projection, Line &line, WP &point, PixelPoint drop,
                    POI *placeMarkUnder);

// A node of a route being drawn: its pixel, the track point it stands for (none: a new one) and the
// place mark tied to it.
struct RouteNode_S {
    PixelPoint pixel;
    WP *point = nullptr;
    POI *placeMark = nullptr;
};
// The nodes of an existing track, in chain order, with the place marks of their via points.
std::vector<RouteNode_S> TrackRouteNodes(ObjStore &store, const Line &line, const AreaMapProjection &projection);
// Stores the nodes as the track: new nodes become points (prepended before the first node's point when
// first, else after the previous node's point), place marks are tied or untied.
void StoreRouteNodes(ObjStore &store, const AreaMapProjection &projection, Line &line,
                     const std::vector<RouteNode_S> &nodes);

// Deletes a track point; a track left with one point or none goes with it. True when the track went.
bool DeleteTrackPoint(ObjStore &store, Line &line, WP &point);
// Deletes a place mark with its photos (their records and place marks go from the project); the number
// of photos removed.
int DeletePlaceMarkWithPhotos(ObjStore &store, CPhotoManager &photos, POI &placeMark);

} // namespace pictrail
