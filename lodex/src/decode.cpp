/*
 * Turns log records into state updates and geodetic output. Decompress reads a record body through
 * readFully and applies it to the caller's LodexState_S only when the whole body arrived. It then
 * derives longitude, latitude and altitude from the state's earth-centred coordinates, and a UTC
 * time from its week and time of week. Full records replace week, time, coordinates and speed,
 * while compact records add a time increment and three small deltas to them, so a compact record's
 * result depends on the records before it.
 */
#include "lodex.h"

#include <cmath>
#include <cstdint>

namespace {

// WGS 84, with the eccentricity the logger's own firmware uses.
constexpr double kSemiMajor = 6378137.0;
constexpr double kSemiMinor = 6356752.314;
// The prime-vertical radius uses this constant, while the latitude formula derives its
// eccentricities from the two axes.
constexpr double kEccentricitySquared = 0.0066943800649859955;
constexpr double kRadToDeg = 57.29577951308232;

constexpr int kGpsWeekSeconds = 604800;
constexpr int kGpsMinusUtcSeconds = 13;
constexpr int kRecordWeekOffset = 1024;

std::uint16_t bigEndianWord(const std::uint8_t *bytes)
{
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// Compact deltas are sign-and-magnitude-like: 512 is -1, 1023 is -512.
std::int16_t decodeDelta(unsigned coded)
{
    // Values below 512 are kept as they are; 700 gives 511 - 700 = -189.
    return static_cast<std::int16_t>(coded < 512 ? static_cast<int>(coded) : 511 - static_cast<int>(coded));
}

// Reads until `count` bytes arrived or the stream ends; a stream may deliver in pieces.
std::size_t readFully(LodexInStream_S *in, std::uint8_t *buffer, std::size_t count)
{
    if (in == nullptr || in->read == nullptr)
        return 0;
    std::size_t total = 0;
    while (total < count) {
        const std::size_t got = in->read(in->context, buffer + total, count - total);
        // A stream that reports more than was asked is treated like one that ended, so total never
        // exceeds count.
        if (got == 0 || got > count - total)
            break;
        total += got;
    }
    return total;
}

void applyFullRecord(const std::uint8_t *body, std::uint16_t header, LodexState_S &state)
{
    const std::uint32_t w1 = bigEndianWord(body);
    const std::uint32_t w2 = bigEndianWord(body + 2);
    auto coordinate = [body](int offset) {
        const std::uint32_t low = bigEndianWord(body + offset);
        const std::uint32_t high = bigEndianWord(body + offset + 2);
        // Each coordinate is two big-endian words with the low word first, so bytes 00 01 00 02
        // give 0x00020001 = 131073.
        return static_cast<std::int32_t>(low | (high << 16));
    };
    // Week is the first word's low 10 bits; time of week puts the second word above the first
    // word's top 4 bits, kept to 20 bits, and bits 10 and 11 of the first word are not read.
    state.week = static_cast<std::int32_t>(w1 & 0x3FF);
    state.timeOfWeek = ((w2 << 4) | (w1 >> 12)) & 0xFFFFF;
    state.x = coordinate(4);
    state.y = coordinate(8);
    state.z = coordinate(12);
    // Speed is the header's low 10 bits for both record types, so a null header in Decompress
    // gives speed 0.
    state.speed = header & 0x3FF;
    state.dx = state.dy = state.dz = 0;
}

void applyCompactRecord(const std::uint8_t *body, std::uint16_t header, LodexState_S &state)
{
    const unsigned v1 = bigEndianWord(body);
    const unsigned v2 = bigEndianWord(body + 2);
    const unsigned v3 = bigEndianWord(body + 4);
    state.lastIncrement = static_cast<std::uint16_t>(v1);
    state.speed = header & 0x3FF;
    state.dx = decodeDelta(v2 >> 6);
    // dx is the second word's top 10 bits, dy puts the third word's top 4 bits above the second
    // word's low 6, and dz is the third word's low 10 bits, so bits 10 and 11 of the third word
    // are not read.
    state.dy = decodeDelta(((v3 >> 12) << 6) | (v2 & 0x3F));
    state.dz = decodeDelta(v3 & 0x3FF);
    state.timeOfWeek += v1;
    // The logger's coordinates are 32-bit registers: wrap rather than overflow.
    state.x = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.x) + static_cast<std::uint32_t>(state.dx));
    state.y = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.y) + static_cast<std::uint32_t>(state.dy));
    state.z = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.z) + static_cast<std::uint32_t>(state.dz));
}

// One-step Bowring conversion from earth-centred coordinates to geodetic ones.
void ecefToGeodetic(double x, double y, double z, double &longitude, double &latitude, double &altitude)
{
    const double p = std::sqrt(x * x + y * y);
    if (p == 0.0 && z == 0.0) {
        // The formula divides 0 by 0 here; the centre of the earth reads as (0, 0) at -a.
        longitude = 0.0;
        latitude = 0.0;
        altitude = -kSemiMajor;
        return;
    }
    const double a2 = kSemiMajor * kSemiMajor;
    const double b2 = kSemiMinor * kSemiMinor;
    const double theta = std::atan((z * kSemiMajor) / (p * kSemiMinor));
    const double ep2 = (a2 - b2) / b2;
    const double e2b = (a2 - b2) / a2;
    const double sinTheta = std::sin(theta);
    const double cosTheta = std::cos(theta);
    const double lat = std::atan2(z + ep2 * kSemiMinor * sinTheta * sinTheta * sinTheta,
                                  p - e2b * kSemiMajor * cosTheta * cosTheta * cosTheta);
    const double lon = std::atan2(y, x);
    const double sinLat = std::sin(lat);
    const double n = kSemiMajor / std::sqrt(1.0 - kEccentricitySquared * sinLat * sinLat);
    altitude = p / std::cos(lat) - n;
    latitude = lat * kRadToDeg;
    longitude = lon * kRadToDeg;
}

} // namespace

