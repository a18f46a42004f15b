/*
 * Tests the track writers WriteGpx and WriteNmea, the extension-based dispatcher ExportTracks, and
 * the NMEA field helpers from nmea_p.h. Most tests use the ALoggedTrackSet fixture with its ride,
 * southWest and untimed tracks in store. Outputs are compared against golden files, checked with
 * xmllint, or matched on prefixes and substrings. Helpers such as out, goldenFile, readText and q
 * come from the shared export fixture.
 */
#include "export_fixture.h"

#include <sys/stat.h>

#include "export/track_export.h"

#include "nmea_p.h"

using namespace pictrail;
using pictrail::testing::matchesGoldenFile;

// The GPX file is one line long and keeps the order in which the tracks were passed.
TEST_F(ALoggedTrackSet, writesGpxAsOneLineInTheListedOrder)
{
    ASSERT_TRUE(WriteGpx(*store, {ride, southWest, untimed}, q(out("tracks.gpx"))));
    EXPECT_TRUE(matchesGoldenFile(out("tracks.gpx"), goldenFile("tracks.gpx")));
    const std::string gpx = readText(out("tracks.gpx"));
    // rfind with a start position of 0 can only match at the beginning, so this checks that the
    // file starts with a UTF-8 byte order mark followed by <?xml.
    EXPECT_EQ(gpx.rfind("\xEF\xBB\xBF<?xml", 0), 0u);
    EXPECT_EQ(gpx.find('\n'), std::string::npos);
    EXPECT_TRUE(xmllintAccepts(out("tracks.gpx")));
}

// The tracks are passed in the same order as for GPX, but the NMEA output is sorted by each
// track's start time, as the golden file fixes.
TEST_F(ALoggedTrackSet, writesNmeaSentencesInStartTimeOrder)
{
    ASSERT_TRUE(WriteNmea(*store, {ride, southWest, untimed}, q(out("tracks.nmea"))));
    EXPECT_TRUE(matchesGoldenFile(out("tracks.nmea"), goldenFile("tracks.nmea")));
}

TEST_F(ALoggedTrackSet, writesTheNmeaExampleOfAFirstPoint)
{
    ASSERT_TRUE(WriteNmea(*store, {ride}, q(out("ride.nmea"))));
    const std::string nmea = readText(out("ride.nmea"));
    // 25.125 N is written as 25 degrees and 7.5 minutes, and 121.5625 E as 121 degrees and 33.75
    // minutes. The checksum after the asterisk is left unchecked in this prefix.
    EXPECT_EQ(nmea.rfind("$GPRMC,100007,A,2507.5000,N,12133.7500,E,10.000000,0.000000,050308,,*", 0), 0u) << nmea;
    EXPECT_NE(nmea.find("\n$GPGGA,100007,2507.5000,N,12133.7500,E,1,00,0.0,12.500000,M,"), std::string::npos);
    // The fixed GSA sentence, with its checksum 32, comes between one point's GGA and the next
    // point's RMC.
    EXPECT_NE(nmea.find("\n$GPGSA,A,3,,,,,,,,,,,,,0.0,0.0,0.0*32\n$GPRMC,100012,"), std::string::npos);
}

// 31 December 1999 gives the date field 311299, so the century is dropped.
TEST_F(AnExportProject, writesTheYearOfAnNmeaDateWithTwoDigitsInAnyCentury)
{
    Line *old = track("old", {{1.0, 1.0, 0.0, TicksFromCalendar(1999, 12, 31, 23, 59, 58), 0.0}}, std::nullopt);
    ASSERT_TRUE(WriteNmea(*store, {old}, q(out("old.nmea"))));
    EXPECT_NE(readText(out("old.nmea")).find(",311299,,*"), std::string::npos);
}

// The fraction of a degree times 60 gives the minutes, written with four decimals. For example,
// -5.1 gives 0.1*60 = 6, which is written "0506.0000,S". Latitude degrees are padded to two digits
// and longitude to three, and the sign chooses N/S or E/W.
TEST(NmeaFields, writeDegreesAndMinutesWithTheirHemisphere)
{
    struct Case {
        double value;
        bool latitude;
        const char *expected;
    };
    // For 25.99999999, the minutes are 59.9999994, which rounds to 60.0000 and is carried, giving
    // 26 degrees and 00.0000 minutes.
    const Case cases[] = {
        {25.125, true, "2507.5000,N"},
        {5.5, true, "0530.0000,N"},
        {-0.5, true, "0030.0000,S"},
        {0.0, true, "0000.0000,N"},
        {-151.25, false, "15115.0000,W"},
        {8.25, false, "00815.0000,E"},
        {121.5625, false, "12133.7500,E"},
        {-5.1, true, "0506.0000,S"},
        // Minutes that round to 60 carry into the degrees.
        {25.99999999, true, "2600.0000,N"},
        {-179.999999999, false, "18000.0000,W"},
    };
    for (const Case &c : cases) {
        std::string field;
        if (c.latitude)
            appendNmeaLatitude(field, c.value);
        else
            appendNmeaLongitude(field, c.value);
        EXPECT_EQ(field, c.expected) << c.value;
    }
}

