/*
 * Checks the log conversion from end to end, plus the library's small writers. DatalogDecompress
 * runs on logs from the test data folder and on cut-down copies of them. Its table file and KML
 * file are compared with golden files or counted line by line. The KML, time-out and version-label
 * helpers are driven through in-memory sinks and windows. Each conversion test runs in a fresh
 * temporary folder made the working directory, because the converter names its outputs after the
 * input and writes them into the current folder.
 */
#include "lodex.h"
#include "lodex_test_streams.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace pictrail::testing;

namespace {

fs::path testData(const std::string &name)
{
    // Resolved against the source tree and not the working folder, since every fixture moves the
    // working directory to a temporary one.
    return sourceDir() / "lodex/tests/testdata" / name;
}

std::string fileText(const fs::path &path)
{
    const auto bytes = readBytes(path);
    // Built from the raw bytes so that CR LF line endings stay exactly as written and can be
    // compared.
    return {bytes.begin(), bytes.end()};
}

struct StringSink {
    std::string text;
    // The returned stream holds a pointer to this sink, so the sink must outlive every write made
    // through it.
    LodexOutStream_S stream() { return {this, &StringSink::write}; }
    static std::size_t write(void *context, const void *bytes, std::size_t count)
    {
        static_cast<StringSink *>(context)->text.append(static_cast<const char *>(bytes), count);
        // Reports every byte as taken, so a write through this sink never looks partial.
        return count;
    }
};

class ADatalogConversion : public ::testing::Test {
protected:
    TempDir dir;
    // Members are built in declaration order, so the temporary folder exists before inDir uses its
    // path.
    ScopedWorkingDir inDir{dir.path()};

