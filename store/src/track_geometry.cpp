// Track lines: point and via-point chains, shapes, levels, the encoded line, box queries.

#include "store/obj_store.h"

#include "core/vector_state.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace pictrail {

namespace {

// The deviation a point must exceed to be kept at the finest zoom; each coarser level doubles it,
// so a point 0.0001 degrees off its segment passes 0.00008 but not 0.00016 and gets level
// kFinestLevel - 1 in ComputeLevels.
constexpr double kLevelThreshold = 0.00004; // degrees, at the finest zoom

// A missing end counts as zero, so callers can add and subtract the legs at either end of a chain
// without testing for null; altitude is left out of the distance.
double distanceKm(const WP *a, const WP *b)
{
    if (a == nullptr || b == nullptr)
        return 0.0;
    return GeoDistanceKm({a->fLongitude, a->fLatitude, 0.0}, {b->fLongitude, b->fLatitude, 0.0});
}

// Distance of p from the segment a-b in the plane of (longitude, latitude) degrees.
double planeDistance(const WP *p, const WP *a, const WP *b)
{
    // Projects p onto the line through a and b: t is where the foot falls, 0 at a and 1 at b, and
    // outside that range the nearer end is measured instead. For a (0,0), b (2,0) and p (1,1), t
    // is 0.5 and the distance is 1.
    const double vx = b->fLongitude - a->fLongitude;
    const double vy = b->fLatitude - a->fLatitude;
    const double px = p->fLongitude - a->fLongitude;
    const double py = p->fLatitude - a->fLatitude;
    const double lengthSquared = vx * vx + vy * vy;
    // A zero-length segment has no direction, so the distance is the one to a.
    if (lengthSquared == 0.0)
        return std::hypot(px, py);
    const double t = (px * vx + py * vy) / lengthSquared;
    if (t <= 0.0)
        return std::hypot(px, py);
    if (t >= 1.0)
        return std::hypot(p->fLongitude - b->fLongitude, p->fLatitude - b->fLatitude);
    return std::hypot(px - t * vx, py - t * vy);
}

// A point's longitude and latitude alone.
struct PlanePoint {
    double x = 0.0;
    double y = 0.0;
};

// The square of planeDistance, without its root.
double planeDistanceSquared(const PlanePoint &p, const PlanePoint &a, const PlanePoint &b)
{
    // Same clamping as planeDistance, but a zero-length segment takes t as 0, and any t at or
    // below 0 leaves px and py measured from a.
    const double vx = b.x - a.x;
    const double vy = b.y - a.y;
    double px = p.x - a.x;
    double py = p.y - a.y;
    const double lengthSquared = vx * vx + vy * vy;
    const double t = lengthSquared == 0.0 ? 0.0 : (px * vx + py * vy) / lengthSquared;
    if (t >= 1.0) {
        px = p.x - b.x;
        py = p.y - b.y;
    } else if (t > 0.0) {
        px -= t * vx;
        py -= t * vy;
    }
    // Squared distances rank points just as distances do, which is all the level search needs;
    // split takes the root once, through planeDistance, for the chosen point only.
    return px * px + py * py;
}

void appendUnsigned(std::string &out, std::uint64_t value)
{
    // Writes the value five bits at a time, lowest first: every group but the last is offset by 95
    // to mark that more follow, the last by 63. For 40 that is 8 + 95 ('g') and then 1 + 63 ('@').
    while (value >= 32) {
        out += static_cast<char>((value & 31) + 95);
        value >>= 5;
    }
    out += static_cast<char>(value + 63);
}

void appendSigned(std::string &out, std::int64_t value)
{
    // Moves the sign into the lowest bit so that small values of either sign stay short: 1 becomes
    // 2, and -1, shifted to ...FE and inverted, becomes 1.
    std::uint64_t shifted = static_cast<std::uint64_t>(value) << 1;
    if (value < 0)
        shifted = ~shifted;
    appendUnsigned(out, shifted);
}

// The page embeds the strings in JavaScript literals.
std::string escapeForScript(const std::string &text)
{
    // Only the backslash needs doubling: the encoded characters run from 63 to 126, so no quote or
    // control character can occur, while the backslash falls inside that range.
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Adding a point only ever grows the boxes, so they follow it without a rescan.
void extendBoxes(LineShape &shape, ShapeChunk &chunk, const WP *point)
{
    // Called once the point is already in the chunk, so a size of one means this point alone: the
    // pixel box starts from it instead of widening a default box.
    if (chunk.points.size() == 1) {
        chunk.pixelBox = {point->fPosX, point->fPosY, point->fPosX, point->fPosY};
    } else {
        chunk.pixelBox.left = std::min(chunk.pixelBox.left, point->fPosX);
        chunk.pixelBox.right = std::max(chunk.pixelBox.right, point->fPosX);
        chunk.pixelBox.top = std::min(chunk.pixelBox.top, point->fPosY);
        chunk.pixelBox.bottom = std::max(chunk.pixelBox.bottom, point->fPosY);
    }
    chunk.box.extend(point->fLongitude, point->fLatitude);
    // The line box grows only when the chunk's box is not empty after taking the point, the same
    // test refreshLineBox uses to skip a chunk.
    if (!chunk.box.isEmpty())
        shape.box.extend(point->fLongitude, point->fLatitude);
}

void refreshChunkBoxes(ShapeChunk &chunk)
{
    // Boxes can shrink after a removal or a split, so both are rebuilt from the chunk's current
    // points; a chunk without points keeps the default boxes.
    chunk.box = GeoBox{};
    chunk.pixelBox = PixelBox{};
    bool first = true;
    for (const WP *point : chunk.points) {
        chunk.box.extend(point->fLongitude, point->fLatitude);
        if (first) {
            chunk.pixelBox = {point->fPosX, point->fPosY, point->fPosX, point->fPosY};
            first = false;
        } else {
            chunk.pixelBox.left = std::min(chunk.pixelBox.left, point->fPosX);
            chunk.pixelBox.right = std::max(chunk.pixelBox.right, point->fPosX);
            chunk.pixelBox.top = std::min(chunk.pixelBox.top, point->fPosY);
            chunk.pixelBox.bottom = std::max(chunk.pixelBox.bottom, point->fPosY);
        }
    }
}

// The line box covers every point, also those of a chunk whose own box is flat (a single
// point, or a run along one meridian or parallel).
void refreshLineBox(LineShape &shape)
{
    // Rebuilt from the chunks' corners rather than from the points, so the cost follows the number
    // of chunks; chunks whose box is empty are skipped.
    shape.box = GeoBox{};
    for (const ShapeChunk &chunk : shape.chunks) {
        if (chunk.box.isEmpty())
            continue;
        shape.box.extend(chunk.box.minX, chunk.box.minY);
        shape.box.extend(chunk.box.maxX, chunk.box.maxY);
    }
}

} // namespace

// ---- chains ----

WP *ObjStore::firstPoint(const Line *line)
{
    // Null for an unusable line and for an end id that finds no point, as on an empty line.
    return usable(line) ? find<WP>(line->f1stWPID) : nullptr;
}

WP *ObjStore::lastPoint(const Line *line)
{
    return usable(line) ? find<WP>(line->fLstWPID) : nullptr;
}

WP *ObjStore::nextPoint(const WP *point)
{
    return usable(point) ? find<WP>(point->fNextID) : nullptr;
}

WP *ObjStore::previousPoint(const WP *point)
{
    // The chain links forward only, so the previous point is found by walking the parent line from
    // its start, at a cost that grows with the point's position. Null for the first point and for
    // a point its parent's chain does not reach.
    if (!usable(point))
        return nullptr;
    WP *previous = nullptr;
    for (WP *candidate : points(find<Line>(point->fParentID))) {
        if (candidate == point)
            return previous;
        previous = candidate;
    }
    return nullptr;
}

std::vector<WP *> ObjStore::points(const Line *line)
{
    std::vector<WP *> chain;
    if (!usable(line))
        return chain;
    // A damaged chain could lead in a circle: no line has more points than there are slots.
    const auto limit = static_cast<std::size_t>(slotCount(kWP));
    // Follows fNextID from the line's first point until an id finds no point or the slot limit is
    // reached.
    for (WP *point = find<WP>(line->f1stWPID); point != nullptr && chain.size() < limit;
         point = find<WP>(point->fNextID))
        chain.push_back(point);
    return chain;
}

std::vector<WP *> ObjStore::pointsForZoom(const Line *line, int zoom)
{
    std::vector<WP *> all = points(line);
    // Zooms out of range, and chains of two points or fewer, give every point.
    if (zoom < 0 || zoom > kFinestLevel || all.size() <= 2)
        return all;
    std::vector<WP *> shown;
    // Both ends are kept at every zoom; an interior point is kept when it has a level and that
    // level is at most the zoom. Levels F, 3, -1, 5, F at zoom 4 keep the first point, the one at
    // 3 and the last.
    shown.push_back(all.front());
    for (std::size_t i = 1; i + 1 < all.size(); ++i) {
        if (all[i]->level != -1 && all[i]->level <= zoom)
            shown.push_back(all[i]);
    }
    shown.push_back(all.back());
    return shown;
}

void ObjStore::renumberFrom(WP *point, std::int32_t order)
{
    // Gives consecutive orders from `order` on and stops at the first following point whose order
    // is already larger, so a gap absorbs the shift. With orders 3, 4, 5, 9 and a new point taking
    // 4, renumberFrom(the old 4, 5) makes it 5, the old 5 becomes 6, and 9 ends the walk. The slot
    // count bounds a circular chain.
    const std::int32_t limit = slotCount(kWP);
    for (std::int32_t steps = 0; point != nullptr && steps < limit; ++steps) {
        setField(point, &WP::fOrder, order);
        WP *next = find<WP>(point->fNextID);
        if (next == nullptr || next->fOrder > order)
            return;
        point = next;
        ++order;
    }
}

WP *ObjStore::insertPoint(Line *line, WP *after, const GeoPos_S &position, int pixelX, int pixelY, Map *map)
{
    // Without `after`, `next` is null too, so the point becomes both first and last: the callers
    // here pass null only when the line's end point is not found.
    WP *next = after != nullptr ? find<WP>(after->fNextID) : nullptr;
    // Orders leave room: between two points the new one takes the previous order plus one, at the
    // end plus two. After a point of order 7 followed by 8 it takes 8 and the next moves to 9;
    // after a last point of 7 it takes 9.
    std::int32_t order = 1;
    if (after != nullptr && next != nullptr)
        order = after->fOrder + 1;
    else if (after != nullptr)
        order = after->fOrder + 2;

    bool reused = false;
    WP *point = allocate<WP>(kWP, reused);
    if (point == nullptr)
        return nullptr;
    point->fParentID = line->fID;
    point->fMapID = usable(map) ? map->fID : m_globalMapId;
    point->fNextID = next != nullptr ? next->fID : 0;
    point->fOrder = order;
    point->fPosX = pixelX;
    point->fPosY = pixelY;
    point->fLongitude = position.longitude;
    point->fLatitude = position.latitude;
    point->fAltitude = position.altitude;
    // On a failed commit the function returns before the chain or the line is touched.
    if (commitNew(point, reused) == nullptr)
        return nullptr;
    // A new point shows only at the finest zoom until ComputeLevels runs for its line.
    point->level = kFinestLevel;
    // Only now that the point exists may the points after it move up.
    if (next != nullptr && order >= next->fOrder)
        renumberFrom(next, order + 1);

    bool lineChanged = false;
    if (after == nullptr) {
        line->f1stWPID = point->fID;
        lineChanged = true;
    } else {
        // Linking `after` to the new point is what puts it into the chain; the new point already
        // points on to `next`.
        setField(after, &WP::fNextID, point->fID);
    }
    if (next == nullptr) {
        line->fLstWPID = point->fID;
        lineChanged = true;
    }
    if (lineChanged)
        save(line);

    LineShape &shape = shapeFor(line);
    // The leg from `after` to `next` is replaced by two, with missing ends counting as zero. If
    // after to next was 5 km and the new legs are 3 and 4 km, the length grows by 2 km.
    shape.lengthKm += distanceKm(after, point) + distanceKm(point, next) - distanceKm(after, next);
    // The point goes into the chunk holding `after`, or to the front of the first chunk when
    // `after` is null.
    addToShape(line, after, point);
    return point;
}

WP *ObjStore::appendPoint(Line *line, const GeoPos_S &position, int pixelX, int pixelY, Map *map)
{
    if (!usable(line))
        return nullptr;
    // A line whose last point is not found gets the new point as both first and last.
    return insertPoint(line, find<WP>(line->fLstWPID), position, pixelX, pixelY, map);
}

std::size_t ObjStore::appendTimedPoints(Line *line, std::span<const TimedFix_S> fixes)
{
    if (!usable(line) || fixes.empty())
        return 0;
    // Fixes made into rows at once: their records and points go into the store many rows a statement.
    constexpr std::size_t kFixesAtOnce = 1024;
    WP *const oldLast = find<WP>(line->fLstWPID);
    WP *previous = oldLast;
    const GPSLog *oldLastRecord = gpsRecordOf(oldLast);
    // Gives the first fix a time to measure its speed against; with no old record it is 0, and the
    // first derived speed is then 0.
    TimeTicks previousTime = oldLastRecord != nullptr ? oldLastRecord->utc() : 0;
    // Orders continue two past the old last point and each fix takes the next step of two, leaving
    // room for later single insertions: after an old last order of 7 the new points take 9, 11, 13
    // and so on.
    std::int32_t order = oldLast != nullptr ? oldLast->fOrder + 2 : 1;
    LineShape &shape = shapeFor(line);
    std::vector<NewRow> points;
    std::vector<NewRow> records;
    std::vector<double> legsKm;
    // Each point's slot is taken before the one ahead of it is written, so that a point goes into its
    // row already linked to the next: no second write for the link. The slot taken last is carried over
    // to the next run of fixes.
    NewRow carried;
    carried.object = allocate<WP>(kWP, carried.reused);
    std::size_t made = 0;
    std::int32_t firstId = 0;
    // The loop ends when every fix is made, when a run fails, or at once when not even the first
    // point's slot can be taken.
    while (carried.object != nullptr && made < fixes.size()) {
        // Each run covers at most kFixesAtOnce fixes; points[0] is the slot carried over from the
        // run before.
        const std::span<const TimedFix_S> run = fixes.subspan(made, std::min(kFixesAtOnce, fixes.size() - made));
        points.assign(1, carried);
        carried = {};
        records.clear();
        legsKm.clear();
        const WP *before = previous;
        TimeTicks beforeTime = previousTime;
        bool taken = true;
        for (std::size_t i = 0; i < run.size() && taken; ++i) {
            const TimedFix_S &fix = run[i];
            auto *point = static_cast<WP *>(points[i].object);
            // One distance for the line's length and the speed a recording does not give.
            const double km = before != nullptr ? GeoDistanceKm({before->fLongitude, before->fLatitude, 0.0},
                                                                {fix.position.longitude, fix.position.latitude, 0.0})
                                                : 0.0;
            double speedKmh = fix.speedKmh;
            // A fix without a recorded speed gets the distance from the previous fix over the time
            // between them: 0.5 km in 60 s gives 0.5 * 3600 / 60 = 30 km/h. Without an earlier
            // time, or when the time does not advance, it gets 0.
            if (speedKmh == TimedFix_S::kSpeedFromWay)
                speedKmh = beforeTime != 0 && fix.utc > beforeTime
                               ? km * 3600.0 / (static_cast<double>(fix.utc - beforeTime) / kTicksPerSecond)
                               : 0.0;
            // Each fix needs a record slot and, unless it is the last fix of all, the slot of the
            // point after it; when either cannot be had the run stops, and everything taken for it
            // is given back below.
            NewRow record;
            record.object = allocate<GPSLog>(kGPSLog, record.reused);
            NewRow next;
            if (record.object != nullptr && made + i + 1 < fixes.size())
                next.object = allocate<WP>(kWP, next.reused);
            taken = record.object != nullptr && (next.object != nullptr || made + i + 1 == fixes.size());
            if (record.object != nullptr)
                records.push_back(record);
            if (next.object != nullptr)
                points.push_back(next);
            if (!taken)
                break;
            auto *gps = static_cast<GPSLog *>(record.object);
            gps->setUtc(fix.utc);
            gps->fGPSSpeed = speedKmh;
            point->fParentID = line->fID;
            point->fMapID = m_globalMapId;
            // A point is written already linked to its successor's slot; the last fix of all gets
            // 0.
            point->fNextID = next.object != nullptr ? next.object->fID : 0;
            point->fGPSLogID = gps->fID;
            point->fOrder = order + static_cast<std::int32_t>(2 * i);
            point->fLongitude = fix.position.longitude;
            point->fLatitude = fix.position.latitude;
            point->fAltitude = fix.position.altitude;
            legsKm.push_back(km);
            before = point;
            beforeTime = fix.utc;
        }
        // More slots than fixes means a slot was taken for the first point of the next run; it is
        // held back from this run's write and carried over.
        if (taken && points.size() > run.size()) {
            carried = points.back();
            points.pop_back();
        }
        // A failed allocation or write gives back every slot of this run, the carried one
        // included, and ends the loop; runs written before stay written.
        if (!taken || !writeNewRows(records) || !writeNewRows(points)) {
            // The carried slot was taken last.
            if (carried.object != nullptr)
                points.push_back(carried);
            giveUpNewRows(points);
            giveUpNewRows(records);
            break;
        }
        // Only written points enter the shape and the length, each leg measured from the point
        // before it, which is the old last point for the first one.
        for (std::size_t i = 0; i < points.size(); ++i) {
            auto *point = static_cast<WP *>(points[i].object);
            point->level = kFinestLevel;
            shape.lengthKm += legsKm[i];
            addToShape(line, previous, point);
            previous = point;
        }
        // The first point of the first written run is what the old last point, or the line itself,
        // will link to.
        if (made == 0)
            firstId = points.front().object->fID;
        previousTime = beforeTime;
        // Orders and counts advance by whole runs, since a run is written entirely or not at all.
        order += static_cast<std::int32_t>(2 * run.size());
        made += run.size();
    }
    // With no run written, neither the chain nor the line has been changed.
    if (made == 0)
        return 0;
    // A point written while the one after it was still to come, which then failed, ends the chain.
    if (previous->fNextID != 0)
        setField(previous, &WP::fNextID, 0);
    // The old last point is linked only after all runs are through, so the new points join the
    // chain in one step.
    if (oldLast != nullptr)
        setField(oldLast, &WP::fNextID, firstId);
    else
        line->f1stWPID = firstId;
    line->fLstWPID = previous->fID;
    save(line);
    return made;
}

WP *ObjStore::insertPointAfter(WP *after, Line *line, const GeoPos_S &position, int pixelX, int pixelY, Map *map)
{
    // The point must belong to the line it is inserted into.
    if (!usable(line) || !usable(after) || after->fParentID != line->fID)
        return nullptr;
    return insertPoint(line, after, position, pixelX, pixelY, map);
}

WP *ObjStore::prependPoint(Line *line, const GeoPos_S &position, int pixelX, int pixelY, Map *map)
{
    if (!usable(line))
        return nullptr;
    WP *oldFirst = find<WP>(line->f1stWPID);
    // A line without points takes the path of insertPoint, which makes the point first and last.
    if (oldFirst == nullptr)
        return insertPoint(line, nullptr, position, pixelX, pixelY, map);

    bool reused = false;
    WP *point = allocate<WP>(kWP, reused);
    if (point == nullptr)
        return nullptr;
    point->fParentID = line->fID;
    point->fMapID = usable(map) ? map->fID : m_globalMapId;
    point->fNextID = oldFirst->fID;
    // The new first point takes order 1; when the old first already holds 1 or less, it and the
    // points after it move up through renumberFrom, which stops at the first gap.
    point->fOrder = 1;
    point->fPosX = pixelX;
    point->fPosY = pixelY;
    point->fLongitude = position.longitude;
    point->fLatitude = position.latitude;
    point->fAltitude = position.altitude;
    if (commitNew(point, reused) == nullptr)
        return nullptr;
    point->level = kFinestLevel;
    if (oldFirst->fOrder <= 1)
        renumberFrom(oldFirst, 2);
    line->f1stWPID = point->fID;
    save(line);
    // Only the leg from the new point to the old first is added.
    shapeFor(line).lengthKm += distanceKm(point, oldFirst);
    addToShape(line, nullptr, point);
    return point;
}

bool ObjStore::setPointPosition(WP *point, const GeoPos_S &position, int pixelX, int pixelY)
{
    if (!usable(point) || !point->isLive())
        return false;
    point->fLongitude = position.longitude;
    point->fLatitude = position.latitude;
    point->fAltitude = position.altitude;
    point->fPosX = pixelX;
    point->fPosY = pixelY;
    // Moving a point can shrink the line's boxes and change its length and levels, so the whole
    // shape is rebuilt and the levels recomputed rather than adjusted; the result reports the save
    // alone.
    const bool saved = save(point);
    if (Line *line = find<Line>(point->fParentID); usable(line)) {
        buildShape(line);
        computeLevels(line);
    }
    return saved;
}

bool ObjStore::deletePoint(WP *point)
{
    if (!usable(point) || !point->isLive())
        return false;
    Line *line = find<Line>(point->fParentID);
    // A point with no usable parent line is just deleted, with no relinking and no shape change.
    if (!usable(line))
        return deleteObject(point);
    if (GPSLog *record = gpsRecordOf(point))
        deleteObject(record);
    // previousPoint walks the line from its start, so it has to run while the point is still
    // linked.
    WP *previous = previousPoint(point);
    WP *next = find<WP>(point->fNextID);
    bool lineChanged = false;
    // The predecessor, or the line's start when there is none, skips to the point's successor; the
    // line's end moves back to the predecessor when this was the last point.
    if (previous != nullptr) {
        setField(previous, &WP::fNextID, next != nullptr ? next->fID : 0);
    } else {
        line->f1stWPID = next != nullptr ? next->fID : 0;
        lineChanged = true;
    }
    if (line->fLstWPID == point->fID) {
        line->fLstWPID = previous != nullptr ? previous->fID : 0;
        lineChanged = true;
    }
    if (lineChanged)
        save(line);
    LineShape &shape = shapeFor(line);
    // An emptied line gets length 0 outright; otherwise the two legs through the point give way to
    // the one that skips it, the reverse of insertPoint: legs of 3 and 4 km over a 5 km shortcut
    // take 2 km off.
    if (line->f1stWPID == 0)
        shape.lengthKm = 0.0;
    else
        shape.lengthKm += distanceKm(previous, next) - distanceKm(previous, point) - distanceKm(point, next);
    removeFromShape(line, point);
    return deleteObject(point);
}

GPSLog *ObjStore::gpsRecordOf(const WP *point)
{
    return usable(point) ? find<GPSLog>(point->fGPSLogID) : nullptr;
}

// ---- via points ----

void ObjStore::renumberViaFrom(VP *viaPoint, std::int32_t order)
{
    // Same walk as renumberFrom, along the via points' fVPID links.
    const std::int32_t limit = slotCount(kVP);
    for (std::int32_t steps = 0; viaPoint != nullptr && steps < limit; ++steps) {
        setField(viaPoint, &VP::fOrder, order);
        VP *next = find<VP>(viaPoint->fVPID);
        if (next == nullptr || next->fOrder > order)
            return;
        viaPoint = next;
        ++order;
    }
}

VP *ObjStore::insertViaPoint(const QString &name, TypeD *category, POI *placeMark, WP *trackPoint, Line *line,
                             VP *after)
{
    if (!usable(line) || (after != nullptr && !usable(after)))
        return nullptr;
    // Without `after`, the via point goes after the line's last via point.
    if (after == nullptr)
        after = find<VP>(line->fEndID);
    VP *next = after != nullptr ? find<VP>(after->fVPID) : nullptr;
    std::int32_t order = 1;
    // Between two via points the new one takes the previous order plus one and the rest move up at
    // once, before its slot is taken; at the end it takes the last order plus three; on a line
    // without via points it takes 1.
    if (after != nullptr && next != nullptr) {
        order = after->fOrder + 1;
        if (order >= next->fOrder)
            renumberViaFrom(next, order + 1);
    } else if (after != nullptr) {
        order = after->fOrder + 3;
    }

    bool reused = false;
    VP *viaPoint = allocate<VP>(kVP, reused);
    if (viaPoint == nullptr)
        return nullptr;
    viaPoint->fName = intern(name);
    // Category, place mark and track point are optional and are stored as 0 when not usable.
    viaPoint->fTypeID = usable(category) ? category->fID : 0;
    viaPoint->fParentID = line->fID;
    viaPoint->fPOIID = usable(placeMark) ? placeMark->fID : 0;
    viaPoint->fWPID = usable(trackPoint) ? trackPoint->fID : 0;
    viaPoint->fVPID = next != nullptr ? next->fID : 0;
    viaPoint->fOrder = order;
    if (commitNew(viaPoint, reused) == nullptr)
        return nullptr;

    bool lineChanged = false;
    if (after != nullptr) {
        setField(after, &VP::fVPID, viaPoint->fID);
    } else {
        line->fStartID = viaPoint->fID;
        lineChanged = true;
    }
    if (next == nullptr) {
        line->fEndID = viaPoint->fID;
        lineChanged = true;
    }
    if (lineChanged)
        save(line);
    return viaPoint;
}

bool ObjStore::deleteViaPoint(VP *viaPoint)
{
    if (!usable(viaPoint) || !viaPoint->isLive())
        return false;
    // The kVal links held at the via point go first.
    deleteLinksAt(kVal, refOf(*viaPoint));
    if (Line *line = find<Line>(viaPoint->fParentID)) {
        VP *previous = nullptr;
        const std::int32_t limit = slotCount(kVP);
        std::int32_t steps = 0;
        // The walk for the predecessor stops at the via point, at the end of the chain, or after
        // as many steps as there are via point slots.
        for (VP *candidate = find<VP>(line->fStartID); candidate != nullptr && candidate != viaPoint && steps < limit;
             candidate = find<VP>(candidate->fVPID), ++steps)
            previous = candidate;
        bool lineChanged = false;
        if (previous != nullptr) {
            setField(previous, &VP::fVPID, viaPoint->fVPID);
        } else if (line->fStartID == viaPoint->fID) {
            line->fStartID = viaPoint->fVPID;
            lineChanged = true;
        }
        // The line's end moves back to the predecessor, or to 0 when the via point was the only
        // one.
        if (line->fEndID == viaPoint->fID) {
            line->fEndID = previous != nullptr ? previous->fID : 0;
            lineChanged = true;
        }
        if (lineChanged)
            save(line);
    }
    return deleteObject(viaPoint);
}

VP *ObjStore::viaPointOf(const WP *trackPoint)
{
    if (!usable(trackPoint))
        return nullptr;
    // No index leads from a track point to its via point: the live via points are scanned and the
    // first holding this point's id is returned.
    for (VP *viaPoint : liveObjects<VP>()) {
        if (viaPoint->fWPID == trackPoint->fID)
            return viaPoint;
    }
    return nullptr;
}

POI *ObjStore::placeMarkOf(const VP *viaPoint)
{
    return usable(viaPoint) ? find<POI>(viaPoint->fPOIID) : nullptr;
}

// ---- shapes ----

LineShape &ObjStore::shapeFor(const Line *line)
{
    // operator[] creates an empty shape for a line that has none, so callers always get a shape to
    // grow; `line` must not be null. shapeOf, by contrast, never creates one.
    return m_shapes[line->fID];
}

const LineShape *ObjStore::shapeOf(const Line *line) const
{
    if (!usable(line))
        return nullptr;
    const auto found = m_shapes.find(line->fID);
    return found != m_shapes.end() ? &found->second : nullptr;
}

void ObjStore::addToShape(const Line *line, WP *after, WP *point)
{
    LineShape &shape = shapeFor(line);
    if (after == nullptr) {
        // A new first point goes to the front of the first chunk.
        if (shape.chunks.empty() || shape.chunks.front().points.size() >= kShapeChunkSize)
            shape.chunks.insert(shape.chunks.begin(), ShapeChunk{});
        ShapeChunk &first = shape.chunks.front();
        first.points.insert(first.points.begin(), point);
        extendBoxes(shape, first, point);
        return;
    }
    // Chunks are searched from the back, and points within a chunk from the back too, where
    // appended points are found first.
    for (auto chunk = shape.chunks.rbegin(); chunk != shape.chunks.rend(); ++chunk) {
        const auto position = std::find(chunk->points.rbegin(), chunk->points.rend(), after);
        if (position == chunk->points.rend())
            continue;
        const auto insertAt = position.base(); // just after `after`
        if (chunk->points.size() < kShapeChunkSize) {
            chunk->points.insert(insertAt, point);
            extendBoxes(shape, *chunk, point);
            return;
        }
        // A full chunk: the new point and the points after it start the next chunk, so every
        // chunk stays a run of consecutive points. A point after the last (a track as it is recorded)
        // leaves the full chunk as it is, and only widens the line's box.
        if (insertAt == chunk->points.end()) {
            // For a reverse iterator, base() addresses the chunk after this one, so the new chunk
            // goes right behind the full one.
            ShapeChunk &next = *shape.chunks.insert(chunk.base(), ShapeChunk{{point}, {}, {}});
            extendBoxes(shape, next, point);
            return;
        }
        // With a full chunk p1..pN and `after` at p3, the new point and p4..pN move to a new chunk
        // right behind it; both chunks' boxes and the line box are rebuilt, since the old chunk
        // can shrink.
        ShapeChunk tail;
        tail.points.push_back(point);
        tail.points.insert(tail.points.end(), insertAt, chunk->points.end());
        chunk->points.erase(insertAt, chunk->points.end());
        refreshChunkBoxes(*chunk);
        refreshChunkBoxes(tail);
        shape.chunks.insert(chunk.base(), std::move(tail));
        refreshLineBox(shape);
        return;
    }
    // `after` was in no chunk (a shape out of step): start a chunk of its own.
    shape.chunks.push_back(ShapeChunk{{point}, {}, {}});
    refreshChunkBoxes(shape.chunks.back());
    refreshLineBox(shape);
}

void ObjStore::removeFromShape(const Line *line, WP *point)
{
    // A point in no chunk leaves the shape unchanged. A chunk left empty is removed; otherwise its
    // boxes are rebuilt, since they may shrink.
    LineShape &shape = shapeFor(line);
    for (auto chunk = shape.chunks.begin(); chunk != shape.chunks.end(); ++chunk) {
        const auto position = std::find(chunk->points.begin(), chunk->points.end(), point);
        if (position == chunk->points.end())
            continue;
        chunk->points.erase(position);
        if (chunk->points.empty())
            shape.chunks.erase(chunk);
        else
            refreshChunkBoxes(*chunk);
        refreshLineBox(shape);
        return;
    }
}

void ObjStore::buildShape(Line *line)
{
    // Replaces the line's shape entirely: point i of the chain goes to chunk i / kShapeChunkSize,
    // so every chunk but the last is full, and the length is the sum of the legs; the levels are
    // computed afterwards.
    LineShape shape;
    const std::vector<WP *> chain = points(line);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (i % kShapeChunkSize == 0)
            shape.chunks.emplace_back();
        shape.chunks.back().points.push_back(chain[i]);
        if (i > 0)
            shape.lengthKm += distanceKm(chain[i - 1], chain[i]);
    }
    for (ShapeChunk &chunk : shape.chunks)
        refreshChunkBoxes(chunk);
    refreshLineBox(shape);
    m_shapes[line->fID] = std::move(shape);
    ComputeLevels(chain);
}

