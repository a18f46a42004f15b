#pragma once

#include "core/time_ticks.h"
#include "store/obj_store.h"

#include <QString>

#include <cstdint>

namespace pictrail {

// What the track grids show of a track (the selection dialog, the track list pane and the
// terminal's tables).
struct TrackRow_S {
    QString name;
    QString startTime;                // short date and time in the display zone; empty without a start time
    QString endTime;                  // the last point's time, likewise
    std::int64_t durationSeconds = 0; // 0 when either end is unknown
    QString totalDistance;            // in the display unit system, "%s %s"
    double lengthKm = 0.0;
    std::uint32_t color = 0; // the style's colour, 0xAABBGGRR
    int width = 1;           // the style's line width
    std::size_t pointCount = 0;
    TimeTicks start = 0; // 0: unknown
    TimeTicks end = 0;
};

TrackRow_S TrackRowOf(ObjStore &store, const Line *track, int displayZoneBias, int unitSystem);

// "%s %s" of the display date and time; empty for time 0.
QString DisplayDateTimeText(TimeTicks utc, int displayZoneBias);

} // namespace pictrail
