/*
 * Tests how the store keeps chains of WP objects linked, ordered, measured and persisted, and the
 * geometry built on those chains: zoom levels, line encoding, shape chunks, boxes, box queries and
 * hit distances. The helpers walkChain and viaChain follow the stored links by hand and check both
 * ends, so most tests compare id or order lists taken from them, often a second time after
 * reopen() to show what was written. FailingPersistence wraps the store's own persistence to count
 * writes or to refuse inserts, and setPersistenceForTesting(nullptr) ends the wrapping before the
 * wrapper leaves scope. LoosePoints feeds the free functions ComputeLevels and EncodeLine with
 * points that belong to no store.
 */
#include "store_fixture.h"

#include "store/obj_handles.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace pictrail;

namespace {

using ATrackChain = AStore;
using ALineGeometry = AStore;
using ALevelledTrack = AStore;
using AnEncodedTrack = AStore;
using ATrackShape = AStore;
using AViaPointChain = AStore;
using AStoreGeometry = AStore;
using AGeometryQuery = AStore;
using AHitTest = AStore;

// Ids rather than pointers, because the tests compare chains taken before and after reopen().
std::vector<std::int32_t> idsOf(const std::vector<WP *> &points)
{
    std::vector<std::int32_t> ids;
    for (const WP *point : points)
        ids.push_back(point->fID);
    return ids;
}

// The fOrder values in chain order, for checking how inserts and prepends renumber.
std::vector<std::int32_t> ordersOf(const std::vector<WP *> &points)
{
    std::vector<std::int32_t> orders;
    for (const WP *point : points)
        orders.push_back(point->fOrder);
    return orders;
}

// Follows the links by hand and checks both ends, the parent and the terminating 0.
std::vector<WP *> walkChain(ObjStore &store, const Line *line)
{
    std::vector<WP *> chain;
    // The loop ends only when find returns nullptr, so a last point whose fNextID is 0 must find
    // nothing; every point on the way must be live and carry this line as its parent.
    for (WP *point = store.find<WP>(line->f1stWPID); point != nullptr; point = store.find<WP>(point->fNextID)) {
        EXPECT_TRUE(point->isLive());
        EXPECT_EQ(point->fParentID, line->fID);
        chain.push_back(point);
        // Caps the walk so a link loop fails the test instead of hanging it; the longest chain
        // walked here has 300 points.
        if (chain.size() > 1000) {
            ADD_FAILURE() << "the chain of line " << line->fID << " runs in a circle";
            break;
        }
    }
    // An empty chain requires fLstWPID to be 0; otherwise it must name the point where the walk
    // stopped.
    EXPECT_EQ(line->fLstWPID, chain.empty() ? 0 : chain.back()->fID);
    return chain;
}

// Sums GeoDistanceKm over consecutive pairs with altitude set to 0, so only longitude and latitude
// count; n points give n - 1 legs and zero or one point gives 0.
double legsKm(const std::vector<WP *> &chain)
{
    double km = 0.0;
    for (std::size_t i = 1; i < chain.size(); ++i)
        km += GeoDistanceKm({chain[i - 1]->fLongitude, chain[i - 1]->fLatitude, 0.0},
                            {chain[i]->fLongitude, chain[i]->fLatitude, 0.0});
    return km;
}

void expectLengthMatchesLegs(ObjStore &store, const Line *line)
{
    // Checks the store's kept length against a fresh sum of legs, to within a millionth of a
    // metre.
    EXPECT_NEAR(store.lineLength(line), legsKm(walkChain(store, line)), 1e-9);
}

// Points that need no store, for the free geometry functions.
struct LonLatLevel {
    double longitude;
    double latitude;
    int level;
};

// The chain points into this object's own storage, so a copy of a LoosePoints would still point at
// the original's elements.
struct LoosePoints {
    std::vector<WP> storage;
    std::vector<WP *> chain;

    // Sizing storage up front and never resizing it keeps the addresses pushed into chain valid.
    explicit LoosePoints(const std::vector<LonLatLevel> &points) : storage(points.size())
    {
        for (std::size_t i = 0; i < points.size(); ++i) {
            storage[i].fLongitude = points[i].longitude;
            storage[i].fLatitude = points[i].latitude;
            storage[i].level = static_cast<std::int8_t>(points[i].level);
            chain.push_back(&storage[i]);
        }
    }
};

// Widens each int8_t level to int so the result compares with plain integer lists.
std::vector<int> levelsOf(const std::vector<WP *> &points)
{
    std::vector<int> levels;
    for (const WP *point : points)
        levels.push_back(point->level);
    return levels;
}

// A line starts with both end ids at 0; appendPoint then numbers points 1, 3, 5, so each neighbour
// pair has one free order between them.
TEST_F(ATrackChain, appendsToAnEmptyLineWithOrderOneAndThenLeavesAGapOfTwo)
{
    Line *line = store->createLine("Walk", store->lineCategory(), nullptr);
    EXPECT_EQ(line->f1stWPID, 0);
    EXPECT_EQ(line->fLstWPID, 0);

    WP *first = store->appendPoint(line, {121.50, 25.00, 10.0});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->fOrder, 1);
    EXPECT_EQ(line->f1stWPID, first->fID);
    EXPECT_EQ(line->fLstWPID, first->fID);
    EXPECT_EQ(first->fNextID, 0);
    EXPECT_EQ(first->fMapID, store->globalMap()->fID);
    // A freshly appended point is at level 17 until levels are computed, and it belongs to the
    // global map.
    EXPECT_EQ(first->level, 17);

    WP *second = store->appendPoint(line, {121.51, 25.01, 12.0});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->fOrder, 3);
    EXPECT_EQ(first->fNextID, second->fID);
    EXPECT_EQ(line->f1stWPID, first->fID);
    EXPECT_EQ(line->fLstWPID, second->fID);
    EXPECT_EQ(store->appendPoint(line, {121.52, 25.02, 0.0})->fOrder, 5);
}

// The new point takes the order after its anchor; each following point is bumped by one only while
// its order does not exceed the number just handed out, and the first point already above it stops
// the renumbering.
TEST_F(ATrackChain, renumbersAfterAnInsertOnlyWhileTheFollowingOrdersAreNotAboveTheRunningNumber)
{
    Line *line = trackWithPoints("Walk", {{121.50, 25.00}, {121.51, 25.00}, {121.52, 25.00}, {121.53, 25.00}});
    ASSERT_EQ(ordersOf(walkChain(*store, line)), (std::vector<std::int32_t>{1, 3, 5, 7}));

    struct Step {
        std::size_t anchor; // index in the chain of the point to insert after
        std::vector<std::int32_t> orders;
    };
    const Step steps[] = {
        {0, {1, 2, 3, 5, 7}},              // 2 is below 3: nothing moves
        {1, {1, 2, 3, 4, 5, 7}},           // 3 meets 3: it becomes 4, and 5 is above 4
        {2, {1, 2, 3, 4, 5, 6, 7}},        // 4 meets 4: 4 and 5 move on, 7 is above 6
        {0, {1, 2, 3, 4, 5, 6, 7, 8}},     // everything after the first point moves
        {7, {1, 2, 3, 4, 5, 6, 7, 8, 10}}, // after the last point: two more
        {7, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    int n = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << n);
        std::vector<WP *> before = walkChain(*store, line);
        ASSERT_LT(step.anchor, before.size());
        // n++ inside the call gives each inserted point a different longitude, while the trace
        // above printed n before the increment.
        WP *added = store->insertPointAfter(before[step.anchor], line, {121.6 + 0.01 * n++, 25.1, 0.0});
        ASSERT_NE(added, nullptr);
        // Builds the expected id list by putting the new point right after its anchor in the old
        // walk.
        before.insert(before.begin() + static_cast<std::ptrdiff_t>(step.anchor) + 1, added);
        const std::vector<WP *> after = walkChain(*store, line);
        EXPECT_EQ(idsOf(after), idsOf(before));
        EXPECT_EQ(ordersOf(after), step.orders);
    }

    const std::int32_t lineId = line->fID;
    const std::vector<WP *> chain = walkChain(*store, line);
    const std::vector<std::int32_t> ids = idsOf(chain);
    const std::vector<std::int32_t> orders = ordersOf(chain);
    // After reopening, ids and orders must match, so every renumbered point was written, not just
    // changed in memory.
    reopen();
    const std::vector<WP *> loaded = walkChain(*store, store->find<Line>(lineId));
    EXPECT_EQ(idsOf(loaded), ids);
    EXPECT_EQ(ordersOf(loaded), orders);
}

