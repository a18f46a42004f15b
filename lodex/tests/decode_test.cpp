/*
 * Tests the record decoder part by part. It covers the record type read from the header, the full
 * and compact body layouts, unknown and truncated records, and bodies read in pieces. It also
 * covers the conversion of earth-centred coordinates to longitude, latitude and height, and of GPS
 * week and seconds to calendar time. The decode helper wraps a body in a ByteStream and calls
 * Decompress with a caller-owned LodexState_S. Calls in a row on one state therefore test how a
 * compact record builds on the full record before it.
 */
#include "lodex.h"
#include "lodex_test_streams.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Collects every output of one Decompress call; zero-initialised, so an output the decoder leaves
// alone reads as zero.
struct Decoded {
    int bytesRead = 0;
    GpsTime_S time{};
    double longitude = 0.0;
    double latitude = 0.0;
    double altitude = 0.0;
};

// piece caps how many bytes each read hands over, and the default SIZE_MAX delivers the body in
// one read. The header is a by-value parameter, so the caller's value is never changed.
Decoded decode(LodexState_S &state, std::uint16_t header, std::vector<std::uint8_t> body, std::size_t piece = SIZE_MAX)
{
    ByteStream source(std::move(body), piece);
    LodexInStream_S in = source.stream();
    Decoded out;
    out.bytesRead = Decompress(get_data_type(header), &header, &in, &out.time, &state, &out.longitude, &out.latitude,
                               &out.altitude);
    return out;
}

TEST(RecordType, isTakenFromTheTopTwoBitsOnly)
{
    struct Case {
        std::uint32_t header;
        std::uint8_t type;
    } const cases[] = {
        {0x402D, LODEX_RECORD_FULL},    {0x4000, LODEX_RECORD_FULL},    {0x7FFF, LODEX_RECORD_FULL},
        {0x8000, LODEX_RECORD_COMPACT}, {0xBFFF, LODEX_RECORD_COMPACT}, {0xC000, LODEX_RECORD_OTHER},
        {0x0010, LODEX_RECORD_OTHER},   {0xFFFF, LODEX_RECORD_OTHER},   {0x14000, LODEX_RECORD_FULL},
    };
    // Only bits 15..14 choose the type: 01 is full, 10 is compact, and 00 or 11 is other. 0x14000
    // counts as full because bit 16 is ignored and bits 15..14 read 01.
    for (const Case &c : cases)
        EXPECT_EQ(get_data_type(c.header), c.type) << std::hex << c.header;
}

TEST(FullRecord, unpacksWeekTimeCoordinatesAndSpeed)
{
    LodexState_S state{};
    state.dx = 7; // a full record clears the deltas of the compact record before it
    const Decoded d = decode(state, 0x402D, fullBody(436, 277261, -2998001, 4978123, 2690555));
    // Only the body comes from the stream; the header is passed separately, so a full record reads
    // 16 bytes.
    EXPECT_EQ(d.bytesRead, 16);
    EXPECT_EQ(state.week, 436);
    EXPECT_EQ(state.timeOfWeek, 277261u);
    EXPECT_EQ(state.x, -2998001);
    EXPECT_EQ(state.y, 4978123);
    EXPECT_EQ(state.z, 2690555);
    // 0x402D has 0x2D in its low bits, which is 45, and the speed equals it.
    EXPECT_EQ(state.speed, 45);
    EXPECT_EQ(state.dx, 0);
    EXPECT_EQ(state.dy, 0);
    EXPECT_EQ(state.dz, 0);
}

TEST(FullRecord, storesEachCoordinateLowHalfFirst)
{
    // X = b8 b9 b6 b7 read as one big-endian number (b0 and b1 being the header).
    std::vector<std::uint8_t> body(16, 0);
    // fullBody writes each coordinate's low 16-bit word first, so body bytes 4..7 hold X; a low
    // word 0x5678 and a high word 0x1234 make 0x12345678.
    body[4] = 0x56; // b6
    body[5] = 0x78; // b7
    body[6] = 0x12; // b8
    body[7] = 0x34; // b9
    LodexState_S state{};
    decode(state, 0x4000, body);
    EXPECT_EQ(state.x, 0x12345678);
}

