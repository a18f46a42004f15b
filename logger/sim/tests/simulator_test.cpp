/*
 * Tests the simulated logger at three levels: the in-process LoggerDevice driven message by
 * message, the helpers that build and load its flash (record encoding, log summary, sample trip,
 * raw images, GPX files, option parsing), and the built simulator program run as a child over a
 * pseudo-terminal. Local helpers frame and parse messages the same way: A0 A1, a two-byte
 * big-endian length, the payload, an XOR of the payload bytes, then 0D 0A. A device is fed through
 * receive or secondPassed, and its queued LineAction_S list is then drained by play. Replies are
 * cut into lines and checked the way the program's reader would see them.
 */
#include "logsim/record_encoder.h"
#include "logsim/sample_trip.h"
#include "logsim/simulator.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace pictrail;
using namespace pictrail::logsim;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The program's messages, byte for byte as the protocol's own examples give them.
const Bytes kQueryVersion = {0xA0, 0xA1, 0x00, 0x02, 0x02, 0x01, 0x03, 0x0D, 0x0A};
const Bytes kQueryStatus = {0xA0, 0xA1, 0x00, 0x01, 0x17, 0x17, 0x0D, 0x0A};
const Bytes kClearLog = {0xA0, 0xA1, 0x00, 0x01, 0x19, 0x19, 0x0D, 0x0A};
const Bytes kReadEntries = {0xA0, 0xA1, 0x00, 0x01, 0x16, 0x16, 0x0D, 0x0A};
const Bytes kRaiseTo57600 = {0xA0, 0xA1, 0x00, 0x04, 0x05, 0x00, 0x04, 0x02, 0x03, 0x0D, 0x0A};
const Bytes kAckVersion = {0xA0, 0xA1, 0x00, 0x02, 0x83, 0x02, 0x81, 0x0D, 0x0A};
const Bytes kEntryEnd = {0xA0, 0xA1, 0x00, 0x05, 0x95, 0xFF, 0xFF, 0xFF, 0xFF, 0x95, 0x0D, 0x0A};

// Takes the left side by value and grows it, so chains such as ackOf(..) + data + trailer build
// one new vector from left to right.
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The characters of the text as raw bytes, with no terminator added; used for ASCII trailers and
// NMEA prefixes.
Bytes bytesOf(const std::string &text)
{
    return {text.begin(), text.end()};
}

// A message of the program, framed here for the ids the examples do not cover.
Bytes frame(const Bytes &payload)
{
    // The checksum covers the payload only, not the A0 A1 header or the length. For example,
    // readSector(1) has payload 1B 01, checksum 0x1B ^ 0x01 = 0x1A, and so frames to A0 A1 00 02
    // 1B 01 1A 0D 0A.
    std::uint8_t checksum = 0;
    for (const std::uint8_t byte : payload)
        checksum ^= byte;
    // The high length byte is fixed at zero, so callers keep their payloads below 256 bytes.
    return Bytes{0xA0, 0xA1, 0x00, static_cast<std::uint8_t>(payload.size())} + payload + Bytes{checksum, 0x0D, 0x0A};
}

Bytes readSector(int sector)
{
    // The sector number travels in a single byte after the id.
    return frame({0x1B, static_cast<std::uint8_t>(sector)});
}

Bytes ackOf(std::uint8_t id)
{
    // An acknowledgement carries 0x83 and the acknowledged id, with checksum 0x83 ^ id. For
    // example, ackOf(0x17) ends in 94 0D 0A.
    return {0xA0, 0xA1, 0x00, 0x02, 0x83, id, static_cast<std::uint8_t>(0x83 ^ id), 0x0D, 0x0A};
}

Bytes refusalOf(std::uint8_t id)
{
    // Same shape as ackOf, with 0x84 marking a refusal.
    return {0xA0, 0xA1, 0x00, 0x02, 0x84, id, static_cast<std::uint8_t>(0x84 ^ id), 0x0D, 0x0A};
}

// Everything the device has queued, played out.
struct Played {
    Bytes bytes;                       // all Send actions in order
    std::vector<LineAction_S> actions; // every action
    std::vector<Bytes> sends;          // each Send on its own
};

// Drains the queue in order until hasAction is false. Non-Send actions (pauses, rate changes,
// disconnects) go only into actions, so bytes is exactly what reached the line.
Played play(LoggerDevice &device)
{
    Played played;
    while (device.hasAction()) {
        LineAction_S action = device.takeAction();
        if (action.kind == LineAction_S::Kind::Send) {
            played.bytes.insert(played.bytes.end(), action.bytes.begin(), action.bytes.end());
            played.sends.push_back(action.bytes);
        }
        played.actions.push_back(std::move(action));
    }
    return played;
}

// The default of 9600 matches the rate the device starts at, so tests that never change rate can
// leave it out.
Played ask(LoggerDevice &device, const Bytes &message, int rate = 9600)
{
    device.receive(message, rate);
    return play(device);
}

// Lines as the program's reply reader cuts them: up to and including 0D 0A.
std::vector<Bytes> linesOf(const Bytes &bytes)
{
    std::vector<Bytes> lines;
    Bytes line;
    for (const std::uint8_t byte : bytes) {
        line.push_back(byte);
        // A line closes as soon as its last two bytes are 0D 0A. Sector data that happens to
        // contain 0D 0A is therefore split into extra lines, which is why sector tests index the
        // raw bytes instead.
        if (line.size() >= 2 && line[line.size() - 2] == 0x0D && byte == 0x0A) {
            lines.push_back(line);
            line.clear();
        }
    }
    // A trailing piece with no 0D 0A is kept as a last line, so no bytes are dropped.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The payload of a well-formed frame line with a right checksum, or nothing.
std::optional<Bytes> payloadOf(const Bytes &line)
{
    // Eight bytes is the smallest frame: four header bytes, at least one payload byte, the
    // checksum and 0D 0A. An empty payload is therefore rejected.
    if (line.size() < 8 || line[0] != 0xA0 || line[1] != 0xA1)
        return std::nullopt;
    // The length is big-endian, unlike the little-endian values inside status replies.
    const std::size_t length = (std::size_t{line[2]} << 8) | line[3];
    // Header, checksum and terminator add 7 bytes to the length. kQueryStatus has length 1, so it
    // is 8 bytes, with its checksum at index 5 and 0D 0A at indexes 6 and 7.
    if (line.size() != length + 7 || line[length + 5] != 0x0D || line[length + 6] != 0x0A)
        return std::nullopt;
    const Bytes payload(line.begin() + 4, line.begin() + 4 + static_cast<std::ptrdiff_t>(length));
    std::uint8_t checksum = 0;
    for (const std::uint8_t byte : payload)
        checksum ^= byte;
    if (checksum != line[length + 4])
        return std::nullopt;
    return payload;
}

std::uint32_t le32(const Bytes &bytes, std::size_t at)
{
    // Little-endian read of four bytes starting at `at`. The caller asserts the payload size first
    // so that at + 3 is in range.
    return bytes[at] | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16) |
           (std::uint32_t{bytes[at + 3]} << 24);
}

