/*
 * Checks TrackRowOf, which turns a project track into a row of text and numbers: name, start and
 * end time in a display zone, duration, point count and length in the chosen units. The fixture
 * builds two-point tracks along the equator in a temporary store, with the start time and the end
 * record each optional, so every case of a missing time can be checked.
 */
#include "logger/track_rows.h"

#include "core/time_zone.h"
#include "core/units.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

using namespace pictrail;

namespace {

class ATrackRow : public ::testing::Test {
protected:
    pictrail::testing::TempDir dir;
    std::unique_ptr<ObjStore> store = ObjStore::open(QString::fromStdString((dir.path() / "zvuser.poi").string()));

    // A track along the equator: `km` long, its last point timed `end` (0: no record).
    Line *track(double km, TimeTicks start, TimeTicks end)
    {
        Line *line = store->createLine(QStringLiteral("Walk"), store->lineCategory(), store->globalMap());
        // Zero means no start time is set on the line.
        if (start != 0)
            store->setTrackStartTime(line, start);
        store->appendPoint(line, GeoPos_S{121.0, 0.0, 0.0});
        // Kilometres divided by the kilometres in one degree of longitude at the equator, so the
        // two points lie km apart.
        WP *last = store->appendPoint(line, GeoPos_S{121.0 + km / 111.19492664455873, 0.0, 0.0});
        if (end != 0) {
            // The end time lives on a GPS record linked to the last point, while the start time is
            // set on the line itself.
            GPSLog *record = store->createGPSLog(end, 4.0);
            store->setField(last, &WP::fGPSLogID, record->fID);
        }
        return line;
    }
};

} // namespace

TEST_F(ATrackRow, leavesTheStartEmptyAndTheDurationZeroWithoutAStartTime)
{
    const TrackRow_S row = TrackRowOf(*store, track(1.0, 0, TicksFromCalendar(2025, 5, 3, 10, 0, 0)), 0, Metric);
    EXPECT_EQ(row.name, "Walk");
    EXPECT_TRUE(row.startTime.isEmpty());
    EXPECT_FALSE(row.endTime.isEmpty());
    EXPECT_EQ(row.durationSeconds, 0);
    EXPECT_EQ(row.pointCount, 2u);
}

TEST_F(ATrackRow, showsTimesInTheDisplayZone)
{
    const TimeTicks start = TicksFromCalendar(2025, 5, 2, 23, 40, 0);
    const TimeTicks end = TicksFromCalendar(2025, 5, 3, 0, 3, 0);
    // Zone -480 shows 00:03 UTC as 08:03, the same text zone 0 gives for 08:03, so the offset is
    // subtracted.
    const TrackRow_S row = TrackRowOf(*store, track(1.0, start, end), -480, Metric);
    const DisplayTime_S shownEnd = FormatDisplayTime(TicksFromCalendar(2025, 5, 3, 8, 3, 0), 0);
    EXPECT_EQ(row.endTime, shownEnd.date + " " + shownEnd.time);
    // 23:40 to 00:03 across midnight is 23 minutes.
    EXPECT_EQ(row.durationSeconds, 23 * 60);
}

TEST_F(ATrackRow, givesTheDistanceInTheDisplayUnits)
{
    const TrackRow_S row = TrackRowOf(*store, track(0.5, 0, 0), 0, Imperial);
    // The length stays in km whatever the display units.
    EXPECT_NEAR(row.lengthKm, 0.5, 1e-3);
    // 0.5 km is 1640.4 ft, shown in whole feet.
    EXPECT_EQ(row.totalDistance, "1640 ft");
    EXPECT_TRUE(row.endTime.isEmpty());
}
