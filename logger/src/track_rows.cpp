/*
 * Builds one display row for a track from the store. It takes the name, the start time stored for
 * the track, the end time from the GPS record of its last point, the duration, the length with its
 * distance text, the style's colour and width, and the point count. Times are formatted in the
 * given display zone bias.
 */
#include "logger/track_rows.h"

#include "core/time_zone.h"
#include "core/units.h"

namespace pictrail {

QString DisplayDateTimeText(TimeTicks utc, int displayZoneBias)
{
    // A time of zero means unknown and shows as empty text.
    if (utc == 0)
        return {};
    const DisplayTime_S shown = FormatDisplayTime(utc, displayZoneBias);
    return shown.date + QLatin1Char(' ') + shown.time;
}

TrackRow_S TrackRowOf(ObjStore &store, const Line *track, int displayZoneBias, int unitSystem)
{
    TrackRow_S row;
    row.name = track->fName.str();
    // A track with no stored start time gets 0, which later blocks the duration.
    row.start = store.trackStartTime(track).value_or(0);
    const WP *last = store.lastPoint(track);
    // No last point or no GPS record leaves row.end at its default.
    if (const GPSLog *record = last != nullptr ? store.gpsRecordOf(last) : nullptr)
        row.end = record->utc();
    row.startTime = DisplayDateTimeText(row.start, displayZoneBias);
    row.endTime = DisplayDateTimeText(row.end, displayZoneBias);
    // The duration needs both ends known; integer division drops part seconds, so 3600.7 s worth
    // of ticks gives 3600.
    if (row.start != 0 && row.end != 0)
        row.durationSeconds = (row.end - row.start) / static_cast<std::int64_t>(kTicksPerSecond);
    row.lengthKm = store.lineLength(track);
    row.totalDistance = QString::fromStdString(DistanceText(row.lengthKm, unitSystem).joined());
    // Without a style, colour and width keep the TrackRow_S defaults.
    if (const VStyle *style = store.styleOf(track)) {
        row.color = static_cast<std::uint32_t>(style->fVSFColor);
        row.width = style->fVSWidth;
    }
    row.pointCount = store.points(track).size();
    return row;
}

} // namespace pictrail