    // Converts `bytes` saved under `name` in the working folder.
    void convert(const std::string &name, const std::vector<std::uint8_t> &bytes)
    {
        // The input is saved into the working folder itself, so its outputs land beside it under
        // the same base name.
        writeBytes(dir.path() / name, bytes);
        DatalogDecompress((dir.path() / name).c_str());
    }
};

TEST_F(ADatalogConversion, writesTheTableAndThePathOfEveryRecord)
{
    DatalogDecompress(testData("small.log").c_str());
    EXPECT_TRUE(matchesGoldenFile("small.logg", testData("small.logg")));
    EXPECT_TRUE(matchesGoldenFile("small.logg.kml", testData("small.logg.kml")));
}

TEST_F(ADatalogConversion, ofAnErasedLogWritesTheHeaderLineAndTheKmlTailOnly)
{
    DatalogDecompress(testData("erased.log").c_str());
    // An erased log yields no records, so the table holds only the column header line and the KML
    // file only the closing tags, with no XML head.
    EXPECT_EQ(fileText("erased.logg"), "WNO TOW Time Date DECEF_X DECEF_Y DECEF_Z ECEF_X ECEF_Y ECEF_Z Speed "
                                       "Longitude Latitude Altitude\r\n");
    EXPECT_EQ(fileText("erased.logg.kml"), "    </coordinates>\r\n  </LineString>\r\n</Placemark>\r\n</kml>");
}

TEST_F(ADatalogConversion, stopsAtARecordCutShortByTheEndOfTheFile)
{
    // A full record takes 18 bytes (two header bytes plus a 16-byte body) and a compact one takes
    // 8 (two plus 6). So 17 bytes hold nothing whole, 18 hold one record, 25 cut the compact
    // record short and 26 hold two.
    const auto small = readBytes(testData("small.log"));
    // One full record (18 bytes), then a compact record missing its last byte; then a
    // full record followed by a lone header byte.
    struct Case {
        std::size_t length;
        std::size_t tableLines;
    } const cases[] = {{17, 0}, {18, 1}, {25, 1}, {26, 2}, {1, 0}, {0, 0}};
    for (const Case &c : cases) {
        convert("cut.log", {small.begin(), small.begin() + static_cast<std::ptrdiff_t>(c.length)});
        const std::string table = fileText("cut.logg");
        std::size_t lines = 0;
        // Counts CR LF pairs, stepping past each one found; the header line adds the extra one
        // expected below.
        for (std::size_t at = table.find("\r\n"); at != std::string::npos; at = table.find("\r\n", at + 2))
            ++lines;
        EXPECT_EQ(lines, 1 + c.tableLines) << "length " << c.length;
        const std::string kml = fileText("cut.logg.kml");
        // The KML file starts with the XML declaration only when at least one record was decoded;
        // otherwise it holds just the tail.
        EXPECT_EQ(kml.find("<?xml") == 0, c.tableLines > 0) << "length " << c.length;
    }
}

TEST_F(ADatalogConversion, namesItsFilesAfterTheInputInTheWorkingFolder)
{
    TempDir elsewhere;
    writeBytes(elsewhere.path() / "day1.log", readBytes(testData("small.log")));
    DatalogDecompress((elsewhere.path() / "day1.log").c_str());
    // Relative names resolve against the temporary working folder, so these prove the outputs went
    // there and not beside the input.
    EXPECT_TRUE(fs::exists("day1.logg"));
    EXPECT_TRUE(fs::exists("day1.logg.kml"));
    EXPECT_FALSE(fs::exists(elsewhere.path() / "day1.logg"));
}

TEST_F(ADatalogConversion, ofAMissingFileWritesNothing)
{
    DatalogDecompress("no-such.log");
    // A null name is accepted and, like a missing file, leaves the working folder empty.
    DatalogDecompress(nullptr);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(ADatalogConversion, keepsPointsAsDecimalPointsUnderADecimalCommaLocale)
{
    // A locale with a decimal comma must not change the output, so the same golden files as the
    // plain run are expected.
    ScopedCLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.active()) << "the de_DE.UTF-8 locale is missing; scripts/bootstrap.sh makes it";
    DatalogDecompress(testData("small.log").c_str());
    EXPECT_TRUE(matchesGoldenFile("small.logg", testData("small.logg")));
    EXPECT_TRUE(matchesGoldenFile("small.logg.kml", testData("small.logg.kml")));
}

TEST(KmlWriter, writesTheCoordinateLineWithTheFixedAltitude)
{
    struct Case {
        double longitude, latitude;
        const char *line;
    } const cases[] = {
        {121.5, 24.25, "      121.500000,24.250000,2\r\n"},
        {-0.0000004, -89.9999996, "      -0.000000,-90.000000,2\r\n"},
        {-180, 0, "      -180.000000,0.000000,2\r\n"},
    };
    for (const Case &c : cases) {
        StringSink sink;
        LodexOutStream_S out = sink.stream();
        // The second case traces rounding to six decimals: -0.0000004 prints as -0.000000 and
        // -89.9999996 as -90.000000, keeping the minus sign of a value that rounds to zero.
        write_kml_path(&out, c.longitude, c.latitude);
        EXPECT_EQ(sink.text, c.line);
    }
}

TEST(KmlWriter, writesHeadAndTailAsFixedText)
{
    StringSink sink;
    LodexOutStream_S out = sink.stream();
    write_kml_ini(&out);
    const std::string head = sink.text;
    EXPECT_EQ(
        head.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://earth.google.com/kml/2.1\">\r\n",
                   0),
        0u);
    // 19 bytes are the four spaces, the opening coordinates tag and CR LF, so the head must end
    // exactly where the coordinate list begins.
    EXPECT_EQ(head.substr(head.size() - 19), "    <coordinates>\r\n");
    sink.text.clear();
    write_kml_end(&out);
    // 57 bytes is the whole fixed tail seen in the erased-log test: 20 for the coordinates close,
    // 17 for LineString, 14 for Placemark and 6 for the final kml tag.
    EXPECT_EQ(sink.text.size(), 57u);
    // A null stream must be accepted without any write.
    write_kml_end(nullptr);
}

TEST(Timeout, isReachedAfterMoreThanSevenSeconds)
{
    struct Case {
        std::uint32_t start, now;
        bool timedOut;
    } const cases[] = {
        {1000, 8000, false},
        {1000, 8001, true},
        {1000, 1000, false},
        {8000, 1000, true},                // a clock behind the start counts as very long
        {0xFFFFF000u, 0x00000100u, false}, // a wrapped millisecond counter is still 4352 ms
    };
    for (const Case &c : cases) {
        ::testing::internal::CaptureStderr();
        // The limit is strictly more than 7000 ms of unsigned difference now minus start: 8000 -
        // 1000 gives 7000, which is not a time-out, while 8001 gives 7001, which is.
        EXPECT_EQ(TIMEOUT_METHOD(c.start, c.now), c.timedOut) << c.start << " " << c.now;
        const std::string shown = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown, c.timedOut ? "Timeout: GPS device no response.\n" : "") << c.start << " " << c.now;
    }
}

TEST(VersionLabel, isSetAsTheWindowText)
{
    struct Window {
        std::string text;
        static void setText(void *context, const char *text) { static_cast<Window *>(context)->text = text; }
    } window;
    LodexWindow_S handle{&window, &Window::setText};
    // Set passes the fixed version text to the window's callback; the null call checks that a
    // missing window is tolerated.
    Set(&handle);
    EXPECT_EQ(window.text, "Lodex 0.3.4");
    Set(nullptr);
}

} // namespace
