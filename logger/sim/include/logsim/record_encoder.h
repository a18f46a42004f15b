#pragma once

#include "core/geo.h"
#include "core/time_ticks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictrail::logsim {

// One timed position as the logger's receiver delivers it.
struct LogFix_S {
    GeoPos_S position;
    TimeTicks utc = 0; // whole seconds
    double speedKmh = 0.0;
};

// Earth-centred earth-fixed coordinates in whole metres, as the logger stores them.
struct Ecef_S {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
};

Ecef_S GeodeticToEcef(const GeoPos_S &position);

inline constexpr std::size_t kSectorSize = 4096;

// The logger's side of the log codec: turns fixes into the record stream it keeps in flash.
// A compact record follows whenever the time increment and the three deltas fit, a full
// record otherwise (and at the start and at every change of GPS week).
class RecordEncoder {
public:
    // Appends the record for one fix. The week field keeps the GPS week modulo 1024, as a
    // logger does, so a fix of 2025 reads back in the 1999-2019 era of the decoder. False,
    // with nothing appended, for a time before the GPS epoch (1980-01-06).
    bool append(const LogFix_S &fix);
    bool append(const Ecef_S &position, TimeTicks utc, double speedKmh);

    // Appends a header that is not a position record (record type 0).
    void appendOtherRecord(std::uint16_t header);

    const std::vector<std::uint8_t> &bytes() const { return m_bytes; }

    // The log as the logger's flash holds it: whole sectors, the unwritten rest 0xFF.
    std::vector<std::uint8_t> sectorImage() const;

    std::size_t fullRecords() const { return m_fullRecords; }
    std::size_t compactRecords() const { return m_compactRecords; }

private:
    void putWord(std::uint32_t word);

    std::vector<std::uint8_t> m_bytes;
    bool m_started = false;
    std::int64_t m_week = 0;       // full GPS week of the last full record
    std::int64_t m_timeOfWeek = 0; // as the decoder will hold it
    Ecef_S m_position;
    std::size_t m_fullRecords = 0;
    std::size_t m_compactRecords = 0;
};

} // namespace pictrail::logsim