std::uint16_t le16(const Bytes &bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// A log of `count` records of type 0 (two bytes each): its length is exactly known.
Bytes plainLog(std::size_t bytes)
{
    // Grows two bytes at a time, so an odd request is rounded up. plainLog(1) gives 2 bytes; the
    // callers here ask only for even sizes.
    Bytes log;
    while (log.size() < bytes)
        log.insert(log.end(), {0x00, 0x10});
    return log;
}

// The base time for walk and for the GPX expectations, which expect a 2018-05-03T08:00:00Z point
// to decode to exactly this tick.
const TimeTicks kMorning = TicksFromCalendar(2018, 5, 3, 8, 0, 0);

// Builds count fixes five seconds apart, starting at kMorning. The first two coordinates drift by
// small fixed steps, the third cycles through seven values and the last field through three. Every
// value is therefore known in advance for later comparisons.
std::vector<LogFix_S> walk(int count)
{
    std::vector<LogFix_S> fixes;
    for (int i = 0; i < count; ++i)
        fixes.push_back(
            {{121.5 + i * 0.0001, 25.0 + i * 0.00005, 20.0 + i % 7}, kMorning + i * 5 * kTicksPerSecond, 4.0 + i % 3});
    return fixes;
}

// Returns only the bytes the encoder wrote, not the padded sectorImage, so the length is the true
// used size of the log.
Bytes encode(const std::vector<LogFix_S> &fixes)
{
    RecordEncoder encoder;
    for (const LogFix_S &fix : fixes)
        encoder.append(fix);
    return encoder.bytes();
}

std::uint8_t xorOf(const Bytes &bytes, std::size_t from, std::size_t to)
{
    // XOR over the half-open range [from, to), as used for both sector and NMEA checksums.
    std::uint8_t value = 0;
    for (std::size_t i = from; i < to; ++i)
        value ^= bytes[i];
    return value;
}

DeviceSetup_S setupWith(std::vector<SimFault> faults = {}, SimFirmware_S firmware = {})
{
    // Starts from DeviceSetup_S defaults and replaces only the faults and the firmware. Sector
    // count, criteria and starting rate stay at their defaults.
    DeviceSetup_S setup;
    setup.faults = std::move(faults);
    setup.firmware = firmware;
    return setup;
}

// Each test builds its own device from m_log, so rate changes and fault counters never carry over
// between tests.
class ALoggerDevice : public ::testing::Test {
protected:
    // About 5000 bytes: a full sector and part of the next.
    Bytes m_log = encode(walk(620));
};

TEST_F(ALoggerDevice, acknowledgesTheVersionQueryAndNamesItsFirmwareDate)
{
    // Firmware {7, 7, 12} is expected back unchanged in bytes 11 to 13 of the version payload.
    LoggerDevice device(setupWith({}, {7, 7, 12}), m_log);
    // The device answers with two lines: the acknowledgement, then a separate reply frame whose
    // payload starts with 0x80.
    const std::vector<Bytes> lines = linesOf(ask(device, kQueryVersion).bytes);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kAckVersion);
    const auto version = payloadOf(lines[1]);
    ASSERT_TRUE(version);
    ASSERT_GE(version->size(), 14u);
    EXPECT_EQ((*version)[0], 0x80);
    EXPECT_EQ((*version)[11], 7);
    EXPECT_EQ((*version)[12], 7);
    EXPECT_EQ((*version)[13], 12);
}

TEST(LoggerDeviceStatus, countsEverySectorTheLogTouches)
{
    struct Case {
        std::size_t logBytes;
        int totalSectors;
        int sectorsLeft;
    };
    // A partly written sector counts as used. So 2 bytes and 4096 bytes each use one sector (99
    // left), 4098 bytes use two (98 left), three full sectors of three leave 0, and an empty log
    // leaves all 100.
    const Case cases[] = {{0, 100, 100}, {2, 100, 99}, {4096, 100, 99}, {4098, 100, 98}, {4096 * 3, 3, 0}};
    for (const Case &c : cases) {
        DeviceSetup_S setup;
        setup.totalSectors = c.totalSectors;
        LoggerDevice device(setup, plainLog(c.logBytes));
        const std::vector<Bytes> lines = linesOf(ask(device, kQueryStatus).bytes);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], ackOf(0x17));
        const auto status = payloadOf(lines[1]);
        ASSERT_TRUE(status);
        // The status payload is 35 bytes. Sectors left sit at offset 5 and the total at offset 7,
        // both little-endian.
        ASSERT_EQ(status->size(), 35u);
        EXPECT_EQ((*status)[0], 0x94);
        EXPECT_EQ(le16(*status, 5), c.sectorsLeft) << c.logBytes << " bytes";
        EXPECT_EQ(le16(*status, 7), c.totalSectors);
    }
}

