#pragma once

#include "core/geo.h"
#include "core/time_ticks.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pictrail::logsim {

inline constexpr std::uint8_t kFrameStart1 = 0xA0;
inline constexpr std::uint8_t kFrameStart2 = 0xA1;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kLf = 0x0A;

inline constexpr std::uint8_t kMsgRestart = 0x01;
inline constexpr std::uint8_t kMsgQueryVersion = 0x02;
inline constexpr std::uint8_t kMsgSetRate = 0x05;
inline constexpr std::uint8_t kMsgReadEntries = 0x16;
inline constexpr std::uint8_t kMsgQueryStatus = 0x17;
inline constexpr std::uint8_t kMsgSetCriteria = 0x18;
inline constexpr std::uint8_t kMsgClearLog = 0x19;
inline constexpr std::uint8_t kMsgReadSector = 0x1B;
inline constexpr std::uint8_t kReplyVersion = 0x80;
inline constexpr std::uint8_t kReplyAck = 0x83;
inline constexpr std::uint8_t kReplyRefused = 0x84;
inline constexpr std::uint8_t kReplyStatus = 0x94;
inline constexpr std::uint8_t kReplyLogEntry = 0x95;

std::uint8_t XorOf(std::span<const std::uint8_t> bytes);

// A0 A1, the payload length big-endian, the payload, its XOR, 0D 0A.
std::vector<std::uint8_t> FrameOf(std::span<const std::uint8_t> payload);

// The entry read's last frame: 0xFF in the line's bytes 6, 7 and 8 (the second to fourth
// bytes after the id), which is what the program stops at. Its entry bytes read as erased
// flash, so a program that keeps them still finds the log's end there.
std::vector<std::uint8_t> EntryEndFrame();

// A $GPGGA and a $GPRMC sentence for a receiver standing at `position` at `utc`.
std::string NmeaPair(const GeoPos_S &position, TimeTicks utc);

} // namespace pictrail::logsim
