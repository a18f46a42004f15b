/*
 * Tests track import. ReadTrackFile turns GPX, KML/KMZ, NMEA, and TCX or FIT through gpsbabel into
 * a TrackFileRead_S that holds either contents or an error. AddTrackFile then puts those contents
 * into an ObjStore as Line tracks, WP points and POI place marks. ImportTrackFile does both in one
 * streaming pass with an optional progress callback. The tests cover splitting into tracks,
 * derived speeds, the counters and notes of TrackImport_S, refusal of malformed or oversized
 * files, and removal of everything added when a write fails, the import is cancelled, or the file
 * breaks partway through.
 */
#include "export/track_import.h"
#include "store_fixture.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <zip.h>

using namespace pictrail;

namespace {

TimeTicks utc(int year, int month, int day, int hour, int minute, int second)
{
    return TicksFromCalendar(year, month, day, hour, minute, second);
}

// A zone offset is subtracted to get UTC, so 18:15:42+08:00 becomes 10:15:42. Offsets are accepted
// with or without a colon. A fraction of .5 adds half of kTicksPerSecond. A missing zone means
// UTC. Month 13, missing seconds, an offset of +25:00 and free text all give no time.
TEST(AnIsoTime, isReadWithItsZoneAndFraction)
{
    struct Case {
        const char *text;
        std::optional<TimeTicks> expected;
    };
    const Case cases[] = {
        {"2026-05-03T10:15:42Z", utc(2026, 5, 3, 10, 15, 42)},
        {"2026-05-03T18:15:42+08:00", utc(2026, 5, 3, 10, 15, 42)},
        {"2026-05-03T05:15:42-0500", utc(2026, 5, 3, 10, 15, 42)},
        {"2026-05-03T10:15:42.5Z", utc(2026, 5, 3, 10, 15, 42) + kTicksPerSecond / 2},
        {"2026-05-03T10:15:42", utc(2026, 5, 3, 10, 15, 42)}, // no zone: UTC, as GPX writes
        {"2026-13-03T10:15:42Z", std::nullopt},
        {"2026-05-03T10:15Z", std::nullopt},
        {"2026-05-03T10:15:42+25:00", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseIsoTime(QString::fromLatin1(c.text)), c.expected) << c.text;
}

class AnImport : public ::testing::Test {
protected:
    pictrail::testing::TempDir dir;
    // Every test opens its own project file in its own temporary directory, so imports never see
    // another test's objects.
    std::unique_ptr<ObjStore> store = ObjStore::open(QString::fromStdString((dir.path() / "zvuser.poi").string()));
    // A fixed "now" is passed to every import, so results do not depend on when the tests run.
    const TimeTicks now = utc(2026, 12, 14, 0, 0, 0);

    // EXPECT_TRUE is used because gtest's ASSERT macros can only be used in functions that return
    // void.
    QString file(const char *name, const QByteArray &bytes)
    {
        const QString path = QString::fromStdString((dir.path() / name).string());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    // When reading failed, the error is reported and an empty TrackImport_S is returned, so the
    // test fails on its counts instead of dereferencing missing contents.
    TrackImport_S imported(const TrackFileRead_S &read)
    {
        EXPECT_TRUE(read.contents) << read.error.toStdString();
        return read.contents ? AddTrackFile(*store, *read.contents, QStringLiteral("walk"), now) : TrackImport_S{};
    }

    std::vector<WP *> pointsOf(Line *track) { return store->points(track); }
};

// The file holds one waypoint, a one-point route and a track with two segments. The second trkpt
// is given at +08:00, which is 08:00:10 UTC, and the last two points are 80 minutes apart.
const QByteArray kTwoSegments = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="phone" xmlns="http://www.topografix.com/GPX/1/1">
  <wpt lat="25.0340" lon="121.5645"><name>Taipei 101</name><desc>tower</desc></wpt>
  <rte><rtept lat="25.04" lon="121.56"/></rte>
  <trk><name>Morning</name>
    <trkseg>
      <trkpt lat="25.0000" lon="121.5000"><ele>10</ele><time>2026-05-03T08:00:00Z</time></trkpt>
      <trkpt lat="25.0010" lon="121.5000"><ele>12</ele><time>2026-05-03T16:00:10+08:00</time></trkpt>
      <trkpt lat="25.0020" lon="121.5000"><time>2026-05-03T08:00:20Z</time><speed>2.5</speed></trkpt>
    </trkseg>
    <trkseg>
      <trkpt lat="25.1000" lon="121.6000"><time>2026-05-03T08:10:00Z</time></trkpt>
      <trkpt lat="25.1010" lon="121.6000"><time>2026-05-03T09:30:00Z</time></trkpt>
    </trkseg>
  </trk>
</gpx>)";

// There are three tracks: the first segment, and the second segment cut at its 08:10 to 09:30 gap.
// The five points are all track points, 3+1+1, so the two place marks are the waypoint and the
// route point. Track names come from the start time as month-day_hour-minute.
TEST_F(AnImport, makesTracksOfAGpxsSegmentsAndGapsWithSpeedsAndPlaceMarks)
{
    const TrackImport_S import = imported(ReadTrackFile(file("walk.gpx", kTwoSegments)));
    // The second segment is cut again by its gap of more than an hour.
    ASSERT_EQ(import.tracks.size(), 3u);
    EXPECT_EQ(import.points, 5);
    EXPECT_EQ(import.placeMarks, 2);
    EXPECT_EQ(import.tracks[0]->fName.str(), QStringLiteral("Track0503_0800"));
    EXPECT_EQ(import.tracks[2]->fName.str(), QStringLiteral("Track0503_0930"));
    const std::vector<WP *> morning = pointsOf(import.tracks[0]);
    ASSERT_EQ(morning.size(), 3u);
    // GPS time is stored in two 32-bit halves that ticksFromHalves joins back together.
    const GPSLog *second = store->gpsRecordOf(morning[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ticksFromHalves(static_cast<std::uint32_t>(second->fGPSTime1), static_cast<std::uint32_t>(second->fGPSTime2)),
              utc(2026, 5, 3, 8, 0, 10));
    // 0.001 degrees of latitude (111 m) in 10 s; the file's own 2.5 m/s where it gives one.
    EXPECT_NEAR(second->fGPSSpeed, 40.0, 0.5);
    EXPECT_NEAR(store->gpsRecordOf(morning[2])->fGPSSpeed, 9.0, 1e-9);
    EXPECT_EQ(morning[0]->fAltitude, 10.0);
    EXPECT_EQ(store->trackStartTime(import.tracks[1]), utc(2026, 5, 3, 8, 10, 0));
    EXPECT_EQ(TrackImportNotes(import).join('\n'), QStringLiteral("3 tracks with 5 points and 2 place marks imported."));
}

// A trk with no times at all becomes a timeless track, named after the name passed in because it
// has none of its own. In the other trk, the untimed point is counted as dropped, and the 1985
// time is counted as implausible. The notes come to four lines.
TEST_F(AnImport, keepsPointsWithoutTimesAsATimelessTrackAndSaysSo)
{
    const QByteArray gpx = R"(<gpx><trk><trkseg><trkpt lat="1" lon="2"/><trkpt lat="1.1" lon="2.1"/></trkseg></trk>
<trk><trkseg><trkpt lat="3" lon="4"><time>1985-01-01T00:00:00Z</time></trkpt><trkpt lat="3" lon="4.1"/></trkseg></trk></gpx>)";
    const TrackFileRead_S read = ReadTrackFile(file("mixed.gpx", gpx));
    const TrackImport_S import = imported(read);
    ASSERT_EQ(import.tracks.size(), 2u);
    EXPECT_EQ(import.tracks[0]->fName.str(), QStringLiteral("walk"));
    EXPECT_EQ(store->trackStartTime(import.tracks[0]), std::nullopt);
    EXPECT_EQ(import.timelessTracks, 1);
    EXPECT_EQ(import.droppedTimelessPoints, 1);
    EXPECT_EQ(import.implausibleTimes, 1);
    EXPECT_EQ(TrackImportNotes(import).size(), 4);
}

// The same KML is read once as plain text and once zipped as a KMZ. A gx:Track pairs each when
// with a gx:coord in longitude, latitude, altitude order. A LineString becomes a track whose
// points have utc 0. A Point becomes a place mark that keeps its altitude.
TEST_F(AnImport, readsKmlTracksLinesAndPointsAlsoFromAKmz)
{
    const QByteArray kml = R"(<?xml version="1.0"?>
<kml xmlns="http://www.opengis.net/kml/2.2" xmlns:gx="http://www.google.com/kml/ext/2.2"><Document>
  <Placemark><name>Ride</name><gx:Track>
    <when>2026-05-03T10:00:00Z</when><when>2026-05-03T10:00:05Z</when>
    <gx:coord>121.5 25.0 30</gx:coord><gx:coord>121.5005 25.0 31</gx:coord>
  </gx:Track></Placemark>
  <Placemark><name>Planned</name><LineString><coordinates>121.1,25.1,0 121.2,25.2,0
  121.3,25.3,0</coordinates></LineString></Placemark>
  <Placemark><name>Hut</name><Point><coordinates>121.4,25.4,2400</coordinates></Point></Placemark>
</Document></kml>)";
    for (const char *name : {"trip.kml", "trip.kmz"}) {
        SCOPED_TRACE(name);
        QString path = file(name, kml);
        if (QString::fromLatin1(name).endsWith(QLatin1String("kmz"))) {
            path = QString::fromStdString((dir.path() / name).string());
            // The plain text written by file() is removed first, so that zip_open with ZIP_CREATE
            // starts a new archive instead of opening a file that is not a zip.
            QFile::remove(path);
            zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE, nullptr);
            // Passing 0 as the last argument tells libzip not to free the buffer. kml outlives
            // zip_close, which is where the data is read.
            zip_source_t *source = zip_source_buffer(archive, kml.constData(), static_cast<zip_uint64_t>(kml.size()), 0);
            zip_file_add(archive, "doc.kml", source, ZIP_FL_OVERWRITE);
            ASSERT_EQ(zip_close(archive), 0);
        }
        const TrackFileRead_S read = ReadTrackFile(path);
        ASSERT_TRUE(read.contents) << read.error.toStdString();
        ASSERT_EQ(read.contents->tracks.size(), 2u);
        EXPECT_EQ(read.contents->tracks[0].points[1].utc, utc(2026, 5, 3, 10, 0, 5));
        EXPECT_EQ(read.contents->tracks[0].points[1].position.altitude, 31.0);
        EXPECT_EQ(read.contents->tracks[1].name, QStringLiteral("Planned"));
        EXPECT_EQ(read.contents->tracks[1].points.size(), 3u);
        EXPECT_EQ(read.contents->tracks[1].points[2].utc, 0u);
        ASSERT_EQ(read.contents->placeMarks.size(), 1u);
        EXPECT_EQ(read.contents->placeMarks[0].position.altitude, 2400.0);
    }
}

