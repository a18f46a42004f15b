/*
 * Simulates the logger at the far end of a serial line. receive gathers bytes sent at the logger's
 * current rate, cuts them into checksummed frames and hands each to handleFrame. The answer is
 * never written directly: it is queued as line actions (byte pieces, pauses, rate switches, a
 * disconnect) that the caller drains with takeAction, and a rate switch takes hold only when its
 * action is taken. secondPassed adds NMEA output once a second while nothing waits in the queue.
 * The faults in the setup alter replies, sector transfers and idle output along the way.
 */
#include "logsim/simulator.h"

#include "sim_protocol_p.h"

#include <algorithm>
#include <cstdio>

namespace pictrail::logsim {

namespace {

// SimFaultFromName matches these names exactly; SimFaultNames hands out the whole table with its
// descriptions.
constexpr SimFaultName_S kFaultNames[] = {
    {SimFault::Silent, "silent", "never answers and sends no NMEA"},
    {SimFault::Refuse, "refuse", "answers every message with 0x84"},
    {SimFault::BadChecksumOnce, "bad-checksum-once", "the first sector transfer carries a wrong checksum"},
    {SimFault::BadChecksumAlways, "bad-checksum-always", "every sector transfer carries a wrong checksum"},
    {SimFault::CutSector, "cut-sector",
     "the first sector transfer stops halfway; the logger stays quiet until the next message"},
    {SimFault::Garbage, "garbage", "lines of random bytes between frames and before replies"},
    {SimFault::NmeaFlood, "nmea-flood",
     "NMEA in bursts of more than 1000 bytes, faster than the line, before every answer and every idle second"},
    {SimFault::Disconnect, "disconnect", "after the second sector transfer the pty closes and the simulator exits 3"},
    {SimFault::NoStatus, "no-status", "acknowledges the status query but never sends the status"},
    {SimFault::Slow, "slow", "pauses 50 ms between the pieces of a sector transfer"},
};

// The messages the logger understands: id, payload length (id included), name.
struct MessageKind_S {
    std::uint8_t id;
    std::size_t length;
    const char *name;
};
// handleFrame refuses any message whose payload size differs from its length here, so a restart
// must carry exactly 15 bytes counting its id.
constexpr MessageKind_S kMessages[] = {
    {kMsgRestart, 15, "restart"},       {kMsgQueryVersion, 2, "version query"}, {kMsgSetRate, 4, "rate change"},
    {kMsgReadEntries, 1, "entry read"}, {kMsgQueryStatus, 1, "status query"},   {kMsgSetCriteria, 27, "new criteria"},
    {kMsgClearLog, 1, "clear"},         {kMsgReadSector, 2, "sector read"},
};

// The longest payload the logger takes in; the program's messages are far shorter.
constexpr std::size_t kMaxIncomingPayload = 255;

// A moment for the logger to act on a rate change or a restart; the program closes and
// reopens its port meanwhile.
constexpr int kRateSwitchMs = 100;
// Gap between the pieces of a sector transfer under the slow fault.
constexpr int kSlowPieceMs = 50;
// A little room between entry frames, as flash reads take their time; it also keeps a
// program that reads byte by byte ahead of the line.
constexpr int kEntryGapMs = 20;
// Under the flood fault every acknowledgement or refusal follows a burst of at least
// kFloodBurstBytes and this pause.
constexpr int kFloodReplyDelayMs = 100;
constexpr std::size_t kFloodBurstBytes = 1200;

// All four bytes, the zero included, follow the sector data; the checksum tag goes out without its
// terminator.
constexpr char kSectorEnd[] = {'E', 'N', 'D', '\0'};
constexpr char kChecksumTag[] = "CHECKSUM=";

// What a line at the wrong rate delivers: framing errors mostly come out as runs of set or
// cleared bits. None of them can start a frame, an NMEA sentence or a line end.
constexpr std::uint8_t kNoise[] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0x78, 0x1E, 0x06, 0x66, 0x98, 0x86};

// Little-endian writers for the status reply.
void appendWord32Le(std::vector<std::uint8_t> &bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

void appendWord16Le(std::vector<std::uint8_t> &bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Big-endian reader for the criteria message; four bytes must exist from at.
std::uint32_t word32Be(const std::vector<std::uint8_t> &bytes, std::size_t at)
{
    return (static_cast<std::uint32_t>(bytes[at]) << 24) | (static_cast<std::uint32_t>(bytes[at + 1]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 8) | bytes[at + 3];
}

// Uppercase hex separated by single spaces; the buffer holds a space, two digits and the
// terminator.
std::string hexOf(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, "%s%02X", text.empty() ? "" : " ", byte);
        text += two;
    }
    return text;
}

std::string idText(std::uint8_t id)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", id);
    return text;
}

// Null for an id the table lacks.
const MessageKind_S *messageKind(std::uint8_t id)
{
    const auto found = std::find_if(std::begin(kMessages), std::end(kMessages),
                                    [id](const MessageKind_S &kind) { return kind.id == id; });
    return found == std::end(kMessages) ? nullptr : found;
}

} // namespace

