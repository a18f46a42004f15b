// The photo subsystem at full size, side by side with the tools people use for the same jobs:
//  1. positions written into 300 JPEGs of 12 megapixels (crash-safe replace of each file) beside exiftool
//     writing the same values over a copy, in one process; goal: at least 5 times exiftool's photos/s;
//     beside them the floor of any such replace: the same bytes rewritten, flushed and renamed;
//  2. 120-pixel-high thumbnails of 20 JPEGs of 24 megapixels beside vipsthumbnail and ImageMagick;
//     goal: faster than vipsthumbnail;
//  3. matching 10,000 photos against a track of 131,072 points; goal: the matching under 100 ms;
//  4. adding a folder of 1,000 photos of 12 megapixels, in a process of its own so that its peak memory is
//     its own; goal: peak under 300 MB.
//
// Run from the release build: build-release/bin/bench-photos [gps] [thumbnails] [match] (the parts named, or all);
// --help tells more.

#include "bench_support.h"
#include "core/time_ticks.h"
#include "icons/icon_pools.h"
#include "imaging/photo_metadata.h"
#include "photo/photo_manager.h"
#include "store/obj_store.h"

#include <exiv2/exiv2.hpp>

#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

// exiv2 0.27 hands its images out as std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

namespace fs = std::filesystem;
using namespace pictrail;
using namespace pictrail::bench;

// Part 1: 300 photos that are copies of 4 generated sources. 5 of them have their pixels hashed
// before and after writing, and the goal is a ratio of 5.
constexpr int kGpsPhotos = 300;
constexpr int kDistinctPhotos = 4;
constexpr int kPixelSamples = 5;
constexpr double kGpsGoalRatio = 5.0;

// Part 2: 20 photos that are copies of 2 generated 24-megapixel sources.
constexpr int kThumbnailPhotos = 20;
constexpr int kDistinctLargePhotos = 2;

// Part 3: 131,072 points 2 s apart span 262,142 s. Photos 26 s apart reach 9,999 × 26 + 1 =
// 259,975 s, so every photo falls inside the track.
constexpr int kMatchPhotos = 10000;
constexpr int kMatchPoints = 131072;
constexpr int kMatchPointSeconds = 2;
constexpr int kMatchPhotoSeconds = 26;
constexpr double kMatchGoalSeconds = 0.1;

constexpr int kFolderPhotos = 1000;
constexpr double kFolderGoalMegabytes = 300.0;

// The first argument that puts this program into its child mode for part 4.
const char *const kAddFolderOption = "--add-folder";

// Zero-pads to four digits: numbered("IMG_", 7, ".jpg") gives "IMG_0007.jpg". Numbers up to 9999
// keep that width, which covers every index used here.
std::string numbered(const char *prefix, int number, const char *suffix)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s%04d%s", prefix, number, suffix);
    return text;
}

// Returns an empty vector when the size cannot be read or the read comes up short, so an empty
// result stands for failure and for an empty file alike.
std::vector<char> readFile(const fs::path &file)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    std::vector<char> bytes(error ? 0 : size);
    std::ifstream in(file, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in)
        bytes.clear();
    return bytes;
}

bool writeFile(const fs::path &file, const std::vector<char> &bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A camera-like JPEG: smooth light, a pattern and sensor noise, about 4.7 MB at 12 megapixels and quality 90.
bool writeCameraPhoto(const fs::path &file, int width, int height, unsigned seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::minstd_rand noise(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = static_cast<int>(noise() % 48);
            line[x] = qRgb(std::min(255, x * 255 / width + n), std::min(255, y * 255 / height + n / 2),
                           std::min(255, ((x / 40 + y / 30) % 2) * 120 + n));
        }
    }
    return image.save(qPath(file), "JPEG", 90);
}