void ObjStore::buildShapes()
{
    if (!isOpen())
        return;
    // Every line's length and levels: the distances of every point of the project.
    ClearUpperVectorHalves();
    m_shapes.clear();
    GeoBox box;
    for (Line *line : liveObjects<Line>()) {
        // Group lines get no shape here.
        if (line->fIsGroup != 0)
            continue;
        buildShape(line);
        // The store box joins every line box that is not degenerate, every non-global map's four
        // corners and every place mark whose coordinates are both non-zero.
        if (!m_shapes[line->fID].box.isDegenerate())
            box.unite(m_shapes[line->fID].box);
    }
    for (Map *map : liveObjects<Map>()) {
        if (map->fMapGlobal == 0)
            box.unite(GeoBox::fromFourCorners(map->fMapLBLong, map->fMapLBLati, map->fMapLULong, map->fMapLULati,
                                              map->fMapRULong, map->fMapRULati, map->fMapRBLong, map->fMapRBLati));
    }
    for (POI *placeMark : liveObjects<POI>()) {
        if (placeMark->fRealLong != 0.0 && placeMark->fRealLati != 0.0)
            box.extend(placeMark->fRealLong, placeMark->fRealLati);
    }
    m_storeBox = box;
    if (Map *global = globalMap())
        global->fBeCal = 1; // in memory only
}

