/*
 * Tests RecordEncoder by decoding what it writes with the lodex Decompress routine, the same way
 * the program's download does. The tests cover position and time round trips, when a compact
 * record gives way to a full one, the full record that starts each GPS week, the 1024-week wrap,
 * and the 0xFF fill of the last sector. The SampleLog tests check that the bundled trip.log equals
 * the encoder's image of the sample trip and that the trip holds four tracks. Every test builds
 * its own encoder, and decodeAll is the helper all of them share.
 */
#include "logsim/record_encoder.h"
#include "logsim/sample_trip.h"

#include "lodex.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace pictrail;
using namespace pictrail::logsim;

namespace {

const TimeTicks kStart = TicksFromCalendar(2018, 5, 3, 14, 7, 0);
// Longitude, latitude and altitude, in the order GeoPos_S takes them.
const GeoPos_S kTaipei{121.5645, 25.0336, 508.0};

// type is the record kind from the header; speed is read from the decoder state after each record.
struct DecodedFix {
    GeoPos_S position;
    TimeTicks utc;
    std::uint16_t speed;
    std::uint8_t type;
};

// Decodes a record stream the way the program's download does.
std::vector<DecodedFix> decodeAll(const std::vector<std::uint8_t> &bytes)
{
    // Reads from the vector at a position the loop also moves, so the loop can read the two header
    // bytes itself before handing the body to Decompress.
    struct Cursor {
        const std::vector<std::uint8_t> &bytes;
        std::size_t position = 0;
        static std::size_t read(void *context, void *buffer, std::size_t count)
        {
            auto *self = static_cast<Cursor *>(context);
            const std::size_t n = std::min(count, self->bytes.size() - self->position);
            if (n > 0)
                std::memcpy(buffer, self->bytes.data() + self->position, n);
            self->position += n;
            return n;
        }
    } cursor{bytes};
    LodexInStream_S in{&cursor, &Cursor::read};
    LodexState_S state{};
    std::vector<DecodedFix> fixes;
    // Stops at the end marker, when fewer than two bytes are left, or at the first record the
    // decoder cannot read in full.
    while (bytes.size() - cursor.position >= 2) {
        std::uint16_t header = static_cast<std::uint16_t>(bytes[cursor.position] << 8 | bytes[cursor.position + 1]);
        cursor.position += 2;
        if (header == LODEX_END_OF_LOG)
            break;
        const std::uint8_t type = get_data_type(header);
        DecodedFix fix{};
        GpsTime_S time{};
        const int read = Decompress(type, &header, &in, &time, &state, &fix.position.longitude, &fix.position.latitude,
                                    &fix.position.altitude);
        if (read != lodex_body_size(type))
            break;
        fix.utc = TicksFromGpsTime(time);
        fix.speed = state.speed;
        fix.type = type;
        fixes.push_back(fix);
    }
    return fixes;
}

// Takes one degree of latitude as 110,900 m, so 5 m north adds about 0.000045 degrees.
GeoPos_S movedNorth(GeoPos_S position, double metres)
{
    position.latitude += metres / 110900.0;
    return position;
}

TEST(RecordEncoder, roundTripsTheSampleTripWithinAMetreAndToTheSecond)
{
    const std::vector<LogFix_S> fixes = SampleTripFixes();
    RecordEncoder encoder;
    for (const LogFix_S &fix : fixes)
        ASSERT_TRUE(encoder.append(fix));
    // More than ten compact records for every full one.
    EXPECT_GT(encoder.compactRecords(), encoder.fullRecords() * 10); // mostly compact, as on a real logger
    const std::vector<DecodedFix> decoded = decodeAll(encoder.sectorImage());
    ASSERT_EQ(decoded.size(), fixes.size());
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        EXPECT_EQ(decoded[i].utc, fixes[i].utc) << i;
        EXPECT_LT(GeoDistanceKm(decoded[i].position, fixes[i].position) * 1000.0, 1.0) << i;
        EXPECT_NEAR(decoded[i].position.altitude, fixes[i].position.altitude, 1.0) << i;
        // The decoded speed is the fix's km/h rounded to a whole number.
        EXPECT_EQ(decoded[i].speed, static_cast<std::uint16_t>(std::lround(fixes[i].speedKmh))) << i;
    }
}

