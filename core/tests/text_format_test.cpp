/*
 * Tests coordinate text and unit formatting. CoordText::format expands printf-like conversions for
 * degrees, minutes, seconds and hemisphere, caps each conversion's length and invalidates values
 * beyond 180 degrees. CoordText::parse reads free-form or templated text, keeps the text unchanged
 * and resets everything on bad input. Formatting must keep the decimal point under a decimal-comma
 * locale. DistanceText, AltitudeText and SpeedInUnits are checked for the unit they choose, for
 * truncation and for their conversion factors.
 */
#include "core/cformat.h"
#include "core/coord_text.h"
#include "core/units.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pictrail;

namespace {

// The degree sign in UTF-8, as the display formats write it.
const std::string kDegree = "\xC2\xB0";

// Formats one value of the given kind and returns only the resulting text.
std::string formatted(int kind, double value, const char *format)
{
    CoordText coord;
    coord.kind = kind;
    coord.value = value;
    coord.format(format);
    return coord.text;
}

TEST(CoordFormat, writesEachConversionOfTheLanguage)
{
    // Display formats 0 and 1 write degrees, minutes and seconds, and decimal degrees, as the
    // expected texts show.
    const std::string dms = CoordDisplayFormat(0);
    const std::string decimal = CoordDisplayFormat(1);
    // For 24.0875, 0.0875 degrees is 5.25 minutes, so %02M gives 05 and %.3m gives 5.250; 0.25
    // minutes is 15 seconds. For 24.99999 the minutes are 59.9994, whole 59, and the seconds
    // 59.964 print rounded as 60.
    struct Case {
        int kind;
        double value;
        std::string format;
        std::string text;
    } const cases[] = {
        {CoordText::Latitude, 24.5, dms, "24" + kDegree + "30'0\"N"},
        {CoordText::Longitude, -121.25, dms, "121" + kDegree + "15'0\"W"},
        {CoordText::Latitude, 24.99999, dms, "24" + kDegree + "59'60\"N"}, // seconds round, minutes don't
        {CoordText::Latitude, 0.0, dms, "0" + kDegree + "0'0\"N"},
        {CoordText::Longitude, 0.0, dms, "0" + kDegree + "0'0\"E"},
        {CoordText::Latitude, -33.8688, "%h", "S"},
        {CoordText::Latitude, 24.5, decimal, "24.500000" + kDegree},
        {CoordText::Latitude, 24.5, "%H%D %m", "N24 30.000001"},
        {CoordText::Longitude, -121.25, "%C|%c|%d", "-121|-121.250000|121.250000"},
        {CoordText::Latitude, 24.0875, "%02M:%.3m:%S:%.1s", "05:5.250:15:15.0"},
        {CoordText::Latitude, 24.5, "%5D|%-4D|%+D", "   24|24  |+24"},
        {CoordText::Latitude, 24.5, "100%% %D", "100% 24"},
        {CoordText::Latitude, 24.5, "%D%", "24%"},                 // a lone "%" at the end stays
        {CoordText::Latitude, 24.5, "%xD %*D %lD", "%xD %*D %lD"}, // not conversions of ours: kept as written
        {CoordText::Latitude, 24.5, "abc", "abc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatted(c.kind, c.value, c.format.c_str()), c.text) << c.format;
    // A null format means the default "%H%D %m", as the case above with the same output shows.
    EXPECT_EQ(formatted(CoordText::Latitude, 24.5, nullptr), "N24 30.000001");
}

TEST(CoordFormat, limitsEachConversionTo127Characters)
{
    // A width or precision of 300 is cut so one conversion yields 127 characters.
    EXPECT_EQ(formatted(CoordText::Latitude, 24.5, "%300D").size(), 127u);
    EXPECT_EQ(formatted(CoordText::Latitude, 24.5, "%.300d").size(), 127u);
}

TEST(CoordFormat, makesValuesBeyond180Invalid)
{
    // Values past ±180 and NaN are rejected, and kind, text and value are all reset; -180 itself
    // stays valid.
    for (double value : {180.5, -180.0001, std::nan("")}) {
        CoordText coord;
        coord.kind = CoordText::Longitude;
        coord.text = "old";
        coord.value = value;
        coord.format("%c");
        EXPECT_EQ(coord.kind, CoordText::Invalid);
        EXPECT_EQ(coord.text, "");
        EXPECT_EQ(coord.value, 0.0);
    }
    EXPECT_EQ(formatted(CoordText::Longitude, -180.0, "%c"), "-180.000000");
}

TEST(CoordFormat, keepsTheDecimalPointUnderADecimalCommaLocale)
{
    // Switches the C locale for the test's scope. Under a decimal-comma locale, coordinates,
    // distances and cformat must still write a point.
    pictrail::testing::ScopedCLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.active()) << "the de_DE.UTF-8 locale is missing; scripts/bootstrap.sh makes it";
    EXPECT_EQ(formatted(CoordText::Latitude, 24.5, "%c %.3m"), "24.500000 30.000");
    EXPECT_EQ(DistanceText(12.34, Metric).number, "12.3");
    EXPECT_EQ(cformat("%.2f", 0.5), "0.50");
}

struct ParseCase {
    int kindBefore;
    const char *text;
    const char *format;
    int kind;
    double value;
};

TEST(CoordParse, readsFreeFormAndFormattedTexts)
{
    // Without a format, the numbers read as degrees, minutes and seconds. N or S makes the value a
    // latitude and E or W a longitude, with S and W negative; with no letter the kind stays as it
    // was. For example, 121 15 36 W is -(121 + 15/60 + 36/3600) = -121.26.
    const ParseCase cases[] = {
        {CoordText::Longitude, "24 30 0 N", nullptr, CoordText::Latitude, 24.5},
        {CoordText::Longitude, " -121 15", nullptr, CoordText::Longitude, -121.25},
        {CoordText::Latitude, "-121 15", nullptr, CoordText::Latitude, -121.25}, // kind unchanged
        {CoordText::Latitude, "121 15 36 W", nullptr, CoordText::Longitude, -121.26},
        {CoordText::Longitude, "S33.5", nullptr, CoordText::Latitude, -33.5},
        {CoordText::Latitude, "24\xC2\xB0 30' 0\"", nullptr, CoordText::Latitude, 24.5},
        {CoordText::Latitude, "12.5.7 3", nullptr, CoordText::Latitude, 12.5 + 3.0 / 60},
        {CoordText::Latitude, "45", nullptr, CoordText::Latitude, 45.0},
        {CoordText::Latitude, "N24 30 00", "HDD MM SS", CoordText::Latitude, 24.5},
        {CoordText::Latitude, "W121.250", "HDDD.ddd", CoordText::Longitude, -121.25},
        {CoordText::Longitude, "121 07.5", "DDD MM.m", CoordText::Longitude, 121.125},
        {CoordText::Longitude, "X12", "HDD", CoordText::Longitude, 12.0},  // unknown hemisphere: kind kept
        {CoordText::Latitude, "1 2", "DDDDDD", CoordText::Latitude, 12.0}, // blanks in number places skipped
    };
    for (const ParseCase &c : cases) {
        CoordText coord;
        coord.kind = c.kindBefore;
        coord.text = c.text;
        // With a template, places are read by position: 121 07.5 under DDD MM.m is 121 + 7.5/60 =
        // 121.125.
        coord.parse(c.format);
        EXPECT_EQ(coord.kind, c.kind) << c.text;
        EXPECT_NEAR(coord.value, c.value, 1e-9) << c.text;
        // Parsing never rewrites the text it read.
        EXPECT_EQ(coord.text, c.text);
    }
}

TEST(CoordParse, rejectsEmptyTextsAndOutOfRangeParts)
{
    // Out of range here are 200 degrees, 61 minutes and 60.5 seconds, as well as 181 under a DDD
    // template.
    const ParseCase cases[] = {
        {CoordText::Latitude, "", nullptr, 0, 0},      {CoordText::Latitude, "200 0 0", nullptr, 0, 0},
        {CoordText::Latitude, "24 61", nullptr, 0, 0}, {CoordText::Latitude, "24 30 60.5", nullptr, 0, 0},
        {CoordText::Latitude, "181", "DDD", 0, 0},
    };
    for (const ParseCase &c : cases) {
        CoordText coord;
        coord.kind = c.kindBefore;
        coord.text = c.text;
        // A non-zero starting value shows that a failed parse resets it.
        coord.value = 7.0;
        coord.parse(c.format);
        EXPECT_EQ(coord.kind, CoordText::Invalid) << c.text;
        EXPECT_EQ(coord.text, "") << c.text;
        EXPECT_EQ(coord.value, 0.0) << c.text;
    }
    // Latitudes above 90 are not this layer's business.
    CoordText coord;
    coord.text = "95 N";
    coord.parse();
    EXPECT_EQ(coord.kind, CoordText::Latitude);
    EXPECT_DOUBLE_EQ(coord.value, 95.0);
}

TEST(CoordParse, readsBackWhatTheDisplayFormatWrote)
{
    for (double value : {0.0, 24.5, -33.8688, 121.5645, -179.99, 89.123456}) {
        CoordText coord;
        coord.kind = CoordText::Longitude;
        coord.value = value;
        // Four decimals of seconds err by at most 0.00005 s, about 1.4e-8 degrees, well inside the
        // 1e-7 checked below.
        coord.format("%D %M %.4s %H");
        coord.parse();
        // H writes E or W for a longitude, so parsing keeps the kind.
        EXPECT_EQ(coord.kind, CoordText::Longitude);
        EXPECT_NEAR(coord.value, value, 1e-7) << coord.text;
    }
}

TEST(DistanceText, choosesTheUnitByMagnitudeAndSystem)
{
    // 0.9996 km is 999.6 m, truncated to 999. 1 km is 0.6215 mi, under a mile, so it shows as 3281
    // ft. 1 km is 0.54 NM, shown as 0.5. The unknown system 3 gives empty texts, and 1e30 km
    // prints every digit %.1f yields.
    struct Case {
        double km;
        int units;
        const char *number;
        const char *unit;
    } const cases[] = {
        {0.9996, Metric, "999", "m"},
        {1.0, Metric, "1.0", "km"},
        {12.34, Metric, "12.3", "km"},
        {-0.5, Metric, "-500", "m"},
        {-2.0, Metric, "-2.0", "km"},
        {1.0, Imperial, "3281", "ft"},
        {2.0, Imperial, "1.2", "mi"},
        {1.0, Nautical, "0.5", "NM"},
        {0.01, Nautical, "0.0", "NM"},
        {1.0, 3, "", ""},
        {1e30, Metric, "1000000000000000019884624838656.0", "km"},
        {1e-30, Imperial, "0", "ft"},
    };
    for (const Case &c : cases) {
        const UnitText_S text = DistanceText(c.km, c.units);
        EXPECT_EQ(text.number, c.number) << c.km << " " << c.units;
        EXPECT_EQ(text.unit, c.unit) << c.km << " " << c.units;
    }
    // joined() puts a single space between the number and the unit.
    EXPECT_EQ(DistanceText(12.34, Metric).joined(), "12.3 km");
}

TEST(AltitudeText, truncatesInMetresOrFeet)
{
    // Altitudes truncate toward zero, so -12.7 m gives -12. 1e12 m clamps to the largest int, and
    // 100 m is 328.08 ft, shown as 328.
    struct Case {
        double metres;
        int units;
        const char *number;
        const char *unit;
    } const cases[] = {
        {-12.7, Metric, "-12", "m"},    {508.9, Metric, "508", "m"},       {100.0, Imperial, "328", "ft"},
        {100.0, Nautical, "328", "ft"}, {1e12, Metric, "2147483647", "m"}, {5.0, 7, "", ""},
    };
    for (const Case &c : cases) {
        const UnitText_S text = AltitudeText(c.metres, c.units);
        EXPECT_EQ(text.number, c.number) << c.metres;
        EXPECT_EQ(text.unit, c.unit) << c.metres;
    }
}

TEST(SpeedUnits, convertKmhToMilesAndKnots)
{
    EXPECT_DOUBLE_EQ(SpeedInUnits(100.0, Metric), 100.0);
    // These imply factors of 0.621504 miles and 0.5399568 nautical miles per kilometre.
    EXPECT_DOUBLE_EQ(SpeedInUnits(100.0, Imperial), 62.1504);
    EXPECT_DOUBLE_EQ(SpeedInUnits(100.0, Nautical), 53.99568);
}

} // namespace