GeoBox ObjStore::mapBox(Map *map)
{
    // The global map gets the box of the whole store; any other map gets its corner box only when
    // fBeCal is 1, and an empty box otherwise.
    if (!usable(map))
        return {};
    if (map->fMapGlobal != 0)
        return m_storeBox;
    if (map->fBeCal != 1)
        return {};
    return GeoBox::fromFourCorners(map->fMapLBLong, map->fMapLBLati, map->fMapLULong, map->fMapLULati, map->fMapRULong,
                                   map->fMapRULati, map->fMapRBLong, map->fMapRBLati);
}

void ObjStore::computeLevels(Line *line)
{
    if (usable(line))
        ComputeLevels(points(line));
}

double ObjStore::lineLength(const Line *line) const
{
    // Neither accessor creates a shape: a line without one has length 0 and an empty box.
    const LineShape *shape = shapeOf(line);
    return shape != nullptr ? shape->lengthKm : 0.0;
}

GeoBox ObjStore::lineBox(const Line *line) const
{
    const LineShape *shape = shapeOf(line);
    return shape != nullptr ? shape->box : GeoBox{};
}

// ---- box queries ----

std::vector<POI *> ObjStore::placeMarksInBox(const GeoBox &box)
{
    std::vector<POI *> found;
    for (POI *placeMark : liveObjects<POI>()) {
        // An empty or degenerate box matches every live place mark.
        if (box.isEmpty() || box.isDegenerate() || box.contains(placeMark->fRealLong, placeMark->fRealLati))
            found.push_back(placeMark);
    }
    return found;
}