// A prepended point always takes order 1; when the old first point already holds 1, the
// renumbering runs from 2 as for inserts.
TEST_F(ATrackChain, prependsWithOrderOneAndRenumbersFromTwoOnlyWhenTheFirstOrderIsOne)
{
    Line *line = store->createLine("Walk", store->lineCategory(), nullptr);
    WP *only = store->prependPoint(line, {121.50, 25.00, 0.0});
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->fOrder, 1);
    EXPECT_EQ(line->f1stWPID, only->fID);
    EXPECT_EQ(line->fLstWPID, only->fID);

    store->appendPoint(line, {121.51, 25.00, 0.0}); // 1, 3
    // Chain 1, 3: the new point takes 1, the old first becomes 2, and 3 is above 2, so it stays.
    WP *front = store->prependPoint(line, {121.49, 25.00, 0.0});
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(line->f1stWPID, front->fID);
    EXPECT_EQ(front->fNextID, only->fID);
    EXPECT_EQ(ordersOf(walkChain(*store, line)), (std::vector<std::int32_t>{1, 2, 3}));

    // Chain 1, 2, 3: every order meets the running number, so all three move and the result is 1,
    // 2, 3, 4.
    store->prependPoint(line, {121.48, 25.00, 0.0});
    EXPECT_EQ(ordersOf(walkChain(*store, line)), (std::vector<std::int32_t>{1, 2, 3, 4}));

    // With the first order above 1 the new point simply takes 1.
    const std::vector<WP *> chain = walkChain(*store, line);
    // Deleting points does not renumber the rest, which is how the chain ends up starting at 3.
    store->deletePoint(chain[0]);
    store->deletePoint(chain[1]);
    ASSERT_EQ(ordersOf(walkChain(*store, line)), (std::vector<std::int32_t>{3, 4}));
    store->prependPoint(line, {121.47, 25.00, 0.0});
    EXPECT_EQ(ordersOf(walkChain(*store, line)), (std::vector<std::int32_t>{1, 3, 4}));

    const std::int32_t lineId = line->fID;
    const std::vector<std::int32_t> ids = idsOf(walkChain(*store, line));
    reopen();
    const std::vector<WP *> loaded = walkChain(*store, store->find<Line>(lineId));
    EXPECT_EQ(idsOf(loaded), ids);
    EXPECT_EQ(ordersOf(loaded), (std::vector<std::int32_t>{1, 3, 4}));
}

// Deleting the only point must clear both end ids and leave a zero length, in memory and after
// reopening.
TEST_F(ATrackChain, leavesBothEndsAndTheLengthAtZeroWhenTheOnlyPointIsDeleted)
{
    Line *line = trackWithPoints("Dot", {{121.50, 25.00}});
    WP *only = store->find<WP>(line->f1stWPID);
    ASSERT_NE(only, nullptr);
    EXPECT_TRUE(store->deletePoint(only));
    EXPECT_EQ(line->f1stWPID, 0);
    EXPECT_EQ(line->fLstWPID, 0);
    EXPECT_EQ(store->lineLength(line), 0.0);
    EXPECT_TRUE(store->points(line).empty());

    const std::int32_t lineId = line->fID;
    reopen();
    EXPECT_EQ(store->find<Line>(lineId)->f1stWPID, 0);
    EXPECT_EQ(store->find<Line>(lineId)->fLstWPID, 0);
    EXPECT_EQ(store->lineLength(store->find<Line>(lineId)), 0.0);
}

// Each case builds its own four-point line, so the cases do not disturb each other; their ids are
// checked together after one reopen.
TEST_F(ATrackChain, relinksAroundADeletedPointAndDeletesItsGpsRecord)
{
    struct Case {
        const char *what;
        std::size_t deleted;
        std::vector<std::size_t> remaining;
    };
    const Case cases[] = {
        {"first", 0, {1, 2, 3}},
        {"middle", 2, {0, 1, 3}},
        {"last", 3, {0, 1, 2}},
    };
    struct Expected {
        std::int32_t lineId;
        std::vector<std::int32_t> ids;
    };
    std::vector<Expected> expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Line *line = trackWithPoints(c.what, {{121.50, 25.00}, {121.51, 25.02}, {121.53, 25.01}, {121.56, 25.03}});
        const std::vector<WP *> chain = walkChain(*store, line);
        std::vector<GPSLog *> records;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            // One GPS record per point, a minute apart, each linked to its point through
            // fGPSLogID.
            records.push_back(store->createGPSLog(TicksFromCalendar(2019, 4, 1, 9, static_cast<int>(i), 0), 4.5));
            ASSERT_NE(records.back(), nullptr);
            store->setField(chain[i], &WP::fGPSLogID, records.back()->fID);
        }

        EXPECT_TRUE(store->deletePoint(chain[c.deleted]));
        EXPECT_FALSE(chain[c.deleted]->isLive());
        // Deleting a point also deletes its GPS record, while the records of the other points stay
        // live and still resolve through gpsRecordOf.
        EXPECT_FALSE(records[c.deleted]->isLive());

        std::vector<std::int32_t> ids;
        for (std::size_t i : c.remaining) {
            ids.push_back(chain[i]->fID);
            EXPECT_TRUE(records[i]->isLive());
            EXPECT_EQ(store->gpsRecordOf(chain[i]), records[i]);
        }
        const std::vector<WP *> after = walkChain(*store, line);
        EXPECT_EQ(idsOf(after), ids);
        EXPECT_EQ(line->f1stWPID, ids.front());
        EXPECT_EQ(line->fLstWPID, ids.back());
        // The new last point must end the links with 0 whichever point was removed.
        EXPECT_EQ(after.back()->fNextID, 0);
        expectLengthMatchesLegs(*store, line);
        expected.push_back({line->fID, ids});
    }

    reopen();
    for (const Expected &e : expected) {
        const Line *line = store->find<Line>(e.lineId);
        EXPECT_EQ(idsOf(walkChain(*store, line)), e.ids);
        expectLengthMatchesLegs(*store, line);
    }
}

// Inserting after the first point of 1, 3, 5 gives 1, 2, 3, 5, so one more insert after the first
// point, and likewise a prepend, would have to move the points holding orders 2 and 3.
TEST_F(ATrackChain, leavesTheChainAsItWasWhenTheNewPointCannotBeWritten)
{
    Line *line = trackWithPoints("Walk", {{121.50, 25.00}, {121.51, 25.00}, {121.52, 25.00}});
    const std::vector<WP *> chain = walkChain(*store, line);
    ASSERT_NE(store->insertPointAfter(chain[0], line, {121.505, 25.001, 0.0}), nullptr);
    const std::vector<WP *> before = walkChain(*store, line);
    ASSERT_EQ(ordersOf(before), (std::vector<std::int32_t>{1, 2, 3, 5}));
    const double length = store->lineLength(line);

    // Wraps the store's current persistence so inserts fail; the store must then return nullptr
    // without leaving renumbered orders behind in memory.
    FailingPersistence failing(*store->persistenceForTesting());
    failing.failInserts = true;
    store->setPersistenceForTesting(&failing);
    // Both would have to move the orders of the following points to make room.
    EXPECT_EQ(store->insertPointAfter(before[0], line, {121.502, 25.002, 0.0}), nullptr);
    EXPECT_EQ(ordersOf(walkChain(*store, line)), (std::vector<std::int32_t>{1, 2, 3, 5})) << "after the insert";
    EXPECT_EQ(store->prependPoint(line, {121.49, 25.00, 0.0}), nullptr);
    EXPECT_EQ(ordersOf(walkChain(*store, line)), (std::vector<std::int32_t>{1, 2, 3, 5})) << "after the prepend";
    // Handing back nullptr ends the wrapping before the local wrapper is destroyed.
    store->setPersistenceForTesting(nullptr);

    EXPECT_EQ(idsOf(walkChain(*store, line)), idsOf(before));
    EXPECT_EQ(store->lineLength(line), length);
}

// appendTimedPoints must give the same chain, orders, positions, times, speeds and length as
// appendPoint followed by createGPSLog for each fix, while counting no more writes than the bound
// below.
TEST_F(ATrackChain, appendsARecordingsFixesAsOneByOneAppendsWouldInFewerWrites)
{
    const std::vector<TimedFix_S> fixes{{{121.50, 25.00, 10.0}, kTicksPerDay, 3.5},
                                        {{121.51, 25.01, 11.0}, kTicksPerDay + kTicksPerSecond, 4.5},
                                        {{121.52, 25.02, 12.0}, kTicksPerDay + 2 * kTicksPerSecond, 5.5}};
    Line *oneByOne = store->createLine("One by one", store->lineCategory(), nullptr);
    for (const TimedFix_S &fix : fixes) {
        WP *point = store->appendPoint(oneByOne, fix.position);
        store->setField(point, &WP::fGPSLogID, store->createGPSLog(fix.utc, fix.speedKmh)->fID);
    }
    Line *batched = store->createLine("Batched", store->lineCategory(), nullptr);
    FailingPersistence counting(*store->persistenceForTesting());
    store->setPersistenceForTesting(&counting);
    // Splitting the fixes into batches of two and one makes the second batch link onto a point
    // that already exists.
    EXPECT_EQ(store->appendTimedPoints(batched, std::span(fixes).first(2)), 2u);
    EXPECT_EQ(store->appendTimedPoints(batched, std::span(fixes).last(1)), 1u);
    store->setPersistenceForTesting(nullptr);
    // Two rows a point, and the line's and the old last point's links once a batch.
    EXPECT_LE(counting.writes, 2 * 3 + 2 * 2);

    const std::int32_t lineId = batched->fID;
    const double length = store->lineLength(oneByOne);
    // The same checks run on the objects as written and again on what reopening loads.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as written" : "reopened");
        Line *line = store->find<Line>(lineId);
        const std::vector<WP *> chain = walkChain(*store, line);
        ASSERT_EQ(chain.size(), 3u);
        EXPECT_EQ(ordersOf(chain), (std::vector<std::int32_t>{1, 3, 5}));
        for (std::size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(chain[i]->fLatitude, fixes[i].position.latitude);
            const GPSLog *record = store->gpsRecordOf(chain[i]);
            ASSERT_NE(record, nullptr);
            // A record keeps its time in two 32-bit halves, fGPSTime1 and fGPSTime2, which
            // ticksFromHalves joins back into the fix's ticks.
            EXPECT_EQ(ticksFromHalves(static_cast<std::uint32_t>(record->fGPSTime1),
                                      static_cast<std::uint32_t>(record->fGPSTime2)),
                      fixes[i].utc);
            EXPECT_EQ(record->fGPSSpeed, fixes[i].speedKmh);
        }
        EXPECT_NEAR(store->lineLength(line), length, 1e-9);
        if (pass == 0)
            reopen();
    }

    // A store that refuses the rows leaves the line as it was.
    Line *line = store->find<Line>(lineId);
    const std::vector<std::int32_t> ids = idsOf(walkChain(*store, line));
    FailingPersistence failing(*store->persistenceForTesting());
    failing.failInserts = true;
    store->setPersistenceForTesting(&failing);
    // A batch whose rows are refused appends nothing and reports 0, leaving the chain's ids
    // unchanged.
    EXPECT_EQ(store->appendTimedPoints(line, fixes), 0u);
    store->setPersistenceForTesting(nullptr);
    EXPECT_EQ(idsOf(walkChain(*store, line)), ids);
}

