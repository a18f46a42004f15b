#include "sim_protocol_p.h"

#include "logsim/simulator.h"

#include "lodex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pictrail::logsim {

std::uint8_t XorOf(std::span<const std::uint8_t> bytes)
{
    std::uint8_t value = 0;
    for (const std::uint8_t byte : bytes)
        value ^= byte;
    return value;
}

std::vector<std::uint8_t> FrameOf(std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(payload.size() + 7);
    frame.push_back(kFrameStart1);
    frame.push_back(kFrameStart2);
    frame.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    frame.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(XorOf(payload));
    frame.push_back(kCr);
    frame.push_back(kLf);
    return frame;
}

std::vector<std::uint8_t> EntryEndFrame()
{
    const std::uint8_t payload[] = {kReplyLogEntry, 0xFF, 0xFF, 0xFF, 0xFF};
    return FrameOf(payload);
}

namespace {

// ddmm.mmmm (or dddmm.mmmm) in whole arithmetic, so no locale can put a comma in it.
std::string nmeaAngle(double degrees, int degreeDigits)
{
    const long long tenThousandths = std::llround(std::fabs(degrees) * 60.0 * 10000.0);
    const long long wholeDegrees = tenThousandths / 600000;
    const long long minutes = tenThousandths % 600000;
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld%02lld.%04lld", degreeDigits, wholeDegrees, minutes / 10000,
                  minutes % 10000);
    return text;
}

std::string nmeaSentence(const std::string &body)
{
    std::uint8_t checksum = 0;
    for (const char c : body)
        checksum ^= static_cast<std::uint8_t>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", checksum);
    return "$" + body + tail;
}

} // namespace

std::string NmeaPair(const GeoPos_S &position, TimeTicks utc)
{
    const CalendarTime_S time = CalendarFromTicks(utc);
    const std::string lat = nmeaAngle(position.latitude, 2) + (position.latitude < 0 ? ",S" : ",N");
    const std::string lon = nmeaAngle(position.longitude, 3) + (position.longitude < 0 ? ",W" : ",E");
    const long long tenthsOfMetre = std::llround(position.altitude * 10.0);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d%02d%02d.000", time.hour, time.minute, time.second);
    char altitude[32];
    std::snprintf(altitude, sizeof altitude, "%s%lld.%lld", tenthsOfMetre < 0 ? "-" : "",
                  std::llabs(tenthsOfMetre) / 10, std::llabs(tenthsOfMetre) % 10);
    char date[16];
    std::snprintf(date, sizeof date, "%02d%02d%02d", time.day, time.month, time.year % 100);
    return nmeaSentence("GPGGA," + std::string(clock) + "," + lat + "," + lon + ",1,08,1.0," + altitude +
                        ",M,0.0,M,,") +
           nmeaSentence("GPRMC," + std::string(clock) + ",A," + lat + "," + lon + ",0.00,0.00," + date + ",,,A");
}

std::vector<std::size_t> PlanEntryFrames(std::span<const std::uint8_t> log)
{
    std::vector<std::size_t> plan;
    for (std::size_t at = 0; at < log.size();) {
        // One entry byte always makes a good frame: its line's bytes 6 to 8 are the checksum
        // and the line end, and a 0x0D entry byte meets a checksum of 0x98, not 0x0A.
        std::size_t longest = 1;
        std::uint8_t checksum = kReplyLogEntry;
        const std::size_t most = std::min(kMaxEntryBytes, log.size() - at);
        for (std::size_t n = 1; n <= most; ++n) {
            const std::uint8_t last = log[at + n - 1];
            // The program's line would end inside this frame and every longer one.
            if (n >= 2 && log[at + n - 2] == kCr && last == kLf)
                break;
            checksum ^= last;
            if (last == kCr && checksum == kLf)
                continue;
            // The line's bytes 6 to 8 are the entry bytes 1 to 3, or the checksum and the
            // line end in frames shorter than four entry bytes.
            const auto lineByte = [&](std::size_t k) -> std::uint8_t {
                const std::size_t entry = k - 5;
                return entry < n ? log[at + entry] : entry == n ? checksum : entry == n + 1 ? kCr : kLf;
            };
            if (lineByte(6) == 0xFF && lineByte(7) == 0xFF && lineByte(8) == 0xFF)
                continue;
            longest = n;
        }
        plan.push_back(longest);
        at += longest;
    }
    return plan;
}

namespace {

struct SpanStream {
    std::span<const std::uint8_t> bytes;
};

std::size_t readSpan(void *context, void *buffer, std::size_t count)
{
    auto &stream = *static_cast<SpanStream *>(context);
    const std::size_t delivered = std::min(count, stream.bytes.size());
    std::copy_n(stream.bytes.begin(), delivered, static_cast<std::uint8_t *>(buffer));
    stream.bytes = stream.bytes.subspan(delivered);
    return delivered;
}

} // namespace

LogSummary_S SummariseLog(std::span<const std::uint8_t> flash)
{
    LogSummary_S summary;
    LodexState_S state{};
    std::size_t at = 0;
    while (flash.size() - at >= 2) {
        const auto header = static_cast<std::uint16_t>((flash[at] << 8) | flash[at + 1]);
        if (header == LODEX_END_OF_LOG)
            break;
        const std::uint8_t type = get_data_type(header);
        SpanStream stream{flash.subspan(at + 2)};
        LodexInStream_S in{&stream, &readSpan};
        GpsTime_S time{};
        double longitude = 0.0;
        double latitude = 0.0;
        double altitude = 0.0;
        std::uint16_t scratch = header;
        const int body = Decompress(type, &scratch, &in, &time, &state, &longitude, &latitude, &altitude);
        if (body < lodex_body_size(type)) {
            // A record cut off by the end of the image: the written part runs to the end.
            at = flash.size();
            break;
        }
        at += 2 + static_cast<std::size_t>(body);
        if (type != LODEX_RECORD_OTHER) {
            ++summary.positions;
            summary.lastPosition = GeoPos_S{longitude, latitude, altitude};
        }
    }
    // A lone byte after the last record is part of what was written, unless it is erased.
    if (at + 1 == flash.size() && flash[at] != 0xFF)
        at = flash.size();
    summary.usedBytes = at;
    return summary;
}

} // namespace pictrail::logsim
