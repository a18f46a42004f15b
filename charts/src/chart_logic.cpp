/*
 * Turns track samples into chart geometry: a unit-converted value scale, linear mappings between
 * times or values and pixels, time ticks with 12-hour labels, and a polyline clipped and thinned
 * to the plot. ComputeChartAxis must run before ValueToY or BuildChartVertices, because its step
 * and pixelsPerStep set the vertical scale. Every time mapping goes through the ChartWindow_S and
 * ChartPlot_S pair, so a window from MoveChartWindow or DraggedWindow can be passed straight back
 * to TimeToX, XToTime and ChartTicks. XToTime rounds to whole seconds, and the tick and drag code
 * inherit that rounding.
 */
#include "charts/chart_logic.h"

#include "core/units.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace pictrail {

namespace {

using Ticks = std::int64_t;

// Converts to a signed 64-bit count so that differences of times before the window start come out
// negative instead of wrapping.
Ticks signedTicks(TimeTicks ticks)
{
    return static_cast<Ticks>(ticks);
}

} // namespace

double ChartValue(ChartKind kind, double altitudeMetres, double speedKmh, int unitSystem)
{
    // Only Imperial converts; any other unitSystem value keeps the metric figure.
    if (kind == ChartKind::Altitude)
        return unitSystem == Imperial ? altitudeMetres * kMetresToFeet : altitudeMetres;
    return unitSystem == Imperial ? speedKmh * kKmToMiles : speedKmh;
}

const char *ChartUnitText(ChartKind kind, int unitSystem)
{
    if (kind == ChartKind::Altitude)
        return unitSystem == Imperial ? "ft" : "m";
    return unitSystem == Imperial ? "mi/h" : "km/h";
}

ChartAxis_S ComputeChartAxis(ChartKind kind, double greatest, int plotTop, int plotBottom, int textHeight)
{
    // The greatest value is truncated toward zero, so 99.9 counts as 99 and picks the step of 10.
    const int g = static_cast<int>(greatest);
    ChartAxis_S axis;
    if (kind == ChartKind::Speed)
        axis.step = 20;
    else if (g < 100)
        axis.step = 10;
    else if (g < 500)
        axis.step = 100;
    else if (g < 1000)
        axis.step = 200;
    else if (g < 5000)
        axis.step = 500;
    else
        axis.step = 1000;
    // Negative maxima count as zero, so there is always at least one step. With 4999 this gives
    // 4999 / 500 + 1 = 10 steps.
    axis.stepCount = std::max(0, g) / axis.step + 1;
    // The label height is taken off the plot before it is split by integer division. With top 60,
    // bottom 260 and text 20 there are 180 pixels, or 18 per step over 10 steps.
    axis.pixelsPerStep = (plotBottom - textHeight - plotTop) / axis.stepCount;
    return axis;
}

int TimeToX(const ChartWindow_S &window, const ChartPlot_S &plot, TimeTicks time)
{
    const Ticks span = window.span();
    // An empty or reversed window would divide by zero, so every time lands on the left edge.
    if (span <= 0)
        return plot.left;
    // Times outside the window map outside [left, left + width]. In a one-hour window 360 pixels
    // wide, ten minutes early gives 10 - 60 = -50.
    return plot.left + static_cast<int>((signedTicks(time) - signedTicks(window.start)) * plot.width / span);
}

TimeTicks XToTime(const ChartWindow_S &window, const ChartPlot_S &plot, int x)
{
    if (plot.width < 1)
        return window.start;
    // The offset is truncated to whole seconds before it is scaled back to ticks. At 3600 s over
    // 360 pixels, x = left + 1 gives 10 s.
    const Ticks offset = static_cast<Ticks>(x - plot.left) * window.seconds() / plot.width;
    return static_cast<TimeTicks>(signedTicks(window.start) + offset * static_cast<Ticks>(kTicksPerSecond));
}

int ValueToY(const ChartAxis_S &axis, const ChartPlot_S &plot, double value)
{
    // Floating-point scaling, truncated once at the end. With minimum 0, step 100 and 40 pixels
    // per step, 250 rises 100 pixels above the bottom.
    return plot.bottom - static_cast<int>((value - axis.minimum) * axis.pixelsPerStep / axis.step);
}

