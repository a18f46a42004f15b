/*
 * Pins the chart arithmetic with hand-worked numbers: axis steps from the greatest value, unit
 * conversion, time and value to pixel mappings, tick spacing and labels, line clipping and
 * thinning, and window moves. Most windows start at kMorning and most plots use left 10 and bottom
 * 260, so each expectation can be traced through chart_logic by hand. The movement test depends on
 * its order: each move starts from the window left by the one before it.
 */
#include "charts/chart_logic.h"

#include <gtest/gtest.h>

namespace pictrail {
namespace {

// The calendar time is read as UTC, and the tick test's eight-hour zone shift depends on that.
const TimeTicks kMorning = TicksFromCalendar(2018, 5, 3, 8, 0, 0);

ChartWindow_S hoursFrom(TimeTicks start, int hours)
{
    // Builds a window a whole number of hours long from start.
    return {start, start + static_cast<TimeTicks>(hours) * kTicksPerHour};
}

struct AxisCase {
    ChartKind kind;
    double greatest;
    int step;
    int stepCount;
};

class AChartAxis : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AChartAxis, stepsByTheGreatestValue)
{
    const AxisCase &c = GetParam();
    // Top 60, bottom 260 and a text height of 20 leave 180 pixels to share among the steps.
    const ChartAxis_S axis = ComputeChartAxis(c.kind, c.greatest, 60, 260, 20);
    EXPECT_EQ(axis.step, c.step);
    EXPECT_EQ(axis.stepCount, c.stepCount);
    EXPECT_EQ(axis.pixelsPerStep, 180 / c.stepCount);
}

// Each case sits on or next to a step boundary. For example, 100 picks step 100 and gives 100 /
// 100 + 1 = 2 steps.
INSTANTIATE_TEST_SUITE_P(Cases, AChartAxis,
                         ::testing::Values(AxisCase{ChartKind::Altitude, 4999.0, 500, 10},
                                           AxisCase{ChartKind::Altitude, 5000.0, 1000, 6},
                                           AxisCase{ChartKind::Altitude, 99.9, 10, 10},
                                           AxisCase{ChartKind::Altitude, 100.0, 100, 2},
                                           AxisCase{ChartKind::Altitude, 999.0, 200, 5},
                                           AxisCase{ChartKind::Altitude, 0.0, 10, 1},
                                           AxisCase{ChartKind::Speed, 59.0, 20, 3},
                                           AxisCase{ChartKind::Speed, 0.0, 20, 1}));

TEST(AChartValue, followsTheUnitSystemOnlyForImperial)
{
    // Unit system 1 gives imperial results here: 59 km/h becomes about 36.67 mi/h.
    EXPECT_NEAR(ChartValue(ChartKind::Speed, 0.0, 59.0, 1), 36.67, 0.01);
    // The converted speed is what sets the axis: 36 / 20 + 1 = 2 steps.
    EXPECT_EQ(ComputeChartAxis(ChartKind::Speed, ChartValue(ChartKind::Speed, 0, 59.0, 1), 0, 100, 10).stepCount, 2);
    EXPECT_DOUBLE_EQ(ChartValue(ChartKind::Altitude, 100.0, 0.0, 1), 328.08399);
    EXPECT_DOUBLE_EQ(ChartValue(ChartKind::Altitude, 100.0, 0.0, 2), 100.0);
    EXPECT_STREQ(ChartUnitText(ChartKind::Altitude, 1), "ft");
    EXPECT_STREQ(ChartUnitText(ChartKind::Speed, 2), "km/h");
}

TEST(AChartWindow, mapsTimesToPixelsAndBackWithWholeSeconds)
{
    const ChartWindow_S window = hoursFrom(kMorning, 1);
    // A plot 360 pixels wide over one hour gives ten seconds per pixel.
    const ChartPlot_S plot{10, 360, 60, 260};
    EXPECT_EQ(TimeToX(window, plot, kMorning), 10);
    // Thirty minutes is 180 pixels past the left edge at 10.
    EXPECT_EQ(TimeToX(window, plot, kMorning + 30 * kTicksPerMinute), 190);
    EXPECT_EQ(TimeToX(window, plot, kMorning - 10 * kTicksPerMinute), -50);
    EXPECT_EQ(XToTime(window, plot, 190), kMorning + 30 * kTicksPerMinute);
    EXPECT_EQ(XToTime(window, plot, 11), kMorning + 10 * kTicksPerSecond);
    // A plot with zero width maps every x to the window start.
    EXPECT_EQ(XToTime(window, {10, 0, 60, 260}, 190), kMorning);
    const ChartAxis_S axis{0, 100, 3, 40};
    // With minimum 0, step 100, three steps and 40 pixels per step, 250 lies 100 pixels above the
    // bottom.
    EXPECT_EQ(ValueToY(axis, plot, 250.0), 160);
}

TEST(ATimeTick, takesTheFirstIntervalAboveTheMinutesOf100Pixels)
{
    EXPECT_EQ(TickIntervalMinutes(0), 1);
    EXPECT_EQ(TickIntervalMinutes(7), 10);
    EXPECT_EQ(TickIntervalMinutes(10), 20);
    EXPECT_EQ(TickIntervalMinutes(719), 720);
    EXPECT_EQ(TickIntervalMinutes(800), 1200);
}

TEST(ATimeTick, fallsOnWholeIntervalsFromTheHourOrFromMidnight)
{
    // 100 pixels cover 7 minutes: ticks every 10 minutes from 08:00, the window's own start left out.
    const ChartPlot_S plot{10, 700, 60, 260};
    // 49 minutes over 700 pixels is 420 seconds per 100 pixels. The 10-minute ticks run 08:10 to
    // 08:40, and 08:00 is left out.
    std::vector<ChartTick_S> ticks = ChartTicks({kMorning, kMorning + 49 * kTicksPerMinute}, plot, 0);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks[0].local, kMorning + 10 * kTicksPerMinute);
    EXPECT_EQ(ticks[0].x, TimeToX({kMorning, kMorning + 49 * kTicksPerMinute}, plot, ticks[0].local));
    // 100 pixels cover 800 minutes: every 20 hours from 00:00 UTC; shown in UTC+08:00.
    const TimeTicks midnight = TicksFromCalendar(2018, 5, 3, 0, 0, 0);
    // 5600 minutes over 700 pixels is 800 minutes per 100 pixels, which picks 1200. Midnight is
    // before the start, so the first tick is 20:00, labelled eight hours later because of the -480
    // bias.
    ticks = ChartTicks({kMorning, kMorning + 5600 * kTicksPerMinute}, {0, 700, 60, 260}, -480);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks[0].local, midnight + 20 * kTicksPerHour + 8 * kTicksPerHour);
}