std::span<const SimFaultName_S> SimFaultNames()
{
    return kFaultNames;
}

std::optional<SimFault> SimFaultFromName(std::string_view name)
{
    for (const SimFaultName_S &entry : kFaultNames) {
        if (entry.name == name)
            return entry.fault;
    }
    return std::nullopt;
}

// Compares the date fields year, then month, then day: year 7 month 7 day 12 is old, while day 13
// or year 8 is not. Only old firmware answers the entry read.
bool IsOldSimFirmware(const SimFirmware_S &firmware)
{
    if (firmware.year != 7)
        return firmware.year < 7;
    if (firmware.month != 7)
        return firmware.month < 7;
    return firmware.day < 13;
}

LoggerDevice::LoggerDevice(const DeviceSetup_S &setup, std::vector<std::uint8_t> flash)
    : m_setup(setup), m_flash(std::move(flash)), m_criteria(setup.criteria), m_rateIndex(setup.startRateIndex),
      m_random(setup.seed)
{
    const LogSummary_S summary = SummariseLog(m_flash);
    // The flash stays whole, so sector reads past the used bytes still return what it holds.
    m_logBytes = summary.usedBytes;
    // Where the receiver stands: the last logged position, or the restart message's
    // default position for an empty log.
    m_position = summary.lastPosition.value_or(GeoPos_S{121.0, 24.0, 100.0});
}

bool LoggerDevice::has(SimFault fault) const
{
    // A linear search, so order and duplicates in the fault list do not matter.
    return std::find(m_setup.faults.begin(), m_setup.faults.end(), fault) != m_setup.faults.end();
}

// splitmix64: the same pieces and noise on every run and platform.
std::uint32_t LoggerDevice::nextRandom()
{
    m_random += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = m_random;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // Returns the upper 32 bits and advances the state once per call, so each extra draw shifts
    // all later pieces and noise.
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

void LoggerDevice::trace(const std::string &text) const
{
    if (m_trace)
        m_trace(text);
}

void LoggerDevice::receive(std::span<const std::uint8_t> bytes, int clientRate)
{
    if (bytes.empty())
        return;
    if (clientRate != rate()) {
        // Bits at another rate never make a byte the logger understands; a frame begun at
        // the right rate is lost with them.
        m_input.clear();
        trace("dropped " + std::to_string(bytes.size()) + " bytes sent at " + std::to_string(clientRate) +
              " bit/s; the logger runs at " + std::to_string(rate()));
        return;
    }
    // Input accumulates across calls, so a frame split over several writes is still found.
    m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    std::size_t at = 0;
    while (true) {
        // Frame layout: two start bytes, a big-endian length, that many payload bytes, the
        // payload's XOR checksum, then CR LF, so length + 7 bytes in all.
        std::size_t start = at;
        while (start + 1 < m_input.size() && !(m_input[start] == kFrameStart1 && m_input[start + 1] == kFrameStart2))
            ++start;
        if (start + 1 >= m_input.size()) {
            // Keep a last 0xA0: it may start a frame.
            at = start < m_input.size() && m_input[start] == kFrameStart1 ? start : m_input.size();
            break;
        }
        // Too short to read the length yet: keep from the start bytes and wait.
        if (m_input.size() - start < 4) {
            at = start;
            break;
        }
        const std::size_t length = (static_cast<std::size_t>(m_input[start + 2]) << 8) | m_input[start + 3];
        // An impossible length marks a false start; resync one byte on instead of waiting for
        // bytes that never come.
        if (length == 0 || length > kMaxIncomingPayload) {
            at = start + 1;
            continue;
        }
        // Example: a 2-byte version query needs 9 bytes; with 6 buffered it waits.
        if (m_input.size() - start < length + 7) {
            at = start;
            break;
        }
        const std::size_t checksumAt = start + 4 + length;
        // A missing CR LF is also a false start, resynced one byte on.
        if (m_input[checksumAt + 1] != kCr || m_input[checksumAt + 2] != kLf) {
            at = start + 1;
            continue;
        }
        const std::vector<std::uint8_t> payload(m_input.begin() + static_cast<std::ptrdiff_t>(start + 4),
                                                m_input.begin() + static_cast<std::ptrdiff_t>(checksumAt));
        const std::span<const std::uint8_t> frame(m_input.data() + start, length + 7);
        at = start + length + 7;
        // A bad checksum drops the whole frame, unlike a bad length or line end.
        if (XorOf(payload) != m_input[checksumAt]) {
            trace("ignored a frame with a wrong checksum: " + hexOf(frame));
            continue;
        }
        const MessageKind_S *kind = messageKind(payload[0]);
        trace(std::string("received ") + (kind ? kind->name : "unknown message") + ": " + hexOf(frame));
        handleFrame(payload);
    }
    // Keeps only a possible partial frame; skipped noise goes with the consumed bytes.
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(at));
}

