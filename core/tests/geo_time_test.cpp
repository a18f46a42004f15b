/*
 * Tests the geodesic and time helpers against worked values. GeoDistanceKm and GeoBearingDeg are
 * checked for symmetry, range and exact printed digits. TimeTicks conversions count from 1601 in
 * 100 ns units and carry overflowing fields over. The time-zone helpers are checked for bias sign,
 * standard bias regardless of season, zone list order and the offset texts. One test also checks
 * that zone lookups leave the upper halves of the vector registers free.
 */
#include "core/geo.h"
#include "core/time_ticks.h"
#include "core/time_zone.h"
#include "lodex.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cstdio>
#include <functional>
#include <optional>

using namespace pictrail;

namespace {

TEST(GeoDistance, followsTheLawOfCosinesWithTheProgramsFactors)
{
    struct Case {
        // Positions are given longitude first. {10, 0} to {10, 1} is one degree of latitude,
        // 111.19 km, and {0, 10} to {1, 10} is one degree of longitude at 10 degrees north, 109.50
        // km, which is cos 10° times that.
        GeoPos_S a, b;
        double km;
    } const cases[] = {
        {{121.5, 24.5}, {121.5, 24.5}, 0.0},
        {{0, 0}, {-121.5, 24.5}, 0.0}, // (0, 0) has no position, however far the other one is
        {{10, 50}, {0, 0}, 0.0},
        {{10, 0}, {10, 1}, 111.18957696},
        {{0, 10}, {1, 10}, 109.50031553},
        {{121.5, 25.0}, {121.5 + 1e-9, 25.0}, 1.1e-7}, // nearly coincident: never NaN
    };
    for (const Case &c : cases) {
        const double km = GeoDistanceKm(c.a, c.b);
        EXPECT_NEAR(km, c.km, 1e-6) << c.a.longitude << "," << c.a.latitude << " to " << c.b.longitude << ","
                                    << c.b.latitude;
        // Exact equality is required, so the result must not depend on which end comes first.
        EXPECT_DOUBLE_EQ(km, GeoDistanceKm(c.b, c.a));
    }
}

TEST(GeoBearing, isMeasuredClockwiseFromNorthInZeroTo360)
{
    // Due east from (10, 10) is 89.91 degrees, not 90, because this is the initial great-circle
    // course. Unlike the distance test, (0, 0) counts as a real position here, and coincident
    // points give 0.
    struct Case {
        GeoPos_S a, b;
        double degrees;
    } const cases[] = {
        {{10, 10}, {10, 11}, 0.0},       {{10, 10}, {11, 10}, 89.913174},   {{10, 10}, {10, 9}, 180.0},
        {{10, 10}, {9, 10}, 270.086826}, {{0, 0.5}, {-1, 0.5}, 270.004363}, {{10, 10}, {10, 10}, 0.0},
        {{0, 0}, {0, -1}, 180.0},
    };
    for (const Case &c : cases) {
        const double bearing = GeoBearingDeg(c.a, c.b);
        EXPECT_NEAR(bearing, c.degrees, 1e-6) << c.b.longitude << "," << c.b.latitude;
        // Every result lies in [0, 360), so a westward course comes out as 270.09 rather than
        // -89.91.
        EXPECT_GE(bearing, 0.0);
        EXPECT_LT(bearing, 360.0);
    }
}

TEST(GeoBearing, printsTheDigitsOfTheFormulaConvertingEachAngleAsXTimesPiOver180)
{
    // Pairs of fixes a few metres apart where converting with a precomputed pi / 180 changes the sixth
    // decimal that an NMEA course prints.
    struct Case {
        GeoPos_S a, b;
        const char *printed;
    } const cases[] = {
        {{121.6097908, 24.8473022}, {121.6088175, 24.8465803}, "230.738877"},
        {{121.5210163, 25.1012873}, {121.5217387, 25.1016669}, "59.874416"},
        {{121.3259867, 24.8171881}, {121.3264802, 24.8162968}, "153.317832"},
    };
    for (const Case &c : cases) {
        char printed[32];
        // %f prints exactly six decimals, the place where the two ways of converting degrees to
        // radians differ.
        std::snprintf(printed, sizeof printed, "%f", GeoBearingDeg(c.a, c.b));
        EXPECT_STREQ(printed, c.printed) << c.b.longitude << "," << c.b.latitude;
    }
}

TEST(TimeTicks, countsFrom1601InHundredNanoseconds)
{
    // The 1970 case is 11644473600 seconds after 1601-01-01, times 10^7 ticks per second, giving
    // 116444736000000000. Day of week counts Monday as 1 and Thursday as 4, as 1601-01-01 and
    // 1970-01-01 show.
    struct Case {
        int year, month, day, hour, minute, second;
        TimeTicks ticks;
        int dayOfWeek;
    } const cases[] = {
        {1601, 1, 1, 0, 0, 0, 0, 1},
        {1970, 1, 1, 0, 0, 0, 116444736000000000ull, 4},
        {2000, 2, 29, 12, 0, 0, 125962992000000000ull, 2},
        {2018, 5, 3, 14, 7, 30, 131698300500000000ull, 4},
        {2100, 3, 1, 0, 0, 0, 157520160000000000ull, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TicksFromCalendar(c.year, c.month, c.day, c.hour, c.minute, c.second), c.ticks) << c.year;
        const CalendarTime_S back = CalendarFromTicks(c.ticks);
        EXPECT_EQ(back.year, c.year);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
        EXPECT_EQ(back.hour, c.hour);
        EXPECT_EQ(back.minute, c.minute);
        EXPECT_EQ(back.second, c.second);
        EXPECT_EQ(back.dayOfWeek, c.dayOfWeek) << c.year;
    }
    // Fields beyond their range carry over; dates before the epoch clamp to it.
    EXPECT_EQ(TicksFromCalendar(2017, 13, 1, 0, 0, 0), TicksFromCalendar(2018, 1, 1, 0, 0, 0));
    EXPECT_EQ(TicksFromCalendar(2018, 1, 1, 24, 0, 0), TicksFromCalendar(2018, 1, 2, 0, 0, 0));
    // 31 December 1600 falls before the epoch and clamps to tick 0.
    EXPECT_EQ(TicksFromCalendar(1600, 12, 31, 0, 0, 0), 0u);
}

TEST(TimeTicks, fromTheDecodersTimeDropsTheFraction)
{
    // 48.9 seconds becomes tick time for second 48; it is truncated, not rounded to 49.
    GpsTime_S time{2008, 1, 2, 5, 0, 48.9f};
    EXPECT_EQ(TicksFromGpsTime(time), TicksFromCalendar(2008, 1, 2, 5, 0, 48));
    const GpsTime_S back = GpsTimeFromTicks(TicksFromCalendar(2008, 1, 2, 5, 0, 48));
    EXPECT_EQ(back.year, 2008);
    EXPECT_EQ(back.day, 2);
    EXPECT_FLOAT_EQ(back.second, 48.0f);
    // Splitting a tick count into halves and joining them gives back the same 64-bit value.
    EXPECT_EQ(ticksFromHalves(ticksHigh(131698300500000000ull), ticksLow(131698300500000000ull)),
              131698300500000000ull);
}

TEST(TimeZoneShift, movesCameraTimeToUtcAndUtcToTheDisplayZone)
{
    // Bias is UTC minus local time in minutes. At -480 (UTC+8), 08:30 local is 00:30 UTC; at 300
    // (UTC-5), it is 13:30 UTC.
    const TimeTicks local = TicksFromCalendar(2018, 5, 3, 8, 30, 0);
    EXPECT_EQ(LocalToUtc(local, -480), TicksFromCalendar(2018, 5, 3, 0, 30, 0));
    EXPECT_EQ(LocalToUtc(local, 300), TicksFromCalendar(2018, 5, 3, 13, 30, 0));
    // Showing 23:30 UTC at bias -480 crosses midnight into 4 May, 07:30.
    EXPECT_EQ(UtcToDisplay(TicksFromCalendar(2018, 5, 3, 23, 30, 0), -480), TicksFromCalendar(2018, 5, 4, 7, 30, 0));
}

TEST(TimeZoneShift, showsDateAndTimeOfTheShiftedInstant)
{
    const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    // Both the date and the time come from the shifted instant, in the locale's short formats.
    const DisplayTime_S shown = FormatDisplayTime(TicksFromCalendar(2018, 5, 3, 23, 30, 0), -480, locale);
    EXPECT_EQ(shown.date, locale.toString(QDate(2018, 5, 4), QLocale::ShortFormat));
    EXPECT_EQ(shown.time, locale.toString(QTime(7, 30), QLocale::ShortFormat));
}

TEST(TimeZoneBias, isTheStandardBiasWhateverTheSeason)
{
    const QDateTime winter(QDate(2018, 1, 15), QTime(12, 0), Qt::UTC);
    const QDateTime summer(QDate(2018, 7, 15), QTime(12, 0), Qt::UTC);
    struct Case {
        const char *name;
        int bias;
    } const cases[] = {
        {"Taipei Standard Time", -480},   {"Pacific Standard Time", 480}, {"GMT Standard Time", 0},
        {"W. Europe Standard Time", -60}, {"India Standard Time", -330},  {"Europe/Berlin", -60},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StandardBiasMinutes(c.name, winter), c.bias) << c.name;
        EXPECT_EQ(StandardBiasMinutes(c.name, summer), c.bias) << c.name;
    }
    // Unknown and empty names give no bias at all rather than 0.
    EXPECT_EQ(StandardBiasMinutes("Nowhere Standard Time"), std::nullopt);
    EXPECT_EQ(StandardBiasMinutes(""), std::nullopt);
}