// The camera's clock, as DateTimeOriginal writes it.
std::string cameraTime(TimeTicks time)
{
    // Nineteen characters, "YYYY:MM:DD HH:MM:SS"; makeTinyPhotos relies on that fixed length when
    // it overwrites the text in place.
    const CalendarTime_S t = CalendarFromTicks(time);
    char text[32];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// Reads the photo's EXIF, sets the capture time and a camera make and model, and writes the
// metadata back into the file.
void tagPhoto(const fs::path &file, TimeTicks captureTime)
{
    auto photo = Exiv2::ImageFactory::open(file.string());
    photo->readMetadata();
    Exiv2::ExifData exif = photo->exifData();
    exif["Exif.Photo.DateTimeOriginal"] = cameraTime(captureTime);
    exif["Exif.Image.Make"] = std::string("Bench");
    exif["Exif.Image.Model"] = std::string("Camera 12");
    photo->setExifData(exif);
    photo->writeMetadata();
}

const TimeTicks kTrackStart = TicksFromCalendar(2008, 3, 5, 10, 0, 0);

TimeTicks secondsAfterStart(std::int64_t seconds)
{
    // The seconds become TimeTicks before the multiplication, so the product is formed in the tick
    // type and not in a narrower integer.
    return kTrackStart + static_cast<TimeTicks>(seconds) * kTicksPerSecond;
}

// A logger's track: a point every `spacing` seconds, stepping north-east.
Line *makeTrack(ObjStore &store, int points, int spacing)
{
    // Longitude grows 1e-5 and latitude 5e-6 a point; altitude cycles from 10 to 109 m. Each point
    // is tied to a GPS record at its time, and the store is flushed once at the end.
    Line *track = store.createLine(QStringLiteral("Full log"), store.lineCategory(), nullptr);
    for (int i = 0; i < points; ++i) {
        WP *point = store.appendPoint(track, {121.5 + i * 1e-5, 25.0 + i * 5e-6, 10.0 + i % 100});
        GPSLog *record = store.createGPSLog(secondsAfterStart(static_cast<std::int64_t>(i) * spacing), 12.5);
        store.setField(point, &WP::fGPSLogID, record->fID);
    }
    store.setTrackStartTime(track, kTrackStart);
    store.flush();
    return track;
}

// An open project as the program has it: its store, both icon pools and the photo manager on them.
class Project {
public:
    // Members are constructed in declaration order (store, icons, manager) before this body opens
    // the icons and the store. If the store fails to open, the manager gets no project, and
    // callers test store.
    Project(const fs::path &folder, const SystemPoolIconMgr &systemIcons)
    {
        fs::create_directories(folder / "work" / "icon");
        fs::create_directories(folder / "project" / "icon");
        m_projectIcons.open(qPath(folder / "work" / "icon"), qPath(folder / "project" / "icon"));
        store = ObjStore::open(qPath(folder / "zvuser.poi"));
        if (store)
            manager.setProject(store.get(), &m_projectIcons, &systemIcons);
    }
    Project(const Project &) = delete;
    Project &operator=(const Project &) = delete;

    std::unique_ptr<ObjStore> store;

private:
    ProjectIconMgr m_projectIcons;

public:
    // Members are destroyed in reverse order, so the manager, declared last, goes first, before
    // the icon pool and the store.
    CPhotoManager manager; // last: it lets go of the photos before the store closes
};

// The shipped icons, seeded into a pool of this run.
std::unique_ptr<SystemPoolIconMgr> systemPool(const fs::path &folder)
{
    // Seeds the pool folder from the source tree's data/icon, then opens a pool on it.
    SystemPoolIconMgr::seed(qPath(folder), QStringLiteral(PICTRAIL_SOURCE_DIR "/data/icon"));
    return std::make_unique<SystemPoolIconMgr>(qPath(folder));
}

QByteArray pixelDigest(const fs::path &file)
{
    // Auto-transform is off so an orientation tag cannot rotate the image, and a limit of 0 lifts
    // the reader's allocation limit for large images.
    QImageReader reader(qPath(file));
    reader.setAutoTransform(false);
    reader.setAllocationLimit(0);
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashes each row's width × 4 bytes of RGB32 pixels, so only the decoded pixels count and
    // metadata changes leave the digest alone. A decode failure returns an empty array, which the
    // caller never counts as unchanged.
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)),
                                    static_cast<qsizetype>(image.width()) * 4));
    return hash.result();
}

std::uintmax_t folderBytes(const fs::path &folder)
{
    std::uintmax_t bytes = 0;
    // Sums the entries directly in the folder; subfolders are not entered.
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        bytes += entry.file_size();
    return bytes;
}

void printHeader(const char *title)
{
    std::printf("\n%s\n", title);
    std::printf("  %-44s %7s %9s %10s\n", "", "photos", "seconds", "photos/s");
    std::fflush(stdout);
}

