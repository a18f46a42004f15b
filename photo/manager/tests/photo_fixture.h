/*
 * Shared setup for the photo manager tests. It builds image files with chosen Exif tags, and a
 * fixture that opens an object store and icon pools in a temporary folder and hands them to one
 * CPhotoManager. Tests call track to add timed points, photo or makePhoto to create files, and
 * reopen to close and reopen the store while keeping the same manager.
 */
#pragma once

#include "icons/icon_pools.h"
#include "photo/photo_manager.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <QDir>
#include <QImage>

#include <filesystem>

namespace pictrail {

// Photo files made in the test: pixels from QImage, tags written with exiv2 directly.
struct PhotoTags {
    std::string dateTimeOriginal = {}; // "YYYY:MM:DD HH:MM:SS", or empty for none
    bool gps = false;
    double latitude = 0.0;
    double longitude = 0.0;
    std::optional<double> altitude = std::nullopt;
    int orientation = 0;
    std::string model = {};  // Exif.Image.Model, none when empty
    std::string serial = {}; // Exif.Photo.BodySerialNumber, none when empty
};

inline Exiv2::URational rational(double value, std::uint32_t denominator)
{
    // Rounds to the nearest multiple of 1/denominator: 4.44408 with 10000 gives 44441/10000. The
    // numerator is unsigned, and the callers here pass absolute values.
    return {static_cast<std::uint32_t>(std::llround(value * denominator)), denominator};
}

// GPS as a phone writes it: degrees, minutes and seconds to a ten-thousandth of a second.
inline void putGps(Exiv2::ExifData &exif, double latitude, double longitude, std::optional<double> altitude)
{
    // Splits a coordinate into whole degrees, whole minutes and the remaining seconds. For
    // example, 25.0345678 gives 25, then 2 (from 0.0345678 × 60 = 2.074068), then 4.44408 s. The
    // sign is dropped here and carried by the Ref tags.
    auto dms = [](double value) {
        value = std::fabs(value);
        const double degrees = std::floor(value);
        const double minutes = std::floor((value - degrees) * 60.0);
        const double seconds = ((value - degrees) * 60.0 - minutes) * 60.0;
        Exiv2::URationalValue v;
        v.value_ = {{static_cast<std::uint32_t>(degrees), 1},
                    {static_cast<std::uint32_t>(minutes), 1},
                    rational(seconds, 10000)};
        return v;
    };
    exif["Exif.GPSInfo.GPSLatitudeRef"] = latitude >= 0 ? "N" : "S";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = longitude >= 0 ? "E" : "W";
    exif["Exif.GPSInfo.GPSLatitude"] = dms(latitude);
    exif["Exif.GPSInfo.GPSLongitude"] = dms(longitude);
    if (altitude) {
        // A Ref of 1 marks an altitude below sea level. The value itself is the absolute altitude
        // in hundredths of a metre, so 8.25 becomes 825/100.
        exif["Exif.GPSInfo.GPSAltitudeRef"] = Exiv2::byte(*altitude < 0 ? 1 : 0);
        Exiv2::URationalValue alt;
        alt.value_ = {rational(std::fabs(*altitude), 100)};
        exif["Exif.GPSInfo.GPSAltitude"] = alt;
    }
}

inline QString makePhoto(const std::filesystem::path &file, const PhotoTags &tags, int width = 64, int height = 48,
                         const char *format = "JPEG")
{
    QImage image(width, height, QImage::Format_RGB32);
    // The pixels vary with x and y, so the image has content rather than one flat colour.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 4 % 256, y * 5 % 256, (x + y) % 256));
    }
    const QString path = QString::fromStdString(file.string());
    EXPECT_TRUE(image.save(path, format));
    // Only JPEG and TIFF get tags. Files in other formats, such as PNG or BMP, are returned as
    // QImage saved them, with no time or GPS.
    if (std::string(format) != "JPEG" && std::string(format) != "TIFF")
        return path;
    auto photo = Exiv2::ImageFactory::open(file.string());
    photo->readMetadata();
    // This starts from the file's existing Exif, so whatever the save wrote stays, and only the
    // non-empty or set fields are added.
    Exiv2::ExifData exif = photo->exifData();
    if (!tags.dateTimeOriginal.empty())
        exif["Exif.Photo.DateTimeOriginal"] = tags.dateTimeOriginal;
    if (tags.gps)
        putGps(exif, tags.latitude, tags.longitude, tags.altitude);
    if (tags.orientation != 0)
        exif["Exif.Image.Orientation"] = std::uint16_t(tags.orientation);
    if (!tags.model.empty())
        exif["Exif.Image.Model"] = tags.model;
    if (!tags.serial.empty())
        exif["Exif.Photo.BodySerialNumber"] = tags.serial;
    photo->setExifData(exif);
    photo->writeMetadata();
    return path;
}