// The checksum is the XOR of the body bytes in two upper-case hex digits. "K" gives 0x4B, "AB"
// gives 0x41^0x42 = 0x03, and an empty body gives 00.
TEST(NmeaFields, closeASentenceWithTheUpperCaseXorOfItsBody)
{
    const std::pair<const char *, const char *> cases[] = {
        {"GPGSA,A,3,,,,,,,,,,,,,0.0,0.0,0.0", "$GPGSA,A,3,,,,,,,,,,,,,0.0,0.0,0.0*32\n"},
        {"K", "$K*4B\n"},
        {"AB", "$AB*03\n"},
        {"", "$*00\n"},
    };
    for (const auto &[body, expected] : cases) {
        std::string line;
        appendNmeaSentence(line, body);
        EXPECT_EQ(line, expected);
    }
}

// Only the last suffix counts, compared in any case. A bare "gpx" and "t.gpx.bak" are refused, and
// a refused file is never created.
TEST_F(ALoggedTrackSet, choosesTheWriterByTheExtensionInAnyCase)
{
    struct Case {
        const char *file;
        const char *startsWith; // nullptr: refused, nothing written
    };
    const Case cases[] = {
        {"t.gpx", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><gpx "},
        {"t.nmea", "$GPRMC,"},
        {"t.kml", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml "},
        {"t.GPX", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><gpx "}, // any case
        {"t.Kml", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml "},
        {"t.txt", nullptr},
        {"gpx", nullptr},
        {"t.gpx.bak", nullptr},
    };
    for (const Case &c : cases) {
        const bool written = ExportTracks(*store, {ride}, q(out(c.file)));
        EXPECT_EQ(written, c.startsWith != nullptr) << c.file;
        if (c.startsWith != nullptr)
            EXPECT_EQ(readText(out(c.file)).rfind(c.startsWith, 0), 0u) << c.file;
        else
            EXPECT_FALSE(std::filesystem::exists(out(c.file))) << c.file;
    }
}

TEST_F(ALoggedTrackSet, refusesAnEmptyListAndAFileThatCannotBeCreated)
{
    // An empty track list is refused without creating the file, and so is a target whose directory
    // does not exist.
    for (const char *file : {"e.gpx", "e.nmea", "e.kml"}) {
        EXPECT_FALSE(ExportTracks(*store, {}, q(out(file)))) << file;
        EXPECT_FALSE(std::filesystem::exists(out(file))) << file;
        EXPECT_FALSE(ExportTracks(*store, {ride}, q(out("missing") / file))) << file;
    }
}

TEST_F(ALoggedTrackSet, replacesAnOlderExport)
{
    // The 100000-byte old file must end up under 1000 bytes, so the export replaces it rather than
    // writing over its start.
    pictrail::testing::writeBytes(out("t.nmea"), std::string(100000, 'x'));
    ASSERT_TRUE(WriteNmea(*store, {southWest}, q(out("t.nmea"))));
    EXPECT_EQ(readText(out("t.nmea")).rfind("$GPRMC,095900,", 0), 0u);
    EXPECT_LT(std::filesystem::file_size(out("t.nmea")), 1000u);
}

// A link to a FIFO is refused for every format, and the FIFO stays a FIFO. A link to an ordinary
// earlier export is written through, and the link itself stays a link.
TEST_F(ALoggedTrackSet, writesThroughALinkOnlyToAnEarlierExportAndNeverReplacesAPipe)
{
    const std::filesystem::path pipe = out("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    pictrail::testing::writeBytes(out("earlier.gpx"), std::string("old"));
    for (const char *file : {"pipe.gpx", "pipe.nmea", "pipe.kml"}) {
        // The same FIFO is reached through links named for each of the three writers.
        std::filesystem::create_symlink(pipe, out(file));
        EXPECT_FALSE(ExportTracks(*store, {ride}, q(out(file)))) << file;
        EXPECT_TRUE(std::filesystem::is_fifo(pipe)) << file << ": the pipe was replaced";
    }
    std::filesystem::create_symlink(out("earlier.gpx"), out("latest.gpx"));
    ASSERT_TRUE(ExportTracks(*store, {ride}, q(out("latest.gpx"))));
    EXPECT_TRUE(std::filesystem::is_symlink(out("latest.gpx")));
    EXPECT_NE(readText(out("earlier.gpx")).find("<gpx"), std::string::npos);
}
