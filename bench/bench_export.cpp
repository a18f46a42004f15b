// Exporting a full-size project: a KMZ package of 300 photos of 12 megapixels with a 131,072-point track,
// beside the same photos scaled by ImageMagick (with its JPEG size hint, one call a photo, as a script would)
// and by vipsthumbnail (one call for all), each packed with zip; and GPX, NMEA and KML track files of the
// 131,072 points.
//
// Goals: the KMZ faster than either peer; GPX and NMEA each under 0.3 s.

#include "bench_support.h"
#include "export/kml_writer.h"
#include "export/kmz.h"
#include "export/track_export.h"

#include "core/time_ticks.h"
#include "icons/icon_pools.h"
#include "photo/photo_manager.h"
#include "store/obj_store.h"

#include <exiv2/exiv2.hpp>

#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

// exiv2 0.27 hands its images out as std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

namespace fs = std::filesystem;
using namespace pictrail;
using namespace pictrail::bench;

// Only kDistinctPhotos images are rendered. The 300 photos are copies of them taken in turn, so
// setup encodes 4 JPEGs instead of 300.
constexpr int kPhotos = 300;
constexpr int kDistinctPhotos = 4;
// 4000 × 3000 is 12,000,000 pixels, the 12 megapixels of the description.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kPoints = 131072;
// Bound in pixels passed to BuildKmz and used for both peers' size box, so all three scale to the
// same limit.
constexpr int kGreatestSide = 240;
// With 5 runs, the median is the third-fastest time after sorting.
constexpr int kTrackFileRuns = 5;

// Joins prefix, decimal number and suffix, e.g. "source", 2, ".jpg" gives "source2.jpg".
std::string numbered(const char *prefix, int number, const char *suffix)
{
    std::string text = prefix;
    text += std::to_string(number);
    text += suffix;
    return text;
}

// A camera-like 12-megapixel JPEG: smooth light, a pattern and sensor noise, about 4.7 MB at quality 90.
void writeCameraPhoto(const fs::path &file, unsigned seed)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // Seeds 1 to 4 make each distinct photo reproducible and different from the others.
    std::minstd_rand noise(seed);
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            // Noise 0..47 is added to red and blue and half of it to green. Red rises across the
            // width, green down the height, and blue is a checker of 40 × 30 cells at 0 or 120.
            // std::min clips at 255. Example: x = 2000, y = 0, n = 10 gives red 137, green 5, blue
            // 10.
            const int n = static_cast<int>(noise() % 48);
            line[x] = qRgb(std::min(255, x * 255 / kWidth + n), std::min(255, y * 255 / kHeight + n / 2),
                           std::min(255, ((x / 40 + y / 30) % 2) * 120 + n));
        }
    }
    image.save(qPath(file), "JPEG", 90);
}

void tagPhoto(const fs::path &file, int index)
{
    auto photo = Exiv2::ImageFactory::open(file.string());
    photo->readMetadata();
    Exiv2::ExifData exif = photo->exifData();
    char time[32];
    // Photo i is stamped i seconds after 10:00:00, on the same day the track starts in makeTrack,
    // so it falls i seconds into the track. For instance, index 125 gives 10:02:05.
    std::snprintf(time, sizeof time, "2008:03:05 %02d:%02d:%02d", 10 + index / 3600, index / 60 % 60, index % 60);
    exif["Exif.Photo.DateTimeOriginal"] = std::string(time);
    exif["Exif.Image.Make"] = std::string("Bench");
    exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
    exif["Exif.GPSInfo.GPSLatitude"] = std::string("25/1 7/1 30/1");
    // The edited copy of the EXIF data is set back on the image, and writeMetadata then writes it
    // into the file.
    photo->setExifData(exif);
    photo->writeMetadata();
}

