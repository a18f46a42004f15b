#pragma once

#include "core/geo.h"
#include "core/time_ticks.h"
#include "logsim/record_encoder.h"

#include <QDate>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pictrail::logsim {

// The logger's line rates by rate index (message 0x05).
inline constexpr std::array<int, 6> kLineRates = {4800, 9600, 19200, 38400, 57600, 115200};
inline constexpr int kRateIndex9600 = 1;
inline constexpr int kRateIndex57600 = 4;

// The most entry bytes one 0x95 frame carries: the program reads reply lines of at most 100
// bytes, and a frame is its payload plus seven bytes.
inline constexpr std::size_t kMaxEntryBytes = 92;

// Ways the simulated logger misbehaves, to drive the program's failure paths.
enum class SimFault : unsigned {
    Silent,            // never answers, no NMEA
    Refuse,            // answers every message with 0x84
    BadChecksumOnce,   // the first sector transfer carries a wrong checksum
    BadChecksumAlways, // every sector transfer carries a wrong checksum
    CutSector,         // the first sector transfer stops halfway and the logger goes quiet
    Garbage,           // lines of random bytes between frames and before replies
    NmeaFlood,         // bursts of NMEA faster than the line, more than 1000 bytes at once
    Disconnect,        // the logger goes away after its second sector transfer
    NoStatus,          // acknowledges the status query but never sends the status
    Slow,              // pauses 50 ms between the pieces of a sector transfer
};

struct SimFaultName_S {
    SimFault fault;
    std::string_view name;
    std::string_view help;
};
std::span<const SimFaultName_S> SimFaultNames();
std::optional<SimFault> SimFaultFromName(std::string_view name);

// The firmware revision date of the version reply, the year within the century.
struct SimFirmware_S {
    int year = 8;
    int month = 3;
    int day = 15;
};
// Revisions before 07-07-13 read their log with message 0x16 and log speeds in knots.
bool IsOldSimFirmware(const SimFirmware_S &firmware);

// Logging criteria in the logger's order (maximum and minimum time, distance, speed) and
// the two flag bytes.
struct SimCriteria_S {
    std::array<std::uint32_t, 6> values = {3600, 5, 0, 50, 0, 0};
    std::array<std::uint8_t, 2> flags = {1, 0};
};

struct DeviceSetup_S {
    int totalSectors = 256;
    SimFirmware_S firmware;
    int startRateIndex = kRateIndex9600;
    SimCriteria_S criteria;
    std::vector<SimFault> faults;
    std::uint64_t seed = 0x10660E;
};

// What the flash holds: the written log ends at the first 0xFFFF header or at the end.
struct LogSummary_S {
    std::size_t usedBytes = 0;
    std::size_t positions = 0;
    std::optional<GeoPos_S> lastPosition;
};
LogSummary_S SummariseLog(std::span<const std::uint8_t> flash);

// How the old-firmware entry read cuts the log into 0x95 frames: the entry byte counts, in
// order. Every frame fits a reply line, holds no 0D 0A before its own line end, and does not
// carry the end pattern (0xFF in the second to fourth bytes after the id). A frame of one
// entry byte always qualifies, so every log can be cut; longer frames are taken wherever the
// rest can still be cut.
std::vector<std::size_t> PlanEntryFrames(std::span<const std::uint8_t> log);

// One step of what the logger puts on its line.
struct LineAction_S {
    enum class Kind { Send, Pause, SetRate, Disconnect };
    Kind kind = Kind::Send;
    std::vector<std::uint8_t> bytes; // Send
    bool paced = true;               // Send: at the line rate; false: as fast as the pty takes it
    int milliseconds = 0;            // Pause
    int rate = 0;                    // SetRate: the rate now in force, bit/s
};

// The logger's side of the protocol, without the pseudo-terminal: bytes from the program go
// in, the logger's output comes out as a queue of line actions that the caller plays at the
// line's pace.
class LoggerDevice {
public:
    // `flash` is the image of the log as the logger's flash holds it (0xFF beyond the log).
    LoggerDevice(const DeviceSetup_S &setup, std::vector<std::uint8_t> flash);

    // Bytes the program sent while its end of the line ran at `clientRate` bit/s. At any
    // other rate than the logger's they are noise to it and are dropped.
    void receive(std::span<const std::uint8_t> bytes, int clientRate);
    // The receiver's once-a-second output while idle, stamped with `utcNow`.
    void secondPassed(TimeTicks utcNow);