TEST(FullRecord, ignoresTheUnusedBitsOfTheWeekWord)
{
    LodexState_S state{};
    // fullBody puts the week's low 10 bits in word one and the time of week's low four bits in its
    // top nibble, with the next 16 bits in word two. For 0x12345 that gives word one 0x5005 and
    // word two 0x1234.
    std::vector<std::uint8_t> body = fullBody(5, 0x12345, 0, 0, 0);
    body[0] |= 0x0C;             // bits 11..10 of W1
    decode(state, 0x7C00, body); // header bits 13..10 are not used either
    EXPECT_EQ(state.week, 5);
    EXPECT_EQ(state.timeOfWeek, 0x12345u);
    EXPECT_EQ(state.speed, 0);
}

TEST(CompactRecord, decodesItsDeltaCoding)
{
    // Each delta is a 10-bit code: dX is V2's top ten bits, dY is V2's low six bits below V3's top
    // four, and dZ is V3's low ten bits. Codes up to 511 stand for themselves, and a code from 512
    // to 1023 stands for 511 minus the code. For example, 0x003F with 0x3000 gives 3*64 + 63 =
    // 255.
    struct Case {
        std::uint16_t v2, v3;
        int dx, dy, dz;
    } const cases[] = {
        {0x8000, 0x0000, -1, 0, 0},   // coded 512 is -1
        {0x7FC0, 0x0000, 511, 0, 0},  // the largest step forward
        {0xFFC0, 0x0000, -512, 0, 0}, // coded 1023 is -512
        {0x003F, 0x3000, 0, 255, 0},  // dY's top four bits live in V3
        {0x0000, 0x8000, 0, -1, 0},   // dY coded 512
        {0x0000, 0x03FF, 0, 0, -512}, // dZ coded 1023
        {0x0000, 0x0C01, 0, 0, 1},    // bits 11..10 of V3 are not used
    };
    for (const Case &c : cases) {
        LodexState_S state{};
        state.x = state.y = state.z = 1000;
        const Decoded d = decode(state, 0x8000, compactBody(0, c.v2, c.v3));
        // A compact body is three 16-bit words, 6 bytes in all.
        EXPECT_EQ(d.bytesRead, 6);
        EXPECT_EQ(state.dx, c.dx) << std::hex << c.v2 << " " << c.v3;
        EXPECT_EQ(state.dy, c.dy) << std::hex << c.v2 << " " << c.v3;
        EXPECT_EQ(state.dz, c.dz) << std::hex << c.v2 << " " << c.v3;
        // The deltas are added to the position already held in the state, which is why the test
        // starts it at 1000 rather than zero.
        EXPECT_EQ(state.x, 1000 + c.dx);
        EXPECT_EQ(state.y, 1000 + c.dy);
        EXPECT_EQ(state.z, 1000 + c.dz);
    }
}

TEST(CompactRecord, advancesTheTimeOfWeekWithoutChangingTheWeek)
{
    LodexState_S state{};
    decode(state, 0x4000, fullBody(436, 100, 6378137, 0, 0));
    Decoded d = decode(state, 0x8005, compactBody(5, 0, 0));
    EXPECT_EQ(state.timeOfWeek, 105u);
    EXPECT_EQ(state.lastIncrement, 5);
    EXPECT_EQ(state.speed, 5);
    // The header's low bits are zero here, yet the time still moves on by V1's 5, so the step
    // comes from the body.
    d = decode(state, 0x8000, compactBody(5, 0, 0));
    EXPECT_EQ(state.timeOfWeek, 110u);
    EXPECT_EQ(state.week, 436);
    // An integer time of week must turn into whole seconds with no stray fraction.
    EXPECT_FLOAT_EQ(d.time.second - std::floor(d.time.second), 0.0f);
}

TEST(CompactRecord, pastTheEndOfTheWeekRollsIntoTheNextDays)
{
    LodexState_S state{};
    // 604790 is ten seconds before the 604800 seconds of a week, so adding 30 gives 604820 while
    // the week stays the same. The date conversion has to carry this overflow into the next day.
    decode(state, 0x4000, fullBody(436, 604790, 6378137, 0, 0));
    const Decoded before = decode(state, 0x8000, compactBody(0, 0, 0));
    const Decoded after = decode(state, 0x8000, compactBody(30, 0, 0));
    EXPECT_EQ(state.week, 436);
    EXPECT_EQ(state.timeOfWeek, 604820u);
    // 30 seconds later, whichever week the seconds are counted in.
    const int beforeSeconds = before.time.hour * 3600 + before.time.minute * 60 + static_cast<int>(before.time.second);
    const int afterSeconds = after.time.hour * 3600 + after.time.minute * 60 + static_cast<int>(after.time.second);
    // Compared modulo one day, so the check holds when the clock passes midnight between the two
    // records.
    EXPECT_EQ((afterSeconds - beforeSeconds + 86400) % 86400, 30);
}

