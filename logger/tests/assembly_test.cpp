/*
 * Tests track assembly from encoded logger records into a store in a temporary folder. The fixture
 * feeds AssembleTracks with a fixed "now" so era placement does not depend on the clock. It reads
 * times back from each point's GPS record. The cases cover splitting at gaps, naming and
 * numbering, colours, knot speeds, non-position and cut records, empty logs, cancelling and the
 * vector register state. A separate test checks PlaceInEra.
 */
#include "logger/log_download.h"
#include "logger/track_assembly.h"

#include "logsim/record_encoder.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace pictrail;
using logsim::RecordEncoder;

namespace {

const GeoPos_S kHarbour{121.7440, 25.1320, 18.0};

QByteArray bytesOf(const RecordEncoder &encoder)
{
    // Copies the encoder's sector image into the byte array AssembleTracks takes.
    const auto image = encoder.sectorImage();
    return QByteArray(reinterpret_cast<const char *>(image.data()), static_cast<qsizetype>(image.size()));
}

// Adds 1e-5 degree of longitude per metre, so east(10) is 0.0001 degree east. The tests need only
// distinct positions.
GeoPos_S east(double metres)
{
    GeoPos_S position = kHarbour;
    position.longitude += metres / 100000.0;
    return position;
}

class AnAssembly : public ::testing::Test {
protected:
    pictrail::testing::TempDir dir;
    // Each test gets a fresh store file in its own temporary folder.
    std::unique_ptr<ObjStore> store = ObjStore::open(QString::fromStdString((dir.path() / "zvuser.poi").string()));
    std::vector<Line *> tracks;
    // Assembly "now": a day in 2018, when the logger's week numbers need no moving.
    TimeTicks now = TicksFromCalendar(2018, 6, 1, 0, 0, 0);

    int assemble(const RecordEncoder &encoder, bool oldFirmware = false, const LinkProgressFn &progress = {})
    {
        // Found tracks are appended to `tracks`, which the tests read afterwards.
        return AssembleTracks(bytesOf(encoder), *store, oldFirmware, tracks, progress, now);
    }

    std::vector<TimeTicks> timesOf(const Line *line)
    {
        std::vector<TimeTicks> times;
        for (const WP *point : store->points(line)) {
            const GPSLog *record = store->gpsRecordOf(point);
            // A point without a GPS record reads as time 0; the two 32-bit halves rebuild the full
            // tick count.
            times.push_back(record != nullptr ? ticksFromHalves(static_cast<std::uint32_t>(record->fGPSTime1),
                                                                static_cast<std::uint32_t>(record->fGPSTime2))
                                              : 0);
        }
        return times;
    }
};

TEST_F(AnAssembly, startsANewTrackAfterAGapOfMoreThanAnHour)
{
    const TimeTicks ten = TicksFromCalendar(2018, 5, 3, 10, 0, 0);
    // The steps are 3599, 3600 and 3601 seconds, and only the last one exceeds an hour, so three
    // points land on the first track and one on the second.
    const TimeTicks times[] = {ten, ten + 3599 * kTicksPerSecond, ten + 7199 * kTicksPerSecond,
                               ten + 10800 * kTicksPerSecond};
    RecordEncoder encoder;
    for (int i = 0; i < 4; ++i)
        encoder.append({east(10.0 * i), times[i], 12});
    ASSERT_EQ(assemble(encoder), kLinkOk);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(timesOf(tracks[0]), (std::vector<TimeTicks>{times[0], times[1], times[2]}));
    EXPECT_EQ(timesOf(tracks[1]), (std::vector<TimeTicks>{times[3]}));
    EXPECT_EQ(tracks[0]->fName.str(), "Track0503_1000");
    // Named after its first point, 10800 s = 3 h after 10:00.
    EXPECT_EQ(tracks[1]->fName.str(), "Track0503_1300");
    EXPECT_EQ(store->trackStartTime(tracks[1]), times[3]);
    EXPECT_EQ(store->lineCategory()->fName.str(), "Route");
    EXPECT_EQ(tracks[0]->fTypeID, store->lineCategory()->fID);
}

TEST_F(AnAssembly, namesTracksAfterTheirFirstPointInUtc)
{
    RecordEncoder encoder;
    // A track starting two seconds before the new year keeps the date and time of that first
    // point.
    encoder.append({kHarbour, TicksFromCalendar(2017, 12, 31, 23, 59, 58), 0});
    encoder.append({east(5), TicksFromCalendar(2018, 1, 1, 0, 0, 3), 0});
    // "Now" lies after the log, so no era shift changes the times.
    now = TicksFromCalendar(2018, 1, 2, 0, 0, 0);
    ASSERT_EQ(assemble(encoder), kLinkOk);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]->fName.str(), "Track1231_2359");
}