std::vector<ObjHeader *> ObjStore::objectsInBox(const GeoBox &box, BoxQueryFlags flags, int zoom)
{
    std::vector<ObjHeader *> found;
    if (!isOpen())
        return found;
    if (flags.lines) {
        for (Line *line : liveObjects<Line>()) {
            // A degenerate box matches every line.
            if (box.isDegenerate() || lineBox(line).intersects(box))
                found.push_back(line);
        }
    }
    if (flags.placeMarks) {
        for (POI *placeMark : queryPlaceMarks({0, {}, box}))
            found.push_back(placeMark);
    }
    if (flags.controlPoints) {
        for (CP *controlPoint : queryControlPoints({0, {}, box}))
            found.push_back(controlPoint);
    }
    if (flags.trackPoints) {
        // Track points are filtered by level as in pointsForZoom; an out-of-range zoom lets every
        // one through.
        const bool allLevels = zoom < 0 || zoom > kFinestLevel;
        for (WP *point : queryTrackPoints({0, {}, box, 0, -1})) {
            if (allLevels || point->level <= zoom)
                found.push_back(point);
        }
    }
    return found;
}

// ---- levels and encoding ----

namespace {

// The chain's coordinates side by side, and for each point chosen so far how far it lies from the
// segment it split.
struct LevelSearch {
    // Points are looked at in blocks with their bounding boxes: the distance from a segment grows with
    // the distance from it in every direction, so no point of a block lies farther from a segment than the
    // farthest corner of the block's box, and a block whose box lies nearer than the farthest point found
    // so far need not be looked at. A track that zigzags (a lawn mower's, a survey's) would otherwise have
    // its whole length looked at for every corner.
    static constexpr std::size_t kBlock = 128;
    struct Box {
        double west, east, south, north;
    };
    // The farthest point of a range found so far: the first one at the largest squared distance.
    struct Farthest {
        double squared = 0.0;
        std::size_t index = 0;
    };