// A fix carrying kSpeedFromWay gets the distance from the point before divided by the time between
// them; a first point, or one with no time passed since the point before, gets 0.
TEST_F(ATrackChain, givesFixesWithoutASpeedTheSpeedOfTheWayFromThePointBefore)
{
    constexpr double kFromWay = TimedFix_S::kSpeedFromWay;
    const TimeTicks start = kTicksPerDay;
    const std::vector<TimedFix_S> fixes{{{121.500, 25.000, 0.0}, start, kFromWay},
                                        {{121.500, 25.001, 0.0}, start + 10 * kTicksPerSecond, kFromWay},
                                        {{121.500, 25.002, 0.0}, start + 20 * kTicksPerSecond, 7.0},
                                        {{121.500, 25.004, 0.0}, start + 30 * kTicksPerSecond, kFromWay},
                                        {{121.500, 25.005, 0.0}, start + 30 * kTicksPerSecond, kFromWay}};
    // Every fix shares one longitude, so each 0.001 degree step of latitude is one legKm and the
    // whole track is 5 legKm.
    const double legKm = GeoDistanceKm(fixes[0].position, fixes[1].position);
    Line *line = store->createLine("Walk", store->lineCategory(), nullptr);
    // The fourth fix comes in a batch of its own: its way starts at the last point already there.
    ASSERT_EQ(store->appendTimedPoints(line, std::span(fixes).first(3)), 3u);
    ASSERT_EQ(store->appendTimedPoints(line, std::span(fixes).last(2)), 2u);
    const struct {
        const char *what;
        double speedKmh;
    } expected[] = {
        {"the first point: no way yet", 0.0},
        {"0.001 degrees in 10 s", legKm * 360.0},
        {"a speed of the recording's own", 7.0},
        {"0.002 degrees in 10 s, across the batches", 2 * legKm * 360.0},
        {"no time passed", 0.0},
    };
    const std::vector<WP *> chain = walkChain(*store, line);
    ASSERT_EQ(chain.size(), std::size(expected));
    for (std::size_t i = 0; i < chain.size(); ++i) {
        SCOPED_TRACE(expected[i].what);
        EXPECT_NEAR(store->gpsRecordOf(chain[i])->fGPSSpeed, expected[i].speedKmh, 1e-3);
    }
    EXPECT_NEAR(store->lineLength(line), 5 * legKm, 1e-6);
}

// The kept length must follow every insert and delete, including removal of a middle point and of
// both ends.
TEST_F(ALineGeometry, keepsItsLengthEqualToTheSumOfItsLegs)
{
    Line *line = trackWithPoints("Ridge", {{121.50, 25.00}, {121.52, 25.03}, {121.55, 25.01}, {121.57, 25.04}});
    EXPECT_GT(store->lineLength(line), 0.0);
    expectLengthMatchesLegs(*store, line);

    std::vector<WP *> chain = walkChain(*store, line);
    // Inserting after chain[1] puts the new point third; the next insert, after chain[0], shifts
    // it to fourth, which is the middle point deleted below.
    store->insertPointAfter(chain[1], line, {121.60, 25.10, 0.0});
    expectLengthMatchesLegs(*store, line);
    store->insertPointAfter(chain[0], line, {121.40, 24.90, 0.0});
    expectLengthMatchesLegs(*store, line);

    chain = walkChain(*store, line);
    store->deletePoint(chain[3]); // a middle point
    expectLengthMatchesLegs(*store, line);
    store->deletePoint(chain.back());
    expectLengthMatchesLegs(*store, line);
    store->deletePoint(chain.front());
    expectLengthMatchesLegs(*store, line);

    // Whether a prepended leg counts at once is open; after opening again it must.
    store->prependPoint(line, {121.30, 24.80, 0.0});
    const std::int32_t lineId = line->fID;
    reopen();
    EXPECT_GT(store->lineLength(store->find<Line>(lineId)), 0.0);
    expectLengthMatchesLegs(*store, store->find<Line>(lineId));
}

// ComputeLevels gives both ends 17 and each interior point either the coarsest zoom at which it
// still lies off the chord of its segment or -1 when it never matters; a two-point line keeps its
// levels untouched.
TEST(TrackLevels, giveEachInteriorPointTheCoarsestZoomThatStillNeedsIt)
{
    struct Case {
        const char *what;
        std::vector<LonLatLevel> points; // every point starts at level 9
        std::vector<int> levels;
    };
    // Worked with the rule of levelsLookingAtEveryPoint: 0.00003 is below the 0.00004 threshold,
    // so -1; 0.0001 reaches 0.00004 * 2 = 0.00008 but not 0.00016, so zoom 16.
    const Case cases[] = {
        {"a middle point 0.00003 off the chord",
         {{121.0, 25.0, 9}, {121.0005, 25.00003, 9}, {121.001, 25.0, 9}},
         {17, -1, 17}},
        {"a middle point 0.0001 off the chord",
         {{121.0, 25.0, 9}, {121.0005, 25.0001, 9}, {121.001, 25.0, 9}},
         {17, 16, 17}},
        // Split at the peak (2 off the chord), then at the valley floor (0.894 off the chord
        // from the peak to the end); what is left gets 0.0707, 0.3 and 0.0000354.
        {"a zigzag",
         {{100.0, 10.0, 9},
          {101.0, 11.1, 9},
          {102.0, 12.0, 9},
          {103.0, 11.00005, 9},
          {104.0, 10.0, 9},
          {105.0, 9.7, 9},
          {106.0, 10.0, 9}},
         {17, 7, 2, -1, 3, 5, 17}},
        // Both are 1 off the chord; the first wins and the second is then 1.34 off.
        {"two equally distant points", {{0.0, 0.0, 9}, {1.0, 1.0, 9}, {2.0, -1.0, 9}, {3.0, 0.0, 9}}, {17, 3, 2, 17}},
        // Beyond either end a point is measured to that end (1.118), not to the line (0.5).
        {"a point beyond the last", {{0.0, 0.0, 9}, {3.0, 0.5, 9}, {2.0, 0.0, 9}}, {17, 3, 17}},
        {"a point before the first", {{0.0, 0.0, 9}, {-1.0, 0.5, 9}, {2.0, 0.0, 9}}, {17, 3, 17}},
        {"a closed loop", {{0.0, 0.0, 9}, {0.5, 0.5, 9}, {0.0, 0.0, 9}}, {17, 3, 17}},
        {"two points", {{121.0, 25.0, 9}, {121.001, 25.0, 9}}, {9, 9}},
    };
    // Every point starts at level 9, so a 9 in the result shows a level was left alone, as in the
    // two-point case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoosePoints line(c.points);
        ComputeLevels(line.chain);
        EXPECT_EQ(levelsOf(line.chain), c.levels);
    }
}

// 150001 points whose spike at kHalf lies 10 degrees off the chord, above 0.00004 * 2^17 =
// 5.24288, so it is drawn from zoom 0.
TEST(ComputeLevels, levelsTheHalvesOfALongTrackAsIfEachWereAlone)
{
    // A long wiggle with one spike: the spike splits the track first, and each side is then levelled
    // on its own (the two sides side by side, for a track this long).
    constexpr std::size_t kHalf = 75000;
    std::vector<LonLatLevel> points;
    for (std::size_t i = 0; i <= 2 * kHalf; ++i) {
        const double wiggle = 0.0001 * std::sin(static_cast<double>(i) * 0.37) * static_cast<double>(i % 97);
        points.push_back({121.0 + static_cast<double>(i) * 1e-5, 25.0 + (i == kHalf ? 10.0 : wiggle), 9});
    }
    LoosePoints whole(points);
    ComputeLevels(whole.chain);
    EXPECT_EQ(whole.chain[kHalf]->level, 0) << "the spike is drawn at every zoom";

    // Both halves include the spike point, which is an end of each half.
    LoosePoints first({points.begin(), points.begin() + kHalf + 1});
    LoosePoints second({points.begin() + kHalf, points.end()});
    ComputeLevels(first.chain);
    ComputeLevels(second.chain);
    const std::vector<int> levels = levelsOf(whole.chain);
    const std::vector<int> firstLevels = levelsOf(first.chain);
    const std::vector<int> secondLevels = levelsOf(second.chain);
    // Inner points only: alone, a side's ends are drawn at full detail.
    EXPECT_TRUE(std::equal(levels.begin() + 1, levels.begin() + kHalf, firstLevels.begin() + 1));
    EXPECT_TRUE(std::equal(levels.begin() + kHalf + 1, levels.end() - 1, secondLevels.begin() + 1));
    // More than a hundred levelled points shows the wiggle was large enough for the comparison
    // above to mean something.
    EXPECT_GT(std::count_if(levels.begin(), levels.end(), [](int level) { return level >= 0; }), 100);
}