TEST(ATimeTick, readsOnATwelveHourDialWhereMidnightIsZero)
{
    EXPECT_EQ(ChartTickLabel(TicksFromCalendar(2018, 5, 3, 13, 5, 0)), "01:05 PM");
    EXPECT_EQ(ChartTickLabel(TicksFromCalendar(2018, 5, 3, 0, 30, 0)), "00:30 AM");
    // Noon keeps 12 and counts as PM, while 11:59 is still AM.
    EXPECT_EQ(ChartTickLabel(TicksFromCalendar(2018, 5, 3, 12, 0, 0)), "12:00 PM");
    EXPECT_EQ(ChartTickLabel(TicksFromCalendar(2018, 5, 3, 11, 59, 0)), "11:59 AM");
}

TEST(AChartLine, keepsOneWayInAndOneWayOutAndLeavesOutWhatHasNoValueOrTime)
{
    const ChartWindow_S window = hoursFrom(kMorning, 1);
    const ChartPlot_S plot{10, 360, 60, 260};
    const ChartAxis_S axis{0, 100, 2, 100};
    const WP *marker = reinterpret_cast<const WP *>(&window); // any address stands for a point
    // Ten minutes of this one-hour window spans 60 pixels, and each unit of value is one pixel up
    // from 260.
    const std::vector<ChartSample_S> samples{
        {kMorning - 20 * kTicksPerMinute, 10.0, marker},
        {kMorning - 10 * kTicksPerMinute, 20.0, marker},
        {kMorning + 10 * kTicksPerMinute, -20.0, marker},  // drawn at 0
        {kMorning + 20 * kTicksPerMinute, -3500.0, marker}, // no value
        {0, 50.0, marker},                                  // no time
        {kMorning + 30 * kTicksPerMinute, 100.0, marker},
        {kMorning + 30 * kTicksPerMinute, 100.0, marker}, // the same pixel again
        {kMorning + 70 * kTicksPerMinute, 100.0, marker},
        {kMorning + 80 * kTicksPerMinute, 100.0, marker},
    };
    const std::vector<ChartVertex_S> vertices = BuildChartVertices(samples, window, axis, plot);
    ASSERT_EQ(vertices.size(), 4u);
    // The sample 20 minutes early gave x = -110 and was replaced by the one 10 minutes early, so
    // only the last way in remains, with no point.
    EXPECT_EQ(vertices[0], (ChartVertex_S{-50, 240, nullptr}));
    // The -20 sample is drawn at zero, which is y = 260, ten minutes in.
    EXPECT_EQ(vertices[1], (ChartVertex_S{70, 260, marker}));
    EXPECT_EQ(vertices[2], (ChartVertex_S{190, 160, marker}));
    // The sample at 70 minutes lies past the right edge at 370, so it closes the line with no
    // point and the one at 80 minutes is never reached.
    EXPECT_EQ(vertices[3], (ChartVertex_S{430, 160, nullptr}));
}