    // The chain is held by reference and must outlive the search.
    const std::vector<WP *> &points;
    std::vector<PlanePoint> plane;
    // For each point the distance from the segment it split, left 0 for a point never chosen.
    std::vector<double> work;
    std::vector<Box> boxes; // of the whole blocks

    explicit LevelSearch(const std::vector<WP *> &chain) : points(chain), plane(chain.size()), work(chain.size(), 0.0)
    {
        for (std::size_t k = 0; k < chain.size(); ++k)
            plane[k] = {chain[k]->fLongitude, chain[k]->fLatitude};
        // Only whole blocks get a box: 300 points give two, covering points 0 to 255, and 256 to
        // 299 are always looked at one by one.
        boxes.resize(chain.size() / kBlock);
        for (std::size_t block = 0; block < boxes.size(); ++block) {
            const auto first = plane.begin() + static_cast<std::ptrdiff_t>(block * kBlock);
            const auto [west, east] =
                std::minmax_element(first, first + kBlock, [](const auto &p, const auto &q) { return p.x < q.x; });
            const auto [south, north] =
                std::minmax_element(first, first + kBlock, [](const auto &p, const auto &q) { return p.y < q.y; });
            boxes[block] = {west->x, east->x, south->y, north->y};
        }
    }

    void look(std::size_t from, std::size_t to, const PlanePoint &a, const PlanePoint &b, Farthest &farthest) const
    {
        for (std::size_t k = from; k < to; ++k) {
            const double d = planeDistanceSquared(plane[k], a, b);
            // On a tie the lower index wins, since blocks are looked at out of order and the
            // result must match one scan from the start. A distance of 0 never replaces, so index
            // 0 remains when every point lies on the segment.
            if (d > farthest.squared || (d == farthest.squared && d > 0.0 && k < farthest.index))
                farthest = {d, k};
        }
    }