TEST_F(AnImport, readsNmeaFixesSkippingBadChecksumsAndVoidFixes)
{
    // Builds a sentence with the same XOR checksum as the writer, padded to two upper-case hex
    // digits and ended with CRLF.
    auto sentence = [](const char *body) {
        std::uint8_t sum = 0;
        for (const char *c = body; *c != 0; ++c)
            sum ^= static_cast<std::uint8_t>(*c);
        return QByteArray("$") + body + "*" + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
    };
    QByteArray wrongSum = sentence("GPRMC,100001.00,A,2500.100,N,12130.000,E,10.0,0.0,030526,,,A");
    // Index size-3 is the second checksum digit, just before "\r\n". Swapping it between '0' and
    // '1' always makes the checksum wrong.
    wrongSum[wrongSum.size() - 3] = wrongSum[wrongSum.size() - 3] == '0' ? '1' : '0';
    // The bad checksum and the void (V) fix are the two skipped lines. The GGA at 100000 gives the
    // first point its altitude of 42. 10 knots is 18.52 km/h. For 2500.300 S, 25 + 0.3/60 gives
    // -25.005.
    const QByteArray nmea = sentence("GPRMC,100000.00,A,2500.000,N,12130.000,E,10.0,0.0,030526,,,A") +
                            sentence("GPGGA,100000.00,2500.000,N,12130.000,E,1,08,1.0,42.0,M,0.0,M,,") + wrongSum +
                            sentence("GPRMC,100002.00,V,2500.200,N,12130.000,E,10.0,0.0,030526,,,A") + // no fix
                            sentence("GPRMC,100003.00,A,2500.300,S,12130.000,W,0.0,0.0,030526,,,A");
    const TrackFileRead_S read = ReadTrackFile(file("log.nmea", nmea));
    ASSERT_TRUE(read.contents) << read.error.toStdString();
    EXPECT_EQ(read.contents->skippedLines, 2);
    const std::vector<ImportedPoint_S> &points = read.contents->tracks.at(0).points;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].utc, utc(2026, 5, 3, 10, 0, 0));
    EXPECT_NEAR(points[0].position.latitude, 25.0, 1e-9);
    EXPECT_NEAR(points[0].position.longitude, 121.5, 1e-9);
    EXPECT_EQ(points[0].position.altitude, 42.0);
    EXPECT_NEAR(points[0].speedKmh, 18.52, 1e-9);
    EXPECT_NEAR(points[1].position.latitude, -25.005, 1e-9);
    EXPECT_NEAR(points[1].position.longitude, -121.5, 1e-9);
}