// The levels as a search that looks at every point of every segment gives them: the farthest point from the
// chord (the first of equals, the distance to the nearer end beyond either end) splits it while it lies more
// than 0.00004 degrees off, and a point shows from the coarsest zoom at which it still lies a pixel off.
std::vector<int> levelsLookingAtEveryPoint(const std::vector<WP *> &chain)
{
    // Squared distance from p to the segment ab: t is p's projection on ab as a fraction of its
    // length, so t at or below 0 measures to a, t at or above 1 measures to b, and in between to
    // the foot; a zero-length segment gives t = 0 and the distance to a.
    const auto squared = [](const WP *p, const WP *a, const WP *b) {
        const double vx = b->fLongitude - a->fLongitude;
        const double vy = b->fLatitude - a->fLatitude;
        double px = p->fLongitude - a->fLongitude;
        double py = p->fLatitude - a->fLatitude;
        const double lengthSquared = vx * vx + vy * vy;
        const double t = lengthSquared == 0.0 ? 0.0 : (px * vx + py * vy) / lengthSquared;
        if (t >= 1.0) {
            px = p->fLongitude - b->fLongitude;
            py = p->fLatitude - b->fLatitude;
        } else if (t > 0.0) {
            px -= t * vx;
            py -= t * vy;
        }
        return px * px + py * py;
    };
    // Interior points default to -1; the ends get 17 here, although ComputeLevels leaves a
    // two-point line alone.
    std::vector<int> levels(chain.size(), -1);
    levels.front() = levels.back() = 17;
    // Segments are handled from a stack; each split only adds independent subsegments, so the
    // order of handling does not change the result.
    std::vector<std::pair<std::size_t, std::size_t>> segments{{0, chain.size() - 1}};
    while (!segments.empty()) {
        const auto [a, b] = segments.back();
        segments.pop_back();
        // Starting from 0 with a strict comparison keeps the first of equally distant points, and
        // a segment whose points all lie on the chord leaves chosen at 0, which no interior index
        // can be.
        double largest = 0.0;
        std::size_t chosen = 0;
        for (std::size_t k = a + 1; k < b; ++k) {
            if (const double d = squared(chain[k], chain[a], chain[b]); d > largest) {
                largest = d;
                chosen = k;
            }
        }
        const double off = std::sqrt(largest);
        // Closed loop example: (0.5, 0.5) against a chord from (0, 0) back to (0, 0) is 0.707 off,
        // well above the threshold.
        if (chosen == 0 || off <= 0.00004)
            continue;
        // Takes the smallest zoom whose pixel size, 0.00004 * 2^(17 - zoom), the distance reaches;
        // since off already exceeds 0.00004, zoom 17 always matches. For 0.707, zoom 3 needs 0.655
        // and matches, zoom 2 needs 1.31 and does not.
        for (int zoom = 0; zoom <= 17; ++zoom) {
            if (off >= 0.00004 * std::ldexp(1.0, 17 - zoom)) {
                levels[chosen] = zoom;
                break;
            }
        }
        // Both halves share the chosen point as an end, so it is never measured again.
        segments.emplace_back(a, chosen);
        segments.emplace_back(chosen, b);
    }
    return levels;
}

