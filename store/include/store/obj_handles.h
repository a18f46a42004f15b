#pragma once

#include "store/obj_store.h"

#include <memory>

namespace pictrail {

struct PixelPoint {
    int x = 0;
    int y = 0;
};

struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;

    bool contains(PixelPoint p) const { return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom; }
};

// How a map window turns positions into pixels and back.
class MapProjection_V {
public:
    virtual ~MapProjection_V() = default;
    virtual PixelPoint toPixel(double longitude, double latitude) const = 0;
    virtual GeoPos_S fromPixel(PixelPoint pixel) const = 0;
    virtual GeoBox boxOf(const PixelRect &rect) const = 0;
};

struct PopupSize {
    int width;
    int height;
};

// A map window's grip on one object: what it is called, where it lies, whether the
// pointer is on it, and moving it.
class kroObjHdl_V {
public:
    virtual ~kroObjHdl_V() = default;
    virtual QString name() const = 0;
    virtual Map *map() const = 0;
    // Moves the object by a pixel offset; true when anything moved.
    virtual bool moveBy(const MapProjection_V &projection, int dx, int dy) = 0;
    // Pixel distance from `point` to the object, or -1 when the object is not within `rect`.
    virtual double hitDistance(const MapProjection_V &projection, PixelPoint point, const PixelRect &rect) const = 0;

    // The information popup: larger for long texts.
    static PopupSize popupSize(int informationTextLength);
};

class kroLineHdl_C final : public kroObjHdl_V {
public:
    kroLineHdl_C(ObjStore &store, Line *line) : m_store(store), m_line(line) {}
    QString name() const override;
    Map *map() const override;
    bool moveBy(const MapProjection_V &, int, int) override { return false; }
    double hitDistance(const MapProjection_V &projection, PixelPoint point, const PixelRect &rect) const override;
    Line *line() const { return m_line; }

private:
    ObjStore &m_store;
    Line *m_line;
};

class kroPOIHdl_C final : public kroObjHdl_V {
public:
    kroPOIHdl_C(ObjStore &store, POI *placeMark) : m_store(store), m_placeMark(placeMark) {}
    QString name() const override;
    Map *map() const override;
    bool moveBy(const MapProjection_V &projection, int dx, int dy) override;
    double hitDistance(const MapProjection_V &projection, PixelPoint point, const PixelRect &rect) const override;
    // The icon of the place mark's style, or an empty text.
    QString iconName() const;
    POI *placeMark() const { return m_placeMark; }

private:
    ObjStore &m_store;
    POI *m_placeMark;
};

// The handle of a line or a place mark; none for other objects.
std::unique_ptr<kroObjHdl_V> MakeObjHandle(ObjStore &store, ObjHeader *object);

// Pixel distance from p to the segment a-b, the foot point's offsets truncated to whole pixels.
double PixelSegmentDistance(PixelPoint p, PixelPoint a, PixelPoint b);

} // namespace pictrail