    // No point of the block lies farther from a-b (squared) than this; a hair more for rounding.
    double reach(std::size_t block, const PlanePoint &a, const PlanePoint &b) const
    {
        const Box &box = boxes[block];
        const double corners = std::max(std::max(planeDistanceSquared({box.west, box.south}, a, b),
                                                 planeDistanceSquared({box.west, box.north}, a, b)),
                                        std::max(planeDistanceSquared({box.east, box.south}, a, b),
                                                 planeDistanceSquared({box.east, box.north}, a, b)));
        return corners * (1.0 + 1e-9) + 1e-300;
    }

    // The point strictly between a and b farthest from the segment a-b (the first of equals), as looking at
    // every one of them would find it.
    Farthest farthestBetween(std::size_t a, std::size_t b) const
    {
        Farthest farthest;
        const PlanePoint &from = plane[a];
        const PlanePoint &to = plane[b];
        // firstBlock is the first block starting after a, endBlock the one holding b: with a = 10,
        // b = 600 and 128-point blocks, points 11 to 127 and 512 to 599 are looked at directly and
        // blocks 1 to 3 through their boxes. With no whole block between, every point is looked
        // at.
        const std::size_t firstBlock = (a + kBlock) / kBlock;
        const std::size_t endBlock = b / kBlock;
        if (firstBlock >= endBlock) {
            look(a + 1, b, from, to, farthest);
            return farthest;
        }
        look(a + 1, firstBlock * kBlock, from, to, farthest);
        look(endBlock * kBlock, b, from, to, farthest);
        // The block that may reach farthest first, so that most others can be passed by.
        std::size_t widest = firstBlock;
        double widestReach = -1.0;
        for (std::size_t block = firstBlock; block < endBlock; ++block) {
            if (const double reached = reach(block, from, to); reached > widestReach) {
                widestReach = reached;
                widest = block;
            }
        }
        look(widest * kBlock, (widest + 1) * kBlock, from, to, farthest);
        for (std::size_t block = firstBlock; block < endBlock; ++block) {
            // A block is passed by only when its reach is strictly below the farthest found, so a
            // block that could hold an equal, earlier point is still looked at.
            if (block != widest && !(reach(block, from, to) < farthest.squared))
                look(block * kBlock, (block + 1) * kBlock, from, to, farthest);
        }
        return farthest;
    }