Line *makeTrack(ObjStore &store)
{
    Line *track = store.createLine(QStringLiteral("Full log"), store.lineCategory(), nullptr);
    const TimeTicks start = TicksFromCalendar(2008, 3, 5, 10, 0, 0);
    for (int i = 0; i < kPoints; ++i) {
        // The track is a straight diagonal: longitude +1e-5 and latitude +5e-6 per point. Altitude
        // cycles from 10 to 109 every 100 points.
        WP *point = store.appendPoint(track, {121.5 + i * 1e-5, 25.0 + i * 5e-6, 10.0 + i % 100});
        GPSLog *record = store.createGPSLog(start + static_cast<TimeTicks>(i) * kTicksPerSecond, 12.5);
        store.setField(point, &WP::fGPSLogID, record->fID);
    }
    store.setTrackStartTime(track, start);
    // The flush happens here, before any timing starts, so its cost is not counted in the exports.
    store.flush();
    return track;
}

struct Figures {
    double best = 0.0;
    double median = 0.0;
};

// Runs work kTrackFileRuns times. A failed run is reported but its time still counts. After
// sorting, front is the best and index size/2 (2 of 5) the median.
Figures timeRuns(const std::function<bool()> &work)
{
    std::vector<double> runs;
    for (int run = 0; run < kTrackFileRuns; ++run) {
        bool ok = false;
        runs.push_back(secondsOf(work, &ok));
        if (!ok)
            std::printf("  (a run failed)\n");
    }
    std::sort(runs.begin(), runs.end());
    return {runs.front(), runs[runs.size() / 2]};
}

} // namespace

