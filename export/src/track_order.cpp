/*
 * Orders tracks for export by pairing each with its start time from the store, stable-sorting the
 * pairs on that time alone, then dropping the times again.
 */
#include "track_order.h"

#include <algorithm>
#include <utility>

namespace pictrail {

std::vector<Line *> TracksByStartTime(ObjStore &store, const std::vector<Line *> &tracks)
{
    std::vector<std::pair<TimeTicks, Line *>> timed;
    timed.reserve(tracks.size());
    for (Line *track : tracks)
        timed.emplace_back(store.trackStartTime(track).value_or(0), track);
    std::stable_sort(timed.begin(), timed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Line *> ordered;
    ordered.reserve(timed.size());
    for (const auto &[start, track] : timed)
        ordered.push_back(track);
    return ordered;
}

} // namespace pictrail