void printRow(const char *what, int photos, double seconds)
{
    // Photos per second is photos / seconds. Each row is flushed so progress shows during the long
    // parts.
    std::printf("  %-44s %7d %9.3f %10.1f\n", what, photos, seconds, photos / seconds);
    std::fflush(stdout);
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// ---- 1. positions into 12-megapixel photos ----

// What any crash-safe replace of a whole photo costs at the least: its bytes read, written to a side file,
// flushed to the disk and renamed over it, with no metadata work at all.
bool durableCopyOver(const fs::path &file)
{
    const std::vector<char> bytes = readFile(file);
    // The side file sits next to the photo, so the rename stays within one folder and filesystem.
    const fs::path side = file.string() + ".t";
    const int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write or a failed fsync counts as failure, and the photo is then not replaced.
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(side.c_str(), file.c_str()) != 0)
        return false;
    // Syncing the folder makes the rename itself durable; a failure to open or sync the folder is
    // not reported.
    const int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool benchGpsWriting(const fs::path &root, const SystemPoolIconMgr &systemIcons, BenchCommandLine &commandLine,
                     fs::path *writtenFolder)
{
    std::printf("\n1. Positions written into %d JPEGs of 4000x3000 (setting up...)\n", kGpsPhotos);
    std::fflush(stdout);
    const fs::path ours = root / "gps-ours";
    const fs::path peer = root / "gps-exiftool";
    const fs::path floor = root / "gps-copy";
    fs::create_directories(ours);
    fs::create_directories(peer);
    fs::create_directories(floor);
    for (int i = 0; i < kDistinctPhotos; ++i) {
        if (!writeCameraPhoto(root / numbered("source", i, ".jpg"), 4000, 3000, static_cast<unsigned>(i + 1)))
            return false;
    }
    // Each photo is tagged with a capture time i × 60 + 7 s after the track start. It is then
    // copied for exiftool and for the floor, so all three folders start byte for byte alike.
    for (int i = 0; i < kGpsPhotos; ++i) {
        const fs::path file = ours / numbered("IMG_", i, ".jpg");
        fs::copy_file(root / numbered("source", i % kDistinctPhotos, ".jpg"), file);
        tagPhoto(file, secondsAfterStart(static_cast<std::int64_t>(i) * 60 + 7));
        fs::copy_file(file, peer / file.filename());
        fs::copy_file(file, floor / file.filename());
    }
    const std::uintmax_t photoBytes = folderBytes(ours);

    Project project(root / "gps-project", systemIcons);
    if (!project.store)
        return false;
    // 300 × 60 + 60 = 18,060 points, one a second, covering the last photo's time of 299 × 60 + 7
    // = 17,947 s.
    makeTrack(*project.store, kGpsPhotos * 60 + 60, 1);
    CPhotoManager &manager = project.manager;
    const double adding = secondsOf([&] {
        manager.AddFolder(qPath(ours), false, {});
        return true;
    });
    // Matching happens here, outside the timing; every photo must then carry a matched position
    // waiting to be written, or the part fails.
    manager.MatchPhotos();
    int pending = 0;
    for (const auto &photo : manager.photos())
        pending += photo->positionDirty ? 1 : 0;
    std::printf("  %d photos, %.0f MB in all; AddFolder %.1f s; %d with a matched position pending\n", manager.count(),
                static_cast<double>(photoBytes) / 1e6, adding, pending);
    if (pending != kGpsPhotos)
        return false;

    // The same values for exiftool, one command per photo, all in one process.
    const fs::path argFile = root / "exiftool-args.txt";
    {
        std::FILE *args = std::fopen(argFile.c_str(), "w");
        if (args == nullptr)
            return false;
        bool first = true;
        // Absolute values go out with N/S, E/W and altitude reference flags, and -execute
        // separates one photo's arguments from the next. The file name is the photo's own name
        // inside exiftool's folder.
        for (const auto &photo : manager.photos()) {
            if (!first)
                std::fprintf(args, "-execute\n");
            first = false;
            std::fprintf(args,
                         "-GPSLatitude=%.7f\n-GPSLatitudeRef=%s\n-GPSLongitude=%.7f\n-GPSLongitudeRef=%s\n"
                         "-GPSAltitude=%.2f\n-GPSAltitudeRef=%d\n%s\n",
                         std::fabs(photo->latitude), photo->latitude > 0 ? "N" : "S", std::fabs(photo->longitude),
                         photo->longitude > 0 ? "E" : "W", std::fabs(photo->altitude), photo->altitude >= 0 ? 0 : 1,
                         (peer / fs::path(photo->path.toStdString()).filename()).c_str());
        }
        std::fclose(args);
    }

    std::vector<int> samples;
    std::vector<QByteArray> before;
    for (int k = 0; k < kPixelSamples; ++k) {
        // Indices 0, 74, 149, 224 and 299: the first and last photos and three spread between.
        samples.push_back(k * (kGpsPhotos - 1) / (kPixelSamples - 1));
        before.push_back(pixelDigest(ours / numbered("IMG_", samples.back(), ".jpg")));
    }

    // The setup leaves gigabytes of dirty pages: flushed first, or the writer that syncs its files would pay
    // for their writeback.
    ::sync();
    // Writing is timed alone; the positions were matched beforehand.
    const double oursSeconds = secondsOf([&] {
        manager.WriteGpsToPhotos({});
        return true;
    });
    ::sync();
    bool peerOk = false;
    // One exiftool process runs every command from the argument file. -n takes the values as plain
    // numbers, and -overwrite_original replaces each file without keeping a backup.
    std::string command = "exiftool -@ ";
    command += quoted(argFile);
    command += " -common_args -q -q -n -overwrite_original";
    const double peerSeconds = secondsOf([&] { return runPeer(command); }, &peerOk);
    // Ours syncs every photo before it replaces it; exiftool leaves its files to the kernel's writeback.
    const double peerSyncSeconds = secondsOf([] {
        ::sync();
        return true;
    });

    // The floor rewrites the same 300 photos in its own folder, stopping at the first failure.
    const double floorSeconds = secondsOf([&] {
        for (int i = 0; i < kGpsPhotos; ++i) {
            if (!durableCopyOver(floor / numbered("IMG_", i, ".jpg")))
                return false;
        }
        return true;
    });

    int failed = 0;
    int wrong = 0;
    for (const auto &photo : manager.photos()) {
        // A photo still marked dirty was not written. A written one counts as wrong when its file
        // has no GPS or either coordinate differs from the matched one by more than an arc-second
        // (1/3600 degree).
        failed += photo->positionDirty ? 1 : 0;
        const PhotoMetadata_S written = ReadPhotoMetadata(photo->path);
        if (!written.hasGps || std::fabs(written.latitude - photo->latitude) > 1.0 / 3600 ||
            std::fabs(written.longitude - photo->longitude) > 1.0 / 3600)
            ++wrong;
    }
    int peerWritten = 0;
    for (int i = 0; i < kGpsPhotos; ++i)
        peerWritten += ReadPhotoMetadata(qPath(peer / numbered("IMG_", i, ".jpg"))).hasGps ? 1 : 0;
    int samePixels = 0;
    for (int k = 0; k < kPixelSamples; ++k) {
        // An empty digest after the write never matches, so a photo that no longer decodes counts
        // as changed.
        const QByteArray after = pixelDigest(ours / numbered("IMG_", samples[static_cast<std::size_t>(k)], ".jpg"));
        samePixels += !after.isEmpty() && after == before[static_cast<std::size_t>(k)] ? 1 : 0;
    }

    printHeader("   writing (positions matched beforehand, not timed)");
    printRow("ours: WriteGpsToPhotos (fsync, check, rename)", kGpsPhotos, oursSeconds);
    printRow("exiftool -@ args -overwrite_original", kGpsPhotos, peerSeconds);
    printRow("floor: the same bytes rewritten, fsync, rename", kGpsPhotos, floorSeconds);
    // Both tools write the same count of photos, so the ratio of times equals ours' photos/s over
    // exiftool's: exiftool at 30 s and ours at 5 s give 6x, a met goal.
    const double ratio = peerSeconds / oursSeconds;
    std::printf("  ours / exiftool photos/s = %.2fx   goal >= %.0fx: %s\n", ratio, kGpsGoalRatio,
                verdict(ratio >= kGpsGoalRatio));
    std::printf("  a sync after exiftool took %.3f s more (its files on the disk too: ours / exiftool = %.2fx)\n",
                peerSyncSeconds, (peerSeconds + peerSyncSeconds) / oursSeconds);
    std::printf("  checks: ours %d failed, %d not carrying their position; pixels unchanged in %d of %d samples\n",
                failed, wrong, samePixels, kPixelSamples);
    std::printf("          exiftool %s, %d of %d photos carry a position; sizes ours %.0f MB, exiftool's %.0f MB\n",
                peerOk ? "ok" : "FAILED", peerWritten, kGpsPhotos, static_cast<double>(folderBytes(ours)) / 1e6,
                static_cast<double>(folderBytes(peer)) / 1e6);
    commandLine.summarise("GPS into 300 photos of 12 MP", oursSeconds, "s", "exiftool", peerSeconds,
                          std::string(">= 5x exiftool: ") + verdict(ratio >= kGpsGoalRatio));
    commandLine.summarise("  floor: durable copy of the same bytes", floorSeconds, "s");
    // exiftool's and the floor's folders go; ours stays and is handed back as the source of part
    // 4.
    fs::remove_all(peer);
    fs::remove_all(floor);
    *writtenFolder = ours;
    return true;
}

// ---- 2. thumbnails of 24-megapixel photos ----

bool benchThumbnails(const fs::path &root, BenchCommandLine &commandLine)
{
    // Setup builds two 6000 × 4000 sources and twenty tagged copies, and collects the copies'
    // quoted paths, each led by a space, for the single vipsthumbnail command.
    std::printf("\n2. Thumbnails 120 px high of %d JPEGs of 6000x4000 (setting up...)\n", kThumbnailPhotos);
    std::fflush(stdout);
    const fs::path photos = root / "large";
    fs::create_directories(photos);
    for (int i = 0; i < kDistinctLargePhotos; ++i) {
        if (!writeCameraPhoto(root / numbered("large", i, ".jpg"), 6000, 4000, static_cast<unsigned>(i + 11)))
            return false;
    }
    std::vector<fs::path> files;
    std::string vipsInputs;
    for (int i = 0; i < kThumbnailPhotos; ++i) {
        files.push_back(photos / numbered("DSC_", i, ".jpg"));
        fs::copy_file(root / numbered("large", i % kDistinctLargePhotos, ".jpg"), files.back());
        tagPhoto(files.back(), secondsAfterStart(i));
        vipsInputs += ' ';
        vipsInputs += quoted(files.back());
    }
    std::printf("  %.0f MB in all\n", static_cast<double>(folderBytes(photos)) / 1e6);

    const fs::path oursOut = root / "thumbs-ours";
    const fs::path vipsOut = root / "thumbs-vips";
    const fs::path magickOut = root / "thumbs-magick";
    for (const fs::path &folder : {oursOut, vipsOut, magickOut})
        fs::create_directories(folder);

    int oursMade = 0;
    // Ours runs in this process, one CPhoto per file. A thumbnail counts only when the photo is
    // valid and the save succeeds.
    const double ours = secondsOf([&] {
        for (const fs::path &file : files) {
            CPhoto photo(qPath(file), 0, 0, nullptr, nullptr);
            oursMade += photo.valid && photo.SaveThumbnail(qPath(oursOut / file.filename())) ? 1 : 0;
        }
        return true;
    });
    std::string vipsCommand = "vipsthumbnail --size x120 -o ";
    // The %s pattern names each output after its input's base name, so vipsthumbnail's files carry
    // the same names as ours.
    vipsCommand += quoted(vipsOut / "%s.jpg");
    vipsCommand += vipsInputs;
    bool vipsOk = false;
    const double vips = secondsOf([&] { return runPeer(vipsCommand); }, &vipsOk);
    bool magickOk = true;
    const double magick = secondsOf([&] {
        for (const fs::path &file : files) {
            // The size hint lets ImageMagick's JPEG decoder shrink the image while loading it. One
            // convert process runs per photo, and magickOk turns false at the first failure and
            // stays so.
            std::string command = "/usr/bin/convert -define jpeg:size=360x240 ";
            command += quoted(file);
            command += " -thumbnail x120 ";
            command += quoted(magickOut / file.filename());
            magickOk = runPeer(command) && magickOk;
        }
        return magickOk;
    });

    // Sizes are read from the thumbnails of the first photo only, as a check that all three tools
    // made the same height.
    const QSize oursSize = QImageReader(qPath(oursOut / files.front().filename())).size();
    const QSize vipsSize = QImageReader(qPath(vipsOut / files.front().filename())).size();
    const QSize magickSize = QImageReader(qPath(magickOut / files.front().filename())).size();
    printHeader("   thumbnails (one process each for ours and vipsthumbnail, one convert per photo)");
    printRow("ours: CPhoto + SaveThumbnail (JPEG q100)", kThumbnailPhotos, ours);
    printRow("vipsthumbnail --size x120", kThumbnailPhotos, vips);
    printRow("/usr/bin/convert -define jpeg:size -thumbnail", kThumbnailPhotos, magick);
    // A ratio above 1 means ours is faster. The goal compares times directly: ours must be less
    // than vipsthumbnail's.
    std::printf(
        "  ours / vipsthumbnail photos/s = %.2fx, ours / convert = %.2fx   goal faster than vipsthumbnail: %s\n",
        vips / ours, magick / ours, verdict(ours < vips));
    std::printf("  checks: ours made %d of %d, %dx%d; vipsthumbnail %s, %dx%d; convert %s, %dx%d\n", oursMade,
                kThumbnailPhotos, oursSize.width(), oursSize.height(), vipsOk ? "ok" : "FAILED", vipsSize.width(),
                vipsSize.height(), magickOk ? "ok" : "FAILED", magickSize.width(), magickSize.height());
    commandLine.summarise("thumbnails of 20 photos of 24 MP", ours, "s", "vipsthumbnail", vips,
                          std::string("faster than vipsthumbnail: ") + verdict(ours < vips));
    commandLine.summarise("  thumbnails beside ImageMagick", ours, "s", "convert -define jpeg:size", magick);
    fs::remove_all(photos);
    // The part passes only when all 20 of ours were made; failures of the peer tools are only
    // reported.
    return oursMade == kThumbnailPhotos;
}

// ---- 3. matching ----

// Tiny photos that differ only in their capture time: the text in one template's EXIF is replaced.
bool makeTinyPhotos(const fs::path &root, const fs::path &folder)
{
    const fs::path templateFile = root / "tiny.jpg";
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, qRgb(x * 16, y * 16, (x + y) * 8));
    }
    if (!image.save(qPath(templateFile), "JPEG", 90))
        return false;
    // The template carries kTrackStart as its capture time, and its text is then searched for in
    // the file's bytes.
    tagPhoto(templateFile, kTrackStart);
    std::vector<char> bytes = readFile(templateFile);
    const std::string stamp = cameraTime(kTrackStart);
    // The first occurrence of the stamp is the one overwritten. If the stamp cannot be found, no
    // photos are made and the part fails.
    const auto at = std::search(bytes.begin(), bytes.end(), stamp.begin(), stamp.end());
    if (at == bytes.end())
        return false;
    const auto offset = at - bytes.begin();
    for (int i = 0; i < kMatchPhotos; ++i) {
        // Odd seconds between the points, which lie on even seconds.
        const std::string time = cameraTime(secondsAfterStart(static_cast<std::int64_t>(i) * kMatchPhotoSeconds + 1));
        // The new time has the same nineteen characters as the old one, so the offset and the
        // file's length stay valid from copy to copy.
        std::copy(time.begin(), time.end(), bytes.begin() + offset);
        if (!writeFile(folder / numbered("tiny_", i, ".jpg"), bytes))
            return false;
    }
    return true;
}

