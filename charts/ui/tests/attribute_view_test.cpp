/*
 * Tests the altitude and speed charts over two timed tracks. The listener records track picks,
 * point picks and focus changes, and copies the last focus location out for checking. shownChart
 * builds, sizes, shows and refreshes a chart, so its window, axis, vertices and arrows are
 * computed before each test reads them.
 */
#include "charts_ui/attribute_view.h"

#include "core/units.h"
#include "document_fixture.h"

#include "testsupport/dialog_driver.h"

#include <QTest>
#include <QToolButton>

namespace pictrail {
namespace {

const TimeTicks kStart = TicksFromCalendar(2018, 5, 3, 8, 0, 0);

// A chart over a project of two tracks, a point a minute with rising altitude and speed.
class AChart : public ADocument {
protected:
    Line *morning = nullptr;
    Line *evening = nullptr;
    std::vector<std::tuple<int, const void *>> told;
    // For focus changes only the kind goes into told; the location itself is copied into focused.
    ChangeListenerScope watcher{[this](int, int kind, const void *parameter) {
        if (kind == kChangeTrackPicked || kind == kChangeTrackPointPicked || kind == kChangeFocusLocation)
            told.emplace_back(kind, kind == kChangeFocusLocation ? nullptr : parameter);
        if (kind == kChangeFocusLocation)
            focused = *static_cast<const FocusLocation_S *>(parameter);
    }};
    FocusLocation_S focused;

    // Builds a track of `points` points, each 0.001 degrees east of the last, with altitude 100 +
    // i·altitudeStep. Each point is given a GPS record one minute after the previous one with the
    // value 10 + i. "Morning" (121 points, step 10) therefore runs 100 m to 1300 m and 10 to 130
    // over 120 minutes. "Evening" (30 points) starts ten hours later and descends 1 m per point.
    Line *timedTrack(const QString &name, TimeTicks start, int points, double altitudeStep)
    {
        ObjStore &store = *projects.store();
        Line *line = store.createLine(name, store.lineCategory(), nullptr);
        for (int i = 0; i < points; ++i) {
            WP *point = store.appendPoint(line, {121.5 + i * 0.001, 25.0, 100.0 + i * altitudeStep});
            GPSLog *record = store.createGPSLog(start + static_cast<TimeTicks>(i) * kTicksPerMinute, 10.0 + i);
            store.setField(point, &WP::fGPSLogID, record->fID);
        }
        store.setTrackStartTime(line, start);
        return line;
    }

    void SetUp() override
    {
        ADocument::SetUp();
        newProject(QStringLiteral("Charts"));
        morning = timedTrack(QStringLiteral("Morning"), kStart, 121, 10.0);
        evening = timedTrack(QStringLiteral("Evening"), kStart + 10 * kTicksPerHour, 30, -1.0);
    }

