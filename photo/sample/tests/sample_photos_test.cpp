/*
 * Tests the option parser, the photo plan and whole runs of MakeSamplePhotos into a temporary
 * folder. Parses are flattened to one string by fieldsOf or matched by a substring of their error.
 * The plan test checks each shot against the fix a last-before match would pick and against the
 * trip's four tracks. The folder tests read the JPEGs back through exiv2 and QImageReader, and
 * compare their camera times and expected.csv with the fixes. They need a QGuiApplication, which
 * SetUpTestSuite creates once on an offscreen platform.
 */
#include "sample_photos.h"

#include "logsim/sample_trip.h"
#include "logsim/simulator.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cctype>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>

using namespace pictrail;
using namespace pictrail::sample;

namespace {

constexpr TimeTicks kHour = kTicksPerHour;

// The fix the program matches a photo to: the last one strictly before the shot.
std::size_t fixBefore(const std::vector<logsim::LogFix_S> &fixes, TimeTicks utc)
{
    // Gives fixes.size() when no fix is earlier. The loop stops at the first fix not strictly
    // earlier, so it relies on fixes in time order.
    std::size_t found = fixes.size();
    for (std::size_t i = 0; i < fixes.size() && fixes[i].utc < utc; ++i)
        found = i;
    return found;
}

// Pads to four digits, matching the names PlanSamplePhotos makes. For example, 7 gives
// "IMG_0007.jpg".
std::string imgName(std::size_t number)
{
    std::string digits = std::to_string(number);
    digits.insert(0, 4 - digits.size(), '0');
    return std::string("IMG_").append(digits).append(".jpg");
}

// Every field of the options on one line, to compare a parse with what it should give.
std::string fieldsOf(const SamplePhotoOptionsParse_S &parse)
{
    const SamplePhotoOptions_S &o = parse.options;
    std::ostringstream text;
    text << parse.error << "|" << o.outDir.string() << "|" << o.count << "|" << o.cameraZone.toStdString() << "|"
         << o.width << "x" << o.height << "|"
         << (o.tripDate ? o.tripDate->toString(Qt::ISODate).toStdString() : std::string("no date")) << "|"
         << (o.force ? "force" : "keep") << "|" << (parse.output.empty() ? "run" : "help");
    return text.str();
}

TEST(SamplePhotoOptions, takesEveryOptionWithItsValueApartOrAfterAnEqualsSign)
{
    // With only --out, every other field shows its default from SamplePhotoOptions_S.
    EXPECT_EQ(fieldsOf(ParseSamplePhotoOptions({"--out", "photos"})),
              "|photos|12|Taipei Standard Time|1600x1200|no date|keep|run");
    EXPECT_EQ(fieldsOf(ParseSamplePhotoOptions({"--out=x", "--count", "3", "--camera-zone=Asia/Tokyo", "--size",
                                                "640x480", "--date=2024-02-29", "--force"})),
              "|x|3|Asia/Tokyo|640x480|2024-02-29|force|run");
    // Help sets output and leaves error empty, because the --out requirement is only checked when
    // the parse did not end early.
    EXPECT_EQ(fieldsOf(ParseSamplePhotoOptions({"-h"})), "||12|Taipei Standard Time|1600x1200|no date|keep|help");
}

TEST(SamplePhotoOptions, refusesWhatItCannotUse)
{
    struct Case {
        std::vector<std::string> args;
        const char *error;
    };
    // Errors are matched as substrings, so each case names only the part that identifies the
    // check. Some come from the command-line parser, some from takeValues, and the date cases from
    // the simulator's parser, except the last, which hits the upper bound in tripDateOf.
    const Case cases[] = {
        {{"--out", "d", "--bogus"}, "unknown option '--bogus'"},
        {{"--out", "d", "stray"}, "unexpected argument 'stray'"},
        {{"--out"}, "--out needs a value"},
        {{"--out="}, "--out needs a"},
        {{"--count", "3"}, "--out DIR is required"},
        {{"--out", "d", "--force=maybe"}, "--force"},
        {{"--out", "d", "--count", "0"}, "--count takes"},
        {{"--out", "d", "--count", "-2"}, "--count takes"},
        {{"--out", "d", "--count", "12x"}, "--count takes"},
        {{"--out", "d", "--count", "10000"}, "--count takes"},
        {{"--out", "d", "--size", "1600"}, "--size takes"},
        {{"--out", "d", "--size", "1600x"}, "--size takes"},
        {{"--out", "d", "--size", "63x100"}, "--size takes"},
        {{"--out", "d", "--size", "100x8193"}, "--size takes"},
        {{"--out", "d", "--date", "2018-02-30"}, "--date takes"},
        {{"--out", "d", "--date", "18-05-03"}, "--date takes"},
        {{"--out", "d", "--date", "1980-01-05"}, "--date takes"},
        {{"--out", "d", "--date", "9999-12-31"}, "--date takes a date up to 9999-12-30"},
        {{"--out", "d", "--camera-zone="}, "--camera-zone needs"},
    };
    // The last argument is printed on failure to tell the cases apart.
    for (const Case &c : cases) {
        const SamplePhotoOptionsParse_S parse = ParseSamplePhotoOptions(c.args);
        EXPECT_NE(parse.error.find(c.error), std::string::npos) << c.args.back() << ": " << parse.error;
    }
}

TEST(SamplePhotoPlan, spreadsShotsOverEveryTrackEachOneSecondAfterTheFixItShouldMatch)
{
    const std::vector<logsim::LogFix_S> fixes = logsim::SampleTripFixes();
    // Bias -480 is the trip's own zone, 8 hours ahead of UTC.
    const std::vector<SamplePhoto_S> plan = PlanSamplePhotos(fixes, 12, -480);
    ASSERT_EQ(plan.size(), 12u);

    // The program starts a new track after a gap of more than an hour.
    std::vector<int> trackOf(fixes.size(), 0);
    // Track numbers rise by one at each gap of more than an hour between consecutive fixes.
    for (std::size_t i = 1; i < fixes.size(); ++i)
        trackOf[i] = trackOf[i - 1] + (fixes[i].utc - fixes[i - 1].utc > kHour ? 1 : 0);
    ASSERT_EQ(trackOf.back(), 3);
    std::set<int> tracks;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const SamplePhoto_S &photo = plan[i];
        EXPECT_EQ(photo.file, imgName(i + 1));
        EXPECT_EQ(photo.cameraTime, photo.utc + 8 * kHour) << photo.file;
        const std::size_t k = fixBefore(fixes, photo.utc);
        ASSERT_LT(k, fixes.size()) << photo.file;
        // The shot is exactly one second after the fix a last-before match picks, so that match
        // and the planned fix agree.
        EXPECT_EQ(photo.utc - fixes[k].utc, kTicksPerSecond) << photo.file;
        // Nearer to its own fix than to the next one, so a nearest match agrees.
        if (k + 1 < fixes.size()) {
            // The next fix must lie more than a second past the shot, so a nearest-fix match also
            // picks k.
            EXPECT_GT(fixes[k + 1].utc - photo.utc, kTicksPerSecond) << photo.file;
        }
        tracks.insert(trackOf[k]);
        EXPECT_EQ(photo.position.latitude, fixes[k].position.latitude) << photo.file;
        EXPECT_EQ(photo.position.longitude, fixes[k].position.longitude) << photo.file;
        EXPECT_EQ(photo.position.altitude, fixes[k].position.altitude) << photo.file;
        if (i > 0) {
            EXPECT_GT(photo.utc, plan[i - 1].utc) << photo.file;
        }
    }
    // Twelve evenly spaced shots must reach all four tracks.
    EXPECT_EQ(tracks, (std::set<int>{0, 1, 2, 3}));

