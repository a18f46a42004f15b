#pragma once

#include <cstdint>

struct GpsTime_S;

namespace pictrail {

// A point in time: 100-nanosecond ticks since 1601-01-01 00:00:00 UTC.
using TimeTicks = std::uint64_t;

inline constexpr TimeTicks kTicksPerSecond = 10'000'000;
inline constexpr TimeTicks kTicksPerMinute = 60 * kTicksPerSecond;
inline constexpr TimeTicks kTicksPerHour = 60 * kTicksPerMinute;
inline constexpr TimeTicks kTicksPerDay = 24 * kTicksPerHour;

// The calendar fields of a TimeTicks.
struct CalendarTime_S {
    int year = 1601;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int dayOfWeek = 1; // 0 Sunday to 6 Saturday
};

// Whole-second ticks of a UTC calendar date; fields out of their range carry over (month 13
// is January of the next year). Dates before 1601 give 0.
TimeTicks TicksFromCalendar(int year, int month, int day, int hour, int minute, int second);

CalendarTime_S CalendarFromTicks(TimeTicks ticks);

// The decoder's calendar time as ticks, the fraction of a second dropped.
TimeTicks TicksFromGpsTime(const GpsTime_S &time);
GpsTime_S GpsTimeFromTicks(TimeTicks ticks);

// Two times as stored: high half first.
inline std::uint32_t ticksHigh(TimeTicks ticks)
{
    return static_cast<std::uint32_t>(ticks >> 32);
}
inline std::uint32_t ticksLow(TimeTicks ticks)
{
    return static_cast<std::uint32_t>(ticks);
}
inline TimeTicks ticksFromHalves(std::uint32_t high, std::uint32_t low)
{
    return (static_cast<TimeTicks>(high) << 32) | low;
}

// Time-zone bias: minutes such that UTC = local time + bias (UTC+08:00 is -480).
// A camera's local time to UTC.
TimeTicks LocalToUtc(TimeTicks local, int biasMinutes);
// A UTC instant to the display zone.
TimeTicks UtcToDisplay(TimeTicks utc, int displayBiasMinutes);

} // namespace pictrail