// The inserts values let the write fail at four stages: before anything is added, after the first
// track, partway through the second, and before the last place mark. In every case the import must
// report a failure and leave no Line or POI alive.
TEST_F(AnImport, takesOutWhatItAddedWhenTheProjectStopsTakingWrites)
{
    const TrackFileRead_S read = ReadTrackFile(file("walk.gpx", kTwoSegments));
    ASSERT_TRUE(read.contents);
    // None, the first track, the second part-way, all but the last place mark.
    for (const int inserts : {0, 5, 12, 19}) {
        SCOPED_TRACE(inserts);
        // A project of its own each time: slots freed by the last undo would be reused without inserts.
        std::unique_ptr<ObjStore> project =
            ObjStore::open(QString::fromStdString((dir.path() / ("p" + std::to_string(inserts) + ".poi")).string()));
        ASSERT_NE(project, nullptr);
        FailingPersistence failing(*project->persistenceForTesting());
        failing.insertsBeforeFailing = inserts;
        // The wrapper forwards to the project's own persistence until insertsBeforeFailing inserts
        // have been made.
        project->setPersistenceForTesting(&failing);
        const TrackImport_S import = AddTrackFile(*project, *read.contents, QStringLiteral("walk"), now);
        // This detaches the local wrapper before the checks and before it goes out of scope at the
        // end of the pass.
        project->setPersistenceForTesting(nullptr);
        EXPECT_TRUE(import.failed);
        EXPECT_TRUE(import.tracks.empty());
        EXPECT_TRUE(project->liveObjects<Line>().empty());
        EXPECT_TRUE(project->liveObjects<POI>().empty());
    }
    EXPECT_EQ(TrackImportFailure(QStringLiteral("walk.gpx")),
              QStringLiteral("The project cannot be written; nothing of walk.gpx was added."));
}