    // The point between a and b farthest from the segment a-b when it lies farther than the threshold,
    // else 0.
    std::size_t split(std::size_t a, std::size_t b)
    {
        const std::size_t chosen = farthestBetween(a, b).index;
        // Index 0 never lies strictly between a and b, so it stands for no point off the segment.
        if (chosen == 0)
            return 0;
        // The chosen point's true distance, not its square, is compared with the threshold and
        // kept in work; a point exactly at the threshold is not split on.
        const double largest = planeDistance(points[chosen], points[a], points[b]);
        if (largest <= kLevelThreshold)
            return 0;
        work[chosen] = largest;
        return chosen;
    }

    // Splits the segment a-b and its parts until no point lies farther than the threshold.
    void refine(std::size_t a, std::size_t b)
    {
        // An explicit stack instead of recursion, so a long track cannot exhaust the call stack;
        // the two parts share the chosen point as an end, and each point is split on at most once.
        std::vector<std::pair<std::size_t, std::size_t>> segments{{a, b}};
        while (!segments.empty()) {
            const auto [from, to] = segments.back();
            segments.pop_back();
            if (const std::size_t chosen = split(from, to); chosen != 0) {
                segments.emplace_back(from, chosen);
                segments.emplace_back(chosen, to);
            }
        }
    }
};

// From this many points on, the two halves of a track's first split are refined side by side.
constexpr std::size_t kLevelPointsForTwoThreads = 100000;

} // namespace