bool benchMatching(const fs::path &root, const SystemPoolIconMgr &systemIcons, BenchCommandLine &commandLine)
{
    std::printf("\n3. Matching %d photos against a track of %d points (setting up...)\n", kMatchPhotos, kMatchPoints);
    std::fflush(stdout);
    const fs::path photos = root / "tiny";
    fs::create_directories(photos);
    if (!makeTinyPhotos(root, photos))
        return false;
    Project project(root / "match-project", systemIcons);
    if (!project.store)
        return false;
    // Storing the track is timed only to be reported; the lambda's non-null track pointer counts
    // as success.
    const double trackSeconds = secondsOf([&] { return makeTrack(*project.store, kMatchPoints, kMatchPointSeconds); });
    CPhotoManager &manager = project.manager;
    const double adding = secondsOf([&] {
        manager.AddFolder(qPath(photos), false, {});
        // Adding succeeds only when all 10,000 photos were taken in.
        return manager.count() == kMatchPhotos;
    });
    std::printf("  %d photos of 16x16 with DateTimeOriginal; track stored in %.1f s\n", manager.count(), trackSeconds);

    // Limit 0: every photo lies a second off its points, so the table is built and searched in full but no
    // photo gets a place mark; that is the matching alone.
    manager.ApplySettings(0, 0, 0);
    const double searchOnly = secondsOf([&] {
        manager.MatchPhotos();
        return true;
    });
    int unmatched = 0;
    for (const auto &photo : manager.photos())
        unmatched += photo->matchedPoint == nullptr ? 1 : 0;

    // With a limit of 120, each photo's point a second away qualifies, so every photo should get a
    // place mark.
    manager.ApplySettings(0, 0, 120);
    const double first = secondsOf([&] {
        manager.MatchPhotos();
        return true;
    });
    int placed = 0;
    int rightPoint = 0;
    for (const auto &photo : manager.photos()) {
        placed += photo->placeMark != nullptr ? 1 : 0;
        const GPSLog *record =
            photo->matchedPoint != nullptr ? project.store->gpsRecordOf(photo->matchedPoint) : nullptr;
        // Counts photos matched to the point one second before their capture time, the earlier of
        // the two points two seconds apart around them.
        if (record != nullptr && record->utc() +
                                         kTicksPerSecond ==
                                     photo->captureTime)
            ++rightPoint;
    }
    // A third run, with the place marks already present, times matching when no marks need
    // creating.
    const double again = secondsOf([&] {
        manager.MatchPhotos();
        return true;
    });

    printHeader("   MatchPhotos (table of timed points, search, then place marks)");
    printRow("AddFolder of the photos (setup)", kMatchPhotos, adding);
    printRow("matching alone (limit 0: no photo placed)", kMatchPhotos, searchOnly);
    printRow("first match: matching + 10,000 place marks", kMatchPhotos, first);
    printRow("match again: place marks already there", kMatchPhotos, again);
    std::printf("  place-mark work alone: first %.3f s, again %.3f s (the run minus the matching alone)\n",
                first - searchOnly, again - searchOnly);
    std::printf("  matching %.1f ms   goal < %.0f ms: %s\n", searchOnly * 1e3, kMatchGoalSeconds * 1e3,
                verdict(searchOnly < kMatchGoalSeconds));
    std::printf("  checks: limit 0 left %d of %d unplaced; limit 120 min: %d with place marks, %d on the point a "
                "second before\n",
                unmatched, kMatchPhotos, placed, rightPoint);
    commandLine.summarise("matching 10,000 photos, 131,072 points", searchOnly * 1e3, "ms", {}, 0.0,
                          std::string("< 100 ms: ") + verdict(searchOnly < kMatchGoalSeconds));
    fs::remove_all(photos);
    return true;
}