    // With one photo per fix, each index (2i+1)n/(2n) reduces to i, so photo i sits on fix i.
    const std::vector<SamplePhoto_S> everyFix = PlanSamplePhotos(fixes, static_cast<int>(fixes.size()), 0);
    ASSERT_EQ(everyFix.size(), fixes.size());
    for (std::size_t i = 0; i < fixes.size(); ++i)
        ASSERT_EQ(everyFix[i].utc, fixes[i].utc + kTicksPerSecond) << i;
    // One more photo than there are fixes, or none at all, gives an empty plan.
    EXPECT_TRUE(PlanSamplePhotos(fixes, static_cast<int>(fixes.size()) + 1, 0).empty());
    EXPECT_TRUE(PlanSamplePhotos(fixes, 0, 0).empty());
}

struct ReadTags_S {
    std::string make, model, dateTime, dateTimeOriginal;
};

ReadTags_S readTags(const std::filesystem::path &file)
{
    const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(file.string()).release());
    image->readMetadata();
    const Exiv2::ExifData &exif = image->exifData();
    // A missing tag reads as an empty string, which then fails the comparisons below.
    const auto tag = [&](const char *key) {
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        return found == exif.end() ? std::string() : found->toString();
    };
    return {tag("Exif.Image.Make"), tag("Exif.Image.Model"), tag("Exif.Image.DateTime"),
            tag("Exif.Photo.DateTimeOriginal")};
}