void LoggerDevice::handleFrame(const std::vector<std::uint8_t> &payload)
{
    // Silent ignores every frame, so even the quiet state stays as it is.
    if (has(SimFault::Silent))
        return;
    // Any frame ends the quiet state a cut-off sector transfer leaves behind.
    m_quiet = false;
    const std::uint8_t id = payload[0];
    const MessageKind_S *kind = messageKind(id);
    if (has(SimFault::Refuse) || !kind || payload.size() != kind->length) {
        refuse(id);
        return;
    }
    switch (id) {
    case kMsgRestart:
        acknowledge(id);
        changeRate(m_setup.startRateIndex);
        break;
    case kMsgQueryVersion:
        acknowledge(id);
        sendVersion();
        break;
    // payload[2] indexes kLineRates; the new rate holds only once the queued rate action is taken.
    case kMsgSetRate:
        // No reply: the program has closed its port before one could arrive.
        if (payload[2] < kLineRates.size())
            changeRate(payload[2]);
        else
            trace("ignored rate index " + std::to_string(payload[2]));
        break;
    case kMsgReadEntries:
        // Newer firmware refuses the entry read.
        if (!IsOldSimFirmware(m_setup.firmware)) {
            refuse(id);
            break;
        }
        acknowledge(id);
        sendEntries();
        break;
    case kMsgQueryStatus:
        acknowledge(id);
        if (has(SimFault::NoStatus))
            trace("keeps the status to itself");
        else
            sendStatus();
        break;
    case kMsgSetCriteria:
        acknowledge(id);
        setCriteria(payload);
        break;
    case kMsgClearLog:
        acknowledge(id);
        clearLog();
        break;
    case kMsgReadSector:
        // The sector number is one byte; numbers at or past the setup's total are refused.
        if (payload[1] >= m_setup.totalSectors) {
            refuse(id);
            break;
        }
        acknowledge(id);
        sendSector(payload[1]);
        break;
    default:
        break;
    }
}

void LoggerDevice::send(std::vector<std::uint8_t> bytes, bool paced)
{
    LineAction_S action;
    action.bytes = std::move(bytes);
    action.paced = paced;
    m_actions.push_back(std::move(action));
}

void LoggerDevice::pause(int milliseconds)
{
    LineAction_S action;
    action.kind = LineAction_S::Kind::Pause;
    action.milliseconds = milliseconds;
    m_actions.push_back(std::move(action));
}

