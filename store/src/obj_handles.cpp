/*
 * Gives stored lines and place marks a common handle that reports a name, the owning map, an icon
 * and a pixel distance for hit testing, and lets a place mark be dragged. MakeObjHandle is the
 * entry point: it picks the handle class from the object's typeId, and only for a live object of
 * the given store. Each handle reads its object through the store it was made with. Hit tests
 * project geographic positions to pixels with the caller's MapProjection_V and return -1 when
 * nothing is in reach, while moveBy writes the new position back through the store's save.
 */
#include "store/obj_handles.h"

#include <algorithm>
#include <cmath>

namespace pictrail {

namespace {

// Text lengths from this value up get the large popup.
constexpr int kLongInformationText = 501;

// Overlap with bounds included; unlike GeoBox::intersects a flat box counts, so a straight
// run along a meridian or a parallel can still be picked.
bool boxesMeet(const GeoBox &a, const GeoBox &b)
{
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// Screen-space prefilter for one projected segment: true when its bounding rectangle overlaps
// rect, with the bounds included.
bool segmentMeets(PixelPoint a, PixelPoint b, const PixelRect &rect)
{
    const int left = std::min(a.x, b.x);
    const int right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int bottom = std::max(a.y, b.y);
    // A segment without width or height has an empty bounding rectangle; it always counts.
    if (left == right || top == bottom)
        return true;
    return left <= rect.right && rect.left <= right && top <= rect.bottom && rect.top <= bottom;
}

} // namespace

PopupSize kroObjHdl_V::popupSize(int informationTextLength)
{
    // Example: a length of 501 gives 400 by 300, and 500 gives 200 by 100.
    return informationTextLength >= kLongInformationText ? PopupSize{400, 300} : PopupSize{200, 100};
}

// Pixel distance from p to segment ab. t is the position of p's projection along ab; outside 0 to
// 1 the nearer end point is used. A zero-length segment gets t = 0, so its foot is a itself.
double PixelSegmentDistance(PixelPoint p, PixelPoint a, PixelPoint b)
{
    const double vx = b.x - a.x;
    const double vy = b.y - a.y;
    const double lengthSquared = vx * vx + vy * vy;
    const double t = lengthSquared == 0.0 ? 0.0 : ((p.x - a.x) * vx + (p.y - a.y) * vy) / lengthSquared;
    if (t < 0.0 || t > 1.0)
        return std::min(std::hypot(p.x - a.x, p.y - a.y), std::hypot(p.x - b.x, p.y - b.y));
    // The foot is truncated toward zero to whole pixels. Example: a=(0,0), b=(10,0), p=(3,4) gives
    // t=0.3, foot (3,0) and distance 4.
    const double footX = a.x + std::trunc(t * vx);
    const double footY = a.y + std::trunc(t * vy);
    return std::hypot(p.x - footX, p.y - footY);
}

QString kroLineHdl_C::name() const
{
    return m_line != nullptr ? m_line->fName.str() : QString();
}

Map *kroLineHdl_C::map() const
{
    return m_store.mapOf(m_line);
}

// Smallest pixel distance from point to any segment of the line's shape that touches rect, or -1
// when the line has no shape or no segment qualifies. Chunks whose geographic box misses the box
// of rect are skipped, but when that box is degenerate every chunk is checked.
double kroLineHdl_C::hitDistance(const MapProjection_V &projection, PixelPoint point, const PixelRect &rect) const
{
    const LineShape *shape = m_store.shapeOf(m_line);
    if (shape == nullptr)
        return -1.0;
    const GeoBox area = projection.boxOf(rect);
    double best = -1.0;
    for (std::size_t c = 0; c < shape->chunks.size(); ++c) {
        const ShapeChunk &chunk = shape->chunks[c];
        if (!area.isDegenerate() && !boxesMeet(chunk.box, area))
            continue;
        // The segment that joins this chunk to the next belongs to this chunk too, so no
        // part of the track is out of reach.
        std::vector<const WP *> run(chunk.points.begin(), chunk.points.end());
        if (c + 1 < shape->chunks.size() && !shape->chunks[c + 1].points.empty())
            run.push_back(shape->chunks[c + 1].points.front());
        for (std::size_t i = 1; i < run.size(); ++i) {
            const PixelPoint a = projection.toPixel(run[i - 1]->fLongitude, run[i - 1]->fLatitude);
            const PixelPoint b = projection.toPixel(run[i]->fLongitude, run[i]->fLatitude);
            if (!segmentMeets(a, b, rect))
                continue;
            const double distance = PixelSegmentDistance(point, a, b);
            if (best < 0.0 || distance < best)
                best = distance;
        }
    }
    return best;
}

QString kroPOIHdl_C::name() const
{
    return m_placeMark != nullptr ? m_placeMark->fName.str() : QString();
}

Map *kroPOIHdl_C::map() const
{
    return m_store.mapOf(m_placeMark);
}

QString kroPOIHdl_C::iconName() const
{
    const VStyle *style = m_store.styleOf(m_placeMark);
    return style != nullptr ? style->fVSIconName.str() : QString();
}

// A place mark is hit only while it is live and only when its projected real position lies in
// rect. The result is its straight pixel distance to point.
double kroPOIHdl_C::hitDistance(const MapProjection_V &projection, PixelPoint point, const PixelRect &rect) const
{
    if (m_placeMark == nullptr || !m_placeMark->isLive())
        return -1.0;
    const PixelPoint at = projection.toPixel(m_placeMark->fRealLong, m_placeMark->fRealLati);
    if (!rect.contains(at))
        return -1.0;
    return std::hypot(point.x - at.x, point.y - at.y);
}

// Shifts a place mark by a pixel offset: its real position is projected, moved by dx and dy, and
// turned back into a real position. Both the real and the pixel fields are then set and saved.
// Returns false for a zero offset, for an object of another store, or when neither pair would
// change.
bool kroPOIHdl_C::moveBy(const MapProjection_V &projection, int dx, int dy)
{
    if (m_placeMark == nullptr || ObjStore::of(m_placeMark) != &m_store || (dx == 0 && dy == 0))
        return false;
    const PixelPoint from = projection.toPixel(m_placeMark->fRealLong, m_placeMark->fRealLati);
    const PixelPoint to{from.x + dx, from.y + dy};
    const GeoPos_S position = projection.fromPixel(to);
    const bool realChanged =
        position.longitude != m_placeMark->fRealLong || position.latitude != m_placeMark->fRealLati;
    // fLongitude and fLatitude hold pixel coordinates (createPOI fills them from pixelX and
    // pixelY), so they are compared with the target pixel.
    const bool pixelChanged = m_placeMark->fLongitude != to.x || m_placeMark->fLatitude != to.y;
    if (!realChanged && !pixelChanged)
        return false;
    m_placeMark->fRealLong = position.longitude;
    m_placeMark->fRealLati = position.latitude;
    m_placeMark->fLongitude = to.x;
    m_placeMark->fLatitude = to.y;
    m_store.save(m_placeMark);
    return true;
}

// Returns null for a null, dead or foreign object, and for any kind other than line or POI.
std::unique_ptr<kroObjHdl_V> MakeObjHandle(ObjStore &store, ObjHeader *object)
{
    if (object == nullptr || ObjStore::of(object) != &store || !object->isLive())
        return nullptr;
    if (object->typeId == kLine)
        return std::make_unique<kroLineHdl_C>(store, static_cast<Line *>(object));
    if (object->typeId == kPOI)
        return std::make_unique<kroPOIHdl_C>(store, static_cast<POI *>(object));
    return nullptr;
}

} // namespace pictrail