int main(int argc, char **argv)
{
    BenchCommandLine commandLine(
        "bench-export",
        "Exporting a full-size project: a KMZ package of 300 photos of 12 megapixels (greatest side 240) with a "
        "131,072-point track, beside ImageMagick (convert with its JPEG size hint, one call a photo) and "
        "vipsthumbnail (one call for all) scaling the same photos, each packed with zip; then GPX, NMEA and KML "
        "files of the 131,072 points, five runs each.\n"
        "Goals: the KMZ faster than either peer; GPX and NMEA each under 0.3 s.\n"
        "Takes about 3 minutes on two cores and 3 GB in the work folder.");
    if (const std::optional<int> exitCode = commandLine.parse(argc, argv))
        return *exitCode;
    const fs::path root = commandLine.makeWorkFolder();
    if (root.empty())
        return 1;
    const fs::path photos = root / "photos";
    fs::create_directories(photos);

    std::printf("Setting up: %d photos of %dx%d, a track of %d points...\n", kPhotos, kWidth, kHeight, kPoints);
    std::fflush(stdout);
    // The four sources are written first, since every photo below is a copy of one of them.
    for (int i = 0; i < kDistinctPhotos; ++i)
        writeCameraPhoto(root / numbered("source", i, ".jpg"), static_cast<unsigned>(i + 1));
    std::vector<fs::path> photoFiles;
    for (int i = 0; i < kPhotos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
        photoFiles.push_back(photos / name);
        // Photo i copies source i % 4; IMG_0006 is a copy of source2. Tagging then gives each copy
        // its own time.
        fs::copy_file(root / numbered("source", i % kDistinctPhotos, ".jpg"), photoFiles.back());
        tagPhoto(photoFiles.back(), i);
    }
    std::uintmax_t photoBytes = 0;
    for (const fs::path &file : photoFiles)
        photoBytes += fs::file_size(file);

    std::unique_ptr<ObjStore> store = ObjStore::open(qPath(root / "zvuser.poi"));
    if (!store) {
        std::fprintf(stderr, "cannot open the store\n");
        return 1;
    }
    Line *track = makeTrack(*store);
    const fs::path pool = root / "icons";
    // The pool is seeded from the source tree's icon data before the manager that reads it is
    // constructed.
    SystemPoolIconMgr::seed(qPath(pool), QStringLiteral(PICTRAIL_SOURCE_DIR "/data/icon"));
    const SystemPoolIconMgr systemIcons(qPath(pool));
    ProjectIconMgr projectIcons;
    // Both icon folders are created before open is given them.
    fs::create_directories(root / "work-icons");
    fs::create_directories(root / "project-icons");
    projectIcons.open(qPath(root / "work-icons"), qPath(root / "project-icons"));
    CPhotoManager manager;
    manager.setProject(store.get(), &projectIcons, &systemIcons);
    // Adding counts as done only if the manager holds all 300 photos.
    const double adding = secondsOf([&] {
        for (const fs::path &file : photoFiles)
            manager.AddFile(qPath(file));
        manager.SortByTime();
        return manager.count() == kPhotos;
    });
    std::printf("  photos: %.0f MB in all; adding them to the project took %.1f s\n\n",
                static_cast<double>(photoBytes) / 1e6, adding);

    std::printf("Track files of %d points (best and median of %d runs):\n", kPoints, kTrackFileRuns);
    const std::vector<Line *> tracks{track};
    // Each run rewrites the same file, so the size printed below is that of the last run's output.
    const Figures gpx = timeRuns([&] { return WriteGpx(*store, tracks, qPath(root / "t.gpx")); });
    const Figures nmea = timeRuns([&] { return WriteNmea(*store, tracks, qPath(root / "t.nmea")); });
    const Figures kml = timeRuns([&] { return WriteTracksKml(*store, qPath(root / "t.kml"), tracks); });
    // The goal is judged on the median, not the best run.
    std::printf("  GPX   %.3f s (median %.3f s), %.1f MB   goal < 0.3 s: %s\n", gpx.best, gpx.median,
                static_cast<double>(fs::file_size(root / "t.gpx")) / 1e6, gpx.median < 0.3 ? "met" : "MISSED");
    std::printf("  NMEA  %.3f s (median %.3f s), %.1f MB   goal < 0.3 s: %s\n", nmea.best, nmea.median,
                static_cast<double>(fs::file_size(root / "t.nmea")) / 1e6, nmea.median < 0.3 ? "met" : "MISSED");
    std::printf("  KML   %.3f s (median %.3f s), %.1f MB\n\n", kml.best, kml.median,
                static_cast<double>(fs::file_size(root / "t.kml")) / 1e6);

    std::printf("KMZ of %d photos (greatest side %d) and the track, beside ImageMagick and vipsthumbnail, each "
                "with zip:\n",
                kPhotos, kGreatestSide);
    std::fflush(stdout);
    bool built = false;
    // BuildKmz is timed once. If it fails, the bench exits with status 1 before any peer runs.
    const double ours = secondsOf(
        [&] { return BuildKmz(manager, systemIcons, qPath(root / "project.kmz"), kGreatestSide, {}, false); }, &built);
    if (!built) {
        std::fprintf(stderr, "BuildKmz failed\n");
        return 1;
    }
    std::printf("  %-25s %6.1f s, %5.1f photos/s, package %.1f MB\n", "ours", ours, kPhotos / ours,
                static_cast<double>(fs::file_size(root / "project.kmz")) / 1e6);

    // Each peer at its best: ImageMagick told the size it needs, so that libjpeg decodes at a fraction of
    // full size; vipsthumbnail shrinks on load by itself and takes every photo in one process.
    const std::string size = std::to_string(kGreatestSide) + "x" + std::to_string(kGreatestSide);
    // The hint is twice the target box, 480x480, so the reduced-scale decode still has more pixels
    // than the 240-pixel result needs.
    const std::string hint = std::to_string(2 * kGreatestSide) + "x" + std::to_string(2 * kGreatestSide);
    const auto scaleWithMagick = [&](const fs::path &folder) {
        // The absolute path is used when it exists; otherwise convert is found through PATH.
        const char *convert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
        bool ok = true;
        for (int i = 0; i < kPhotos; ++i) {
            std::string command = convert;
            command += " -define jpeg:size=" + hint + ' ';
            command += quoted(photoFiles[static_cast<std::size_t>(i)]);
            // Quality 98 matches the Q=98 given to vipsthumbnail, so both peers encode alike.
            command += " -resize " + size + " -quality 98 ";
            command += quoted(folder / numbered("p", i + 1, ".jpg"));
            // runPeer sits left of && so it is always evaluated. Every photo is still attempted
            // after a failure, and ok stays false once any call fails.
            ok = runPeer(command) && ok;
        }
        return ok;
    };
    const auto scaleWithVips = [&](const fs::path &folder) {
        // vipsthumbnail replaces %s with each input's base name, writing all thumbnails into the
        // folder from one process.
        std::string command = "vipsthumbnail --size " + size + " -o " + quoted(folder / "%s.jpg[Q=98]");
        for (const fs::path &file : photoFiles)
            command += ' ' + quoted(file);
        return runPeer(command);
    };
    struct Peer {
        const char *name;
        std::function<bool(const fs::path &)> scale;
    } const peers[] = {
        {"convert -define jpeg:size", scaleWithMagick},
        {"vipsthumbnail", scaleWithVips},
    };
    double fastestPeer = 0.0;
    std::string fastestName;
    for (const Peer &peer : peers) {
        // The whole peer folder is removed first, so a previous peer's files never enter this
        // peer's zip.
        const fs::path folder = root / "peer" / "photo";
        fs::remove_all(root / "peer");
        fs::create_directories(folder);
        bool scaledAll = false;
        const double scaling = secondsOf([&] { return peer.scale(folder); }, &scaledAll);
        const fs::path package = root / "peer.zip";
        // An old archive is removed because zip adds to an existing one rather than starting
        // afresh.
        fs::remove(package);
        const double packing = secondsOf(
            [&] { return runPeer("cd " + quoted(root / "peer") + " && zip -q -r " + quoted(package) + " photo"); });
        const double seconds = scaling + packing;
        std::printf("  %-25s %6.1f s, %5.1f photos/s, package %.1f MB (scaling %.1f s + zip %.2f s)%s\n", peer.name,
                    seconds, kPhotos / seconds,
                    static_cast<double>(fs::exists(package) ? fs::file_size(package) : 0) / 1e6, scaling, packing,
                    scaledAll ? "" : " FAILED on some photos");
        // The first peer is always taken, then any faster one. If convert took 50 s and vips 20 s,
        // vips is the fastest at 20.
        if (fastestName.empty() || seconds < fastestPeer) {
            fastestPeer = seconds;
            fastestName = peer.name;
        }
    }
    fs::remove_all(root / "peer");
    // Being strictly faster than the fastest peer means being faster than both.
    const bool kmzMet = ours < fastestPeer;
    // A ratio below 1 means the KMZ was built faster than the fastest peer.
    std::printf("  ours / fastest peer (%s) = %.2f   goal faster than either peer: %s\n", fastestName.c_str(),
                ours / fastestPeer, kmzMet ? "met" : "MISSED");

    commandLine.summarise("KMZ of 300 photos of 12 MP", ours, "s", fastestName, fastestPeer,
                          kmzMet ? "faster than the peers: met" : "faster than the peers: MISSED");
    commandLine.summarise("GPX of 131,072 points (median)", gpx.median, "s", {}, 0.0,
                          gpx.median < 0.3 ? "< 0.3 s: met" : "< 0.3 s: MISSED");
    commandLine.summarise("NMEA of 131,072 points (median)", nmea.median, "s", {}, 0.0,
                          nmea.median < 0.3 ? "< 0.3 s: met" : "< 0.3 s: MISSED");
    // KML has no goal, so only its median is reported, with no peer or verdict.
    commandLine.summarise("KML of 131,072 points (median)", kml.median, "s");
    return 0;
}