// Each file is refused with an error that names both the file and the reason, and nothing reaches
// the store. The reasons covered are a declared document type with nested entities, 40 levels of
// nesting, an attribute of 2<<20 bytes, XML cut off mid-track, a GPX with nothing in it, HTML,
// non-XML bytes under a .kml name, plain text under a .nmea name and an unknown suffix.
TEST_F(AnImport, refusesHostileAndForeignFilesWithAReasonAndAddsNothing)
{
    QByteArray deep = "<gpx>";
    for (int i = 0; i < 40; ++i)
        deep += "<extensions>";
    const QByteArray hugeName = "<gpx><wpt lat=\"1\" lon=\"2\" x=\"" + QByteArray(2 << 20, 'a') + "\"/></gpx>";
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *reason;
    };
    const Case cases[] = {
        {"laughs.gpx",
         "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
         "<gpx><wpt lat=\"1\" lon=\"2\"><name>&b;</name></wpt></gpx>",
         "declares a document type"},
        {"deep.gpx", deep, "nests its elements deeper"},
        {"huge.gpx", hugeName, "holds a text longer"},
        {"cut.gpx", "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>2026-05-03T10:00:00Z</time></trkpt>",
         "is damaged (line 1)"},
        {"empty.gpx", "<gpx version=\"1.1\"></gpx>", "holds no track, route or waypoint"},
        {"page.gpx", "<html><body>no</body></html>", "is no track file"},
        {"photo.kml", "\xFF\xD8\xFF\xE0 JFIF", "is damaged"},
        {"notes.nmea", "shopping list\nmilk\n", "is no track file"},
        {"track.xyz", "whatever", "is no track file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TrackFileRead_S read = ReadTrackFile(file(c.name, c.bytes));
        EXPECT_FALSE(read.contents);
        EXPECT_TRUE(read.error.contains(QLatin1String(c.name)) && read.error.contains(QLatin1String(c.reason)))
            << read.error.toStdString();
    }
    EXPECT_TRUE(store->liveObjects<Line>().empty());
}