extern "C" {

uint8_t get_data_type(uint32_t header)
{
    const bool bit15 = (header & 0x8000u) != 0;
    const bool bit14 = (header & 0x4000u) != 0;
    // Only 01 and 10 in the top two bits are position records; 00 and 11, which includes the end
    // marker 0xFFFF, give OTHER.
    if (bit14 && !bit15)
        return LODEX_RECORD_FULL;
    if (bit15 && !bit14)
        return LODEX_RECORD_COMPACT;
    return LODEX_RECORD_OTHER;
}

int Decompress(uint8_t type, uint16_t *header, LodexInStream_S *in, GpsTime_S *time, LodexState_S *state,
               double *longitude, double *latitude, double *altitude)
{
    if (state == nullptr)
        return 0;
    const std::uint16_t headerWord = header != nullptr ? *header : 0;
    std::uint8_t body[LODEX_FULL_BODY];
    std::size_t bodyRead = 0;
    if (type == LODEX_RECORD_FULL) {
        bodyRead = readFully(in, body, LODEX_FULL_BODY);
        // A short body leaves the state untouched.
        if (bodyRead == LODEX_FULL_BODY)
            applyFullRecord(body, headerWord, *state);
    } else if (type == LODEX_RECORD_COMPACT) {
        bodyRead = readFully(in, body, LODEX_COMPACT_BODY);
        if (bodyRead == LODEX_COMPACT_BODY)
            applyCompactRecord(body, headerWord, *state);
    }

    double lon = 0.0;
    double lat = 0.0;
    double alt = 0.0;
    // This runs for every type and also after a short read, so those calls report the state's
    // existing position and time.
    ecefToGeodetic(state->x, state->y, state->z, lon, lat, alt);
    if (longitude != nullptr)
        *longitude = lon;
    if (latitude != nullptr)
        *latitude = lat;
    if (altitude != nullptr)
        *altitude = alt;
    if (time != nullptr)
        convert_gps_time_to_utc(static_cast<int16_t>(state->week + kRecordWeekOffset), state->timeOfWeek, time);
    return static_cast<int>(bodyRead);
}

void convert_gps_time_to_utc(int16_t week, double timeOfWeek, GpsTime_S *time)
{
    if (time == nullptr)
        return;
    // The logger computes in 32-bit registers: reduce the whole seconds modulo 2^32 so that
    // out-of-range input wraps the way it does there instead of overflowing.
    double whole = std::isfinite(timeOfWeek) ? std::floor(timeOfWeek) : 0.0;
    const double fraction = std::isfinite(timeOfWeek) ? timeOfWeek - whole : 0.0;
    whole = std::fmod(whole, 4294967296.0);
    const auto wholeSeconds = static_cast<std::uint32_t>(static_cast<std::int64_t>(whole));
    // The sum is computed in uint32_t so that it wraps, then read as signed: week 0 with time of
    // week 13 gives s = 0.
    const std::int32_t s =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(week) * static_cast<std::uint32_t>(kGpsWeekSeconds) +
                                  wholeSeconds - static_cast<std::uint32_t>(kGpsMinusUtcSeconds));

    const std::int32_t days = s / 86400;
    const std::int32_t secondsOfDay = s - days * 86400;
    // For s = 0: days is 0, y = 5 / 365 = 0, year is 1980 and dayOfYear = 0 + 5 - 0 - 0 = 5.
    const std::int32_t y = (days - (days + 1406) / 1461 + 5) / 365;
    const std::int32_t year = 1980 + y;
    const std::int32_t dayOfYear = days + 5 - 365 * y - (y + 3) / 4;

    static constexpr std::int32_t kLeapTable[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
    static constexpr std::int32_t kCommonTable[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    // Each table holds the days before each month's start, and the leap table is picked by year %
    // 4 alone.
    const std::int32_t *table = (year % 4 == 0) ? kLeapTable : kCommonTable;
    std::int32_t month = 13;
    for (std::int32_t i = 1; i <= 12; ++i) {
        // The first month whose cumulative count exceeds dayOfYear is chosen: day 5 is below 31,
        // so the month is January and the day is 5 - 0 + 1 = 6.
        if (dayOfYear < table[i]) {
            month = i;
            break;
        }
    }
    const std::int32_t day = dayOfYear - table[month - 1] + 1;

    std::int32_t hour = secondsOfDay / 3600;
    if (hour > 23)
        hour = 23;
    std::int32_t minute = (secondsOfDay - hour * 3600) / 60;
    if (minute > 59)
        minute = 59;
    const std::int32_t second = secondsOfDay - (hour * 60 + minute) * 60;

    time->year = static_cast<uint16_t>(year);
    time->month = static_cast<uint16_t>(month);
    time->day = static_cast<uint16_t>(day);
    time->hour = static_cast<uint8_t>(hour);
    time->minute = static_cast<uint8_t>(minute);
    time->second = static_cast<float>(second + fraction);
}

} // extern "C"
