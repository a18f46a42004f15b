/*
 * Encodes position fixes into the logger's flash layout and pads the result to whole sectors. Each
 * fix becomes earth-centred coordinates plus GPS week and time of week. It is written as a compact
 * record of deltas from the previous fix when it fits, otherwise as a full record. The last time,
 * week and position carry over between calls, so fixes must be appended in time order.
 */
#include "logsim/record_encoder.h"

#include <algorithm>
#include <cmath>

namespace pictrail::logsim {

namespace {

constexpr double kSemiMajor = 6378137.0;
constexpr double kEccentricitySquared = 0.0066943800649859955;
constexpr double kDegToRad = 3.141592653589793 / 180.0;

constexpr std::int64_t kWeekSeconds = 604800;
constexpr std::int64_t kGpsMinusUtcSeconds = 13;
constexpr std::int64_t kWeekField = 1024; // the record keeps the GPS week modulo 1024
constexpr std::int64_t kMaxIncrement = 0xFFFF;
constexpr std::int64_t kMaxDelta = 511;
constexpr std::int64_t kMinDelta = -512;

const TimeTicks kGpsEpoch = TicksFromCalendar(1980, 1, 6, 0, 0, 0);

// Fits a 10-bit field: rounded, capped at 1023, and 0 for zero, negative or NaN input, since the
// negated comparison also catches NaN; 0.4 km/h gives 0, 1500 gives 1023.
std::uint16_t speedField(double kmh)
{
    const double rounded = std::round(kmh);
    if (!(rounded > 0.0))
        return 0;
    return static_cast<std::uint16_t>(std::min(rounded, 1023.0));
}

// Delta coding of compact records: 0..511 as they are, -1..-512 as 512..1023.
std::uint32_t codeDelta(std::int64_t delta)
{
    return static_cast<std::uint32_t>(delta >= 0 ? delta : 511 - delta);
}

bool deltaFits(std::int64_t delta)
{
    return delta >= kMinDelta && delta <= kMaxDelta;
}

} // namespace

Ecef_S GeodeticToEcef(const GeoPos_S &position)
{
    const double lat = position.latitude * kDegToRad;
    const double lon = position.longitude * kDegToRad;
    const double sinLat = std::sin(lat);
    const double n = kSemiMajor / std::sqrt(1.0 - kEccentricitySquared * sinLat * sinLat);
    const double x = (n + position.altitude) * std::cos(lat) * std::cos(lon);
    const double y = (n + position.altitude) * std::cos(lat) * std::sin(lon);
    const double z = (n * (1.0 - kEccentricitySquared) + position.altitude) * sinLat;
    return {static_cast<std::int32_t>(std::lround(x)), static_cast<std::int32_t>(std::lround(y)),
            static_cast<std::int32_t>(std::lround(z))};
}

// Writes the low 16 bits high byte first; higher bits of word are dropped.
void RecordEncoder::putWord(std::uint32_t word)
{
    m_bytes.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFF));
    m_bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

bool RecordEncoder::append(const LogFix_S &fix)
{
    return append(GeodeticToEcef(fix.position), fix.utc, fix.speedKmh);
}

bool RecordEncoder::append(const Ecef_S &target, TimeTicks utc, double speedKmh)
{
    // Times before the epoch have no GPS week and are rejected with nothing written.
    if (utc < kGpsEpoch)
        return false;
    // Example: 1 week and 100 s after the epoch gives 604913 GPS seconds, so week 1 and time of
    // week 113.
    const std::int64_t gpsSeconds =
        static_cast<std::int64_t>((utc - kGpsEpoch) / kTicksPerSecond) + kGpsMinusUtcSeconds;
    const std::int64_t week = gpsSeconds / kWeekSeconds;
    const std::int64_t timeOfWeek = gpsSeconds % kWeekSeconds;

    const std::uint32_t speed = speedField(speedKmh);
    const std::int64_t increment = timeOfWeek - m_timeOfWeek;
    const std::int64_t dx = static_cast<std::int64_t>(target.x) - m_position.x;
    const std::int64_t dy = static_cast<std::int64_t>(target.y) - m_position.y;
    const std::int64_t dz = static_cast<std::int64_t>(target.z) - m_position.z;

    // Compact needs an earlier record, the same week, a forward step of at most 65535 s and every
    // axis delta within -512..511, so the first fix always goes full.
    const bool compactFits = m_started && week == m_week && increment >= 0 && increment <= kMaxIncrement &&
                             deltaFits(dx) && deltaFits(dy) && deltaFits(dz);
    if (compactFits) {
        const std::uint32_t cdx = codeDelta(dx);
        const std::uint32_t cdy = codeDelta(dy);
        const std::uint32_t cdz = codeDelta(dz);
        // Compact record of 8 bytes: flag and speed, increment, then x's 10-bit code with y's low
        // 6 bits, then y's high 4 bits above z's code.
        putWord(0x8000u | speed);
        putWord(static_cast<std::uint32_t>(increment));
        putWord((cdx << 6) | (cdy & 0x3F));
        putWord(((cdy >> 6) << 12) | cdz);
        ++m_compactRecords;
    } else {
        const auto tow = static_cast<std::uint32_t>(timeOfWeek);
        // Full record of 18 bytes: flag and speed, week modulo 1024 with the time of week's low 4
        // bits on top, the remaining time-of-week bits, then each coordinate as low word then high
        // word.
        putWord(0x4000u | speed);
        putWord(static_cast<std::uint32_t>(week % kWeekField) | ((tow & 0xF) << 12));
        putWord((tow >> 4) & 0xFFFF);
        for (const std::int32_t coordinate : {target.x, target.y, target.z}) {
            const auto bits = static_cast<std::uint32_t>(coordinate);
            putWord(bits & 0xFFFF);
            putWord(bits >> 16);
        }
        m_week = week;
        ++m_fullRecords;
    }
    m_started = true;
    m_timeOfWeek = timeOfWeek;
    m_position = target;
    return true;
}

void RecordEncoder::appendOtherRecord(std::uint16_t header)
{
    putWord(header);
}

std::vector<std::uint8_t> RecordEncoder::sectorImage() const
{
    std::vector<std::uint8_t> image = m_bytes;
    // At least one sector even when empty; one byte past a sector gives two.
    const std::size_t sectors = std::max<std::size_t>(1, (image.size() + kSectorSize - 1) / kSectorSize);
    image.resize(sectors * kSectorSize, 0xFF);
    return image;
}

} // namespace pictrail::logsim