// ---- 4. adding a folder: peak memory, measured in a process of its own ----

long statusKilobytes(const char *field)
{
    // Each line of /proc/self/status reads "Name:" followed by a value. The field must match
    // exactly and be followed by the colon, so one name cannot match a longer one that begins with
    // it.
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    }
    return -1;
}

// The child: opens a project in `work`, adds `folder`, and prints what it took.
int addFolderChild(const fs::path &folder, const fs::path &work)
{
    // The child seeds its own system icon pool and project inside work, so nothing of the parent's
    // memory or state is counted.
    const std::unique_ptr<SystemPoolIconMgr> systemIcons = systemPool(work / "system-icons");
    Project project(work, *systemIcons);
    if (!project.store)
        return 1;
    const long rssBefore = statusKilobytes("VmRSS");
    // VmHWM is the process's peak since it started, so the peak before already includes the
    // project setup.
    const long peakBefore = statusKilobytes("VmHWM");
    const double seconds = secondsOf([&] {
        project.manager.AddFolder(qPath(folder), false, {});
        return true;
    });
    // Six space-separated fields, in the order benchAddFolder's fscanf reads them: count, seconds,
    // resident before, peak before, peak after, resident after.
    std::printf("%d %.3f %ld %ld %ld %ld\n", project.manager.count(), seconds, rssBefore, peakBefore,
                statusKilobytes("VmHWM"), statusKilobytes("VmRSS"));
    return 0;
}

