/*
 * Tests the command-line value parsers. Time-shift text is read into a sign plus day, hour, minute
 * and second fields, with rejected texts reported through an error string. Track-choice text is
 * read into sorted numbers, which TicksFor turns into one tick per track.
 */
#include "cli_args.h"

#include <gtest/gtest.h>

using namespace pictrail;
using namespace pictrail::cli;

TEST(ATimeShiftText, readsSignedDaysHoursMinutesAndSeconds)
{
    struct Case {
        const char *text;
        bool plus;
        int days, hours, minutes, seconds;
    };
    // -100h carries into 4 days 4 hours (100 = 4 × 24 + 4). 2147483648 s, one past the largest
    // int, becomes 24855 d 3 h 14 min 8 s.
    const Case cases[] = {
        {"-1h30m", false, 0, 1, 30, 0},
        {"+2d", true, 2, 0, 0, 0},
        {"45s", true, 0, 0, 0, 45},
        {"1d2h3m4s", true, 1, 2, 3, 4},
        {"-100h", false, 4, 4, 0, 0},
        {" +0d0h0m1s ", true, 0, 0, 0, 1},
        // Carried into the larger units: no field holds more than it can.
        {"2147483648s", true, 24855, 3, 14, 8},
    };
    for (const Case &c : cases) {
        QString error;
        const std::optional<PhotoTimeShift_S> shift = ParseTimeShift(QString::fromLatin1(c.text), &error);
        ASSERT_TRUE(shift) << c.text << ": " << error.toStdString();
        EXPECT_EQ(shift->plus, c.plus) << c.text;
        EXPECT_EQ((std::vector<int>{shift->days, shift->hours, shift->minutes, shift->seconds}),
                  (std::vector<int>{c.days, c.hours, c.minutes, c.seconds}))
            << c.text;
    }
}

TEST(ATimeShiftText, refusesWhatIsNoShift)
{
    // Refused are: empty or sign-only text, an inner sign, units out of order, fractions, inner
    // spaces, a bare unit, zero shifts, too-large values, and unknown units. Each refusal must
    // also set an error text.
    for (const char *text :
         {"", "+", "1h-30m", "30m1h", "1.5h", "1 h", "h", "0s", "-0d0h", "99999999999s", "40000d", "1y"}) {
        QString error;
        EXPECT_FALSE(ParseTimeShift(QString::fromLatin1(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

TEST(ATrackChoice, readsAllNoneAndNumberedTracks)
{
    QString error;
    // The numbers come back sorted without duplicates. "5-7" includes both ends, and the 6 listed
    // again appears once.
    const std::optional<TrackChoice_S> numbers = ParseTrackChoice(QStringLiteral("3,1,5-7,6"), &error);
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->numbers, (std::vector<int>{1, 3, 5, 6, 7}));
    // Numbers are 1-based: track 1 ticks index 0, so eight tracks give true at indices 0, 2, 4, 5
    // and 6.
    EXPECT_EQ(TicksFor(*numbers, 8, &error), (std::vector<bool>{true, false, true, false, true, true, true, false}));
    EXPECT_FALSE(TicksFor(*numbers, 6, &error)); // there is no track 7
    EXPECT_EQ(error, "there is no track 7: the list holds 6");

    EXPECT_EQ(TicksFor(*ParseTrackChoice(QStringLiteral("all"), &error), 2, &error), (std::vector<bool>{true, true}));
    EXPECT_EQ(TicksFor(*ParseTrackChoice(QStringLiteral("none"), &error), 2, &error),
              (std::vector<bool>{false, false}));
    // Rejected are: empty text, 0, a descending range, an empty item, letters, a leading minus,
    // and a separator other than ','.
    for (const char *text : {"", "0", "2-1", "1,,2", "a", "-1", "1;2"})
        EXPECT_FALSE(ParseTrackChoice(QString::fromLatin1(text), &error)) << text;
}