TEST_F(AnAssembly, numbersTracksAfterThoseOfTheProjectAndColoursThemInTurn)
{
    for (int i = 0; i < 12; ++i)
        store->createLine(QStringLiteral("old %1").arg(i), store->lineCategory(), nullptr);
    std::vector<std::pair<int, int>> reports;
    LinkProgressFn progress = [&](int position, int step, int number) {
        EXPECT_EQ(step, kStepLine);
        reports.emplace_back(position, number);
        return true;
    };
    RecordEncoder encoder;
    const TimeTicks start = TicksFromCalendar(2018, 5, 3, 8, 0, 0);
    for (int track = 0; track < 3; ++track)
        encoder.append({east(track), start + static_cast<TimeTicks>(track) * 2 * kTicksPerHour, 0});
    ASSERT_EQ(assemble(encoder, false, progress), kLinkOk);
    ASSERT_EQ(tracks.size(), 3u);
    // Each report pairs the progress position with the number of the track just started.
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{70, 13}, {71, 14}, {72, 15}}));
    // Tracks 13 to 15 take palette entries 2, 3 and 4.
    const std::uint32_t expected[] = {0xFF005555, 0xFFFF55AA, 0xFF7FAA00};
    for (int i = 0; i < 3; ++i) {
        const VStyle *style = store->styleOf(tracks[static_cast<std::size_t>(i)]);
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(static_cast<std::uint32_t>(style->fVSFColor), expected[i]) << i;
        EXPECT_EQ(style->fVSWidth, 5);
        EXPECT_EQ(style->fVSPattern, 0);
    }
}

TEST_F(AnAssembly, takesOldFirmwareSpeedsAsKnots)
{
    RecordEncoder encoder;
    encoder.append({kHarbour, TicksFromCalendar(2018, 5, 3, 8, 0, 0), 10});
    ASSERT_EQ(assemble(encoder, true), kLinkOk);
    // Old firmware speeds are knots: 10 × 1.852 = 18.52 km/h.
    EXPECT_DOUBLE_EQ(store->gpsRecordOf(store->firstPoint(tracks[0]))->fGPSSpeed, 18.52);
    // Cleared so tracks[0] is the line from the second assembly, not the first.
    tracks.clear();
    ASSERT_EQ(assemble(encoder, false), kLinkOk);
    EXPECT_DOUBLE_EQ(store->gpsRecordOf(store->firstPoint(tracks[0]))->fGPSSpeed, 10.0);
}

TEST_F(AnAssembly, repeatsThePreviousPointForAHeaderThatIsNoPositionAndStopsAtACutRecord)
{
    RecordEncoder encoder;
    const TimeTicks start = TicksFromCalendar(2018, 5, 3, 8, 0, 0);
    encoder.append({kHarbour, start, 3});
    // A record that is not a position repeats the previous point, giving three points where the
    // first two share place and time.
    encoder.appendOtherRecord(0x0010);
    encoder.append({east(20), start + 5 * kTicksPerSecond, 3});
    QByteArray log(reinterpret_cast<const char *>(encoder.bytes().data()),
                   static_cast<qsizetype>(encoder.bytes().size()));
    // Four bytes of a longer record are ignored, and the log still succeeds.
    log.append(QByteArray("\x40\x00\x01\x02", 4)); // a full record cut after four bytes
    ASSERT_EQ(AssembleTracks(log, *store, false, tracks, {}, now), kLinkOk);
    ASSERT_EQ(tracks.size(), 1u);
    const std::vector<WP *> points = store->points(tracks[0]);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0]->fLongitude, points[1]->fLongitude);
    EXPECT_EQ(timesOf(tracks[0]), (std::vector<TimeTicks>{start, start, start + 5 * kTicksPerSecond}));
    // The finest level on the first point shows that levels were computed for the finished track.
    EXPECT_EQ(points[0]->level, kFinestLevel); // the track was finished with its levels
}

TEST_F(AnAssembly, findsNoDataInAnEmptyOrErasedLog)
{
    EXPECT_EQ(AssembleTracks(QByteArray(), *store, false, tracks, {}, now), kLinkNoData);
    // A sector of 0xFF bytes is erased memory, and a single byte is too short for a record;
    // neither yields a track.
    EXPECT_EQ(AssembleTracks(QByteArray(4096, '\xFF'), *store, false, tracks, {}, now), kLinkNoData);
    EXPECT_EQ(AssembleTracks(QByteArray(1, '\x40'), *store, false, tracks, {}, now), kLinkNoData);
    EXPECT_TRUE(tracks.empty());
}