TEST(RecordEncoder, writesAFullRecordWhenADeltaOrIncrementDoesNotFit)
{
    // Each case: the step from a first fix to a second one, and the record type expected.
    struct Case {
        const char *what;
        double northMetres;
        TimeTicks seconds;
        std::uint8_t type;
    } const cases[] = {
        {"small step", 30.0, 5, LODEX_RECORD_COMPACT},
        {"no time passes", 0.0, 0, LODEX_RECORD_COMPACT},
        {"longest increment", 10.0, 65535, LODEX_RECORD_COMPACT},
        {"increment beyond 16 bits", 10.0, 65536, LODEX_RECORD_FULL},
        {"step beyond 511 m", 600.0, 30, LODEX_RECORD_FULL},
        {"step back beyond 512 m", -600.0, 30, LODEX_RECORD_FULL},
    };
    for (const Case &c : cases) {
        RecordEncoder encoder;
        // The first fix always makes a full record; the second case step then decides the second
        // record's type.
        ASSERT_TRUE(encoder.append({kTaipei, kStart, 10}));
        const GeoPos_S next = movedNorth(kTaipei, c.northMetres);
        ASSERT_TRUE(encoder.append({next, kStart + c.seconds * kTicksPerSecond, 20}));
        const std::vector<DecodedFix> decoded = decodeAll(encoder.bytes());
        ASSERT_EQ(decoded.size(), 2u) << c.what;
        EXPECT_EQ(decoded[0].type, LODEX_RECORD_FULL) << c.what;
        EXPECT_EQ(decoded[1].type, c.type) << c.what;
        EXPECT_EQ(decoded[1].utc, kStart + c.seconds * kTicksPerSecond) << c.what;
        EXPECT_LT(GeoDistanceKm(decoded[1].position, next) * 1000.0, 1.0) << c.what;
    }
}

// Deltas are in whole earth-centred units; a compact record holds -512 to 511 on each axis, so 512
// or -513 on any axis forces a full record.
TEST(RecordEncoder, usesCompactRecordsUpToDeltasOf511AndMinus512)
{
    const Ecef_S origin = GeodeticToEcef(kTaipei);
    struct Case {
        int dx, dy, dz;
        std::uint8_t type;
    } const cases[] = {
        {511, 0, 0, LODEX_RECORD_COMPACT}, {-512, 0, 0, LODEX_RECORD_COMPACT},   {512, 0, 0, LODEX_RECORD_FULL},
        {-513, 0, 0, LODEX_RECORD_FULL},   {0, 511, -512, LODEX_RECORD_COMPACT}, {0, -513, 0, LODEX_RECORD_FULL},
        {0, 0, 512, LODEX_RECORD_FULL},    {-1, -64, 63, LODEX_RECORD_COMPACT},
    };
    for (const Case &c : cases) {
        RecordEncoder encoder;
        // This append takes earth-centred coordinates directly, so the deltas are exact whole
        // numbers.
        encoder.append(origin, kStart, 0);
        const Ecef_S moved{origin.x + c.dx, origin.y + c.dy, origin.z + c.dz};
        encoder.append(moved, kStart + kTicksPerSecond, 0);
        EXPECT_EQ(encoder.compactRecords(), c.type == LODEX_RECORD_COMPACT ? 1u : 0u)
            << c.dx << " " << c.dy << " " << c.dz;
        // Whatever the record, the decoder lands on the same coordinates.
        const std::vector<DecodedFix> decoded = decodeAll(encoder.bytes());
        ASSERT_EQ(decoded.size(), 2u);
        const Ecef_S back = GeodeticToEcef(decoded[1].position);
        // Exact equality: whole-unit coordinates come back unchanged whichever record carried
        // them.
        EXPECT_EQ(back.x, moved.x);
        EXPECT_EQ(back.y, moved.y);
        EXPECT_EQ(back.z, moved.z);
    }
}