TEST_F(ALoggerDevice, storesNewCriteriaAndReportsThemLittleEndian)
{
    DeviceSetup_S setup;
    setup.criteria.values = {3600, 5, 0, 50, 0, 0};
    LoggerDevice device(setup, m_log);
    const auto before = payloadOf(linesOf(ask(device, kQueryStatus).bytes)[1]);
    ASSERT_TRUE(before);
    // The six criteria start at offset 9 as little-endian 32-bit words, at offsets 9, 13, 17, 21,
    // 25 and 29. Offset 21 is the fourth value, 50.
    EXPECT_EQ(le32(*before, 9), 3600u);
    EXPECT_EQ(le32(*before, 21), 50u);
    EXPECT_EQ((*before)[33], 1);
    EXPECT_EQ((*before)[34], 0);

    // Big-endian on the way in.
    const Bytes setCriteria = frame({0x18, 0x00, 0x00, 0x0E, 0x10, 0x00, 0x00, 0x00, 0x0A, 0x01, 0x02, 0x03, 0x04, 0x00,
                                     0x00, 0x00, 0x64, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x07, 0x01, 0x00});
    // The set message has id 0x18, then six big-endian words, then two more bytes. For example, 00
    // 00 0E 10 is 3600, and the status reply must give it back as 10 0E 00 00.
    EXPECT_EQ(ask(device, setCriteria).bytes, ackOf(0x18));
    const auto after = payloadOf(linesOf(ask(device, kQueryStatus).bytes)[1]);
    ASSERT_TRUE(after);
    const Bytes expected = {0x10, 0x0E, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01,
                            0x64, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
    // Bytes 9 up to 33 are the same six values with each word's bytes reversed: 3600, 10,
    // 0x01020304, 100, 256 and 7.
    EXPECT_EQ(Bytes(after->begin() + 9, after->begin() + 33), expected);
    EXPECT_EQ((*after)[33], 1);
    EXPECT_EQ((*after)[34], 0);
}

TEST_F(ALoggerDevice, sendsASectorWithItsEndMarkerChecksumAndNumber)
{
    DeviceSetup_S setup;
    setup.totalSectors = 8;
    LoggerDevice device(setup, m_log);
    // The log must reach into sector 1, or the sector read below would return only erased bytes.
    ASSERT_GT(m_log.size(), 4096u);
    const Played played = ask(device, readSector(1));

    // Sector 1 is the log from byte 4096 on, padded with 0xFF up to a full 4096 bytes, as erased
    // flash reads.
    Bytes data(m_log.begin() + 4096, m_log.end());
    data.resize(4096, 0xFF);
    // The expected reply is the ack, 4096 data bytes, END and a NUL, the text CHECKSUM=, the XOR
    // of the data, the sector number (here 0x01), then 0D 0A.
    const Bytes expected = ackOf(0x1B) + data + Bytes{'E', 'N', 'D', 0x00} + bytesOf("CHECKSUM=") +
                           Bytes{xorOf(data, 0, data.size()), 0x01, 0x0D, 0x0A};
    EXPECT_EQ(played.bytes, expected);
    // The reply must come as several separate writes, not one block.
    EXPECT_GT(played.sends.size(), 4u);
}

TEST_F(ALoggerDevice, splitsTheEndMarkerBetweenWritesForSomeSectors)
{
    LoggerDevice device(setupWith(), m_log);
    // The explicit length keeps the trailing NUL, which a plain string literal would drop.
    const std::string marker("END\0", 4);
    for (int sector = 1; sector <= 3; ++sector) {
        const Played played = ask(device, readSector(sector));
        // The write that ends inside the marker ends with its first `sector` bytes.
        const std::string head = marker.substr(0, static_cast<std::size_t>(sector));
        std::size_t offset = 0;
        bool split = false;
        for (const Bytes &send : played.sends) {
            offset += send.size();
            // The marker starts right after the 9-byte ack and the 4096 data bytes. For sector 2,
            // the test expects some write to end exactly 2 bytes into it, ending in "EN".
            const std::size_t markerAt = ackOf(0x1B).size() + 4096;
            if (offset == markerAt + head.size())
                split = std::string(send.end() - static_cast<std::ptrdiff_t>(head.size()), send.end()) == head;
        }
        EXPECT_TRUE(split) << "sector " << sector;
    }
}

TEST_F(ALoggerDevice, refusesSectorsBeyondItsFlashAndUnknownMessages)
{
    DeviceSetup_S setup;
    setup.totalSectors = 4;
    LoggerDevice device(setup, m_log);
    // With 4 sectors the valid numbers are 0 to 3, so sector 4 is refused with the read id echoed.
    EXPECT_EQ(ask(device, readSector(4)).bytes, refusalOf(0x1B));
    // An unknown id is refused under its own id, not ignored.
    EXPECT_EQ(ask(device, frame({0x30})).bytes, refusalOf(0x30));
    // A known message of the wrong length.
    EXPECT_EQ(ask(device, frame({0x17, 0x00})).bytes, refusalOf(0x17));
    // New firmware has no entry read.
    EXPECT_EQ(ask(device, kReadEntries).bytes, refusalOf(0x16));
}

TEST_F(ALoggerDevice, ignoresFramesWithAWrongChecksum)
{
    LoggerDevice device(setupWith(), m_log);
    Bytes broken = kQueryVersion;
    // Index 6 of kQueryVersion is its checksum byte. With that byte broken the device must stay
    // fully silent: no refusal and no action of any kind.
    broken[6] ^= 0x01;
    EXPECT_TRUE(ask(device, broken).actions.empty());
}

TEST_F(ALoggerDevice, findsAFrameSplitOverReadsBehindNoise)
{
    LoggerDevice device(setupWith(), m_log);
    // The noise holds a lone A0 and an A1 that does not follow it. Bytes arrive one receive call
    // at a time, so the device must keep partial frame state between calls and resynchronise on
    // the real frame.
    const Bytes stream = Bytes{0x24, 0xA0, 0x00, 0xA1} + kQueryStatus;
    for (std::size_t i = 0; i < stream.size(); ++i)
        device.receive(Bytes{stream[i]}, 9600);
    EXPECT_EQ(linesOf(play(device).bytes)[0], ackOf(0x17));
}

TEST_F(ALoggerDevice, clearsItsLog)
{
    DeviceSetup_S setup;
    setup.totalSectors = 16;
    LoggerDevice device(setup, m_log);
    EXPECT_EQ(ask(device, kClearLog).bytes, ackOf(0x19));
    // Clearing sets the written length to zero, not just the reported count.
    EXPECT_EQ(device.logBytes(), 0u);
    const auto status = payloadOf(linesOf(ask(device, kQueryStatus).bytes)[1]);
    ASSERT_TRUE(status);
    // With no log left, all 16 sectors are reported free.
    EXPECT_EQ(le16(*status, 5), 16);
    const Bytes sector = ask(device, readSector(0)).bytes;
    const Bytes erased(4096, 0xFF);
    // After the 9-byte ack, sector 0 must read as fully erased.
    EXPECT_TRUE(std::equal(erased.begin(), erased.end(), sector.begin() + 9));
}

TEST_F(ALoggerDevice, movesToTheRateTheProgramAsksForAndOnlyAnswersThere)
{
    LoggerDevice device(setupWith(), m_log);
    const Played change = ask(device, kRaiseTo57600);
    // The rate change sends no bytes; its only visible effect is a SetRate action, and it must be
    // the last one queued.
    EXPECT_TRUE(change.bytes.empty());
    ASSERT_FALSE(change.actions.empty());
    EXPECT_EQ(change.actions.back().kind, LineAction_S::Kind::SetRate);
    EXPECT_EQ(device.rate(), 57600);

    // After the change, a message that arrives at 9600 is not answered at all.
    EXPECT_TRUE(ask(device, kQueryVersion, 9600).bytes.empty());
    EXPECT_EQ(linesOf(ask(device, kQueryVersion, 57600).bytes)[0], kAckVersion);

    // What a program at 9600 hears of it: a little noise, never a frame or a line.
    const Bytes heard = device.onTheLine(kAckVersion, 9600);
    EXPECT_FALSE(heard.empty());
    // No A0 means no frame can start, and no 0A means no line can end, in what the mismatched
    // listener receives.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 0xA0), 0);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 0x0A), 0);
    // At the matching rate, bytes pass through unchanged.
    EXPECT_EQ(device.onTheLine(kAckVersion, 57600), kAckVersion);
}

TEST_F(ALoggerDevice, goesBackToItsStartingRateOnRestart)
{
    LoggerDevice device(setupWith(), m_log);
    ask(device, kRaiseTo57600);
    const Bytes restart =
        frame({0x01, 0x01, 0x07, 0xE2, 0x05, 0x03, 0x0E, 0x07, 0x00, 0x09, 0x60, 0x2F, 0x44, 0x00, 0x64});
    // The restart message is accepted at the new rate, and it puts the device back at its starting
    // rate of 9600.
    EXPECT_EQ(ask(device, restart, 57600).bytes, ackOf(0x01));
    EXPECT_EQ(device.rate(), 9600);
}

TEST_F(ALoggerDevice, streamsNmeaWithRightChecksumsFromItsLastPosition)
{
    LoggerDevice device(setupWith(), m_log);
    // One elapsed second queues a GGA and an RMC sentence. The time of day comes from the tick
    // passed in (13:05:09); the position comes from the last fix in the log.
    device.secondPassed(TicksFromCalendar(2024, 2, 29, 13, 5, 9));
    const std::vector<Bytes> lines = linesOf(play(device).bytes);
    ASSERT_EQ(lines.size(), 2u);
    const LogFix_S last = walk(620).back();
    for (const Bytes &line : lines) {
        const std::string text(line.begin(), line.end());
        ASSERT_TRUE(text.starts_with("$GPGGA,130509.000,") || text.starts_with("$GPRMC,130509.000,")) << text;
        const std::size_t star = text.find('*');
        ASSERT_NE(star, std::string::npos);
        // The NMEA checksum is the XOR of the characters between '$' and '*', written as two hex
        // digits.
        EXPECT_EQ(std::stoi(text.substr(star + 1, 2), nullptr, 16), xorOf(line, 1, star)) << text;
        EXPECT_TRUE(text.ends_with("\r\n"));
        // ddmm.mmmm: the last fix's latitude, to the metre the log keeps.
        std::vector<std::string> fields;
        std::stringstream parts(text);
        for (std::string field; std::getline(parts, field, ',');)
            fields.push_back(field);
        // Latitude is field 2 in GGA but field 3 in RMC, because RMC has a status field before it.
        const std::string &ddmm = fields[text.starts_with("$GPGGA") ? 2 : 3];
        // Two digits of degrees, then minutes. For example, "2501.8600" gives 25 + 1.86 / 60 =
        // 25.031 degrees. The tolerance of 2e-5 degrees is about two metres.
        const double latitude = std::stod(ddmm.substr(0, 2)) + std::stod(ddmm.substr(2)) / 60.0;
        EXPECT_NEAR(latitude, last.position.latitude, 2e-5) << text;
    }
    // The date field uses the ddmmyy form, so 2024-02-29 appears as 290224; the test expects it in
    // the second line, the RMC.
    EXPECT_NE(std::string(lines[1].begin(), lines[1].end()).find(",290224,"), std::string::npos);
}

TEST(LoggerDeviceEntryRead, sendsTheLogInLinesTheProgramCanReadAndEndsWithTheEndPattern)
{
    const Bytes log = encode(walk(300));
    // Firmware {7, 7, 12} counts as old. The entry read must use it, since new firmware refuses id
    // 0x16.
    LoggerDevice device(setupWith({}, {7, 7, 12}), log);
    const std::vector<Bytes> lines = linesOf(ask(device, kReadEntries).bytes);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), ackOf(0x16));
    // The stream closes with kEntryEnd, whose payload is 0x95 followed by four 0xFF bytes.
    EXPECT_EQ(lines.back(), kEntryEnd);
    Bytes entries;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const Bytes &line = lines[i];
        // Each data line is capped at 100 bytes, header and terminator included.
        EXPECT_LE(line.size(), 100u);
        // kEntryEnd has FF at indexes 6 to 8, so no data line may carry FF in all three.
        EXPECT_FALSE(line[6] == 0xFF && line[7] == 0xFF && line[8] == 0xFF) << "line " << i;
        const auto payload = payloadOf(line);
        ASSERT_TRUE(payload) << "line " << i;
        ASSERT_EQ((*payload)[0], 0x95);
        entries.insert(entries.end(), payload->begin() + 1, payload->end());
    }
    // Stripping the 0x95 id from each payload and joining the results must rebuild the log byte
    // for byte.
    EXPECT_EQ(entries, log);
}