bool benchAddFolder(const fs::path &root, const fs::path &photos, BenchCommandLine &commandLine)
{
    std::printf("\n4. AddFolder of %d photos of 4000x3000 in a process of its own\n", kFolderPhotos);
    std::fflush(stdout);
    // Hard links to the photos of part 1: 1,000 files to read without 4.7 GB more on the disk.
    std::vector<fs::path> sources;
    for (const fs::directory_entry &entry : fs::directory_iterator(photos))
        sources.push_back(entry.path());
    // Sorted so the links cycle through the photos in a fixed order: 1,000 links over 300 files
    // link the first 100 files four times and the rest three times.
    std::sort(sources.begin(), sources.end());
    if (sources.empty())
        return false;
    const fs::path folder = root / "folder";
    fs::create_directories(folder);
    // Hard links need the folder on the same filesystem as part 1's photos; create_hard_link
    // throws otherwise.
    for (int i = 0; i < kFolderPhotos; ++i)
        fs::create_hard_link(sources[static_cast<std::size_t>(i) % sources.size()], folder / numbered("P", i, ".jpg"));
    const fs::path work = root / "folder-project";
    fs::create_directories(work);

    // The child is this same binary, found through /proc/self/exe. popen runs the command through
    // the shell, which is why each path is quoted.
    std::string command = quoted(fs::read_symlink("/proc/self/exe"));
    command += ' ';
    command += kAddFolderOption;
    command += ' ';
    command += quoted(folder);
    command += ' ';
    command += quoted(work);
    std::FILE *child = popen(command.c_str(), "r");
    if (child == nullptr)
        return false;
    int count = 0;
    double seconds = 0.0;
    long rssBefore = 0, peakBefore = 0, peakAfter = 0, rssAfter = 0;
    const int fields =
        std::fscanf(child, "%d %lf %ld %ld %ld %ld", &count, &seconds, &rssBefore, &peakBefore, &peakAfter, &rssAfter);
    const int status = pclose(child);
    // Fewer than six fields or a non-zero exit status fails the part.
    if (fields != 6 || status != 0)
        return false;
    // VmHWM is in kilobytes, and dividing by 1024 gives the megabytes compared with the goal.
    const double peakMegabytes = static_cast<double>(peakAfter) / 1024.0;
    printHeader("   AddFolder (metadata, store object and 160x120 thumbnail of each)");
    printRow("ours: AddFolder", count, seconds);
    std::printf("  memory: %.0f MB resident before, %.0f MB after; peak (VmHWM) %.0f MB before, %.0f MB after\n",
                static_cast<double>(rssBefore) / 1024.0, static_cast<double>(rssAfter) / 1024.0,
                static_cast<double>(peakBefore) / 1024.0, peakMegabytes);
    std::printf("  peak %.0f MB   goal < %.0f MB: %s\n", peakMegabytes, kFolderGoalMegabytes,
                verdict(peakMegabytes < kFolderGoalMegabytes));
    commandLine.summarise("AddFolder of 1,000 photos: peak memory", peakMegabytes, "MB", {}, 0.0,
                          std::string("< 300 MB: ") + verdict(peakMegabytes < kFolderGoalMegabytes));
    fs::remove_all(folder);
    return count == kFolderPhotos;
}

} // namespace