TEST(RecordEncoder, startsAFullRecordInEveryNewGpsWeek)
{
    // GPS weeks start on Sunday 00:00:00 GPS time, 13 seconds before midnight UTC.
    const TimeTicks saturdayNight = TicksFromCalendar(2018, 5, 5, 23, 59, 40);
    RecordEncoder encoder;
    for (int i = 0; i < 4; ++i)
        encoder.append({movedNorth(kTaipei, i), saturdayNight + static_cast<TimeTicks>(i) * 5 * kTicksPerSecond, 3});
    const std::vector<DecodedFix> decoded = decodeAll(encoder.bytes());
    ASSERT_EQ(decoded.size(), 4u);
    EXPECT_EQ(decoded[0].type, LODEX_RECORD_FULL);
    EXPECT_EQ(decoded[1].type, LODEX_RECORD_COMPACT);
    EXPECT_EQ(decoded[2].type, LODEX_RECORD_FULL); // 23:59:50 UTC is past the week's end
    EXPECT_EQ(decoded[3].type, LODEX_RECORD_COMPACT);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(decoded[static_cast<std::size_t>(i)].utc,
                  saturdayNight + static_cast<TimeTicks>(i) * 5 * kTicksPerSecond);
}

TEST(RecordEncoder, keepsTheWeekModulo1024AsALoggerDoes)
{
    RecordEncoder encoder;
    // Both fixes lie before the GPS epoch, so both are refused and nothing is written.
    EXPECT_FALSE(encoder.append({kTaipei, TicksFromCalendar(1975, 1, 1, 0, 0, 0), 0}));
    EXPECT_FALSE(encoder.append({kTaipei, TicksFromCalendar(1980, 1, 5, 23, 59, 59), 0}));
    EXPECT_TRUE(encoder.bytes().empty());
    // The decoder reads the field in the 1999-2019 era, so a fix of 2025 comes back one era
    // of 1024 weeks early (2005-10-16).
    const TimeTicks summer2025 = TicksFromCalendar(2025, 6, 1, 10, 0, 0);
    ASSERT_TRUE(encoder.append({kTaipei, summer2025, 0}));
    const std::vector<DecodedFix> decoded = decodeAll(encoder.bytes());
    ASSERT_EQ(decoded.size(), 1u);
    // One era is 1024 weeks, that is 7168 days.
    EXPECT_EQ(decoded[0].utc, summer2025 - 1024 * 7 * kTicksPerDay);
}

TEST(RecordEncoder, fillsTheRestOfTheLastSectorWithErasedFlash)
{
    RecordEncoder encoder;
    encoder.append({kTaipei, kStart, 12});
    encoder.append({movedNorth(kTaipei, 5), kStart + 5 * kTicksPerSecond, 12});
    // This record carries no new position; it decodes with the time of the fix before it.
    encoder.appendOtherRecord(0x0010);
    const std::vector<std::uint8_t> image = encoder.sectorImage();
    ASSERT_EQ(image.size(), kSectorSize);
    EXPECT_TRUE(std::equal(encoder.bytes().begin(), encoder.bytes().end(), image.begin()));
    // A full record of 18 bytes, a compact one of 8 and the other record of 2, so the fill starts
    // at byte 28.
    EXPECT_EQ(encoder.bytes().size(), 18u + 8u + 2u);
    EXPECT_TRUE(std::all_of(image.begin() + 28, image.end(), [](std::uint8_t b) { return b == 0xFF; }));
    const std::vector<DecodedFix> decoded = decodeAll(image);
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(decoded[2].type, LODEX_RECORD_OTHER);
    EXPECT_EQ(decoded[2].utc, decoded[1].utc);
    // Even an empty encoder yields a whole sector of fill.
    EXPECT_EQ(RecordEncoder().sectorImage().size(), kSectorSize);
}

TEST(SampleLog, isTheSampleTripAsTheEncoderWritesIt)
{
    RecordEncoder encoder;
    for (const LogFix_S &fix : SampleTripFixes())
        encoder.append(fix);
    // Compared byte for byte with a fresh image, so any change to the encoder shows up here.
    const auto bundled = pictrail::testing::readBytes(pictrail::testing::sourceDir() / "data/samples/trip.log");
    EXPECT_TRUE(bundled == encoder.sectorImage())
        << "data/samples/trip.log is out of date: rebuild it with pictrail-make-sample-log";
}

TEST(SampleLog, holdsFourTracksHoursApart)
{
    const std::vector<LogFix_S> fixes = SampleTripFixes();
    // Counts start at one track; each gap of more than an hour starts another.
    int tracks = 1;
    for (std::size_t i = 1; i < fixes.size(); ++i) {
        ASSERT_GT(fixes[i].utc, fixes[i - 1].utc);
        if (fixes[i].utc - fixes[i - 1].utc > kTicksPerHour)
            ++tracks;
    }
    EXPECT_EQ(tracks, 4);
    EXPECT_GT(fixes.size(), 3000u);
}

} // namespace