TEST(LoggerDeviceEntryRead, cutsHostileLogsAroundLineEndsAndTheEndPattern)
{
    Bytes lineEnds;
    // Repeated 0D 0A inside the data, which a naive cut would turn into line ends in mid-frame.
    while (lineEnds.size() < 400)
        lineEnds.insert(lineEnds.end(), {0x0D, 0x0A, 0x83});
    Bytes erasedRuns;
    while (erasedRuns.size() < 400)
        erasedRuns.insert(erasedRuns.end(), {0x83, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // The longest frame would end in 0x0D with a checksum of 0x0A (0x95 ^ 0x92 ^ 0x0D).
    const Bytes checksumLineEnd = Bytes{0x92} + Bytes(90, 0x00) + Bytes{0x0D} + Bytes(20, 0x00);
    const Bytes longErasedRun = Bytes{0x40} + Bytes(200, 0xFF);
    for (const Bytes &log : {lineEnds, erasedRuns, checksumLineEnd, longErasedRun}) {
        std::size_t at = 0;
        // PlanEntryFrames returns the data byte count of each frame in order. Each count must be
        // from 1 to kMaxEntryBytes, and the counts must add up to the whole log.
        for (const std::size_t count : PlanEntryFrames(log)) {
            ASSERT_GE(count, 1u);
            ASSERT_LE(count, kMaxEntryBytes);
            const Bytes line = frame(Bytes{0x95} + Bytes(log.begin() + static_cast<std::ptrdiff_t>(at),
                                                         log.begin() + static_cast<std::ptrdiff_t>(at + count)));
            // The frame, including its checksum byte, must hold no 0D 0A before its own
            // terminator.
            EXPECT_EQ(linesOf(line).size(), 1u) << "a line end inside the frame at " << at;
            EXPECT_FALSE(line[6] == 0xFF && line[7] == 0xFF && line[8] == 0xFF) << "end pattern at " << at;
            at += count;
        }
        EXPECT_EQ(at, log.size());
    }
}

TEST_F(ALoggerDevice, withFaultSilentSaysNothing)
{
    // Silent means neither a message nor the passing of a second produces any action.
    LoggerDevice device(setupWith({SimFault::Silent}), m_log);
    device.receive(kQueryVersion, 9600);
    device.secondPassed(kMorning);
    EXPECT_FALSE(device.hasAction());
}

TEST_F(ALoggerDevice, withFaultRefuseRefusesEverything)
{
    LoggerDevice device(setupWith({SimFault::Refuse}), m_log);
    EXPECT_EQ(ask(device, kQueryVersion).bytes, refusalOf(0x02));
    // A refused rate change must leave the rate at 9600.
    EXPECT_EQ(ask(device, kRaiseTo57600).bytes, refusalOf(0x05));
    EXPECT_EQ(device.rate(), 9600);
}

TEST_F(ALoggerDevice, withChecksumFaultsSendsWrongChecksums)
{
    // Each fault gets a fresh device, so the counter behind BadChecksumOnce starts unused.
    const auto checksumsOfTwoTransfers = [&](SimFault fault) {
        LoggerDevice device(setupWith({fault}), m_log);
        std::vector<bool> right;
        for (int i = 0; i < 2; ++i) {
            const Bytes bytes = ask(device, readSector(0)).bytes;
            // ack, 4096 data bytes, END\0, CHECKSUM=, the checksum
            right.push_back(bytes[9 + 4096 + 4 + 9] == xorOf(bytes, 9, 9 + 4096));
        }
        return right;
    };
    // Once spoils only the first transfer, so the second is right; Always spoils both. The
    // checksum sits at 9 + 4096 + 4 + 9, after the ack, the data, END\0 and CHECKSUM=.
    EXPECT_EQ(checksumsOfTwoTransfers(SimFault::BadChecksumOnce), (std::vector<bool>{false, true}));
    EXPECT_EQ(checksumsOfTwoTransfers(SimFault::BadChecksumAlways), (std::vector<bool>{false, false}));
}

TEST_F(ALoggerDevice, withFaultCutSectorStopsHalfwayAndStaysQuietUntilAsked)
{
    LoggerDevice device(setupWith({SimFault::CutSector}), m_log);
    const Bytes cut = ask(device, readSector(0)).bytes;
    // The 9-byte ack and then only half the sector, 2048 bytes.
    EXPECT_EQ(cut.size(), 9u + 2048u);
    device.secondPassed(kMorning);
    // After a cut sector, not even the per-second NMEA output is queued.
    EXPECT_FALSE(device.hasAction());
    // The next read is whole: 9 + 4096 + 4 + 13 bytes, where 13 is CHECKSUM= (9 bytes) plus the
    // checksum, the sector number and 0D 0A.
    EXPECT_EQ(ask(device, readSector(0)).bytes.size(), 9u + 4096u + 4u + 13u);
}

TEST_F(ALoggerDevice, withFaultGarbageSendsJunkLinesButWholeReplies)
{
    LoggerDevice device(setupWith({SimFault::Garbage}), m_log);
    const std::vector<Bytes> lines = linesOf(ask(device, kQueryVersion).bytes);
    // Expected as junk, ack, junk, reply. The junk sits between whole lines, never inside one.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], kAckVersion);
    EXPECT_TRUE(payloadOf(lines[3]));
    for (const Bytes &junk : {lines[0], lines[2]}) {
        EXPECT_FALSE(payloadOf(junk));
        // Junk may start neither a frame (A0) nor an NMEA sentence ('$').
        EXPECT_NE(junk[0], 0xA0);
        EXPECT_NE(junk[0], '$');
    }
}

TEST_F(ALoggerDevice, withFaultNmeaFloodBurstsAheadOfTheLine)
{
    LoggerDevice device(setupWith({SimFault::NmeaFlood}), m_log);
    const Played answer = ask(device, kQueryVersion);
    ASSERT_GE(answer.actions.size(), 3u);
    // The burst goes out unpaced, more than 1000 bytes of NMEA, then a pause, and only then the
    // ack.
    EXPECT_FALSE(answer.actions[0].paced);
    EXPECT_GT(answer.actions[0].bytes.size(), 1000u);
    EXPECT_EQ(answer.actions[0].bytes[0], '$');
    EXPECT_EQ(answer.actions[1].kind, LineAction_S::Kind::Pause);
    EXPECT_EQ(answer.actions[2].bytes, kAckVersion);

    device.secondPassed(kMorning);
    // The tick right after a reply does not flood. The next second does, as a single send action.
    EXPECT_LT(play(device).bytes.size(), 1000u); // not right behind a reply
    device.secondPassed(kMorning + kTicksPerSecond);
    const Played idle = play(device);
    ASSERT_EQ(idle.actions.size(), 1u);
    EXPECT_GT(idle.bytes.size(), 1000u);
}

TEST_F(ALoggerDevice, withFaultDisconnectGoesAwayAfterTheSecondSector)
{
    LoggerDevice device(setupWith({SimFault::Disconnect}), m_log);
    const auto endsInDisconnect = [](const Played &played) {
        return !played.actions.empty() && played.actions.back().kind == LineAction_S::Kind::Disconnect;
    };
    // The first sector read ends normally; the second ends with a Disconnect action.
    EXPECT_FALSE(endsInDisconnect(ask(device, readSector(0))));
    EXPECT_TRUE(endsInDisconnect(ask(device, readSector(1))));
}

TEST_F(ALoggerDevice, withFaultNoStatusOnlyAcknowledges)
{
    LoggerDevice device(setupWith({SimFault::NoStatus}), m_log);
    // The status query is acknowledged, but no status frame follows.
    EXPECT_EQ(ask(device, kQueryStatus).bytes, ackOf(0x17));
}

TEST_F(ALoggerDevice, withFaultSlowPausesBetweenSectorPieces)
{
    LoggerDevice device(setupWith({SimFault::Slow}), m_log);
    const Played played = ask(device, readSector(0));
    std::size_t pauses = 0;
    for (std::size_t i = 1; i < played.actions.size(); ++i) {
        if (played.actions[i].kind == LineAction_S::Kind::Pause) {
            ++pauses;
            // Each pause lasts 50 ms and comes right after a send.
            EXPECT_EQ(played.actions[i].milliseconds, 50);
            EXPECT_EQ(played.actions[i - 1].kind, LineAction_S::Kind::Send);
        }
    }
    EXPECT_EQ(pauses + 2, played.sends.size()); // none between the acknowledgement and the data
}

TEST(SimLogSummary, findsTheWrittenLogAndItsLastPosition)
{
    const std::vector<LogFix_S> fixes = walk(50);
    RecordEncoder encoder;
    for (const LogFix_S &fix : fixes)
        encoder.append(fix);
    // Summarises the padded sector image. The used length must still match the unpadded encoding,
    // with one position per fix.
    const LogSummary_S summary = SummariseLog(encoder.sectorImage());
    EXPECT_EQ(summary.usedBytes, encoder.bytes().size());
    EXPECT_EQ(summary.positions, fixes.size());
    ASSERT_TRUE(summary.lastPosition);
    EXPECT_NEAR(summary.lastPosition->latitude, fixes.back().position.latitude, 2e-5);
    EXPECT_NEAR(summary.lastPosition->longitude, fixes.back().position.longitude, 2e-5);
    // A fully erased sector holds no log.
    EXPECT_EQ(SummariseLog(Bytes(4096, 0xFF)).usedBytes, 0u);
}

TEST(SimLogSources, movesTheSampleTripToTheDayAskedFor)
{
    const std::vector<LogFix_S> original = SampleTripFixes();
    // Only the date changes: the time of day of the first fix and the span of the trip stay the
    // same.
    const std::vector<LogFix_S> moved = SampleTripFixesOn(QDate(2025, 11, 30));
    ASSERT_EQ(moved.size(), original.size());
    const CalendarTime_S was = CalendarFromTicks(original.front().utc);
    const CalendarTime_S now = CalendarFromTicks(moved.front().utc);
    EXPECT_EQ(now.year, 2025);
    EXPECT_EQ(now.month, 11);
    EXPECT_EQ(now.day, 30);
    EXPECT_EQ(now.hour * 3600 + now.minute * 60 + now.second, was.hour * 3600 + was.minute * 60 + was.second);
    EXPECT_EQ(moved.back().utc - moved.front().utc, original.back().utc - original.front().utc);
}

TEST(SimLogSources, keepsOldFirmwareSpeedsInKnots)
{
    const std::vector<LogFix_S> fixes = {{{121.5, 25.0, 10.0}, kMorning, 18.52}};
    // Old firmware stores knots, so 18.52 km/h / 1.852 = 10. New firmware stores km/h, and 18.52
    // rounds to 19.
    EXPECT_EQ(EncodeSimLog(fixes, true).flash[1], 10);
    EXPECT_EQ(EncodeSimLog(fixes, false).flash[1], 19);
}

TEST(SimLogSources, loadsYesterdaysTripByDefaultAndChecksThatItFits)
{
    SimOptions_S options;
    // By default the trip is set on the day before the given date; from 2024-03-01 that is the
    // leap day 2024-02-29, written for new firmware.
    const SimLog_S log = LoadSimLog(options, QDate(2024, 3, 1));
    ASSERT_EQ(log.error, "");
    EXPECT_EQ(log.flash, EncodeSimLog(SampleTripFixesOn(QDate(2024, 2, 29)), false).flash);

    // Two sectors cannot hold the trip, and the error names sectors.
    options.device.totalSectors = 2;
    EXPECT_NE(LoadSimLog(options, QDate(2024, 3, 1)).error.find("sectors"), std::string::npos);
}

TEST(SimLogSources, takesARawImageUpToTheFlashSize)
{
    pictrail::testing::TempDir dir;
    SimOptions_S options;
    options.source = SimOptions_S::Source::LogFile;
    options.sourcePath = (dir.path() / "flash.bin").string();
    options.device.totalSectors = 2;

    Bytes image = plainLog(100);
    // 100 log bytes, then 0xFF up to three sectors. With totalSectors 2 the erased third sector is
    // dropped, leaving 8192 bytes.
    image.resize(3 * 4096, 0xFF);
    pictrail::testing::writeBytes(options.sourcePath, image);
    const SimLog_S erasedBeyond = LoadSimLog(options, QDate(2024, 3, 1));
    EXPECT_EQ(erasedBeyond.error, "");
    EXPECT_EQ(erasedBeyond.flash.size(), 2u * 4096u);

    // A single written byte beyond the flash size makes the image too large, so it is refused.
    image.back() = 0x00;
    pictrail::testing::writeBytes(options.sourcePath, image);
    EXPECT_NE(LoadSimLog(options, QDate(2024, 3, 1)).error, "");
}

class AGpxFile : public ::testing::Test {
protected:
    std::string write(const std::string &body)
    {
        // Wraps the body in a GPX 1.1 root with its namespace and writes it into the fixture's
        // temporary directory.
        const std::string path = (m_dir.path() / "track.gpx").string();
        pictrail::testing::writeBytes(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">)" +
                                                body + "</gpx>");
        return path;
    }

    pictrail::testing::TempDir m_dir;
};

TEST_F(AGpxFile, turnsEveryCompleteTrackPointIntoAFix)
{
    // 0.009 degrees of latitude are 1.0 km on the decoder's sphere, done in 60 s: 60 km/h.
    const std::string path = write(R"(<trk><trkseg>
  <trkpt lat="25.000" lon="121.5"><ele>10.5</ele><time>2018-05-03T08:00:00Z</time></trkpt>
  <trkpt lat="25.009" lon="121.5"><ele>11</ele><time>2018-05-03T16:01:00+08:00</time></trkpt>
  <trkpt lat="25.010" lon="121.5"><time>2018-05-03T08:02:00Z</time></trkpt>
  <trkpt lat="25.011" lon="121.5"><ele>12</ele></trkpt>
</trkseg><trkseg>
  <trkpt lat="25.1" lon="121.6"><ele>13</ele><time>2018-05-03T09:00:00.700Z</time>
    <extensions><time>garbage</time></extensions></trkpt>
</trkseg></trk>)");
    // The point without ele and the point without time are skipped, so 3 of the 5 points become
    // fixes and 2 are counted as skipped.
    const GpxRead_S gpx = ReadGpxFixes(path);
    ASSERT_EQ(gpx.error, "");
    ASSERT_EQ(gpx.fixes.size(), 3u);
    EXPECT_EQ(gpx.skipped, 2u);
    EXPECT_EQ(gpx.fixes[0].utc, kMorning);
    EXPECT_DOUBLE_EQ(gpx.fixes[0].position.altitude, 10.5);
    // 16:01:00+08:00 is 08:01:00Z, so the offset must be applied, giving 60 s after kMorning.
    EXPECT_EQ(gpx.fixes[1].utc, kMorning + 60 * kTicksPerSecond);
    const double km = GeoDistanceKm(gpx.fixes[0].position, gpx.fixes[1].position);
    // Speed is the distance in kilometres covered in 60 s, times 60, which gives km/h.
    EXPECT_NEAR(gpx.fixes[1].speedKmh, km * 60.0, 1e-9);
    EXPECT_NEAR(gpx.fixes[1].speedKmh, 60.0, 1.0);
    // A new segment starts from rest; the fraction of a second is dropped.
    EXPECT_EQ(gpx.fixes[2].speedKmh, 0.0);
    // 09:00:00.700 truncates to exactly 3600 s after kMorning. The time inside extensions is not
    // read.
    EXPECT_EQ(gpx.fixes[2].utc, kMorning + 3600 * kTicksPerSecond);
    EXPECT_DOUBLE_EQ(gpx.fixes[2].position.longitude, 121.6);
}

TEST_F(AGpxFile, refusesWhatIsNotGpxOrTooBig)
{
    const std::string points = R"(<trk><trkseg>
  <trkpt lat="25" lon="121"><ele>1</ele><time>2018-05-03T08:00:00Z</time></trkpt>
  <trkpt lat="25" lon="121"><ele>1</ele><time>2018-05-03T08:00:01Z</time></trkpt>
  <trkpt lat="25" lon="121"><ele>1</ele><time>2018-05-03T08:00:02Z</time></trkpt>
</trkseg></trk>)";
    const std::string path = write(points);
    EXPECT_EQ(ReadGpxFixes(path).error, "");
    // The limits are the largest file size in bytes, then the most track points; each has its own
    // error text.
    EXPECT_NE(ReadGpxFixes(path, {64 * 1024 * 1024, 2}).error.find("more than 2 track points"), std::string::npos);
    EXPECT_NE(ReadGpxFixes(path, {100, 1'000'000}).error.find("larger than"), std::string::npos);

    const std::string broken = write(points.substr(0, points.size() - 20));
    // A truncated file gives an error naming a line and no fixes at all, even for the points
    // before the break.
    EXPECT_NE(ReadGpxFixes(broken).error.find("line"), std::string::npos);
    EXPECT_TRUE(ReadGpxFixes(broken).fixes.empty());

    const std::string kml = (m_dir.path() / "doc.kml").string();
    pictrail::testing::writeBytes(kml, std::string("<kml><Document/></kml>"));
    // Well-formed XML with a different root is refused.
    EXPECT_NE(ReadGpxFixes(kml).error.find("not a GPX file"), std::string::npos);
    // A directory path also fails.
    EXPECT_NE(ReadGpxFixes(m_dir.path().string()).error, "");
}

TEST(SimOptions, defaultToANewFirmwareLoggerAt9600WithTheBuiltInTrip)
{
    const SimOptionsParse_S parse = ParseSimOptions({});
    ASSERT_EQ(parse.error, "");
    const SimOptions_S &options = parse.options;
    EXPECT_EQ(options.source, SimOptions_S::Source::Trip);
    EXPECT_FALSE(options.tripDate);
    // The defaults are 256 sectors, a 9600 start, new firmware, the criteria 3600, 5, 0, 50, 0, 0,
    // and no faults.
    EXPECT_EQ(options.device.totalSectors, 256);
    EXPECT_EQ(options.device.startRateIndex, kRateIndex9600);
    EXPECT_FALSE(IsOldSimFirmware(options.device.firmware));
    EXPECT_EQ(options.device.criteria.values, (std::array<std::uint32_t, 6>{3600, 5, 0, 50, 0, 0}));
    EXPECT_TRUE(options.device.faults.empty());
}

TEST(SimOptions, readEveryOption)
{
    // Options may be written either as "--name value" or as "--name=value". Repeated --fault
    // options build up in order, and 4294967295, the largest 32-bit value, is accepted as a
    // criterion.
    const SimOptionsParse_S parse =
        ParseSimOptions({"--gpx", "a.gpx", "--sectors=12", "--firmware", "07-07-12", "--rate", "57600", "--criteria",
                         "1,2,3,4,5,4294967295", "--fault", "slow", "--fault=garbage", "--link", "/tmp/gps",
                         "--until-stdin-closes", "--verbose"});
    ASSERT_EQ(parse.error, "");
    const SimOptions_S &options = parse.options;
    EXPECT_EQ(options.source, SimOptions_S::Source::Gpx);
    EXPECT_EQ(options.sourcePath, "a.gpx");
    EXPECT_EQ(options.device.totalSectors, 12);
    EXPECT_TRUE(IsOldSimFirmware(options.device.firmware));
    EXPECT_EQ(options.device.startRateIndex, kRateIndex57600);
    EXPECT_EQ(options.device.criteria.values, (std::array<std::uint32_t, 6>{1, 2, 3, 4, 5, 4294967295u}));
    EXPECT_EQ(options.device.faults, (std::vector<SimFault>{SimFault::Slow, SimFault::Garbage}));
    EXPECT_EQ(options.linkPath, "/tmp/gps");
    EXPECT_TRUE(options.untilStdinCloses);
    EXPECT_TRUE(options.verbose);
    // 07-07-12 counts as old firmware, while {7, 7, 13} does not.
    EXPECT_FALSE(IsOldSimFirmware({7, 7, 13}));
}

TEST(SimOptions, refuseWhatTheyCannotMeanInFull)
{
    // Covered here: out-of-range or partly numeric values, an unsupported rate, badly formed
    // firmware dates, the wrong number of criteria, a criterion over 32 bits, impossible or
    // too-early dates, an unknown fault, conflicting sources or flags, a value on --quiet, --link
    // without its value, unknown options and stray words.
    const std::vector<std::vector<std::string>> wrong = {
        {"--sectors", "257"},
        {"--sectors", "-1"},
        {"--sectors", "12x"},
        {"--rate", "19200"},
        {"--firmware", "7-7-12"},
        {"--firmware", "08-13-01"},
        {"--criteria", "1,2,3,4,5"},
        {"--criteria", "1,2,3,4,5,6,7"},
        {"--criteria", "1,2,3,4,5,4294967296"},
        {"--date", "2024-02-30"},
        {"--date", "1979-12-31"},
        {"--fault", "sleepy"},
        {"--log", "a", "--gpx", "b"},
        {"--log", "a", "--date", "2024-01-01"},
        {"--quiet", "--verbose"},
        {"--quiet=maybe"},
        {"--link"},
        {"--bogus"},
        {"stray"},
    };
    for (const std::vector<std::string> &args : wrong)
        EXPECT_NE(ParseSimOptions(args).error, "") << args.front();
}

// The simulator as its own process over a real pseudo-terminal, driven as a program drives
// it: raw termios, a rate of its own.
class ASimulatorProcess : public ::testing::Test {
protected:
    // Closing m_stdin lets a child running with --until-stdin-closes end. If the child is still
    // running (waitpid with WNOHANG returns 0), it is killed and reaped so no process outlives the
    // test.
    ~ASimulatorProcess() override
    {
        if (m_port >= 0)
            close(m_port);
        if (m_stdin >= 0)
            close(m_stdin);
        if (m_stdout >= 0)
            close(m_stdout);
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Starts the simulator and returns its port name.
    std::string start(std::vector<std::string> args)
    {
        // --until-stdin-closes ties the child's life to m_stdin, so closing the pipe stops it.
        args.insert(args.begin(),
                    {pictrail::testing::programPath("pictrail-logger-sim"), "--until-stdin-closes", "--quiet"});
        int toChild[2];
        int fromChild[2];
        // O_CLOEXEC keeps the child from inheriting spare pipe ends; dup2 clears the flag on the
        // stdin and stdout copies. Without it, the child would hold its own stdin's write end and
        // never see end of file.
        EXPECT_EQ(pipe2(toChild, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops the child's ends, so reads and writes on the pipes see the child's
        // exit.
        close(toChild[0]);
        close(fromChild[1]);
        m_stdin = toChild[1];
        m_stdout = fromChild[0];

        std::string line;
        char c = 0;
        pollfd fd{m_stdout, POLLIN, 0};
        // Reads one byte at a time until the first newline; each poll waits up to 10 s.
        while (line.find('\n') == std::string::npos && poll(&fd, 1, 10000) > 0 && read(m_stdout, &c, 1) == 1)
            line += c;
        EXPECT_TRUE(line.starts_with("port: /dev/pts/")) << line;
        // Drops the 6-character "port: " prefix and the trailing newline.
        return line.substr(6, line.size() - 7);
    }

    void openPort(const std::string &name)
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
        // O_NONBLOCK lets receive rely on poll without blocking in read.
        m_port = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(m_port, 0) << name;
        setRate(B9600);
    }

    void setRate(speed_t speed)
    {
        termios settings{};
        ASSERT_EQ(tcgetattr(m_port, &settings), 0);
        // Raw mode stops line editing and the CR/LF translation that would change binary frames.
        // CLOCAL ignores modem lines and CREAD enables the receiver.
        cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
        ASSERT_EQ(tcsetattr(m_port, TCSANOW, &settings), 0);
        // Drops input that arrived before the new settings took hold.
        tcflush(m_port, TCIFLUSH);
    }

    void send(const Bytes &message)
    {
        ASSERT_EQ(write(m_port, message.data(), message.size()), ssize_t(message.size()));
    }

    // Reads until `done` says so or `seconds` pass; what arrived.
    Bytes receive(double seconds, const std::function<bool(const Bytes &)> &done = {})
    {
        Bytes bytes;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // done is checked before every wait. Each poll waits at most 20 ms, so the deadline is
        // kept to within about that much.
        while (std::chrono::steady_clock::now() < until && !(done && done(bytes))) {
            pollfd fd{m_port, POLLIN, 0};
            if (poll(&fd, 1, 20) <= 0)
                continue;
            std::uint8_t buffer[4096];
            const ssize_t got = read(m_port, buffer, sizeof buffer);
            // A read of 0 or an error, such as EIO after the other side closes, ends the loop with
            // what has arrived.
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }

    static bool holds(const Bytes &bytes, const Bytes &part)
    {
        return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
    }

    static bool holdsVersionReply(const Bytes &bytes)
    {
        for (const Bytes &line : linesOf(bytes)) {
            // Bytes before the first A0 are dropped, so a reply that shares a line with leading
            // noise still parses.
            const auto payload = payloadOf(Bytes(std::find(line.begin(), line.end(), 0xA0), line.end()));
            if (payload && (*payload)[0] == 0x80)
                return true;
        }
        return false;
    }

    // The exit status, or -1 when the process has not ended within `seconds`.
    int exitStatus(double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            // Checks every 10 ms without blocking. Zeroing m_pid keeps the destructor from killing
            // a process that has already been reaped. Death by a signal is reported as 128 plus
            // the signal number.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    pid_t m_pid = 0;
    int m_stdin = -1;
    int m_stdout = -1;
    int m_port = -1;
};

TEST_F(ASimulatorProcess, answersAtItsRateAndFollowsTheRateChange)
{
    openPort(start({"--date", "2024-01-15"}));
    send(kQueryVersion);
    // Waits up to 5 s, stopping early once a version reply has arrived.
    const Bytes first = receive(5.0, holdsVersionReply);
    EXPECT_TRUE(holds(first, kAckVersion));
    EXPECT_TRUE(holdsVersionReply(first));

    send(kRaiseTo57600);
    // Gives the child time to switch rates, then discards what arrived before the switch.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tcflush(m_port, TCIFLUSH);
    send(kQueryVersion);
    const Bytes atOldRate = receive(1.5);
    // At mismatched rates, the simulator's NMEA output still arrives, but only as noise with no
    // frame start and no "$GP".
    EXPECT_FALSE(atOldRate.empty()) << "the NMEA output arrives as noise";
    EXPECT_FALSE(holds(atOldRate, {0xA0, 0xA1}));
    EXPECT_FALSE(holds(atOldRate, bytesOf("$GP")));

    // Matches the simulator's new rate on this side as well.
    setRate(B57600);
    send(kQueryVersion);
    const Bytes atNewRate = receive(5.0, holdsVersionReply);
    EXPECT_TRUE(holds(atNewRate, kAckVersion));

    // Closing its stdin must end the simulator with exit status 0.
    close(m_stdin);
    m_stdin = -1;
    EXPECT_EQ(exitStatus(5.0), 0);
}

TEST_F(ASimulatorProcess, removesItsLinkWhenStopped)
{
    pictrail::testing::TempDir dir;
    const std::filesystem::path link = dir.path() / "gps";
    const std::string port = start({"--link", link.string()});
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    // The link must point at the same pseudo-terminal the simulator announced.
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), port);
    // SIGTERM must give a normal exit with status 0.
    kill(m_pid, SIGTERM);
    EXPECT_EQ(exitStatus(5.0), 0);
    // symlink_status also catches a dangling link, which exists() alone would miss.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST_F(ASimulatorProcess, unplugsAfterTheSecondSectorWithFaultDisconnect)
{
    // The simulator starts at 57600, so this side switches too before sending anything.
    openPort(start({"--rate", "57600", "--fault", "disconnect"}));
    setRate(B57600);
    const Bytes trailer0 = bytesOf("CHECKSUM=");
    send(readSector(0));
    // Sector 0 must arrive up to its CHECKSUM= trailer, with no disconnect yet.
    EXPECT_TRUE(holds(receive(5.0, [&](const Bytes &b) { return holds(b, trailer0); }), trailer0));
    send(readSector(1));
    receive(5.0);
    // The disconnect fault ends the process with exit status 3.
    EXPECT_EQ(exitStatus(5.0), 3);
    // The line is gone under the program's feet.
    std::uint8_t byte = 0;
    // Clearing errno first means a read that returns 0 is not judged by a stale error value.
    errno = 0;
    EXPECT_LE(read(m_port, &byte, 1), 0);
    EXPECT_TRUE(errno == EIO || errno == 0) << std::strerror(errno);
}

} // namespace