// Ticks of a time written to `pattern`, where each 'd' stands for a digit ("dddd:dd:dd dd:dd:dd"
// in the tags, "dddd-dd-ddTdd:dd:ddZ" in expected.csv); 0 when the text does not fit it.
TimeTicks ticksOf(const std::string &text, std::string_view pattern)
{
    // Every character is checked against the pattern before std::stoi runs, so stoi only ever sees
    // digits.
    if (text.size() != pattern.size())
        return 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) == 0 : text[i] != pattern[i])
            return 0;
    }
    // The offsets 0, 5, 8, 11, 14 and 17 fit both patterns, because they differ only in
    // separators.
    const auto field = [&](std::size_t at, std::size_t digits) { return std::stoi(text.substr(at, digits)); };
    return TicksFromCalendar(field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2));
}

std::vector<std::vector<std::string>> readCsv(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        // A plain comma split is enough because ExpectedCsv writes no quotes.
        for (std::string cell; std::getline(cells, cell, ',');)
            fields.push_back(cell);
        rows.push_back(fields);
    }
    return rows;
}

class ASamplePhotoFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once per suite. Drawing text on the pictures needs a GUI application, and offscreen
        // lets it start without a display unless the environment already picks a platform.
        if (QGuiApplication::instance() == nullptr) {
            if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            // argc, argv and the application are static, so they stay alive for as long as the
            // application uses them, across every test in the suite.
            static int argc = 1;
            static char name[] = "pt_sample_photos_tests";
            static char *argv[] = {name, nullptr};
            static QGuiApplication application(argc, argv);
        }
    }

    pictrail::testing::TempDir dir;

    SamplePhotoOptions_S options(int count) const
    {
        SamplePhotoOptions_S o;
        // Two missing levels, so the run has to create parents. The small size keeps each picture
        // cheap to draw.
        o.outDir = dir.path() / "made" / "photos";
        o.count = count;
        o.width = 96;
        o.height = 64;
        return o;
    }
};