void LoggerDevice::sendReply(const std::vector<std::uint8_t> &payload, const std::string &what)
{
    if (has(SimFault::Garbage))
        sendGarbageLine();
    std::vector<std::uint8_t> frame = FrameOf(payload);
    trace("sending " + what + ": " + hexOf(frame));
    send(std::move(frame));
    // Resetting the count keeps secondPassed from putting a flood burst right behind this reply.
    m_secondsSinceReply = 0;
}

void LoggerDevice::acknowledge(std::uint8_t id)
{
    if (has(SimFault::NmeaFlood)) {
        // The burst uses the time of the last tick, as replies have no clock of their own.
        sendFloodBurst(m_lastNmeaTime);
        pause(kFloodReplyDelayMs);
    }
    sendReply({kReplyAck, id}, "acknowledgement of " + idText(id));
}

void LoggerDevice::refuse(std::uint8_t id)
{
    if (has(SimFault::NmeaFlood)) {
        sendFloodBurst(m_lastNmeaTime);
        pause(kFloodReplyDelayMs);
    }
    sendReply({kReplyRefused, id}, "refusal of " + idText(id));
}

void LoggerDevice::sendVersion()
{
    // System code, kernel and ODM versions, then the revision date in bytes 11 to 13.
    const std::vector<std::uint8_t> payload = {kReplyVersion,
                                               0x01,
                                               0x00,
                                               0x01,
                                               0x01,
                                               0x01,
                                               0x00,
                                               0x01,
                                               0x00,
                                               0x05,
                                               0x00,
                                               static_cast<std::uint8_t>(m_setup.firmware.year),
                                               static_cast<std::uint8_t>(m_setup.firmware.month),
                                               static_cast<std::uint8_t>(m_setup.firmware.day)};
    sendReply(payload, "version");
}

void LoggerDevice::sendStatus()
{
    // Rounds up: a log one byte past a full sector uses two.
    const std::size_t usedSectors = (m_logBytes + kSectorSize - 1) / kSectorSize;
    const auto total = static_cast<std::uint16_t>(m_setup.totalSectors);
    // Layout: id, log bytes, free sectors (total minus used), total sectors, criteria values, two
    // flags; multi-byte fields are little-endian, unlike the big-endian criteria setCriteria
    // reads.
    std::vector<std::uint8_t> payload = {kReplyStatus};
    // The field the program skips: the bytes the log takes.
    appendWord32Le(payload, static_cast<std::uint32_t>(m_logBytes));
    appendWord16Le(payload, static_cast<std::uint16_t>(total - usedSectors));
    appendWord16Le(payload, total);
    for (const std::uint32_t value : m_criteria.values)
        appendWord32Le(payload, value);
    payload.push_back(m_criteria.flags[0]);
    payload.push_back(m_criteria.flags[1]);
    sendReply(payload, "status");
}