int TickIntervalMinutes(std::int64_t minutesPer100Pixels)
{
    static constexpr std::array kIntervals{1, 2, 5, 10, 20, 30, 60, 120, 360, 720};
    for (const int interval : kIntervals) {
        // The comparison is strictly greater, so 10 minutes per 100 pixels picks 20 and 0 picks 1.
        if (interval > minutesPer100Pixels)
            return interval;
    }
    // Past 720 minutes every density gets twenty-hour ticks.
    return 1200;
}

std::vector<ChartTick_S> ChartTicks(const ChartWindow_S &window, const ChartPlot_S &plot, int displayZoneBias)
{
    std::vector<ChartTick_S> ticks;
    if (window.span() <= 0)
        return ticks;
    // The time covered by the first 100 pixels, measured through XToTime and so in whole seconds.
    const Ticks per100 = signedTicks(XToTime(window, plot, plot.left + 100)) - signedTicks(XToTime(window, plot, plot.left));
    const int interval = TickIntervalMinutes(per100 / static_cast<Ticks>(kTicksPerMinute));
    const Ticks step = interval * static_cast<Ticks>(kTicksPerMinute);
    const CalendarTime_S start = CalendarFromTicks(window.start);
    // Candidates start on the hour of the window start in the ticks' own calendar, or at its
    // midnight for intervals over 30 minutes. The bias is not applied to this alignment.
    Ticks candidate = signedTicks(
        TicksFromCalendar(start.year, start.month, start.day, interval > 30 ? 0 : start.hour, 0, 0));
    // The bias is subtracted from each label time, so -480 minutes shows a tick eight hours later
    // than its position time.
    const Ticks bias = static_cast<Ticks>(displayZoneBias) * static_cast<Ticks>(kTicksPerMinute);
    for (; candidate < signedTicks(window.end); candidate += step) {
        // The window's own start and anything before it get no tick, and the loop stops before
        // window.end.
        if (candidate > signedTicks(window.start))
            ticks.push_back({TimeToX(window, plot, static_cast<TimeTicks>(candidate)), static_cast<TimeTicks>(candidate - bias)});
    }
    return ticks;
}

QString ChartTickLabel(TimeTicks local)
{
    const CalendarTime_S time = CalendarFromTicks(local);
    // Hours 13 to 23 drop by twelve while 0 and 12 stay as they are, so midnight reads 00 and noon
    // reads 12 PM.
    const int hour = time.hour > 12 ? time.hour - 12 : time.hour;
    return QString::asprintf("%.2d:%.2d %s", hour, time.minute, time.hour <= 11 ? "AM" : "PM");
}

std::vector<ChartVertex_S> BuildChartVertices(const std::vector<ChartSample_S> &samples, const ChartWindow_S &window,
                                              const ChartAxis_S &axis, const ChartPlot_S &plot)
{
    std::vector<ChartVertex_S> vertices;
    bool leadingEdge = false;
    for (const ChartSample_S &sample : samples) {
        // A sample at or below kNoChartValue, or with a zero time, is dropped and leaves no
        // vertex.
        if (sample.value <= kNoChartValue || sample.time == 0)
            continue;
        // Negative values are drawn on the zero line.
        const ChartVertex_S vertex{TimeToX(window, plot, sample.time), ValueToY(axis, plot, std::max(0.0, sample.value)),
                                   sample.point};
        if (vertex.x < plot.left) {
            // Only the last point before the window stays, as the line's way in.
            if (leadingEdge)
                vertices.back() = {vertex.x, vertex.y, nullptr};
            else
                vertices.push_back({vertex.x, vertex.y, nullptr});
            leadingEdge = true;
            continue;
        }
        if (vertex.x > plot.left + plot.width) {
            // The first vertex past the right edge is kept with no point as the line's way out,
            // and the later samples are never looked at.
            vertices.push_back({vertex.x, vertex.y, nullptr});
            break;
        }
        // Consecutive samples that land on the same pixel add only one vertex.
        if (!vertices.empty() && vertices.back().x == vertex.x && vertices.back().y == vertex.y)
            continue;
        vertices.push_back(vertex);
    }
    // A line of 100 or more vertices is cut down to at most four per pixel column.
    return vertices.size() > 99 ? ThinChartVertices(vertices) : vertices;
}

