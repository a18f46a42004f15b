/*
 * Shared fixtures for the export tests. AnExportProject opens an empty store in a temporary folder
 * and offers helpers that build tracks from PointSpec lists and attach styles. ASampleProject
 * fills that store with the place marks, photos, tracks and styles that the KML golden files
 * expect. ALoggedTrackSet builds the three tracks used by the GPX and NMEA tests. The free helpers
 * turn paths into QStrings, find golden files, read output back and hand a file to xmllint.
 */
#pragma once

#include "core/time_ticks.h"
#include "store/obj_store.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pictrail {

inline QString q(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// Golden files live in the source tree, not the build tree, so the path starts from sourceDir().
inline std::filesystem::path goldenFile(const char *name)
{
    return pictrail::testing::sourceDir() / "export" / "tests" / "testdata" / name;
}

inline std::string readText(const std::filesystem::path &file)
{
    // The bytes are copied as they are, with no decoding, so tests can search for exact UTF-8
    // sequences.
    const std::vector<std::uint8_t> bytes = pictrail::testing::readBytes(file);
    return {bytes.begin(), bytes.end()};
}

// Whether an independent XML reader takes the file.
inline bool xmllintAccepts(const std::filesystem::path &file)
{
    // The path is put inside single quotes for the shell; any nonzero exit status, including
    // xmllint being absent, counts as a rejection.
    const std::string command = "xmllint --noout '" + file.string() + "'";
    return std::system(command.c_str()) == 0;
}

inline TimeTicks utc(int hour, int minute, int second)
{
    // Every logged time falls on one fixed calendar day, so tests pass only the time of day.
    return TicksFromCalendar(2008, 3, 5, hour, minute, second);
}

// One point of a test track, given as longitude, latitude and altitude in that order, to match
// appendPoint.
struct PointSpec {
    PointSpec(double lon, double lat, double alt, std::optional<TimeTicks> logged = std::nullopt, double speed = 0.0)
        : longitude(lon), latitude(lat), altitude(alt), time(logged), speedKmh(speed)
    {
    }
    double longitude;
    double latitude;
    double altitude;
    std::optional<TimeTicks> time; // a GPS record when set
    // Passed to createGPSLog only when time is set; otherwise it is ignored.
    double speedKmh;
};

// A fresh project store in a temporary folder.
class AnExportProject : public ::testing::Test {
protected:
    pictrail::testing::TempDir dir;
    std::unique_ptr<ObjStore> store;

    void SetUp() override
    {
        store = ObjStore::open(q(dir.path() / "zvuser.poi"));
        ASSERT_NE(store, nullptr);
    }

    std::filesystem::path out(const char *name) const { return dir.path() / name; }

    // Creates a line in the store's line category and appends the points in order. A point gets a
    // GPS record only when its spec has a time. The start time is stored only when one is given,
    // which is how tests produce tracks without one.
    Line *track(const QString &name, const std::vector<PointSpec> &points, std::optional<TimeTicks> start)
    {
        Line *line = store->createLine(name, store->lineCategory(), nullptr);
        for (const PointSpec &spec : points) {
            WP *point = store->appendPoint(line, {spec.longitude, spec.latitude, spec.altitude});
            if (spec.time) {
                GPSLog *record = store->createGPSLog(*spec.time, spec.speedKmh);
                store->setField(point, &WP::fGPSLogID, record->fID);
            }
        }
        if (start)
            store->setTrackStartTime(line, *start);
        return line;
    }

    // Makes a style for owner and sets its colour, width and icon name. The icon defaults to an
    // empty string.
    VStyle *styleFor(const ObjHeader *owner, std::int32_t colour, std::int32_t width, const QString &icon = {})
    {
        VStyle *style = store->makeStyleFor(owner);
        store->setField(style, &VStyle::fVSFColor, colour);
        store->setField(style, &VStyle::fVSWidth, width);
        store->setText(style, &VStyle::fVSIconName, icon);
        return style;
    }
};

// The project of the golden KML files (testdata/make_golden.py describes the same one).
class ASampleProject : public AnExportProject {
protected:
    Line *morning = nullptr;
    Line *nullIsland = nullptr;
    Line *evening = nullptr;

    // The order of creation matters: output follows it, and the golden files were made from this
    // same sequence.
    void SetUp() override
    {
        AnExportProject::SetUp();
        TypeD *placeMarks = store->placeMarkCategory();
        TypeD *lines = store->lineCategory();
        // A style owned by the line category rather than by any one line.
        styleFor(lines, 0x00ff0000, 0);
        std::vector<FileD *> files;
        for (int i = 1; i <= 9; ++i) {
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i);
            files.push_back(store->createFileD(kFileD, name, "/photos/" + name, kPhotoFileType));
        }
        // Only the seventh file, which is later attached to "Lake shore", gets a user text.
        store->setText(files[6], &FileD::fUserText, QStringLiteral("Lake"));

        // The ampersand in the name and the markup and "]]>" in the description test escaping and
        // CDATA splitting in the golden output.
        POI *tom = store->createPOI("Tom & Jerry", 0, 0, {121.5, 25.04, -9999.0}, placeMarks, nullptr);
        styleFor(tom, 0, 0, "cafe.png");
        store->setDescription(tom, "Great <b>view</b> ]]> here");
        store->attachPhoto(files[2], tom);
        POI *lake = store->createPOI("Lake shore", 0, 0, {8.25, 5.5, 12.5}, placeMarks, nullptr);
        store->attachPhoto(files[6], lake);
        store->attachPhoto(files[8], lake);
        store->createPOI("Nowhere", 0, 0, {0.0, 0.0, 10.0}, placeMarks, nullptr);
        store->createPOI("West", 0, 0, {-151.25, -33.5, 0.0}, placeMarks, nullptr);

        // The second point sits at 0,0 between timed points, and the last altitude has more
        // decimals than the output may keep.
        morning = track("Morning <walk> & run",
                        {{121.0, 25.0, 10.0, utc(10, 0, 7), 5.0},
                         {0.0, 0.0, 5.0, utc(10, 0, 8), 5.0},
                         {121.001, 25.001, -3000.0, utc(10, 0, 9), 5.0},
                         {121.002, 25.002, 12.345678, utc(10, 0, 10), 5.0}},
                        utc(10, 0, 7));
        styleFor(morning, static_cast<std::int32_t>(0xff0000ffu), 3);
        // A track with no GPS records and no start time, every point at 0,0.
        nullIsland = track("Null island", {{0.0, 0.0, 1.0}, {0.0, 0.0, 2.0}}, std::nullopt);
        // A track without any points.
        track("Empty", {}, std::nullopt);
        // Evening starts at 9:00, before morning at 10:00:07, so ordering by start time reverses
        // their listed order.
        evening = track("Evening", {{121.5625, 25.125, 12.5, utc(9, 0, 0), 1.0}}, utc(9, 0, 0));
        // A style with no owner, made last so its id follows the others.
        styleFor(nullptr, 0, 0);
    }
};

// The tracks of the golden GPX and NMEA files (testdata/make_golden.py describes the same ones).
class ALoggedTrackSet : public AnExportProject {
protected:
    Line *ride = nullptr;
    Line *southWest = nullptr;
    Line *untimed = nullptr;

    void SetUp() override
    {
        AnExportProject::SetUp();
        // The third point has no time, so it gets no GPS record, which leaves a gap in the logged
        // data.
        ride = track("Tom & Jerry's ride",
                     {{121.5625, 25.125, 12.5, utc(10, 0, 7), 18.52},
                      {121.5635, 25.126, 13.0, utc(10, 0, 12), 20.0},
                      {121.5645, 25.1265, 13.5},
                      {121.565, 25.127, 14.0, utc(10, 0, 20), 0.0}},
                     utc(10, 0, 7));
        southWest =
            track("South-west", {{-151.25, -5.5, -20.0, utc(9, 59, 0), 3.704}, {0.0, 0.0, 0.0, utc(9, 59, 5), 1.0}},
                  utc(9, 59, 0));
        // No start time and no GPS records at all.
        untimed = track("Untimed", {{8.25, 5.5, 100.0}, {8.26, 5.51, 101.0}}, std::nullopt);
    }
};

} // namespace pictrail
