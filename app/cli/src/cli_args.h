#pragma once

#include "photo/shift_time.h"

#include <QString>

#include <optional>
#include <vector>

namespace pictrail::cli {

// A time shift written as "[+|-]<n>d<n>h<n>m<n>s": each part optional but at least one, in
// that order ("-1h30m", "+2d", "90s"). None, with `error` set, when the text is not one.
std::optional<PhotoTimeShift_S> ParseTimeShift(const QString &text, QString *error);

// Which tracks to keep: "all", "none" or 1-based numbers and ranges ("1,3,5-7").
struct TrackChoice_S {
    bool all = false;
    std::vector<int> numbers; // sorted, without repeats; empty with `all` false: none
};
std::optional<TrackChoice_S> ParseTrackChoice(const QString &text, QString *error);

// The ticks of `count` listed tracks; none, with `error` set, when a number is beyond them.
std::optional<std::vector<bool>> TicksFor(const TrackChoice_S &choice, std::size_t count, QString *error);

} // namespace pictrail::cli