// A project store with icon pools, and a manager working on it.
class APhotoProject : public ::testing::Test {
protected:
    // dir is declared first because photos is initialised from it, and members initialise in
    // declaration order.
    pictrail::testing::TempDir dir;
    std::filesystem::path photos = dir.path() / "photos";
    std::unique_ptr<ObjStore> store;
    std::unique_ptr<SystemPoolIconMgr> systemIcons;
    ProjectIconMgr projectIcons;
    // The manager outlives store resets; reopen detaches it before the store is destroyed.
    std::unique_ptr<CPhotoManager> manager = std::make_unique<CPhotoManager>();

    void SetUp() override
    {
        std::filesystem::create_directories(photos);
        std::filesystem::create_directories(dir.path() / "work" / "icon");
        std::filesystem::create_directories(dir.path() / "project" / "icon");
        // The system pool is seeded from the source tree's data/icon before it is opened.
        SystemPoolIconMgr::seed(q(dir.path() / "system-icons"), q(pictrail::testing::sourceDir() / "data" / "icon"));
        systemIcons = std::make_unique<SystemPoolIconMgr>(q(dir.path() / "system-icons"));
        // The project pool works on work/icon, where the matching tests expect a taken-over icon's
        // PNG, and on project/icon.
        projectIcons.open(q(dir.path() / "work" / "icon"), q(dir.path() / "project" / "icon"));
        openStore();
    }

    void openStore()
    {
        store = ObjStore::open(q(dir.path() / "zvuser.poi"));
        // Inside this void helper, a failed ASSERT only returns from the helper, skipping
        // setProject.
        ASSERT_NE(store, nullptr);
        manager->setProject(store.get(), &projectIcons, systemIcons.get());
    }

    // Closes and opens the project again, as the program does between sessions.
    void reopen()
    {
        // Detaching first means the manager keeps no pointer into the store that is about to be
        // destroyed.
        manager->setProject(nullptr, nullptr, nullptr);
        store.reset();
        openStore();
        // This rebuilds the photo list from the reopened store.
        manager->LoadFromProject();
    }

    static QString q(const std::filesystem::path &path) { return QString::fromStdString(path.string()); }

    QString photo(const std::string &name, const PhotoTags &tags) { return makePhoto(photos / name, tags); }

    // A track with points at the given UTC times (and positions stepping east).
    Line *track(const QString &name, std::initializer_list<TimeTicks> times, double startLongitude = 121.0)
    {
        Line *line = store->createLine(name, store->lineCategory(), nullptr);
        double longitude = startLongitude;
        for (const TimeTicks time : times) {
            // Each point gets the current longitude, latitude 25.0 and altitude 100 plus the
            // longitude; for example, 121.0 gives 221.0.
            WP *point = store->appendPoint(line, {longitude, 25.0, 100.0 + longitude});
            // A point's time lives in a GPS log record linked by ID; a point without one has no
            // time.
            GPSLog *record = store->createGPSLog(time, 5.0);
            store->setField(point, &WP::fGPSLogID, record->fID);
            longitude += 0.001;
        }
        // The start time is set only for a non-empty list, since begin() of an empty one cannot be
        // read.
        if (times.size() > 0)
            store->setTrackStartTime(line, *times.begin());
        return line;
    }

    CPhoto *photoNamed(const QString &name)
    {
        for (const auto &each : manager->photos()) {
            if (each->name == name)
                return each.get();
        }
        // Returns nullptr when no photo has that name.
        return nullptr;
    }
};

inline TimeTicks utc(int hour, int minute, int second)
{
    // All the helper's times fall on one fixed day, so only the hour, minute and second differ.
    return TicksFromCalendar(2018, 5, 3, hour, minute, second);
}

} // namespace pictrail