TEST(OtherRecord, readsNothingAndRepeatsTheLastPosition)
{
    LodexState_S state{};
    decode(state, 0x4000, fullBody(436, 100, 6378137, 0, 0));
    const LodexState_S before = state;
    // Both top bits set make the other type: nothing is read, and the state is compared byte for
    // byte to show nothing moved.
    const Decoded d = decode(state, 0xC000, compactBody(9, 9, 9));
    EXPECT_EQ(d.bytesRead, 0);
    EXPECT_EQ(0, std::memcmp(&before, &state, sizeof state));
    // The outputs come from the unchanged state, so they repeat the full record's position, which
    // is zero longitude and latitude for (6378137, 0, 0).
    EXPECT_NEAR(d.longitude, 0.0, 1e-12);
    EXPECT_NEAR(d.latitude, 0.0, 1e-12);
}

TEST(TruncatedRecord, reportsWhatArrivedAndLeavesTheStateAlone)
{
    struct Case {
        std::uint16_t header;
        std::size_t delivered;
    } const cases[] = {{0x4000, 0}, {0x4000, 1}, {0x4000, 15}, {0x8000, 0}, {0x8000, 5}};
    for (const Case &c : cases) {
        LodexState_S state{};
        decode(state, 0x4000, fullBody(436, 100, 6378137, 0, 0));
        const LodexState_S before = state;
        std::vector<std::uint8_t> body = c.header == 0x4000 ? fullBody(1, 2, 3, 4, 5) : compactBody(1, 2, 3);
        body.resize(c.delivered); // the stream holds no more than this: ASan sees any overread
        const Decoded d = decode(state, c.header, body);
        // The decoder must return the count it actually received and apply nothing, so a cut
        // record is never half-applied.
        EXPECT_EQ(d.bytesRead, static_cast<int>(c.delivered));
        EXPECT_EQ(0, std::memcmp(&before, &state, sizeof state)) << c.delivered;
    }
}

TEST(Decompress, collectsARecordDeliveredInPieces)
{
    LodexState_S whole{};
    LodexState_S pieces{};
    const auto body = fullBody(436, 277261, -2998001, 4978123, 2690555);
    decode(whole, 0x4000, body);
    // Three-byte pieces force several reads for one 16-byte body (five of 3 and one of 1), and the
    // result must match a single read byte for byte.
    const Decoded d = decode(pieces, 0x4000, body, 3);
    EXPECT_EQ(d.bytesRead, 16);
    EXPECT_EQ(0, std::memcmp(&whole, &pieces, sizeof whole));
}