TEST(AChartLine, isThinnedPerPixelColumnToItsEndsAndExtremes)
{
    const std::vector<ChartVertex_S> column{{5, 50}, {5, 20}, {5, 90}, {5, 60}, {6, 40}, {6, 40}, {7, 30}, {7, 10}};
    // Column 5 keeps 20 and 90 because both lie beyond its ends 50 and 60. The repeated 6/40 is
    // written once, and column 7 keeps only its ends.
    EXPECT_EQ(ThinChartVertices(column),
              (std::vector<ChartVertex_S>{{5, 50}, {5, 20}, {5, 90}, {5, 60}, {6, 40}, {7, 30}, {7, 10}}));
    // Extremes only when they stand out beyond both ends.
    EXPECT_EQ(ThinChartVertices({{1, 10}, {1, 15}, {1, 20}}), (std::vector<ChartVertex_S>{{1, 10}, {1, 20}}));
    // Above 99 vertices the line is thinned: 10,000 points over 100 pixels keep at most four a column.
    std::vector<ChartSample_S> many;
    for (int i = 0; i < 10000; ++i)
        many.push_back({kMorning + static_cast<TimeTicks>(i) * kTicksPerSecond, 50.0 + (i % 7) * 10.0, nullptr});
    const std::vector<ChartVertex_S> drawn =
        BuildChartVertices(many, {kMorning, kMorning + 10000 * kTicksPerSecond}, {0, 10, 10, 10}, {0, 100, 0, 200});
    EXPECT_LE(drawn.size(), 4u * 101u);
    EXPECT_GT(drawn.size(), 99u);
}

TEST(AChartWindow, movesWithTheButtonsInsideTheFullRange)
{
    const ChartWindow_S full = hoursFrom(kMorning, 4);
    // Zooming into the full four hours keeps the middle two.
    ChartWindow_S window = MoveChartWindow(ChartMove::ZoomIn, full, full);
    EXPECT_EQ(window.start, kMorning + kTicksPerHour);
    EXPECT_EQ(window.end, kMorning + 3 * kTicksPerHour);
    EXPECT_TRUE(ChartMovePossible(ChartMove::Earlier, window, full));
    window = MoveChartWindow(ChartMove::Earlier, window, full);
    // Two hours shifted by a third is forty minutes earlier, with the length unchanged.
    EXPECT_EQ(window.start, kMorning + kTicksPerHour - 40 * kTicksPerMinute);
    EXPECT_EQ(window.span(), static_cast<std::int64_t>(2 * kTicksPerHour));
    // Past the start, the window is cut at it.
    window = MoveChartWindow(ChartMove::Earlier, window, full);
    EXPECT_EQ(window.start, full.start);
    // The shift would start 20 minutes before the full range, so clamping cuts the window to its
    // first 100 minutes.
    EXPECT_EQ(window.end, kMorning + 100 * kTicksPerMinute);
    EXPECT_FALSE(ChartMovePossible(ChartMove::Earlier, window, full));
    EXPECT_EQ(MoveChartWindow(ChartMove::Earlier, window, full).start, window.start);
    window = MoveChartWindow(ChartMove::ZoomOut, window, full);
    // Doubling 100 minutes reaches 150 minutes after the start once the start is clamped.
    EXPECT_EQ(window.end, kMorning + 150 * kTicksPerMinute);
    EXPECT_TRUE(ChartMovePossible(ChartMove::Later, window, full));
    // Doubling from 200 minutes reaches the full four hours within the three permitted moves.
    for (int i = 0; i < 3 && ChartMovePossible(ChartMove::ZoomOut, window, full); ++i)
        window = MoveChartWindow(ChartMove::ZoomOut, window, full);
    EXPECT_EQ(window.start, full.start);
    EXPECT_EQ(window.end, full.end);
    EXPECT_FALSE(ChartMovePossible(ChartMove::Later, window, full));

    // A window of a minute or less neither zooms in nor takes a drag.
    const ChartWindow_S minute{kMorning, kMorning + 60 * kTicksPerSecond};
    EXPECT_FALSE(ChartMovePossible(ChartMove::ZoomIn, minute, full));
    EXPECT_EQ(MoveChartWindow(ChartMove::ZoomIn, minute, full).span(), minute.span());
    EXPECT_FALSE(DragSelectsWindow(minute, 10, 200));
    // A drag of exactly two pixels does not select.
    EXPECT_FALSE(DragSelectsWindow(full, 100, 102));
    EXPECT_TRUE(DragSelectsWindow(full, 100, 103));
    const ChartPlot_S plot{10, 240, 60, 260};
    // A drag from right to left is reordered, and 400 is clamped to the right edge at 250. 70 is
    // 60 of 240 pixels, one hour into four.
    const ChartWindow_S dragged = DraggedWindow(full, plot, 400, 70);
    EXPECT_EQ(dragged.start, kMorning + kTicksPerHour);
    EXPECT_EQ(dragged.end, full.end);
}

} // namespace
} // namespace pictrail