TEST_F(AnImport, namesThePackageWhenGpsbabelIsMissing)
{
    const QByteArray path = qgetenv("PATH");
    // PATH is narrowed to the empty temporary directory so gpsbabel cannot be found. It is
    // restored before any check, so a failure cannot leave it changed for later tests.
    qputenv("PATH", QFile::encodeName(QString::fromStdString(dir.path().string())));
    const TrackFileRead_S read = ReadTrackFile(file("ride.fit", "\x0e\x10"));
    qputenv("PATH", path);
    EXPECT_FALSE(read.contents);
    EXPECT_EQ(read.error,
              QStringLiteral("Reading ride.fit needs gpsbabel, which is not installed: install the package \"gpsbabel\"."));
}

// The TCX goes through gpsbabel, so this test depends on gpsbabel being found on PATH.
TEST_F(AnImport, readsATcxThroughGpsbabel)
{
    const QByteArray tcx = R"(<?xml version="1.0" encoding="UTF-8"?>
<TrainingCenterDatabase xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2">
 <Activities><Activity Sport="Running"><Id>2026-05-03T10:00:00Z</Id><Lap StartTime="2026-05-03T10:00:00Z"><Track>
  <Trackpoint><Time>2026-05-03T10:00:00Z</Time><Position><LatitudeDegrees>25.0</LatitudeDegrees>
   <LongitudeDegrees>121.5</LongitudeDegrees></Position><AltitudeMeters>12</AltitudeMeters></Trackpoint>
  <Trackpoint><Time>2026-05-03T10:00:10Z</Time><Position><LatitudeDegrees>25.001</LatitudeDegrees>
   <LongitudeDegrees>121.5</LongitudeDegrees></Position><AltitudeMeters>13</AltitudeMeters></Trackpoint>
 </Track></Lap></Activity></Activities></TrainingCenterDatabase>)";
    const TrackFileRead_S read = ReadTrackFile(file("run.tcx", tcx));
    ASSERT_TRUE(read.contents) << read.error.toStdString();
    ASSERT_EQ(read.contents->tracks.size(), 1u);
    const std::vector<ImportedPoint_S> &points = read.contents->tracks[0].points;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].utc, utc(2026, 5, 3, 10, 0, 10));
    EXPECT_NEAR(points[1].position.latitude, 25.001, 1e-9);
    EXPECT_EQ(points[1].position.altitude, 13.0);
}