void ComputeLevels(const std::vector<WP *> &points)
{
    const std::size_t count = points.size();
    // With fewer than three points there is nothing to choose, and the levels are left as they
    // are.
    if (count < 3)
        return;
    LevelSearch search(points);
    if (count < kLevelPointsForTwoThreads) {
        search.refine(0, count - 1);
    } else if (const std::size_t chosen = search.split(0, count - 1); chosen != 0) {
        // The halves touch disjoint points of `work`.
        std::thread firstHalf([&search, chosen] { search.refine(0, chosen); });
        // The first split is made on this thread; the new thread refines up to the chosen point,
        // this one the rest, and join comes before work is read. When the first split finds no
        // point beyond the threshold, nothing is refined and every interior point gets -1.
        search.refine(chosen, count - 1);
        firstHalf.join();
    }
    const std::vector<double> &work = search.work;
    points.front()->level = kFinestLevel;
    points.back()->level = kFinestLevel;
    for (std::size_t k = 1; k + 1 < count; ++k) {
        std::int8_t level = -1;
        if (work[k] > 0.0) {
            for (int i = 0; i <= kFinestLevel; ++i) {
                // The first level whose threshold the distance reaches: level 0 needs
                // kLevelThreshold * 2^kFinestLevel, each following level half of that. A point
                // never split on keeps -1 and is shown at no zoom unless it is an end.
                if (work[k] >= kLevelThreshold * std::ldexp(1.0, kFinestLevel - i)) {
                    level = static_cast<std::int8_t>(i);
                    break;
                }
            }
        }
        points[k]->level = level;
    }
}

std::pair<std::string, std::string> EncodeLine(const std::vector<WP *> &points)
{
    std::string encodedPoints;
    std::string encodedLevels;
    std::int64_t previousLat = 0;
    std::int64_t previousLon = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const WP *point = points[i];
        const bool endPoint = i == 0 || i + 1 == points.size();
        // Interior points with level -1 are left out, so the encoded line holds the ends and the
        // points ComputeLevels chose.
        if (!endPoint && point->level == -1)
            continue;
        // Coordinates in units of 1e-5 degrees, rounded down: 1.5 degrees gives 150000, -0.000015
        // gives -2. Each kept point is written as its change from the previous kept point,
        // latitude first, the first one from zero.
        const auto lat = static_cast<std::int64_t>(std::floor(point->fLatitude * 100000.0));
        const auto lon = static_cast<std::int64_t>(std::floor(point->fLongitude * 100000.0));
        appendSigned(encodedPoints, lat - previousLat);
        appendSigned(encodedPoints, lon - previousLon);
        previousLat = lat;
        previousLon = lon;
        // The encoded levels count the other way: an interior level i is written as kFinestLevel -
        // i, while the ends are written with their own level, which ComputeLevels sets to
        // kFinestLevel, the same value an interior level 0 gets.
        appendUnsigned(encodedLevels,
                       static_cast<std::uint64_t>(endPoint ? point->level : kFinestLevel - point->level));
    }
    // Both strings are escaped for the page's script literals.
    return {escapeForScript(encodedPoints), escapeForScript(encodedLevels)};
}

} // namespace pictrail