std::vector<ChartVertex_S> ThinChartVertices(const std::vector<ChartVertex_S> &vertices)
{
    std::vector<ChartVertex_S> thinned;
    thinned.reserve(vertices.size() / 2);
    // Each pass takes one run of consecutive vertices that share an x.
    for (std::size_t begin = 0; begin < vertices.size();) {
        std::size_t end = begin + 1;
        while (end < vertices.size() && vertices[end].x == vertices[begin].x)
            ++end;
        const ChartVertex_S &first = vertices[begin];
        const ChartVertex_S &last = vertices[end - 1];
        const auto byY = [](const ChartVertex_S &a, const ChartVertex_S &b) { return a.y < b.y; };
        const ChartVertex_S &smallest = *std::min_element(vertices.begin() + static_cast<std::ptrdiff_t>(begin),
                                                          vertices.begin() + static_cast<std::ptrdiff_t>(end), byY);
        const ChartVertex_S &greatest = *std::max_element(vertices.begin() + static_cast<std::ptrdiff_t>(begin),
                                                          vertices.begin() + static_cast<std::ptrdiff_t>(end), byY);
        thinned.push_back(first);
        // The lowest y is kept only when it lies below both ends of the run, and the highest only
        // when it lies above both. A run like 10, 15, 20 keeps just 10 and 20.
        if (smallest.y < first.y && smallest.y < last.y)
            thinned.push_back(smallest);
        if (greatest.y > first.y && greatest.y > last.y)
            thinned.push_back(greatest);
        // A run of one, or a last vertex equal to the one just kept, is not written twice.
        if (!(last == thinned.back()))
            thinned.push_back(last);
        begin = end;
    }
    return thinned;
}

bool ChartMovePossible(ChartMove move, const ChartWindow_S &window, const ChartWindow_S &full)
{
    switch (move) {
    case ChartMove::ZoomIn:
        // Zooming in stops once the window is a minute or less.
        return window.seconds() > 60;
    case ChartMove::ZoomOut:
        return window.start > full.start || window.end < full.end;
    case ChartMove::Earlier:
        return window.start > full.start;
    case ChartMove::Later:
        return window.end < full.end;
    }
    // Reached only for a move value outside the four enumerators.
    return false;
}

ChartWindow_S MoveChartWindow(ChartMove move, const ChartWindow_S &window, const ChartWindow_S &full)
{
    Ticks start = signedTicks(window.start);
    Ticks end = signedTicks(window.end);
    const Ticks span = window.span();
    switch (move) {
    case ChartMove::ZoomIn:
        if (window.seconds() <= 60)
            return window;
        // Taking a quarter off each side halves the window, so four hours from 08:00 become 09:00
        // to 11:00.
        start += span / 4;
        end -= span / 4;
        break;
    case ChartMove::ZoomOut:
        // Adding half the span on each side doubles the window before clamping.
        start -= span / 2;
        end += span / 2;
        break;
    case ChartMove::Earlier:
        if (window.start <= full.start)
            return window;
        start -= span / 3;
        // A third of the span is moved while the length is kept. Clamping below can then shorten
        // the window at the edge of the full range.
        end = start + span;
        break;
    case ChartMove::Later:
        if (window.end >= full.end)
            return window;
        end += span / 3;
        start = end - span;
        break;
    }
    // Start and end are clamped separately. A two-hour window starting 20 minutes before the full
    // start comes back as the first 100 minutes.
    start = std::clamp(start, signedTicks(full.start), signedTicks(full.end));
    end = std::clamp(end, signedTicks(full.start), signedTicks(full.end));
    return {static_cast<TimeTicks>(start), static_cast<TimeTicks>(end)};
}

bool DragSelectsWindow(const ChartWindow_S &window, int x1, int x2)
{
    // A drag of two pixels or less is treated as a click, and windows of a minute or less cannot
    // narrow further.
    return std::abs(x2 - x1) > 2 && window.seconds() > 60;
}

ChartWindow_S DraggedWindow(const ChartWindow_S &window, const ChartPlot_S &plot, int x1, int x2)
{
    // The ends are put in order and held inside the plot, so a drag that runs past the right edge
    // ends at window.end.
    const int low = std::clamp(std::min(x1, x2), plot.left, plot.left + plot.width);
    const int high = std::clamp(std::max(x1, x2), plot.left, plot.left + plot.width);
    return {XToTime(window, plot, low), XToTime(window, plot, high)};
}

} // namespace pictrail