TEST_F(ASamplePhotoFolder, stampsCameraLocalTimesAndListsThePositionsTheTrackGives)
{
    struct Case {
        const char *zone;
        std::optional<QDate> date;
        int hoursAhead; // of the camera's clock over UTC
    };
    // The second case moves the trip to another day and puts the camera 8 hours behind UTC.
    const Case cases[] = {
        {"Taipei Standard Time", std::nullopt, 8},
        // West of Greenwich the camera's date is the day before for the morning fixes.
        {"Pacific Standard Time", QDate(2024, 2, 29), -8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        // Each case starts from a missing folder, so no earlier photos trigger the overwrite
        // refusal.
        std::filesystem::remove_all(dir.path() / "made");
        SamplePhotoOptions_S o = options(5);
        o.cameraZone = QString::fromLatin1(c.zone);
        o.tripDate = c.date;
        std::vector<std::string> reported;
        const SamplePhotoRun_S run = MakeSamplePhotos(o, [&](const SamplePhoto_S &p) { reported.push_back(p.file); });
        ASSERT_EQ(run.error, "");
        // The bias is in minutes with the sign opposite to the offset, so +8 hours is -480
        // minutes.
        EXPECT_EQ(run.cameraBiasMinutes, -60 * c.hoursAhead);
        EXPECT_EQ(reported.size(), 5u);

        const std::vector<logsim::LogFix_S> fixes =
            c.date ? logsim::SampleTripFixesOn(*c.date) : logsim::SampleTripFixes();
        const std::vector<std::vector<std::string>> csv = readCsv(o.outDir / "expected.csv");
        // One header row plus one row per photo.
        ASSERT_EQ(csv.size(), 6u);
        EXPECT_EQ(csv[0], (std::vector<std::string>{"file", "utc", "latitude", "longitude", "altitude"}));
        for (std::size_t row = 1; row < csv.size(); ++row) {
            const std::vector<std::string> &line = csv[row];
            ASSERT_EQ(line.size(), 5u);
            EXPECT_EQ(line[0], imgName(row));
            const std::filesystem::path file = o.outDir / line[0];

            const ReadTags_S tags = readTags(file);
            EXPECT_EQ(tags.make, "Korvane");
            EXPECT_EQ(tags.model, "Trailcam 1");
            EXPECT_EQ(tags.dateTime, tags.dateTimeOriginal);
            const TimeTicks camera = ticksOf(tags.dateTimeOriginal, "dddd:dd:dd dd:dd:dd");
            const TimeTicks utc = ticksOf(line[1], "dddd-dd-ddTdd:dd:ddZ");
            ASSERT_NE(camera, 0u) << tags.dateTimeOriginal;
            ASSERT_NE(utc, 0u) << line[1];
            // The difference is taken as signed, so a camera behind UTC gives -8 hours.
            EXPECT_EQ(static_cast<std::int64_t>(camera - utc), c.hoursAhead * static_cast<std::int64_t>(kHour));

            const std::size_t k = fixBefore(fixes, utc);
            ASSERT_LT(k, fixes.size()) << line[1];
            // The tolerances are just over half a unit in the last decimal written: 7 decimals for
            // latitude and longitude, 1 for altitude.
            EXPECT_NEAR(std::stod(line[2]), fixes[k].position.latitude, 0.6e-7);
            EXPECT_NEAR(std::stod(line[3]), fixes[k].position.longitude, 0.6e-7);
            EXPECT_NEAR(std::stod(line[4]), fixes[k].position.altitude, 0.06);

            QImageReader reader(QString::fromStdString(file.string()));
            EXPECT_EQ(reader.format(), "jpeg");
            const QImage picture = reader.read();
            ASSERT_EQ(picture.size(), QSize(96, 64));
            // At a height of 64 the horizon is at 39.7, so row 2 is sky and row 40 is in the
            // hills.
            EXPECT_NE(picture.pixel(48, 2), picture.pixel(48, 40)) << "sky and hills";
        }
        // The first shot's UTC day must be the day asked for with --date.
        if (c.date) {
            const CalendarTime_S first = CalendarFromTicks(ticksOf(csv[1][1], "dddd-dd-ddTdd:dd:ddZ"));
            EXPECT_EQ(QDate(first.year, first.month, first.day), *c.date);
        }
    }
}

TEST_F(ASamplePhotoFolder, overwritesEarlierPhotosOnlyWhenForced)
{
    ASSERT_EQ(MakeSamplePhotos(options(2)).error, "");
    const std::filesystem::path first = options(2).outDir / "IMG_0001.jpg";
    const std::vector<std::uint8_t> before = pictrail::testing::readBytes(first);
    // Removing the list lets the refused run be checked for writing nothing at all.
    std::filesystem::remove(options(2).outDir / "expected.csv");

    SamplePhotoOptions_S again = options(3);
    again.width = 128;
    const SamplePhotoRun_S refused = MakeSamplePhotos(again);
    // Two photos are present, so the message names the first and counts one more.
    EXPECT_NE(refused.error.find("IMG_0001.jpg and 1 more"), std::string::npos) << refused.error;
    EXPECT_NE(refused.error.find("--force"), std::string::npos) << refused.error;
    EXPECT_EQ(pictrail::testing::readBytes(first), before);
    EXPECT_FALSE(std::filesystem::exists(again.outDir / "IMG_0003.jpg"));
    EXPECT_FALSE(std::filesystem::exists(again.outDir / "expected.csv"));

    SamplePhotoOptions_S forced = options(1);
    forced.width = 128;
    forced.force = true;
    const SamplePhotoRun_S run = MakeSamplePhotos(forced);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(QImage(QString::fromStdString(first.string())).width(), 128);
    // The forced run plans one photo, so IMG_0002.jpg from the earlier run is left in place and
    // reported as another photo.
    EXPECT_EQ(run.otherPhotos, std::vector<std::string>(1, "IMG_0002.jpg"));
}

TEST_F(ASamplePhotoFolder, saysWhyItWritesNothing)
{
    pictrail::testing::writeBytes(dir.path() / "plain-file", std::string("not a folder"));
    struct Case {
        const char *what;
        SamplePhotoOptions_S options;
        const char *error;
    };
    // Each case starts from options(2), and one field is changed below to trigger its failure.
    Case cases[] = {
        {"unknown zone", options(2), "unknown time zone \"Nowhere Standard Time\""},
        {"more photos than fixes", options(2), "--count takes 1 to 3540"},
        {"folder under a file", options(2), "cannot make the folder"},
    };
    cases[0].options.cameraZone = QStringLiteral("Nowhere Standard Time");
    // One over the sample trip's 3540 fixes.
    cases[1].options.count = 3541;
    cases[2].options.outDir = dir.path() / "plain-file" / "photos";
    for (const Case &c : cases) {
        const SamplePhotoRun_S run = MakeSamplePhotos(c.options);
        EXPECT_NE(run.error.find(c.error), std::string::npos) << c.what << ": " << run.error;
        // Every case fails before any folder is created, so "made" never appears.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "made")) << c.what;
    }
}

} // namespace