void LoggerDevice::sendSector(int sector)
{
    // The count lasts the device's lifetime, so the once faults hit the first sector read and
    // disconnect follows the second, whichever sectors they name.
    ++m_sectorTransfers;
    const bool first = m_sectorTransfers == 1;
    // Past the flash contents, including after a clear, a sector reads as erased 0xFF.
    std::vector<std::uint8_t> stream(kSectorSize, 0xFF);
    const std::size_t from = static_cast<std::size_t>(sector) * kSectorSize;
    if (from < m_flash.size()) {
        const std::size_t count = std::min(kSectorSize, m_flash.size() - from);
        std::copy_n(m_flash.begin() + static_cast<std::ptrdiff_t>(from), count, stream.begin());
    }
    // The checksum covers the sector data only; the bad-checksum faults flip every bit of it.
    std::uint8_t checksum = XorOf(stream);
    if (has(SimFault::BadChecksumAlways) || (first && has(SimFault::BadChecksumOnce)))
        checksum ^= 0xFF;
    // Trailer: end marker, tag, checksum, sector number, CR LF.
    stream.insert(stream.end(), std::begin(kSectorEnd), std::end(kSectorEnd));
    stream.insert(stream.end(), kChecksumTag, kChecksumTag + sizeof kChecksumTag - 1);
    stream.push_back(checksum);
    stream.push_back(static_cast<std::uint8_t>(sector));
    stream.push_back(kCr);
    stream.push_back(kLf);

    // Pieces of varied sizes, written one by one: the program must find the end marker
    // whole, split after "E", "EN" or "END" (by sector number), and a trailer in two parts.
    std::vector<std::size_t> cuts;
    // Random cuts every 48 to 707 bytes, through the data only; they differ on each transfer as
    // the random state moves on.
    for (std::size_t at = 48 + nextRandom() % 660; at < kSectorSize; at += 48 + nextRandom() % 660)
        cuts.push_back(at);
    // sector % 4 splits the end marker after 0 to 3 bytes: sector 5 cuts after "E", sector 4 keeps
    // it whole.
    cuts.push_back(kSectorSize + static_cast<std::size_t>(sector % 4));
    // Sectors 1, 4, 7 and so on split the trailer after the tag's first five bytes.
    if (sector % 3 == 1)
        cuts.push_back(kSectorSize + sizeof kSectorEnd + 5);
    std::size_t end = stream.size();
    // Only the first half of the data goes out, and the logger stays quiet with no NMEA until the
    // next frame.
    if (first && has(SimFault::CutSector)) {
        end = kSectorSize / 2;
        cuts.push_back(end);
        m_quiet = true;
    }
    cuts.push_back(end);
    std::sort(cuts.begin(), cuts.end());
    // Sorted and deduplicated so pieces go out in order and none is empty.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    char what[96];
    std::snprintf(what, sizeof what, "sending sector %d: %zu bytes, checksum 0x%02X%s", sector, kSectorSize, checksum,
                  end < stream.size() ? ", cut off halfway" : "");
    trace(what);
    std::size_t begin = 0;
    for (const std::size_t cut : cuts) {
        // Cuts past a shortened end are dropped; the end itself is always among the cuts.
        if (cut > end)
            break;
        if (begin > 0 && has(SimFault::Slow))
            pause(kSlowPieceMs);
        send({stream.begin() + static_cast<std::ptrdiff_t>(begin), stream.begin() + static_cast<std::ptrdiff_t>(cut)});
        begin = cut;
    }
    // Queued after the pieces, so the second sector arrives whole before the line closes.
    if (has(SimFault::Disconnect) && m_sectorTransfers == 2) {
        LineAction_S action;
        action.kind = LineAction_S::Kind::Disconnect;
        m_actions.push_back(std::move(action));
    }
}

void LoggerDevice::sendEntries()
{
    // Only the used part of the log goes out; PlanEntryFrames sets each frame's share.
    const std::span<const std::uint8_t> log(m_flash.data(), m_logBytes);
    const std::vector<std::size_t> plan = PlanEntryFrames(log);
    trace("sending " + std::to_string(m_logBytes) + " log bytes in " + std::to_string(plan.size()) + " entry frames");
    std::size_t at = 0;
    for (const std::size_t count : plan) {
        std::vector<std::uint8_t> payload = {kReplyLogEntry};
        payload.insert(payload.end(), log.begin() + static_cast<std::ptrdiff_t>(at),
                       log.begin() + static_cast<std::ptrdiff_t>(at + count));
        at += count;
        if (has(SimFault::Garbage))
            sendGarbageLine();
        pause(kEntryGapMs);
        send(FrameOf(payload));
    }
    pause(kEntryGapMs);
    send(EntryEndFrame());
}

void LoggerDevice::setCriteria(const std::vector<std::uint8_t> &payload)
{
    // Values arrive big-endian, four bytes each from byte 1; flags sit at bytes 25 and 26, which
    // the 27-byte length check guarantees.
    for (std::size_t i = 0; i < m_criteria.values.size(); ++i)
        m_criteria.values[i] = word32Be(payload, 1 + 4 * i);
    m_criteria.flags = {payload[25], payload[26]};
    trace("criteria now " + std::to_string(m_criteria.values[0]) + "," + std::to_string(m_criteria.values[1]) + "," +
          std::to_string(m_criteria.values[2]) + "," + std::to_string(m_criteria.values[3]) + "," +
          std::to_string(m_criteria.values[4]) + "," + std::to_string(m_criteria.values[5]));
}

void LoggerDevice::clearLog()
{
    // With the flash empty, status reports no used sectors and every sector reads back erased.
    m_flash.clear();
    m_logBytes = 0;
    trace("log cleared");
}