// Compares ComputeLevels with the brute-force search on 20011 points for shapes that stress ties,
// noise, no movement and rare spikes.
TEST(ComputeLevels, findsTheFarthestPointsOfLongTracksAsLookingAtEveryPointWould)
{
    struct Case {
        const char *what;
        std::function<LonLatLevel(std::size_t)> point;
    };
    // A fixed seed makes the random walk the same on every run.
    std::mt19937 random(7);
    std::normal_distribution<double> step(0.0, 1e-5);
    double lon = 121.5;
    double lat = 25.0;
    // The walk's lambda changes lon and lat by reference, so its points depend on being generated
    // in index order, which the loop below keeps.
    const Case cases[] = {
        // Every tooth's tip as far off as the next: ties everywhere, settled by the first.
        {"a mower's zigzag",
         [](std::size_t i) {
             return LonLatLevel{121.5 + (i % 500) * 1e-6, 25.0 + i * 1e-6, 9};
         }},
        {"a walk",
         [&](std::size_t) {
             return LonLatLevel{lon += step(random), lat += step(random), 9};
         }},
        {"standing still",
         [](std::size_t) {
             return LonLatLevel{121.5, 25.0, 9};
         }},
        {"a spike now and then",
         [](std::size_t i) {
             return LonLatLevel{121.5 + i * 1e-6, 25.0 + (i % 1000 == 333 ? 0.01 : 0.0), 9};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LonLatLevel> points;
        for (std::size_t i = 0; i < 20011; ++i)
            points.push_back(c.point(i));
        LoosePoints line(points);
        ComputeLevels(line.chain);
        EXPECT_EQ(levelsOf(line.chain), levelsLookingAtEveryPoint(line.chain));
    }
}

// Points are written at level 17; opening the store computes the levels of every line, giving the
// zigzag the same levels as the free function.
TEST_F(ALevelledTrack, isLevelledForEveryLineWhenTheStoreOpens)
{
    Line *line = trackWithPoints(
        "Zigzag",
        {{100.0, 10.0}, {101.0, 11.1}, {102.0, 12.0}, {103.0, 11.00005}, {104.0, 10.0}, {105.0, 9.7}, {106.0, 10.0}});
    // New points are at full detail until levels are computed.
    EXPECT_EQ(levelsOf(walkChain(*store, line)), std::vector<int>(7, 17));
    const std::int32_t lineId = line->fID;
    reopen();
    line = store->find<Line>(lineId);
    EXPECT_EQ(levelsOf(walkChain(*store, line)), (std::vector<int>{17, 7, 2, -1, 3, 5, 17}));

    // The new point lies exactly on the chord to the next point, so recomputing gives it -1 and
    // leaves every other level as before.
    store->insertPointAfter(store->firstPoint(line), line, {100.5, 10.55, 0.0}); // on the way to the next point
    store->computeLevels(line);
    EXPECT_EQ(levelsOf(walkChain(*store, line)), (std::vector<int>{17, -1, 7, 2, -1, 3, 5, 17}));
}

// pointsForZoom keeps both ends always and an interior point only when its level is 0 or more and
// not above the zoom; a zoom of -1 or 18 returns every point, -1 levels included.
TEST_F(ALevelledTrack, givesTheEndsAndTheInteriorPointsUpToTheZoom)
{
    Line *line =
        trackWithPoints("Walk", {{121.50, 25.00}, {121.51, 25.01}, {121.52, 25.00}, {121.53, 25.01}, {121.54, 25.00}});
    const std::vector<WP *> chain = walkChain(*store, line);
    const int levels[] = {17, 3, -1, 7, 17};
    for (std::size_t i = 0; i < chain.size(); ++i)
        chain[i]->level = static_cast<std::int8_t>(levels[i]);

    struct Case {
        int zoom;
        std::vector<std::size_t> shown;
    };
    // At zoom 5 the level 3 point qualifies but the 7 does not; at zoom 7 both do; zooms 0 and 2
    // leave only the ends.
    const Case cases[] = {
        {5, {0, 1, 4}},     {2, {0, 4}},           {0, {0, 4}},           {7, {0, 1, 3, 4}},
        {17, {0, 1, 3, 4}}, {-1, {0, 1, 2, 3, 4}}, {18, {0, 1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom);
        std::vector<WP *> expected;
        for (std::size_t i : c.shown)
            expected.push_back(chain[i]);
        EXPECT_EQ(store->pointsForZoom(line, c.zoom), expected);
    }
}

// EncodeLine returns a point string and a level string; an interior point at level -1 is left out
// of both, so its case encodes like the two ends alone.
TEST(EncodedLine, encodesTheTakenPointsAndTheirLevels)
{
    struct Case {
        const char *what;
        std::vector<LonLatLevel> points;
        std::string encodedPoints;
        std::string encodedLevels;
    };
    const Case cases[] = {
        {"groups of several characters", {{-120.2, 38.5, 17}, {-120.95, 40.7, 17}}, "_p~iF~ps|U_ulLnnqC", "PP"},
        // 1.6 units round down to 1; to nearest they would give "C??A".
        {"rounding down", {{0.0, 0.000016, 17}, {0.00001, 0.000016, 17}}, "A??A", "PP"},
        {"an interior point needed only at full detail",
         {{0.0, 0.000016, 17}, {1.0, 1.0, -1}, {0.00001, 0.000016, 17}},
         "A??A",
         "PP"},
        // (1, 0) -> (5, 2) -> (1, 1): deltas +4 +2 then -4 -1; the interior level 3 is sent as 14.
        {"an interior point of level 3",
         {{0.0, 0.000016, 17}, {0.000025, 0.000055, 3}, {0.00001, 0.000016, 17}},
         "A?GCF@",
         "PMP"},
        {"ends at level 0", {{-120.2, 38.5, 0}, {-120.95, 40.7, 0}}, "_p~iF~ps|U_ulLnnqC", "??"},
        // -14.5 units floor to -15, which encodes as the character 63 + 29, a backslash.
        {"a backslash", {{0.000005, -0.000145, 17}, {0.000005, -0.000145, 17}}, "\\\\???", "PP"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoosePoints line(c.points);
        // Ends at level 17 and at level 0 give the same point string but different level strings.
        const auto [encodedPoints, encodedLevels] = EncodeLine(line.chain);
        EXPECT_EQ(encodedPoints, c.encodedPoints);
        EXPECT_EQ(encodedLevels, c.encodedLevels);
    }
}

// After reopening, the two ends come back at level 0 and, as in the two-point levels case, nothing
// recomputes them, so only the level string changes.
TEST_F(AnEncodedTrack, sendsAppendedEndsAtFullDetailAndLoadedOnesAtLevelZero)
{
    Line *line = trackWithPoints("Walk", {{-120.2, 38.5}, {-120.95, 40.7}});
    EXPECT_EQ(EncodeLine(store->points(line)), std::make_pair(std::string("_p~iF~ps|U_ulLnnqC"), std::string("PP")));
    const std::int32_t lineId = line->fID;
    reopen();
    // Two points have no interior, so nothing computes their levels after loading.
    EXPECT_EQ(EncodeLine(store->points(store->find<Line>(lineId))),
              std::make_pair(std::string("_p~iF~ps|U_ulLnnqC"), std::string("??")));
}

// Longitude grows by 0.0005 per index while latitude cycles through ten values, so neighbouring
// points never coincide.
GeoPos_S spreadPosition(int i)
{
    return {121.0 + 0.0005 * i, 25.0 + 0.0003 * (i % 10), 0.0};
}

Line *longTrack(ObjStore &store, int count)
{
    Line *line = store.createLine("Long", store.lineCategory(), nullptr);
    // The two trailing integers, i and 3 * (i % 10), also change from point to point.
    for (int i = 0; i < count; ++i)
        store.appendPoint(line, spreadPosition(i), i, 3 * (i % 10));
    return line;
}

// Every chunk a non-empty run of at most 128 chain points, the chunks together the chain
// in order, and the boxes over every point.
void expectShapeFollowsChain(ObjStore &store, const Line *line)
{
    // An ASSERT in a void helper returns only from the helper; the calling test goes on.
    const LineShape *shape = store.shapeOf(line);
    ASSERT_NE(shape, nullptr);
    std::vector<WP *> joined;
    for (const ShapeChunk &chunk : shape->chunks) {
        EXPECT_FALSE(chunk.points.empty());
        EXPECT_LE(chunk.points.size(), kShapeChunkSize);
        for (WP *point : chunk.points) {
            EXPECT_TRUE(chunk.box.contains(point->fLongitude, point->fLatitude)) << "point " << point->fID;
            EXPECT_TRUE(shape->box.contains(point->fLongitude, point->fLatitude)) << "point " << point->fID;
            EXPECT_TRUE(chunk.pixelBox.left <= point->fPosX && point->fPosX <= chunk.pixelBox.right &&
                        chunk.pixelBox.top <= point->fPosY && point->fPosY <= chunk.pixelBox.bottom)
                << "point " << point->fID;
            joined.push_back(point);
        }
    }
    // Joining the chunks must give exactly the walked chain, so no point is missing, repeated or
    // out of order.
    EXPECT_EQ(idsOf(joined), idsOf(walkChain(store, line)));
}

// Sizes of the chunks in order, for comparing the split against expected lists.
std::vector<std::size_t> chunkSizes(const ObjStore &store, const Line *line)
{
    std::vector<std::size_t> sizes;
    for (const ShapeChunk &chunk : store.shapeOf(line)->chunks)
        sizes.push_back(chunk.points.size());
    return sizes;
}

// 300 points fill two chunks of 128, and 300 - 256 = 44 go into the third; the same split must
// come back after reopening.
TEST_F(ATrackShape, holdsALongLineInChunksOfAtMost128ConsecutivePoints)
{
    // The 129th point starts a chunk of its own, and the line's box must take it in.
    Line *spill = longTrack(*store, 129);
    expectShapeFollowsChain(*store, spill);
    EXPECT_EQ(chunkSizes(*store, spill), (std::vector<std::size_t>{128, 1}));

    Line *line = longTrack(*store, 300);
    expectShapeFollowsChain(*store, line);
    EXPECT_EQ(chunkSizes(*store, line), (std::vector<std::size_t>{128, 128, 44}));

    const std::int32_t lineId = line->fID;
    reopen();
    line = store->find<Line>(lineId);
    expectShapeFollowsChain(*store, line);
    EXPECT_EQ(chunkSizes(*store, line), (std::vector<std::size_t>{128, 128, 44}));
}

// Each insert goes into a full chunk, and its position lies far outside the earlier box, so chunk
// and line boxes must grow; how a full chunk is split is left free, only the chunk rules are
// checked.
TEST_F(ATrackShape, keepsChunksConsecutiveWhenPointsGoIntoAFullChunk)
{
    Line *line = longTrack(*store, 256);
    ASSERT_EQ(chunkSizes(*store, line), (std::vector<std::size_t>{128, 128}));
    const std::vector<WP *> chain = walkChain(*store, line);

    struct Case {
        const char *what;
        WP *after; // none: prepend
        GeoPos_S position;
    };
    const Case cases[] = {
        {"before the first point", nullptr, {119.0, 23.0, 0.0}},
        {"inside the first chunk", chain[10], {120.0, 24.0, 0.0}},
        {"after the last point of a chunk", chain[127], {123.0, 27.0, 0.0}},
        {"inside the second chunk", chain[200], {121.1, 26.0, 0.0}},
        {"after the last point", chain.back(), {124.0, 28.0, 0.0}},
    };
    std::size_t count = chain.size();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The trailing numbers differ from those longTrack gave any point.
        WP *added = c.after != nullptr ? store->insertPointAfter(c.after, line, c.position, 500, 500)
                                       : store->prependPoint(line, c.position, -5, -5);
        ASSERT_NE(added, nullptr);
        ++count;
        expectShapeFollowsChain(*store, line);
        EXPECT_EQ(walkChain(*store, line).size(), count);
    }
}

// Removing the last 44 points drops the third chunk; removing ten points from the first chunk
// shrinks it to 118 without merging it with the second.
TEST_F(ATrackShape, shrinksAndDropsChunksAsPointsAreDeleted)
{
    Line *line = longTrack(*store, 300);
    std::vector<WP *> chain = walkChain(*store, line);
    for (std::size_t i = 256; i < 300; ++i)
        store->deletePoint(chain[i]);
    expectShapeFollowsChain(*store, line);
    EXPECT_EQ(chunkSizes(*store, line), (std::vector<std::size_t>{128, 128}));

    for (std::size_t i = 0; i < 10; ++i)
        store->deletePoint(chain[50 + i]);
    expectShapeFollowsChain(*store, line);
    EXPECT_EQ(chunkSizes(*store, line), (std::vector<std::size_t>{118, 128}));

    chain = walkChain(*store, line);
    for (WP *point : chain)
        store->deletePoint(point);
    // Either no shape at all or a shape without chunks is accepted for a line with no points.
    EXPECT_TRUE(store->shapeOf(line) == nullptr || store->shapeOf(line)->chunks.empty());
}

TEST(GeoBox, takesTwoCornersInEitherOrderAndListsItsCornersFromLeftBottomClockwise)
{
    // fromCorners sorts the two corners, so passing the right top corner first still gives min 1,
    // 2 and max 3, 4.
    const GeoBox box = GeoBox::fromCorners(3.0, 4.0, 1.0, 2.0);
    EXPECT_EQ(box.minX, 1.0);
    EXPECT_EQ(box.maxX, 3.0);
    EXPECT_EQ(box.minY, 2.0);
    EXPECT_EQ(box.maxY, 4.0);
    EXPECT_EQ(std::make_pair(box.lbX, box.lbY), std::make_pair(1.0, 2.0));
    EXPECT_EQ(std::make_pair(box.luX, box.luY), std::make_pair(1.0, 4.0));
    EXPECT_EQ(std::make_pair(box.ruX, box.ruY), std::make_pair(3.0, 4.0));
    EXPECT_EQ(std::make_pair(box.rbX, box.rbY), std::make_pair(3.0, 2.0));
}

// Each corner stays where it was given, while the extremes come from all four: minX 0.5 from the
// left upper, maxY 6 from the right upper, minY 1 from the right bottom.
TEST(GeoBox, keepsFourCornersAsGivenAndTakesItsExtremesOverAllOfThem)
{
    // A scanned map is rarely a rectangle in degrees.
    const GeoBox box = GeoBox::fromFourCorners(1.0, 2.0, 0.5, 5.0, 4.0, 6.0, 3.0, 1.0);
    EXPECT_EQ(box.minX, 0.5);
    EXPECT_EQ(box.maxX, 4.0);
    EXPECT_EQ(box.minY, 1.0);
    EXPECT_EQ(box.maxY, 6.0);
    EXPECT_EQ(std::make_pair(box.lbX, box.lbY), std::make_pair(1.0, 2.0));
    EXPECT_EQ(std::make_pair(box.luX, box.luY), std::make_pair(0.5, 5.0));
    EXPECT_EQ(std::make_pair(box.ruX, box.ruY), std::make_pair(4.0, 6.0));
    EXPECT_EQ(std::make_pair(box.rbX, box.rbY), std::make_pair(3.0, 1.0));
}

// Every bound is inclusive; a thousandth of a degree beyond any side is outside.
TEST(GeoBox, containsPointsOnItsBounds)
{
    const GeoBox box = GeoBox::fromCorners(1.0, 2.0, 3.0, 4.0);
    struct Case {
        double x, y;
        bool inside;
    };
    const Case cases[] = {
        {2.0, 3.0, true},    {1.0, 2.0, true},    {3.0, 4.0, true},    {1.0, 4.0, true},    {3.0, 3.0, true},
        {0.999, 3.0, false}, {3.001, 3.0, false}, {2.0, 1.999, false}, {2.0, 4.001, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(box.contains(c.x, c.y), c.inside) << c.x << ", " << c.y;
}

// The first extend sets min and max to the point itself instead of uniting with (0, 0).
TEST(GeoBox, growsFromAnEmptyBoxWithoutTakingInTheOrigin)
{
    GeoBox box;
    EXPECT_TRUE(box.isEmpty());
    box.extend(121.5, 25.0);
    EXPECT_FALSE(box.isEmpty());
    EXPECT_EQ(box.minX, 121.5);
    EXPECT_EQ(box.maxX, 121.5);
    EXPECT_EQ(box.minY, 25.0);
    EXPECT_EQ(box.maxY, 25.0);
    box.extend(121.0, 25.5);
    EXPECT_EQ(box.minX, 121.0);
    EXPECT_EQ(box.maxX, 121.5);
    EXPECT_EQ(box.minY, 25.0);
    EXPECT_EQ(box.maxY, 25.5);
    EXPECT_EQ(std::make_pair(box.ruX, box.ruY), std::make_pair(121.5, 25.5));
    box.extend(121.2, 25.2); // inside: nothing moves
    EXPECT_EQ(box.minX, 121.0);
    EXPECT_EQ(box.maxY, 25.5);
}

// unite ignores a box with zero width or height, while an empty box takes the other box whole.
TEST(GeoBox, unionWithADegenerateBoxChangesNothing)
{
    GeoBox box = GeoBox::fromCorners(1.0, 1.0, 2.0, 2.0);
    box.unite(GeoBox::fromCorners(5.0, 5.0, 9.0, 5.0));   // no height
    box.unite(GeoBox::fromCorners(-3.0, 0.0, -3.0, 4.0)); // no width
    EXPECT_EQ(box.minX, 1.0);
    EXPECT_EQ(box.maxX, 2.0);
    EXPECT_EQ(box.minY, 1.0);
    EXPECT_EQ(box.maxY, 2.0);

    box.unite(GeoBox::fromCorners(1.5, 0.5, 3.0, 1.5));
    EXPECT_EQ(box.minX, 1.0);
    EXPECT_EQ(box.maxX, 3.0);
    EXPECT_EQ(box.minY, 0.5);
    EXPECT_EQ(box.maxY, 2.0);

    GeoBox empty;
    empty.unite(GeoBox::fromCorners(121.0, 25.0, 122.0, 26.0));
    EXPECT_EQ(empty.minX, 121.0);
    EXPECT_EQ(empty.minY, 25.0);
    EXPECT_EQ(empty.maxX, 122.0);
    EXPECT_EQ(empty.maxY, 26.0);
}

// Touching edges or corners count as meeting, a box with no width or height never meets, and every
// case is checked in both directions.
TEST(GeoBox, intersectsWhenBothAxesOverlapOrTouchButNeverWithADegenerateBox)
{
    const GeoBox box = GeoBox::fromCorners(1.0, 1.0, 3.0, 3.0);
    struct Case {
        const char *what;
        GeoBox other;
        bool meets;
    };
    const Case cases[] = {
        {"overlapping", GeoBox::fromCorners(2.0, 2.0, 4.0, 4.0), true},
        {"inside", GeoBox::fromCorners(1.5, 1.5, 2.5, 2.5), true},
        {"around", GeoBox::fromCorners(0.0, 0.0, 4.0, 4.0), true},
        {"touching an edge", GeoBox::fromCorners(3.0, 1.5, 5.0, 2.5), true},
        {"touching a corner", GeoBox::fromCorners(3.0, 3.0, 4.0, 4.0), true},
        {"beside", GeoBox::fromCorners(3.1, 1.0, 5.0, 3.0), false},
        {"overlapping in x only", GeoBox::fromCorners(2.0, 4.0, 4.0, 5.0), false},
        {"degenerate inside", GeoBox::fromCorners(1.5, 2.0, 2.5, 2.0), false},
        {"a point inside", GeoBox::fromCorners(2.0, 2.0, 2.0, 2.0), false},
        {"empty", GeoBox{}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(box.intersects(c.other), c.meets);
        EXPECT_EQ(c.other.intersects(box), c.meets);
    }
}

// Walks the VP links from fStartID through each fVPID, capped at 100, and checks that fEndID names
// the last one reached.
std::vector<VP *> viaChain(ObjStore &store, const Line *line)
{
    std::vector<VP *> chain;
    for (VP *viaPoint = store.find<VP>(line->fStartID); viaPoint != nullptr;
         viaPoint = store.find<VP>(viaPoint->fVPID)) {
        EXPECT_TRUE(viaPoint->isLive());
        EXPECT_EQ(viaPoint->fParentID, line->fID);
        chain.push_back(viaPoint);
        if (chain.size() > 100) {
            ADD_FAILURE() << "the via points of line " << line->fID << " run in a circle";
            break;
        }
    }
    EXPECT_EQ(line->fEndID, chain.empty() ? 0 : chain.back()->fID);
    return chain;
}

// The fOrder values in chain order.
std::vector<std::int32_t> viaOrders(const std::vector<VP *> &chain)
{
    std::vector<std::int32_t> orders;
    for (const VP *viaPoint : chain)
        orders.push_back(viaPoint->fOrder);
    return orders;
}

// Via points are appended 3 apart, 1, 4, 7, and inserts renumber with the same rule as for track
// points, checked below step by step.
TEST_F(AViaPointChain, appendsWithAGapOfThreeAndRenumbersLikeTrackPointsWhenInserting)
{
    Line *line = trackWithPoints("Route", {{121.50, 25.00}, {121.51, 25.01}});
    WP *pin = store->firstPoint(line);
    POI *mark = store->createPOI("Hut", 0, 0, {121.50, 25.00, 0.0}, nullptr, nullptr);
    TypeD *category = store->placeMarkCategory();

    VP *first = store->insertViaPoint("A", category, mark, pin, line);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->fOrder, 1);
    EXPECT_EQ(line->fStartID, first->fID);
    EXPECT_EQ(line->fEndID, first->fID);
    EXPECT_EQ(first->fPOIID, mark->fID);
    EXPECT_EQ(first->fWPID, pin->fID);
    EXPECT_EQ(first->fTypeID, category->fID);
    EXPECT_EQ(first->fName.str(), "A");
    store->insertViaPoint("B", category, mark, nullptr, line);
    store->insertViaPoint("C", category, mark, nullptr, line);
    EXPECT_EQ(viaOrders(viaChain(*store, line)), (std::vector<std::int32_t>{1, 4, 7}));

    struct Step {
        int anchor; // index of the via point to insert after; -1 appends
        std::vector<std::int32_t> orders;
    };
    // After order 1 the new 2 is below 4; after 2 the new 3 is below 4; after 3 the new 4 meets 4,
    // which becomes 5 while 7 stays; after 1 the new 2 meets 2 and bumps 2 to 6 in turn, stopping
    // at 7; appending adds 7 + 3 = 10.
    const Step steps[] = {
        {0, {1, 2, 4, 7}},
        {1, {1, 2, 3, 4, 7}},
        {2, {1, 2, 3, 4, 5, 7}},
        {0, {1, 2, 3, 4, 5, 6, 7}},
        {-1, {1, 2, 3, 4, 5, 6, 7, 10}},
    };
    int n = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << n++);
        std::vector<VP *> before = viaChain(*store, line);
        VP *after = step.anchor < 0 ? nullptr : before[static_cast<std::size_t>(step.anchor)];
        VP *added = store->insertViaPoint("V", category, mark, nullptr, line, after);
        ASSERT_NE(added, nullptr);
        // Pointers can be compared here because the store is not reopened inside the loop.
        before.insert(step.anchor < 0 ? before.end() : before.begin() + step.anchor + 1, added);
        const std::vector<VP *> chain = viaChain(*store, line);
        EXPECT_EQ(chain, before);
        EXPECT_EQ(viaOrders(chain), step.orders);
    }

    const std::int32_t lineId = line->fID;
    std::vector<std::int32_t> ids;
    for (const VP *viaPoint : viaChain(*store, line))
        ids.push_back(viaPoint->fID);
    reopen();
    const std::vector<VP *> loaded = viaChain(*store, store->find<Line>(lineId));
    std::vector<std::int32_t> loadedIds;
    for (const VP *viaPoint : loaded)
        loadedIds.push_back(viaPoint->fID);
    EXPECT_EQ(loadedIds, ids);
    EXPECT_EQ(viaOrders(loaded), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 10}));
}

// Deleting a via point also deletes the Val created for it, relinks fStartID and fEndID, and
// leaves the POI it referred to live.
TEST_F(AViaPointChain, relinksStartAndEndWhenAViaPointIsDeleted)
{
    TypeD *category = store->placeMarkCategory();
    ValD *note = store->appendPropertyDefinition(category, "Note");
    ASSERT_NE(note, nullptr);
    struct Case {
        const char *what;
        std::size_t deleted;
        std::vector<std::size_t> remaining;
    };
    const Case cases[] = {
        {"first", 0, {1, 2}},
        {"middle", 1, {0, 2}},
        {"last", 2, {0, 1}},
        {"only", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Line *line = trackWithPoints(c.what, {{121.50, 25.00}, {121.51, 25.01}});
        POI *mark = store->createPOI("Hut", 0, 0, {121.50, 25.00, 0.0}, category, nullptr);
        std::vector<VP *> made;
        // The "only" case has nothing remaining, so it makes a single via point.
        const std::size_t count = c.remaining.empty() ? 1 : 3;
        for (std::size_t i = 0; i < count; ++i)
            made.push_back(store->insertViaPoint("V", category, mark, nullptr, line));
        Val *value = store->createVal(made[c.deleted], note, "busy");
        ASSERT_NE(value, nullptr);

        EXPECT_TRUE(store->deleteViaPoint(made[c.deleted]));
        EXPECT_FALSE(made[c.deleted]->isLive());
        EXPECT_FALSE(value->isLive());
        std::vector<VP *> expected;
        for (std::size_t i : c.remaining)
            expected.push_back(made[i]);
        EXPECT_EQ(viaChain(*store, line), expected);
        EXPECT_EQ(line->fStartID, expected.empty() ? 0 : expected.front()->fID);
        EXPECT_EQ(line->fEndID, expected.empty() ? 0 : expected.back()->fID);
        EXPECT_TRUE(mark->isLive());
    }
}

// Two via points are pinned to chain[1]; viaPointOf returns the first one inserted, and a category
// of nullptr is accepted.
TEST_F(AViaPointChain, findsTheFirstViaPointPinnedToATrackPoint)
{
    Line *line = trackWithPoints("Route", {{121.50, 25.00}, {121.51, 25.01}, {121.52, 25.02}});
    const std::vector<WP *> chain = walkChain(*store, line);
    POI *hut = store->createPOI("Hut", 0, 0, {121.51, 25.01, 0.0}, nullptr, nullptr);
    POI *spring = store->createPOI("Spring", 0, 0, {121.51, 25.01, 0.0}, nullptr, nullptr);
    VP *atHut = store->insertViaPoint("Hut", nullptr, hut, chain[1], line);
    store->insertViaPoint("Spring", nullptr, spring, chain[1], line);

    EXPECT_EQ(store->viaPointOf(chain[1]), atHut);
    EXPECT_EQ(store->viaPointOf(chain[0]), nullptr);
    EXPECT_EQ(store->placeMarkOf(atHut), hut);
}

// Writes an upright rectangle as four corners and the calibration flag, then saves the map.
void setCorners(ObjStore &store, Map *map, double left, double bottom, double right, double top, bool calibrated)
{
    map->fMapLBLong = left, map->fMapLBLati = bottom;
    map->fMapLULong = left, map->fMapLULati = top;
    map->fMapRULong = right, map->fMapRULati = top;
    map->fMapRBLong = right, map->fMapRBLati = bottom;
    map->fBeCal = calibrated ? 1 : 0;
    store.save(map);
}

void expectBox(const GeoBox &box, double minX, double minY, double maxX, double maxY)
{
    EXPECT_EQ(box.minX, minX);
    EXPECT_EQ(box.minY, minY);
    EXPECT_EQ(box.maxX, maxX);
    EXPECT_EQ(box.maxY, maxY);
}

// The store box unites line boxes, calibrated maps and POIs; a single point and a level line give
// no area and are left out, as is the uncalibrated draft map and any POI with a zero coordinate.
// Worked: the scan gives 120, 24 and the East POI 123, 26.
TEST_F(AStoreGeometry, unitesLinesMapsAndPlaceMarksWithAPositionIntoTheStoreBox)
{
    trackWithPoints("Inside", {{121.0, 25.0}, {122.0, 25.5}});
    trackWithPoints("A single point", {{100.0, 10.0}});       // degenerate: left out
    trackWithPoints("Level", {{130.0, 30.0}, {131.0, 30.0}}); // no height: left out
    Map *scan = store->createMap("Scan", "scan.jpg", false);
    setCorners(*store, scan, 120.0, 24.0, 120.5, 24.5, true);
    Map *draft = store->createMap("Draft", "draft.jpg", false);
    setCorners(*store, draft, 121.2, 25.1, 121.4, 25.3, false);
    store->createPOI("East", 0, 0, {123.0, 26.0, 0.0}, nullptr, nullptr);
    store->createPOI("On the equator", 0, 0, {140.0, 0.0, 0.0}, nullptr, nullptr);
    store->createPOI("On the prime meridian", 0, 0, {0.0, -40.0, 0.0}, nullptr, nullptr);

    store->buildShapes();
    expectBox(store->storeBox(), 120.0, 24.0, 123.0, 26.0);
    expectBox(store->mapBox(store->globalMap()), 120.0, 24.0, 123.0, 26.0);
    // The global map takes the store box and is marked calibrated.
    EXPECT_EQ(store->globalMap()->fBeCal, 1);
    expectBox(store->mapBox(scan), 120.0, 24.0, 120.5, 24.5);
    EXPECT_TRUE(store->mapBox(draft).isEmpty());

    reopen();
    expectBox(store->storeBox(), 120.0, 24.0, 123.0, 26.0);
    expectBox(store->mapBox(store->globalMap()), 120.0, 24.0, 123.0, 26.0);
}

// Points on the edge count, deleted ones never do, and an empty or zero-height box returns every
// live POI.
TEST_F(AGeometryQuery, findsPlaceMarksInABoxOrAllOfThemForNoBox)
{
    POI *inside = store->createPOI("Inside", 0, 0, {121.5, 25.5, 0.0}, nullptr, nullptr);
    POI *onEdge = store->createPOI("On the edge", 0, 0, {122.0, 25.0, 0.0}, nullptr, nullptr);
    POI *outside = store->createPOI("Outside", 0, 0, {123.0, 25.5, 0.0}, nullptr, nullptr);
    store->deletePlaceMark(store->createPOI("Gone", 0, 0, {121.5, 25.5, 0.0}, nullptr, nullptr));

    EXPECT_EQ(store->placeMarksInBox(GeoBox::fromCorners(121.0, 25.0, 122.0, 26.0)),
              (std::vector<POI *>{inside, onEdge}));
    EXPECT_EQ(store->placeMarksInBox(GeoBox{}), (std::vector<POI *>{inside, onEdge, outside}));
    EXPECT_EQ(store->placeMarksInBox(GeoBox::fromCorners(121.0, 25.0, 122.0, 25.0)),
              (std::vector<POI *>{inside, onEdge, outside}));
}

// Control points come only from calibrating a scanned map; write them as that would.
void addControlPoints(const QString &path, const std::vector<std::pair<double, double>> &positions)
{
    // Opens the database file with sqlite3 directly, so the caller must first close the store.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    int id = 0;
    for (const auto &[longitude, latitude] : positions) {
        ++id;
        // Each row takes the running id, starting at 1, and the given longitude and latitude, with
        // a name made from the id.
        const std::string insert = "INSERT INTO CP VALUES(" + std::to_string(id) + ", 0, 1, " + std::to_string(id) +
                                   ", " + std::to_string(id) + ", " + std::to_string(longitude) + ", " +
                                   std::to_string(latitude) + ", 'cp" + std::to_string(id) + "');";
        EXPECT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
    // Sets fObjNo for the kCP row to the last id written, so the count matches the rows added.
    const std::string count =
        "UPDATE ZV_KROLib SET fObjNo = " + std::to_string(id) + " WHERE fUserType = " + std::to_string(int{kCP}) + ";";
    EXPECT_EQ(sqlite3_exec(db, count.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // Closing before reopen() lets the store read the new rows.
    sqlite3_close(db);
}

// objectsInBox lists lines, then POIs, then CPs, then WPs in chain order, with the four flags
// choosing those groups in that order.
TEST_F(AGeometryQuery, listsLinesThenPlaceMarksThenControlPointsThenTrackPoints)
{
    // Closing the store first lets addControlPoints write to the file.
    store.reset();
    addControlPoints(path, {{121.3, 25.3}, {0.5, 0.5}});
    reopen();
    CP *inCp = store->find<CP>(1);
    ASSERT_NE(inCp, nullptr);
    ASSERT_TRUE(inCp->isLive());

    Line *inside = trackWithPoints("Inside", {{121.2, 25.2}, {121.5, 25.8}, {121.8, 25.2}});
    Line *outside = trackWithPoints("Outside", {{130.0, 30.0}, {131.0, 31.0}});
    POI *inPoi = store->createPOI("Inside", 0, 0, {121.5, 25.5, 0.0}, nullptr, nullptr);
    store->createPOI("Outside", 0, 0, {10.0, 10.0, 0.0}, nullptr, nullptr);
    const std::vector<WP *> points = walkChain(*store, inside);

    const BoxQueryFlags all{true, true, true, true};
    const std::vector<ObjHeader *> found = store->objectsInBox(GeoBox::fromCorners(121.0, 25.0, 122.0, 26.0), all, -1);
    EXPECT_EQ(found, (std::vector<ObjHeader *>{inside, inPoi, inCp, points[0], points[1], points[2]}));

    const BoxQueryFlags linesOnly{true, false, false, false};
    // A box without height returns every line, as placeMarksInBox returns every POI.
    EXPECT_EQ(store->objectsInBox(GeoBox::fromCorners(121.0, 25.0, 122.0, 25.0), linesOnly, -1),
              (std::vector<ObjHeader *>{inside, outside}));
    const BoxQueryFlags controlPointsOnly{false, false, true, false};
    EXPECT_EQ(store->objectsInBox(GeoBox::fromCorners(0.0, 0.0, 1.0, 1.0), controlPointsOnly, -1).size(), 1u);
}

// Here a point is kept when its level is not above the zoom, so level -1 is kept at every zoom and
// ends at 17 only from zoom 17, unlike pointsForZoom; zoom -1 or 18 keeps all.
TEST_F(AGeometryQuery, keepsTrackPointsUpToTheZoomLevel)
{
    Line *line =
        trackWithPoints("Walk", {{121.50, 25.00}, {121.51, 25.01}, {121.52, 25.00}, {121.53, 25.01}, {121.54, 25.00}});
    const std::vector<WP *> chain = walkChain(*store, line);
    const int levels[] = {17, 3, -1, 9, 17};
    for (std::size_t i = 0; i < chain.size(); ++i)
        chain[i]->level = static_cast<std::int8_t>(levels[i]);

    struct Case {
        int zoom;
        std::vector<std::size_t> kept;
    };
    const Case cases[] = {
        {0, {2}},
        {3, {1, 2}},
        {9, {1, 2, 3}},
        {16, {1, 2, 3}},
        {17, {0, 1, 2, 3, 4}},
        {-1, {0, 1, 2, 3, 4}},
        {18, {0, 1, 2, 3, 4}},
    };
    const BoxQueryFlags trackPoints{false, false, false, true};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom);
        std::vector<ObjHeader *> expected;
        for (std::size_t i : c.kept)
            expected.push_back(chain[i]);
        EXPECT_EQ(store->objectsInBox(GeoBox::fromCorners(121.0, 24.0, 122.0, 26.0), trackPoints, c.zoom), expected);
    }
}

// The distance runs to the nearer end beyond either end, otherwise to the foot point cut to whole
// pixels; a segment of one pixel measures to that pixel, 3 and 4 giving 5.
TEST(HitDistance, measuresFromASegmentWithTheFootPointTruncatedToWholePixels)
{
    struct Case {
        const char *what;
        PixelPoint p, a, b;
        double distance;
    };
    const Case cases[] = {
        {"before the segment", {-3, 4}, {0, 0}, {10, 0}, 5.0},
        {"after the segment", {13, 4}, {0, 0}, {10, 0}, 5.0},
        {"above the middle", {4, 7}, {0, 0}, {10, 0}, 7.0},
        {"above the end", {10, 5}, {0, 0}, {10, 0}, 5.0},
        // Foot (5.96, 1.79) becomes (5, 1); exactly it would be 3.35 away.
        {"a slanted segment", {5, 5}, {0, 0}, {10, 3}, 4.0},
        // Foot offsets (-4.04, -1.21) truncate towards zero to (-4, -1): foot (6, 2).
        {"a slanted segment drawn backwards", {5, 5}, {10, 3}, {0, 0}, std::sqrt(10.0)},
        {"a segment of one pixel", {3, 4}, {0, 0}, {0, 0}, 5.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(PixelSegmentDistance(c.p, c.a, c.b), c.distance);
    }
}

// A size of 500 still gets the 200 by 100 popup; 501 gets 400 by 300.
TEST(HitDistance, opensALargerPopupForLongInformationTexts)
{
    const PopupSize shortText = kroObjHdl_V::popupSize(500);
    const PopupSize longText = kroObjHdl_V::popupSize(501);
    EXPECT_EQ(shortText.width, 200);
    EXPECT_EQ(shortText.height, 100);
    EXPECT_EQ(longText.width, 400);
    EXPECT_EQ(longText.height, 300);
}

// One pixel per thousandth of a degree; y grows with the latitude.
class MilliDegreeProjection final : public MapProjection_V {
public:
    PixelPoint toPixel(double longitude, double latitude) const override
    {
        // Rounds to the nearest pixel, so 1.0205 degrees maps to 1021.
        return {static_cast<int>(std::lround(longitude * 1000.0)), static_cast<int>(std::lround(latitude * 1000.0))};
    }
    GeoPos_S fromPixel(PixelPoint pixel) const override { return {pixel.x / 1000.0, pixel.y / 1000.0, 0.0}; }
    GeoBox boxOf(const PixelRect &rect) const override
    {
        // fromCorners sorts its corners, so it matters little that top holds the smaller y here.
        return GeoBox::fromCorners(rect.left / 1000.0, rect.top / 1000.0, rect.right / 1000.0, rect.bottom / 1000.0);
    }
};

// A square reaching the given number of pixels from p on every side.
PixelRect around(PixelPoint p, int pixels)
{
    return {p.x - pixels, p.y - pixels, p.x + pixels, p.y + pixels};
}

// hitDistance measures from the pointer to the nearest segment of the chunks that meet the
// rectangle and returns -1 when none qualifies, as for a line of one point, which has no segment.
TEST_F(AHitTest, measuresALineOnlyOverTheSegmentsThatMeetTheRectangle)
{
    // Pixels (1000,1000) (1010,1000) (1010,1020): one level and one upright segment.
    Line *bend = trackWithPoints("Bend", {{1.000, 1.000}, {1.010, 1.000}, {1.010, 1.020}});
    // Pixels (1000,1000) (1020,1020) (1040,1000): two slanted segments.
    Line *vee = trackWithPoints("Vee", {{1.000, 1.000}, {1.020, 1.020}, {1.040, 1.000}});
    Line *dot = trackWithPoints("Dot", {{1.005, 1.005}});
    const MilliDegreeProjection projection;

    struct Case {
        const char *what;
        Line *line;
        PixelPoint p;
        PixelRect rect;
        double distance;
    };
    const Case cases[] = {
        {"near the level segment", bend, {1005, 1003}, around({1005, 1003}, 8), 3.0},
        {"near the upright segment", bend, {1013, 1015}, around({1013, 1015}, 8), 3.0},
        {"far from every chunk", bend, {2000, 2000}, around({2000, 2000}, 8), -1.0},
        // Only the second segment meets the rectangle, though the point lies by the first.
        {"beside a segment outside the rectangle", vee, {1010, 1012}, {1030, 1000, 1040, 1005}, std::hypot(10.0, 8.0)},
        // A rectangle without width stands for no area: every chunk is examined, but no
        // slanted segment meets it...
        {"a slanted line and a rectangle without width", vee, {2000, 2005}, {2000, 2000, 2000, 2010}, -1.0},
        // ...while level and upright segments always count.
        {"a bent line and a rectangle without width",
         bend,
         {2000, 2005},
         {2000, 2000, 2000, 2010},
         std::hypot(990.0, 985.0)},
        {"a line of one point", dot, {1005, 1005}, around({1005, 1005}, 8), -1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const kroLineHdl_C handle(*store, c.line);
        EXPECT_DOUBLE_EQ(handle.hitDistance(projection, c.p, c.rect), c.distance);
    }
}

// The POI sits at pixel (1005, 1003), 3 and 4 away from the pointer at (1008, 1007), hence 5; a
// rectangle that misses the POI gives -1, even when the pointer lies inside it.
TEST_F(AHitTest, measuresAPlaceMarkOnlyWhenItLiesInTheRectangle)
{
    POI *hut = store->createPOI("Hut", 1005, 1003, {1.005, 1.003, 0.0}, nullptr, nullptr);
    const kroPOIHdl_C handle(*store, hut);
    const MilliDegreeProjection projection;
    struct Case {
        const char *what;
        PixelRect rect;
        double distance;
    };
    const Case cases[] = {
        {"around the pointer", around({1008, 1007}, 8), 5.0},
        {"with the place mark on its edge", {1005, 1003, 1020, 1011}, 5.0},
        {"beside the place mark", {1006, 995, 1020, 1011}, -1.0},
        {"below the place mark", {997, 1004, 1013, 1011}, -1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(handle.hitDistance(projection, {1008, 1007}, c.rect), c.distance);
    }
}

} // namespace