int main(int argc, char **argv)
{
    // The child mode is checked before any option parsing, so the child's arguments are never
    // taken for part names.
    if (argc == 4 && std::strcmp(argv[1], kAddFolderOption) == 0)
        return addFolderChild(argv[2], argv[3]);

    BenchCommandLine commandLine(
        "bench-photos",
        "The photo subsystem at full size, side by side with the tools people use for the same jobs.\n"
        "Parts (all when none is named):\n"
        "  gps         positions written into 300 JPEGs of 12 megapixels (crash-safe replace) beside exiftool "
        "writing the same values in one process, and the floor of any durable replace; then (part 4) the peak "
        "memory of adding a folder of 1,000 such photos, in a process of its own. Goals: 5x exiftool's photos/s; "
        "peak under 300 MB.\n"
        "  thumbnails  120-pixel-high thumbnails of 20 JPEGs of 24 megapixels beside vipsthumbnail and "
        "ImageMagick (with its JPEG size hint). Goal: faster than vipsthumbnail.\n"
        "  match       matching 10,000 photos against a track of 131,072 points. Goal: under 100 ms.\n"
        "Takes about 4 minutes on two cores and 2.5 GB in the work folder (the thumbnails and match parts "
        "under a minute each).");
    std::vector<std::string> parts;
    commandLine.addPositionals("parts", parts, "The parts to run: gps, thumbnails, match",
                               {"gps", "thumbnails", "match"});
    if (const std::optional<int> exitCode = commandLine.parse(argc, argv))
        return *exitCode;
    // The managers' per-run thumbnail folders go into the work folder too.
    const fs::path root = commandLine.makeWorkFolder();
    if (root.empty())
        return 1;
    const std::unique_ptr<SystemPoolIconMgr> systemIcons = systemPool(root / "system-icons");

    // No part named means every part runs.
    const auto wanted = [&](const char *part) {
        return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
    };
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    fs::path written;
    if (wanted("gps") && !benchGpsWriting(root, *systemIcons, commandLine, &written)) {
        std::printf("  part 1 FAILED\n");
        ok = false;
    }
    if (wanted("thumbnails") && !benchThumbnails(root, commandLine)) {
        std::printf("  part 2 FAILED\n");
        ok = false;
    }
    if (wanted("match") && !benchMatching(root, *systemIcons, commandLine)) {
        std::printf("  part 3 FAILED\n");
        ok = false;
    }
    // Part 4 belongs to the gps part and runs last. It needs the folder part 1 leaves behind, so
    // it fails when part 1 did not hand one over.
    if (wanted("gps") && (written.empty() || !benchAddFolder(root, written, commandLine))) {
        std::printf("  part 4 FAILED\n");
        ok = false;
    }
    std::printf("\nwhole run %.0f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The exit status is 1 when any part that ran failed.
    return ok ? 0 : 1;
}