void LoggerDevice::changeRate(int rateIndex)
{
    // The pause comes first, so a reply already queued reaches the program at the old rate.
    pause(kRateSwitchMs);
    LineAction_S action;
    action.kind = LineAction_S::Kind::SetRate;
    // rateIndex must index kLineRates: restart passes the setup's index, and the rate change
    // checks its own.
    action.rate = kLineRates[static_cast<std::size_t>(rateIndex)];
    m_actions.push_back(std::move(action));
}

LineAction_S LoggerDevice::takeAction()
{
    // Expects a queued action; check hasAction first.
    LineAction_S action = std::move(m_actions.front());
    m_actions.pop_front();
    // The rate index changes here, not when queued, so receive judges input by the rate actually
    // on the line; half-received input cannot finish at the new rate and is dropped.
    if (action.kind == LineAction_S::Kind::SetRate) {
        m_rateIndex =
            static_cast<int>(std::find(kLineRates.begin(), kLineRates.end(), action.rate) - kLineRates.begin());
        m_input.clear();
        trace("line rate now " + std::to_string(action.rate) + " bit/s");
    }
    return action;
}

std::vector<std::uint8_t> LoggerDevice::onTheLine(std::span<const std::uint8_t> bytes, int clientRate)
{
    if (clientRate == rate())
        return {bytes.begin(), bytes.end()};
    // Across a rate mismatch, bytes become noise scaled by the rate ratio and kept within 1..64:
    // 10 bytes with clientRate 4800 against a 9600 logger give 5.
    const std::size_t count = std::clamp<std::size_t>(
        bytes.size() * static_cast<std::size_t>(std::max(clientRate, 0)) / static_cast<std::size_t>(rate()), 1, 64);
    std::vector<std::uint8_t> noise;
    for (std::size_t i = 0; i < count; ++i)
        noise.push_back(kNoise[nextRandom() % std::size(kNoise)]);
    return noise;
}

void LoggerDevice::sendNmea(TimeTicks utcNow)
{
    const std::string pair = NmeaPair(m_position, utcNow);
    // Splitting at the second sentence's '$' lets the garbage fault slip a line between the two
    // sentences.
    const std::size_t split = pair.find('$', 1);
    send({pair.begin(), pair.begin() + static_cast<std::ptrdiff_t>(split)});
    if (has(SimFault::Garbage))
        sendGarbageLine();
    send({pair.begin() + static_cast<std::ptrdiff_t>(split), pair.end()});
}

void LoggerDevice::sendGarbageLine()
{
    // Never a line end, a frame start, an NMEA start or the entry read's end pattern inside:
    // the program meets a line that is nothing, and goes on.
    std::vector<std::uint8_t> line;
    // 3 to 40 bytes before the CR LF.
    const std::size_t length = 3 + nextRandom() % 38;
    while (line.size() < length) {
        const auto byte = static_cast<std::uint8_t>(nextRandom());
        if (byte != kCr && byte != kLf && byte != kFrameStart1 && byte != '$' && byte != 0xFF)
            line.push_back(byte);
    }
    line.push_back(kCr);
    line.push_back(kLf);
    send(std::move(line));
}

void LoggerDevice::sendFloodBurst(TimeTicks utcNow)
{
    const std::string pair = NmeaPair(m_position, utcNow);
    std::vector<std::uint8_t> burst;
    while (burst.size() < kFloodBurstBytes)
        burst.insert(burst.end(), pair.begin(), pair.end());
    // Unpaced, so the burst goes out faster than the line rate.
    send(std::move(burst), false);
}

void LoggerDevice::secondPassed(TimeTicks utcNow)
{
    ++m_secondsSinceReply;
    // Kept for flood bursts sent with replies between ticks.
    m_lastNmeaTime = utcNow;
    // No idle output while silent, quiet after a cut transfer or with actions queued, so NMEA
    // never lands between the pieces of an answer.
    if (has(SimFault::Silent) || m_quiet || hasAction())
        return;
    // A burst right behind a reply would have the program throw the reply away with it.
    if (has(SimFault::NmeaFlood) && m_secondsSinceReply > 1)
        sendFloodBurst(utcNow);
    else
        sendNmea(utcNow);
}

} // namespace pictrail::logsim