    bool hasAction() const { return !m_actions.empty(); }
    // The next action; a rate change takes effect as it is taken.
    LineAction_S takeAction();

    // What the program's end of the line, running at `clientRate`, makes of bytes the
    // logger sends: the bytes themselves at the logger's rate, a few bytes of noise else.
    std::vector<std::uint8_t> onTheLine(std::span<const std::uint8_t> bytes, int clientRate);

    int rate() const { return kLineRates[static_cast<std::size_t>(m_rateIndex)]; }
    std::size_t logBytes() const { return m_logBytes; }

    // Receives a line of text for every message received and sent.
    void setTrace(std::function<void(const std::string &)> trace) { m_trace = std::move(trace); }

private:
    bool has(SimFault fault) const;
    std::uint32_t nextRandom();
    void trace(const std::string &text) const;
    void handleFrame(const std::vector<std::uint8_t> &payload);
    void send(std::vector<std::uint8_t> bytes, bool paced = true);
    void pause(int milliseconds);
    void sendReply(const std::vector<std::uint8_t> &payload, const std::string &what);
    void acknowledge(std::uint8_t id);
    void refuse(std::uint8_t id);
    void sendVersion();
    void sendStatus();
    void sendSector(int sector);
    void sendEntries();
    void setCriteria(const std::vector<std::uint8_t> &payload);
    void clearLog();
    void changeRate(int rateIndex);
    void sendNmea(TimeTicks utcNow);
    void sendGarbageLine();
    void sendFloodBurst(TimeTicks utcNow);

    DeviceSetup_S m_setup;
    std::vector<std::uint8_t> m_flash;
    std::size_t m_logBytes = 0;
    GeoPos_S m_position;
    SimCriteria_S m_criteria;
    int m_rateIndex;
    std::vector<std::uint8_t> m_input;
    std::deque<LineAction_S> m_actions;
    std::uint64_t m_random;
    int m_sectorTransfers = 0;
    bool m_quiet = false;         // after a cut transfer, until the next message
    int m_secondsSinceReply = 0;  // keeps flood bursts away from replies
    TimeTicks m_lastNmeaTime = 0; // stamps the bursts that precede replies
    std::function<void(const std::string &)> m_trace;
};

// The simulator's command line.
struct SimOptions_S {
    enum class Source { Trip, LogFile, Gpx };
    Source source = Source::Trip;
    std::string sourcePath;
    std::optional<QDate> tripDate; // none: the day before today
    DeviceSetup_S device;
    std::string linkPath;
    bool untilStdinCloses = false;
    int lineSpeedup = 1; // bytes travel this many times faster than the line rate allows
    bool quiet = false;
    bool verbose = false;
};
struct SimOptionsParse_S {
    SimOptions_S options;
    std::string error;  // what is wrong with the command line, naming the option
    std::string output; // the help or version asked for: print it and end
};
SimOptionsParse_S ParseSimOptions(const std::vector<std::string> &args);

// Limits on GPX input, which comes from anywhere.
struct GpxLimits_S {
    std::int64_t maxBytes = 64 * 1024 * 1024;
    std::size_t maxPoints = 1'000'000;
};
struct GpxRead_S {
    std::vector<LogFix_S> fixes;
    std::size_t skipped = 0; // track points without lat, lon, ele or time
    std::string error;
};
// Every trkpt with lat, lon, ele and time becomes a fix; the speed is the one travelled since
// the segment's previous point.
GpxRead_S ReadGpxFixes(const std::string &path, const GpxLimits_S &limits = {});

// The sample trip on `date`, each fix at its own time of day.
std::vector<LogFix_S> SampleTripFixesOn(const QDate &date);

struct SimLog_S {
    std::vector<std::uint8_t> flash;
    std::size_t positions = 0; // position records in the written log
    std::size_t skipped = 0;   // GPX track points without lat, lon, ele or time
    std::string error;
};
// Encodes the fixes as the logger stores them; old firmware keeps its speeds in knots.
SimLog_S EncodeSimLog(const std::vector<LogFix_S> &fixes, bool speedInKnots);
// The flash image the options ask for, checked against the flash size. `today` (UTC) dates
// the default trip.
SimLog_S LoadSimLog(const SimOptions_S &options, const QDate &today);

} // namespace pictrail::logsim
