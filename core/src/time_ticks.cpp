/*
 * Converts between broken-down calendar times and TimeTicks, a count of ticks from the day
 * kEpochDays names. The conversion uses integer day arithmetic over 400-year eras and no library
 * time functions. TicksFromCalendar normalizes the month, counts days and then seconds, and scales
 * by kTicksPerSecond; CalendarFromTicks runs the same steps backwards. The GPS variants wrap these
 * two, and the bias helpers shift ticks by whole minutes.
 */
#include "core/time_ticks.h"

#include "core/numeric.h"
#include "lodex.h"

namespace pictrail {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
constexpr std::int64_t daysFromCivil(std::int64_t year, int month, int day)
{
    // January and February count as the last months of the previous year, so a leap day falls at
    // the end of the counted year.
    year -= month <= 2;
    // Floor division, so negative years land in the right 400-year era of exactly 146097 days.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Months are counted from March as 0; (153 * m + 2) / 5 gives the days before month m, for
    // example May (m = 2) gives 61 = 31 + 30.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

CivilDate civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // The divisions take out the leap days at 4, 100 and 400 year steps, so dividing by 365 yields
    // the year within the era, 0 to 399.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February move back into the following year, undoing the shift that daysFromCivil
    // makes.
    return {yearOfEra + era * 400 + (month <= 2), month, day};
}

// Subtracting this day count moves day numbers onto the tick epoch.
constexpr std::int64_t kEpochDays = daysFromCivil(1601, 1, 1);

// A signed copy, so a negative bias is multiplied in signed 64-bit arithmetic.
constexpr std::int64_t kSignedTicksPerMinute = static_cast<std::int64_t>(kTicksPerMinute);

} // namespace

TimeTicks TicksFromCalendar(int year, int month, int day, int hour, int minute, int second)
{
    // Carry months beyond 1..12 into the year so every input has one meaning.
    std::int64_t fullYear = year;
    std::int64_t monthIndex = static_cast<std::int64_t>(month) - 1;
    // Floor division carries the month into the year. Month 0 becomes December of the year before
    // (index -1 gives year - 1 and index 11), and month 14 becomes February of the next year.
    fullYear += monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    monthIndex -= (monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12) * 12;

    // The day is added as an offset, so day 0 or 32 rolls into the neighbouring month; hours,
    // minutes and seconds roll over the same way.
    const std::int64_t days = daysFromCivil(fullYear, static_cast<int>(monthIndex) + 1, 1) + (day - 1) - kEpochDays;
    const std::int64_t seconds =
        days * 86400 + static_cast<std::int64_t>(hour) * 3600 + static_cast<std::int64_t>(minute) * 60 + second;
    // Times before the epoch clamp to tick 0.
    if (seconds < 0)
        return 0;
    return static_cast<TimeTicks>(seconds) * kTicksPerSecond;
}

CalendarTime_S CalendarFromTicks(TimeTicks ticks)
{
    // Any part of a second below kTicksPerSecond is dropped.
    const std::int64_t seconds = static_cast<std::int64_t>(ticks / kTicksPerSecond);
    const std::int64_t days = seconds / 86400;
    const std::int64_t secondOfDay = seconds % 86400;
    const CivilDate date = civilFromDays(days + kEpochDays);
    CalendarTime_S calendar;
    calendar.year = static_cast<int>(date.year);
    calendar.month = date.month;
    calendar.day = date.day;
    calendar.hour = static_cast<int>(secondOfDay / 3600);
    calendar.minute = static_cast<int>(secondOfDay / 60 % 60);
    calendar.second = static_cast<int>(secondOfDay % 60);
    // With day 0 a Monday, adding 1 makes Sunday 0 and Saturday 6.
    calendar.dayOfWeek = static_cast<int>((days + 1) % 7); // 1601-01-01 was a Monday
    return calendar;
}

TimeTicks TicksFromGpsTime(const GpsTime_S &time)
{
    // The seconds pass through truncToInt, so no fraction of a second reaches the ticks.
    return TicksFromCalendar(time.year, time.month, time.day, time.hour, time.minute, truncToInt(time.second));
}

GpsTime_S GpsTimeFromTicks(TimeTicks ticks)
{
    const CalendarTime_S calendar = CalendarFromTicks(ticks);
    GpsTime_S time{};
    // The narrowing casts assume the calendar fields fit these types; seconds come back as whole
    // values stored in a float.
    time.year = static_cast<uint16_t>(calendar.year);
    time.month = static_cast<uint16_t>(calendar.month);
    time.day = static_cast<uint16_t>(calendar.day);
    time.hour = static_cast<uint8_t>(calendar.hour);
    time.minute = static_cast<uint8_t>(calendar.minute);
    time.second = static_cast<float>(calendar.second);
    return time;
}

// The bias is what local time adds to reach UTC: a bias of -60 turns 10:00 local into 09:00 UTC.
// UtcToDisplay undoes it.
TimeTicks LocalToUtc(TimeTicks local, int biasMinutes)
{
    return local + static_cast<TimeTicks>(static_cast<std::int64_t>(biasMinutes) * kSignedTicksPerMinute);
}

TimeTicks UtcToDisplay(TimeTicks utc, int displayBiasMinutes)
{
    return utc - static_cast<TimeTicks>(static_cast<std::int64_t>(displayBiasMinutes) * kSignedTicksPerMinute);
}

} // namespace pictrail
