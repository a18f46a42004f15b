#pragma once

namespace pictrail {

// A box in degrees with its four corners (left-bottom, left-upper, right-upper,
// right-bottom, as a map keeps them). All four extremes 0: empty; minimum equal to maximum
// on either axis: degenerate.
struct GeoBox {
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    double lbX = 0.0, lbY = 0.0, luX = 0.0, luY = 0.0, ruX = 0.0, ruY = 0.0, rbX = 0.0, rbY = 0.0;

    static GeoBox fromCorners(double x1, double y1, double x2, double y2);
    static GeoBox fromFourCorners(double lbx, double lby, double lux, double luy, double rux, double ruy, double rbx,
                                  double rby);

    bool isEmpty() const { return minX == 0.0 && minY == 0.0 && maxX == 0.0 && maxY == 0.0; }
    bool isDegenerate() const { return minX == maxX || minY == maxY; }
    bool contains(double x, double y) const { return minX <= x && x <= maxX && minY <= y && y <= maxY; }

    void extend(double x, double y);
    // Extends this box by `other`'s extremes; a degenerate `other` changes nothing.
    void unite(const GeoBox &other);
    // Overlap on both axes, touching counting; false when either box is degenerate.
    bool intersects(const GeoBox &other) const;
};

// An integer pixel box (bounds included).
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;

    bool isSet() const { return left != right && top != bottom; }
};

} // namespace pictrail