TEST_F(AnImport, takesOutWhatItAddedWhenCancelledOrWhenTheFileBreaksHalfWay)
{
    // The first import gives the baseline project: three tracks, whose objects are counted so they
    // can be compared at the end.
    ASSERT_EQ(ImportTrackFile(*store, file("walk.gpx", kTwoSegments), "walk", {}, now).tracks.size(), 3u);
    const std::size_t objectsBefore = store->liveObjects<WP>().size() + store->liveObjects<POI>().size();

    QByteArray points;
    for (int i = 0; i < 10000; ++i)
        points += "<trkpt lat=\"25\" lon=\"121\"><time>2026-05-04T10:00:00Z</time></trkpt>\n";
    // ++calls < 1 is already false on the first call, which makes it 1. Returning false cancels
    // the import, so the first progress report stops it.
    int calls = 0;
    const TrackImport_S cancelled = ImportTrackFile(
        *store, file("long.gpx", "<gpx><wpt lat=\"1\" lon=\"2\"/><trk><trkseg>" + points + "</trkseg></trk></gpx>"),
        "long", [&calls](int) { return ++calls < 1; }, now);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_GE(calls, 1) << "asked after the points were read";

    const TrackImport_S broken = ImportTrackFile(
        *store, file("broken.gpx", "<gpx><trk><trkseg>" + points + "<trkpt lat=\"1\" <<</trkseg></trk></gpx>"), "broken",
        {}, now);
    EXPECT_TRUE(broken.error.contains("damaged (line 10001)")) << broken.error.toStdString();
    EXPECT_TRUE(broken.tracks.empty());

    // After both the cancelled and the broken import, the project holds exactly what the first
    // import left.
    EXPECT_EQ(store->liveObjects<Line>().size(), 3u) << "the project as it was";
    EXPECT_EQ(store->liveObjects<WP>().size() + store->liveObjects<POI>().size(), objectsBefore);
}

// Reading the whole file and streaming it must agree. "Lost" has no times, so it stays a timeless
// track under its own name. The second track keeps its two timed points and drops its two untimed
// ones, which gives 2+2 = 4 points. The empty trk adds no track, and the waypoint is the one place
// mark.
TEST_F(AnImport, streamsAFileToTheSameTracksAsReadingItWhole)
{
    const QByteArray mixed = R"(<gpx><trk><name>Lost</name><trkseg><trkpt lat="1" lon="2"/><trkpt lat="1.1" lon="2.1"/></trkseg></trk>
<trk><trkseg><trkpt lat="3" lon="4"/><trkpt lat="3" lon="4.1"><time>2026-05-03T10:00:00Z</time></trkpt>
<trkpt lat="3" lon="4.2"/><trkpt lat="3" lon="4.3"><time>2026-05-03T10:00:10Z</time></trkpt></trkseg></trk>
<trk><trkseg></trkseg></trk><wpt lat="5" lon="6"><name>Hut</name></wpt></gpx>)";
    const TrackImport_S whole = imported(ReadTrackFile(file("a.gpx", mixed)));
    const TrackImport_S streamed = ImportTrackFile(*store, file("b.gpx", mixed), "walk", {}, now);
    for (const TrackImport_S *import : {&whole, &streamed}) {
        ASSERT_EQ(import->tracks.size(), 2u);
        EXPECT_EQ(import->tracks[0]->fName.str(), QStringLiteral("Lost"));
        EXPECT_EQ(pointsOf(import->tracks[1]).size(), 2u);
        EXPECT_EQ(import->points, 4);
        EXPECT_EQ(import->timelessTracks, 1);
        EXPECT_EQ(import->droppedTimelessPoints, 2);
        EXPECT_EQ(import->placeMarks, 1);
    }
    // A file whose only track segment is empty counts as holding nothing, and the error gives the
    // file name.
    EXPECT_EQ(ImportTrackFile(*store, file("empty.gpx", "<gpx><trk><trkseg/></trk></gpx>"), "e", {}, now).error,
              QStringLiteral("empty.gpx holds no track, route or waypoint."));
}

} // namespace