TEST(Decompress, toleratesMissingStreamsAndOutputs)
{
    LodexState_S state{};
    std::uint16_t header = 0x4000;
    // With no stream nothing can be read, so zero comes back; the second call also checks that a
    // null header and a null state are tolerated.
    EXPECT_EQ(Decompress(LODEX_RECORD_FULL, &header, nullptr, nullptr, &state, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Decompress(LODEX_RECORD_FULL, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(GeodeticPosition, followsTheOneStepFormula)
{
    struct Case {
        std::int32_t x, y, z;
        double longitude, latitude, altitude, tolerance;
    } const cases[] = {
        {6378137, 0, 0, 0.0, 0.0, 0.0, 1e-9},
        {0, 6378137, 0, 90.0, 0.0, 0.0, 1e-9},
        {-6378137, 0, 0, 180.0, 0.0, 0.0, 1e-9},
        // On the axis the formula gives +-90 degrees (and a meaningless height).
        {0, 0, 6356752, 0.0, 90.0, NAN, 1e-9},
        {0, 0, -6356752, 0.0, -90.0, NAN, 1e-9},
        {0, 0, 0, 0.0, 0.0, -6378137.0, 1e-9}, // the centre of the earth, never NaN
        // Taipei 101 at 508 m: 25.0336 N, 121.5645 E.
        {-3027106, 4927329, 2682662, 121.5645, 25.0336, 508.0, 1e-5},
    };
    for (const Case &c : cases) {
        LodexState_S state{};
        // Week and time of week are zero because only the position matters here.
        const Decoded d = decode(state, 0x4000, fullBody(0, 0, c.x, c.y, c.z));
        EXPECT_NEAR(d.longitude, c.longitude, c.tolerance) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(d.latitude, c.latitude, c.tolerance) << c.x << " " << c.y << " " << c.z;
        // Every case, the axis and the centre included, must give a finite height, but only cases
        // with a known height are compared, within 1 m.
        EXPECT_TRUE(std::isfinite(d.altitude));
        if (!std::isnan(c.altitude)) {
            EXPECT_NEAR(d.altitude, c.altitude, 1.0) << c.x << " " << c.y << " " << c.z;
        }
    }
}

TEST(GpsTime, convertsWeekAndTimeOfWeekToUtc)
{
    struct Case {
        int week;
        double timeOfWeek;
        int year, month, day, hour, minute;
        float second;
    } const cases[] = {
        {1024, 0, 1999, 8, 21, 23, 59, 47.0f}, // the 13-second offset reaches into the day before
        {1024, 13, 1999, 8, 22, 0, 0, 0.0f},
        {1460, 277261.5, 2008, 1, 2, 5, 0, 48.5f},
        {1468, 432013, 2008, 2, 29, 0, 0, 0.0f}, // a leap day
        {1473, 13, 2008, 3, 30, 0, 0, 0.0f},
        {1982, 86413, 2018, 1, 1, 0, 0, 0.0f},
        {1982, 86412, 2017, 12, 31, 23, 59, 59.0f},
        {2047, 604799, 2019, 4, 6, 23, 59, 46.0f}, // the last second the 10-bit week reaches
    };
    for (const Case &c : cases) {
        GpsTime_S t{};
        // The week is narrowed to int16_t to match the parameter. The time of week is a double, so
        // 277261.5 carries its half second into the seconds.
        convert_gps_time_to_utc(static_cast<int16_t>(c.week), c.timeOfWeek, &t);
        EXPECT_EQ(t.year, c.year) << c.week << " " << c.timeOfWeek;
        EXPECT_EQ(t.month, c.month) << c.week << " " << c.timeOfWeek;
        EXPECT_EQ(t.day, c.day) << c.week << " " << c.timeOfWeek;
        EXPECT_EQ(t.hour, c.hour) << c.week << " " << c.timeOfWeek;
        EXPECT_EQ(t.minute, c.minute) << c.week << " " << c.timeOfWeek;
        EXPECT_FLOAT_EQ(t.second, c.second) << c.week << " " << c.timeOfWeek;
    }
}

TEST(GpsTime, ofARecordAddsTheWeekRollover)
{
    LodexState_S state{};
    const Decoded d = decode(state, 0x4000, fullBody(0, 0, 6378137, 0, 0));
    // A record's 10-bit week of 0 comes out as week 1024, the same as the first conversion case
    // above.
    EXPECT_EQ(d.time.year, 1999);
    EXPECT_EQ(d.time.month, 8);
    EXPECT_EQ(d.time.day, 21);
    EXPECT_EQ(d.time.hour, 23);
    EXPECT_EQ(d.time.minute, 59);
    EXPECT_FLOAT_EQ(d.time.second, 47.0f);
}

TEST(GpsTime, survivesAnyInput)
{
    // Negative, huge, NaN and infinite seconds, with weeks at both ends of int16_t, must still
    // leave a finite seconds field.
    const double awkward[] = {-1.0, 1e300, -1e300, NAN, INFINITY, 4294967295.0};
    for (double timeOfWeek : awkward) {
        for (int week : {0, -1, 32767, -32768}) {
            GpsTime_S t{};
            convert_gps_time_to_utc(static_cast<int16_t>(week), timeOfWeek, &t);
            EXPECT_TRUE(std::isfinite(t.second)) << week << " " << timeOfWeek;
        }
    }
    // A null output must be accepted without a write.
    convert_gps_time_to_utc(1024, 0, nullptr);
}

} // namespace