TEST(TimeZoneList, namesEachZoneAsTheSettingsKeepIt)
{
    const std::vector<TimeZoneEntry_S> zones = SystemTimeZones();
    const auto taipei = std::find_if(zones.begin(), zones.end(),
                                     [](const TimeZoneEntry_S &z) { return z.name == "Taipei Standard Time"; });
    ASSERT_NE(taipei, zones.end());
    EXPECT_EQ(taipei->standardBias, -480);
    EXPECT_EQ(taipei->displayName, "(UTC+08:00) Taipei Standard Time");
    // The list runs from the largest bias, furthest west, down to the smallest.
    for (std::size_t i = 1; i < zones.size(); ++i)
        EXPECT_GE(zones[i - 1].standardBias, zones[i].standardBias);
    // Whatever the machine's own zone is called, its name must resolve to a bias.
    EXPECT_TRUE(StandardBiasMinutes(SystemTimeZoneName()).has_value());
    // The machine's own zone can be chosen, whatever the zone database calls it.
    EXPECT_TRUE(std::any_of(zones.begin(), zones.end(),
                            [](const TimeZoneEntry_S &z) { return z.name == SystemTimeZoneName(); }));
}

// Code compiled for SSE runs many times slower on a thread whose upper halves stay in use.
TEST(TimeZoneLookups, leaveTheUpperHalvesOfTheVectorRegistersFree)
{
    using pictrail::testing::upperVectorHalvesInUse;
    // The check depends on the processor reporting register state; where it cannot, the test is
    // skipped rather than failed.
    if (!upperVectorHalvesInUse())
        GTEST_SKIP() << "the processor does not tell which registers are in use";
    const std::pair<const char *, std::function<void()>> lookups[] = {
        {"a zone's standard bias", [] { (void)StandardBiasMinutes("W. Europe Standard Time"); }},
        {"a zone's summer time", [] { (void)DaylightSavingMinutes("Taipei Standard Time", 0); }},
        {"the list of zones", [] { (void)SystemTimeZones(); }},
        {"the system's zone", [] { (void)SystemTimeZoneName(); }},
    };
    for (const auto &[what, lookUp] : lookups) {
        // The registers are checked right after each lookup, so a failure names the lookup that
        // left them in use.
        lookUp();
        EXPECT_EQ(upperVectorHalvesInUse(), false) << what;
    }
}

} // namespace

TEST(AUtcOffsetText, namesTheZoneOfABiasAsShownTimesCarryIt)
{
    // The sign flips from bias to offset, so -480 shows as UTC+08:00. Bias 0 shows plain UTC, and
    // -345 keeps its minutes as +05:45.
    const std::pair<int, const char *> cases[] = {
        {0, "UTC"},          {-480, "UTC+08:00"}, {300, "UTC-05:00"},
        {-330, "UTC+05:30"}, {-345, "UTC+05:45"}, {210, "UTC-03:30"},
    };
    for (const auto &[bias, text] : cases)
        EXPECT_EQ(UtcOffsetText(bias), QLatin1String(text)) << bias;
}