TEST_F(AnAssembly, stopsWhenTheUserCancelsAndKeepsWhatItMade)
{
    RecordEncoder encoder;
    const TimeTicks start = TicksFromCalendar(2018, 5, 3, 8, 0, 0);
    encoder.append({kHarbour, start, 0});
    encoder.append({east(1), start + 3 * kTicksPerHour, 0});
    int calls = 0;
    // The callback allows the first report and refuses the second, so the second track exists when
    // assembly stops and stays in the store.
    EXPECT_EQ(assemble(encoder, false, [&](int, int, int) { return ++calls < 2; }), kLinkCancelled);
    EXPECT_EQ(tracks.size(), 2u);
    EXPECT_EQ(store->liveObjects<Line>().size(), 2u);
}

// A logger counts GPS weeks modulo 1024: without moving its times into the current era, a
// log of 2025 would be dated 2005 and match no photo.
TEST_F(AnAssembly, datesALogOfTodayInTodaysEra)
{
    // A 2025 time as the logger decodes it must land in 2025 again once it is placed relative to
    // "now".
    const TimeTicks recorded = TicksFromCalendar(2025, 9, 14, 6, 30, 0);
    RecordEncoder encoder;
    encoder.append({kHarbour, recorded, 4});
    encoder.append({east(30), recorded + 10 * kTicksPerSecond, 4});
    now = TicksFromCalendar(2026, 12, 13, 9, 0, 0);
    ASSERT_EQ(assemble(encoder), kLinkOk);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]->fName.str(), "Track0914_0630");
    EXPECT_EQ(store->trackStartTime(tracks[0]), recorded);
    EXPECT_EQ(timesOf(tracks[0]), (std::vector<TimeTicks>{recorded, recorded + 10 * kTicksPerSecond}));
}

// Some library code leaves the upper halves of the vector registers in use (a time-zone lookup of Qt's does);
// a track's million distances would then run many times slower.
TEST_F(AnAssembly, startsWithTheUpperHalvesOfTheVectorRegistersFree)
{
    if (!pictrail::testing::upperVectorHalvesInUse())
        GTEST_SKIP() << "the processor does not tell which registers are in use";
    // A Qt time-zone lookup happens first so that the constructor, not an idle state, has to free
    // the registers.
    const QTimeZone zone("Europe/Berlin");
    ASSERT_TRUE(zone.isValid());
    // Read only for the failure message; the check is on the state after construction.
    const bool leftInUse = *pictrail::testing::upperVectorHalvesInUse();
    TrackAssembler assembler(*store);
    EXPECT_EQ(pictrail::testing::upperVectorHalvesInUse(), false) << "left in use before: " << leftInUse;
}

TEST(LoggerEra, placesADecodedTimeAtTheLatestInstantUpToTomorrow)
{
    // One era is 1024 weeks, the span of the logger's week counter.
    const TimeTicks era = 1024ull * 7 * kTicksPerDay;
    const TimeTicks now = TicksFromCalendar(2026, 12, 13, 9, 0, 0);
    struct Case {
        const char *what;
        TimeTicks decoded;
        TimeTicks expected;
    } const cases[] = {
        {"a log of 2018 stays", TicksFromCalendar(2018, 5, 3, 8, 0, 0), TicksFromCalendar(2018, 5, 3, 8, 0, 0)},
        {"the last week of the old era stays", TicksFromCalendar(2019, 4, 6, 12, 0, 0),
         TicksFromCalendar(2019, 4, 6, 12, 0, 0)},
        {"the first week of the new era moves on", TicksFromCalendar(1999, 8, 22, 0, 0, 0),
         TicksFromCalendar(2019, 4, 7, 0, 0, 0)},
        {"a log of this morning", now - era - 3 * kTicksPerHour, now - 3 * kTicksPerHour},
        {"tomorrow by the logger's clock still counts", now - era + 20 * kTicksPerHour, now + 20 * kTicksPerHour},
        {"beyond tomorrow is taken as an era earlier", now - era + 30 * kTicksPerHour, now - era + 30 * kTicksPerHour},
    };
    // Each case is labelled so a failure names it.
    for (const Case &c : cases)
        EXPECT_EQ(PlaceInEra(c.decoded, now), c.expected) << c.what;
}

} // namespace
