/*
 * GeoBox keeps both min/max bounds and four corner points. fromCorners makes an upright box whose
 * corners sit on the bounds, while fromFourCorners keeps the given corners and derives the bounds
 * around them. extend and unite grow a box point by point and always leave an upright box;
 * intersects compares the bounds only.
 */
#include "store/geo_box.h"

#include <algorithm>

namespace pictrail {

GeoBox GeoBox::fromCorners(double x1, double y1, double x2, double y2)
{
    GeoBox box;
    box.minX = std::min(x1, x2);
    box.maxX = std::max(x1, x2);
    box.minY = std::min(y1, y2);
    box.maxY = std::max(y1, y2);
    // lb is (minX,minY), lu is (minX,maxY), ru is (maxX,maxY) and rb is (maxX,minY). For example,
    // corners (5,1) and (2,4) give min (2,1) and max (5,4).
    box.lbX = box.minX, box.lbY = box.minY;
    box.luX = box.minX, box.luY = box.maxY;
    box.ruX = box.maxX, box.ruY = box.maxY;
    box.rbX = box.maxX, box.rbY = box.minY;
    return box;
}

GeoBox GeoBox::fromFourCorners(double lbx, double lby, double lux, double luy, double rux, double ruy, double rbx,
                               double rby)
{
    GeoBox box;
    box.lbX = lbx, box.lbY = lby, box.luX = lux, box.luY = luy;
    box.ruX = rux, box.ruY = ruy, box.rbX = rbx, box.rbY = rby;
    box.minX = std::min({lbx, lux, rux, rbx});
    box.maxX = std::max({lbx, lux, rux, rbx});
    box.minY = std::min({lby, luy, ruy, rby});
    box.maxY = std::max({lby, luy, ruy, rby});
    return box;
}

void GeoBox::extend(double x, double y)
{
    if (isEmpty()) {
        *this = fromCorners(x, y, x, y);
        return;
    }
    // Most points of a track fall inside the box it already has; a box of four free corners is made
    // upright below even so.
    const bool upright = lbX == minX && lbY == minY && luX == minX && luY == maxY && ruX == maxX && ruY == maxY &&
                         rbX == maxX && rbY == minY;
    // An early return happens only for an upright box that already contains the point; any other
    // case rebuilds the box through fromCorners.
    if (upright && contains(x, y))
        return;
    *this = fromCorners(std::min(minX, x), std::min(minY, y), std::max(maxX, x), std::max(maxY, y));
}

void GeoBox::unite(const GeoBox &other)
{
    // Only the two extreme bound points are added, so a box with four free corners contributes its
    // bounding rectangle, not its corners.
    if (other.isDegenerate())
        return;
    extend(other.minX, other.minY);
    extend(other.maxX, other.maxY);
}

bool GeoBox::intersects(const GeoBox &other) const
{
    if (isDegenerate() || other.isDegenerate())
        return false;
    // Touching edges count as intersecting, because the comparisons use <=.
    return minX <= other.maxX && other.minX <= maxX && minY <= other.maxY && other.minY <= maxY;
}

} // namespace pictrail