    std::unique_ptr<CAttributeView> shownChart(ChartKind kind)
    {
        auto chart = kind == ChartKind::Altitude ? std::unique_ptr<CAttributeView>(new CAltView(*doc))
                                                 : std::unique_ptr<CAttributeView>(new CSpeedView(*doc));
        chart->resize(620, 300);
        chart->show();
        // The refresh lays out the chart, so window, axis and vertices can be read straight away.
        chart->refresh();
        return chart;
    }
};

TEST_F(AChart, showsTheFirstTrackOverItsWholeTimeAndStepsThroughTheTracksWithItsArrows)
{
    auto chart = shownChart(ChartKind::Altitude);
    ASSERT_EQ(chart->currentLine(), morning);
    EXPECT_EQ(chart->lineCount(), 2);
    EXPECT_EQ(chart->window().start, kStart);
    // 121 points a minute apart span 120 minutes, and the window covers all of them.
    EXPECT_EQ(chart->window().end, kStart + 120 * kTicksPerMinute);
    // 100 m to 1300 m: steps of 500 m, three of them.
    EXPECT_EQ(chart->axis().step, 500);
    EXPECT_EQ(chart->axis().stepCount, 3);
    EXPECT_FALSE(chart->vertices().empty());
    // At the first track there is no arrow back.
    EXPECT_TRUE(chart->previousArrow().isEmpty());
    ASSERT_FALSE(chart->nextArrow().isEmpty());
    const ChartVertex_S &middle = chart->vertices()[chart->vertices().size() / 2];
    // Hovering a middle vertex makes the screenshot show the chart as the user points at it.
    QTest::mouseMove(chart.get(), QPoint(middle.x, middle.y));
    pictrail::testing::saveShot(*chart, "altitude-chart");

    QTest::mouseClick(chart.get(), Qt::LeftButton, {}, chart->nextArrow().center());
    EXPECT_EQ(chart->currentLine(), evening);
    EXPECT_EQ(chart->lineIndex(), 1);
    // Stepping with the arrow announces the newly shown track exactly once.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_tuple(int{kChangeTrackPicked}, static_cast<const void *>(evening)));
    // The arrows are only recomputed by a refresh.
    chart->refresh();
    EXPECT_TRUE(chart->nextArrow().isEmpty()) << "no step past the last track";

    // Another window picks a track: the chart follows it.
    ChangeNotifier::Instance().Notify(0, kChangeTrackPicked, morning);
    EXPECT_EQ(chart->currentLine(), morning);
}

TEST_F(AChart, zoomsWithItsButtonsAndADraggedSpanDownToAMinute)
{
    auto chart = shownChart(ChartKind::Speed);
    // At the whole track's span there is nothing to zoom out to or move earlier into.
    EXPECT_FALSE(chart->button(ChartMove::ZoomOut)->isEnabled());
    EXPECT_FALSE(chart->button(ChartMove::Earlier)->isEnabled());
    chart->button(ChartMove::ZoomIn)->click();
    // One zoom step in moves the start from 0 to 30 minutes into the 120-minute track.
    EXPECT_EQ(chart->window().start, kStart + 30 * kTicksPerMinute);
    EXPECT_TRUE(chart->button(ChartMove::ZoomOut)->isEnabled());
    EXPECT_TRUE(chart->button(ChartMove::Earlier)->isEnabled());

    // A span dragged across the plot becomes the window.
    const ChartPlot_S plot = chart->plot();
    const QPoint from(plot.left + plot.width / 4, plot.bottom - 20);
    const QPoint to(plot.left + plot.width / 2, plot.bottom - 20);
    // The expected window comes from the same conversion the chart uses, given the same plot and x
    // positions.
    const ChartWindow_S expected = DraggedWindow(chart->window(), plot, from.x(), to.x());
    QTest::mousePress(chart.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(chart.get(), to);
    QTest::mouseRelease(chart.get(), Qt::LeftButton, {}, to);
    EXPECT_EQ(chart->window().start, expected.start);
    EXPECT_EQ(chart->window().end, expected.end);

    // Speeds 10 to 130 km/h: steps of 20; the same track in mi/h.
    EXPECT_EQ(chart->axis().stepCount, 7);
    ChangeNotifier::Instance().Notify(0, kChangeUnits, int{Imperial});
    chart->refresh();
    EXPECT_EQ(chart->axis().stepCount, 5);
}

TEST_F(AChart, showsAClickedPointOnTheMaps)
{
    auto chart = shownChart(ChartKind::Altitude);
    // The first vertex that stands for a track point, since a vertex may have none.
    const auto vertex = std::find_if(chart->vertices().begin(), chart->vertices().end(),
                                     [](const ChartVertex_S &each) { return each.point != nullptr; });
    ASSERT_NE(vertex, chart->vertices().end());
    const QPoint at(vertex->x, vertex->y);
    QTest::mouseMove(chart.get(), at);
    QTest::mouseClick(chart.get(), Qt::LeftButton, {}, at);
    // A click on a point announces the point first, then a focus change at its position.
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(std::get<0>(told[0]), int{kChangeTrackPointPicked});
    EXPECT_EQ(std::get<1>(told[0]), static_cast<const void *>(vertex->point));
    EXPECT_EQ(std::get<0>(told[1]), int{kChangeFocusLocation});
    EXPECT_DOUBLE_EQ(focused.longitude, vertex->point->fLongitude);
}

TEST_F(AChart, drawsTracksWithoutTimesOrValuesAsEmptyOrFlat)
{
    ObjStore &store = *projects.store();
    // Both timed tracks are removed so that only the edge-case tracks below remain.
    store.deleteLine(morning);
    store.deleteLine(evening);
    Line *untimed = store.createLine(QStringLiteral("Untimed"), store.lineCategory(), nullptr);
    // A point without a GPS record, so this track has no times.
    store.appendPoint(untimed, {121.5, 25.0, 10.0});
    Line *single = timedTrack(QStringLiteral("Single"), kStart, 1, 0.0);
    Line *deep = timedTrack(QStringLiteral("Deep"), kStart, 5, 0.0);
    // Five points at the same depth give a flat line far below zero.
    for (WP *point : store.points(deep))
        store.setField(point, &WP::fAltitude, -4000.0);
    ChangeNotifier::Instance().Notify(0, kChangeProjectOpened);

    auto chart = shownChart(ChartKind::Altitude);
    ChangeNotifier::Instance().Notify(0, kChangeTrackPicked, untimed);
    chart->refresh();
    EXPECT_EQ(chart->currentLine(), untimed);
    EXPECT_TRUE(chart->vertices().empty());
    // With no vertices there is nothing to zoom into.
    EXPECT_FALSE(chart->button(ChartMove::ZoomIn)->isEnabled());
    for (const Line *line : {single, deep}) {
        ChangeNotifier::Instance().Notify(0, kChangeTrackPicked, line);
        chart->refresh();
        // The repaint draws each edge case once. The test expects at most one vertex for both the
        // single-point and the flat track.
        chart->repaint();
        EXPECT_EQ(chart->currentLine(), line);
        EXPECT_LE(chart->vertices().size(), 1u);
    }
}

} // namespace
} // namespace pictrail
