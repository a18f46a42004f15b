#pragma once

#include "core/time_ticks.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace pictrail {

struct WP;

// What a chart plots over time.
enum class ChartKind { Altitude, Speed };

// Values at or below this are no values: they are neither plotted nor counted.
inline constexpr double kNoChartValue = -3000.0;

// A point's value in the chart's unit: metres or feet, km/h or mi/h (unit system 1 converts; 0 and 2
// show metric values).
double ChartValue(ChartKind kind, double altitudeMetres, double speedKmh, int unitSystem);
const char *ChartUnitText(ChartKind kind, int unitSystem);

// The value axis: it starts at 0 and rises in `stepCount` steps of `step`, each `pixelsPerStep` high.
struct ChartAxis_S {
    int minimum = 0;
    int step = 1;
    int stepCount = 1;
    int pixelsPerStep = 0;
};
// The axis for the greatest value of the line (truncated), between the plot's top and bottom.
ChartAxis_S ComputeChartAxis(ChartKind kind, double greatest, int plotTop, int plotBottom, int textHeight);

// The shown time range, in ticks.
struct ChartWindow_S {
    TimeTicks start = 0;
    TimeTicks end = 0;

    std::int64_t span() const { return static_cast<std::int64_t>(end - start); }
    std::int64_t seconds() const { return span() / static_cast<std::int64_t>(kTicksPerSecond); }
};

// The plot's horizontal extent in pixels.
struct ChartPlot_S {
    int left = 0;
    int width = 0;
    int top = 0;
    int bottom = 0;
};

int TimeToX(const ChartWindow_S &window, const ChartPlot_S &plot, TimeTicks time);
TimeTicks XToTime(const ChartWindow_S &window, const ChartPlot_S &plot, int x);
int ValueToY(const ChartAxis_S &axis, const ChartPlot_S &plot, double value);

// The time ticks' interval for the minutes that 100 pixels cover.
int TickIntervalMinutes(std::int64_t minutesPer100Pixels);

struct ChartTick_S {
    int x = 0;
    TimeTicks local = 0; // in the display zone
};
// One tick per interval inside the window, at whole hours or minutes of UTC.
std::vector<ChartTick_S> ChartTicks(const ChartWindow_S &window, const ChartPlot_S &plot, int displayZoneBias);
// "01:05 PM": the hour on a twelve-hour dial where midnight reads "00".
QString ChartTickLabel(TimeTicks local);

// One sample of a line: its time (0: none), value and point.
struct ChartSample_S {
    TimeTicks time = 0;
    double value = 0.0;
    const WP *point = nullptr;
};

struct ChartVertex_S {
    int x = 0;
    int y = 0;
    const WP *point = nullptr; // none for the edge vertices outside the plot

    bool operator==(const ChartVertex_S &) const = default;
};

// The screen points of the samples in the window: one leading vertex left of the plot, one trailing
// vertex right of it, no repeats; thinned per pixel column once there are more than 99.
std::vector<ChartVertex_S> BuildChartVertices(const std::vector<ChartSample_S> &samples, const ChartWindow_S &window,
                                              const ChartAxis_S &axis, const ChartPlot_S &plot);
// Per pixel column: the first vertex, the lowest and the highest when they stand out, the last.
std::vector<ChartVertex_S> ThinChartVertices(const std::vector<ChartVertex_S> &vertices);

// The four buttons' moves of the window inside the full range; each leaves the window as it is when
// the move is not possible.
enum class ChartMove { ZoomIn, ZoomOut, Earlier, Later };
bool ChartMovePossible(ChartMove move, const ChartWindow_S &window, const ChartWindow_S &full);
ChartWindow_S MoveChartWindow(ChartMove move, const ChartWindow_S &window, const ChartWindow_S &full);
// The window a drag from x1 to x2 selects, both limited to the plot; none when the drag spans 2 pixels or
// less or the window spans a minute or less.
bool DragSelectsWindow(const ChartWindow_S &window, int x1, int x2);
ChartWindow_S DraggedWindow(const ChartWindow_S &window, const ChartPlot_S &plot, int x1, int x2);

} // namespace pictrail
