// Writing and extracting a project archive of a full-size project, beside zip and unzip doing the
// same with the same folder. The project: a database of a full log (131,072 track points with
// their GPS log records, about 20 MB of SQLite pages) and 200 MB of image-grid tiles in 20 grid
// folders, as a project with a few large scanned maps has.
//
// Goal: writing and extracting each within 1.5x of zip and unzip.

#include "archive/project_archive.h"
#include "bench_support.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace pictrail;
using namespace pictrail::bench;

// Track points written to the database, each with one GPS log record.
constexpr int kPoints = 131072;
constexpr int kGridFolders = 20;
// Distinct tiles encoded; the image files reuse them in turn.
constexpr int kDistinctTiles = 300;
// Tile bytes over all grid folders: 200 << 20 is 209,715,200, or 10,485,760 per folder.
constexpr std::int64_t kTileBytes = std::int64_t{200} << 20;

// Appending, not operator+ with a literal first: GCC 12 at -O3 warns wrongly about the latter.
std::string numbered(const char *prefix, int number, const char *suffix = "")
{
    // For example ("image_", 12, ".jpg") gives "image_12.jpg" and ("Map", 3) gives "Map3".
    std::string text = prefix;
    text += std::to_string(number);
    text += suffix;
    return text;
}

// The project folder, made once under the temporary folder and removed when the run ends.
struct Fixture {
    // The temporary folder holding the rest; empty when it could not be made, and main then
    // removes nothing.
    fs::path base;
    fs::path project;
    // Where the archives are written and extracted.
    fs::path out;
    // Bytes of all regular files in the project, the numerator of the MB/s counter.
    std::int64_t projectBytes = 0;
    std::int64_t databaseBytes = 0;
    // True only when the project file, database and grids were all written; timeRounds skips every
    // benchmark otherwise.
    bool ok = false;
};

// Reports whether the stream is still good after writing and flushing, so a failed write or flush
// gives false.
bool writeFile(const fs::path &path, const QByteArray &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.constData(), bytes.size());
    return static_cast<bool>(out.flush());
}

// Creates the two tables and their indexes and inserts all rows inside one transaction, so the
// 131,072 pairs of inserts share a single commit.
bool makeDatabase(const fs::path &path)
{
    sqlite3 *db = nullptr;
    // sqlite3_open can hand back a handle even when it fails, and closing it releases that;
    // closing null is allowed.
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db,
                           "BEGIN;"
                           "CREATE TABLE WP (fObjID INTEGER PRIMARY KEY, fParentID INTEGER, fLon REAL, fLat REAL,"
                           " fAlt REAL, fTime INTEGER, fSpeed REAL, fFlag INTEGER);"
                           "CREATE TABLE GPSLog (fObjID INTEGER PRIMARY KEY, fWP INTEGER, fRecord BLOB);"
                           "CREATE INDEX WPParent ON WP (fParentID);"
                           "CREATE INDEX GPSLogWP ON GPSLog (fWP);",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *point = nullptr;
    sqlite3_stmt *record = nullptr;
    ok = ok &&
         sqlite3_prepare_v2(db, "INSERT INTO WP VALUES (?, ?, ?, ?, ?, ?, ?, 0);", -1, &point, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO GPSLog VALUES (?, ?, ?);", -1, &record, nullptr) == SQLITE_OK;
    std::mt19937 random(7);
    double lon = 121.5, lat = 25.0, heading = 0.0;
    // The loop ends at the first failed step, and any failure before COMMIT leaves ok false.
    for (int i = 1; ok && i <= kPoints; ++i) {
        // The heading drifts slowly; 0.0174533 turns degrees into radians, and each step moves by
        // 1.3 over a per-degree scale on each axis.
        heading += std::sin(i * 0.013) * 4.0;
        lat += 1.3 * std::cos(heading * 0.0174533) / 110900.0;
        lon += 1.3 * std::sin(heading * 0.0174533) / 100900.0;
        sqlite3_bind_int(point, 1, i);
        // 4096 points per parent: i from 1 to 4095 gives 1, 4096 gives 2, and the last, 131,072,
        // gives 33.
        sqlite3_bind_int(point, 2, 1 + i / 4096);
        sqlite3_bind_double(point, 3, lon);
        sqlite3_bind_double(point, 4, lat);
        sqlite3_bind_double(point, 5, 12.0 + 8.0 * std::sin(i * 0.002));
        // Points one second apart, in units of 10,000,000 per second.
        sqlite3_bind_int64(point, 6, 1525328400LL * 10000000 + static_cast<long long>(i) * 10000000);
        sqlite3_bind_double(point, 7, 4.0 + std::sin(i * 0.07));
        // The logger's record: a few bytes of header and the ECEF position, which change a little
        // from one point to the next.
        unsigned char bytes[64];
        for (std::size_t k = 0; k < sizeof bytes; ++k)
            bytes[k] = static_cast<unsigned char>(k < 16 ? k : random() & 0xFF);
        sqlite3_bind_int(record, 1, i);
        sqlite3_bind_int(record, 2, i);
        // SQLITE_TRANSIENT makes SQLite copy the array, which the next round overwrites.
        sqlite3_bind_blob(record, 3, bytes, sizeof bytes, SQLITE_TRANSIENT);
        ok = sqlite3_step(point) == SQLITE_DONE && sqlite3_step(record) == SQLITE_DONE;
        // Reset lets both prepared statements run again with new bindings.
        sqlite3_reset(point);
        sqlite3_reset(record);
    }
    sqlite3_finalize(point);
    sqlite3_finalize(record);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The close is checked as well, so a failed close fails the fixture.
    return sqlite3_close(db) == SQLITE_OK && ok;
}

// A tile of a scanned map: paper colour, roads, contour lines and the scanner's grain.
QByteArray mapTile(int seed)
{
    // Seeded by tile number, so a seed always yields the same image.
    std::mt19937 random(static_cast<unsigned>(seed));
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(QColor(240 - static_cast<int>(random() % 30), 232, 200 + static_cast<int>(random() % 40)));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int line = 0; line < 40; ++line) {
            painter.setPen(QPen(QColor(static_cast<int>(random() % 256), static_cast<int>(random() % 200),
                                       static_cast<int>(random() % 120)),
                                1 + static_cast<int>(random() % 4)));
            painter.drawLine(static_cast<int>(random() % 240), static_cast<int>(random() % 240),
                             static_cast<int>(random() % 240), static_cast<int>(random() % 240));
        }
    }
    // Grain shifts all three channels of a pixel by one value from -12 to 11, clamped to 0..255: a
    // red of 250 with grain 10 becomes 255.
    for (int y = 0; y < 240; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < 240; ++x) {
            const int grain = static_cast<int>(random() % 24) - 12;
            const QRgb pixel = row[x];
            row[x] = qRgb(std::clamp(qRed(pixel) + grain, 0, 255), std::clamp(qGreen(pixel) + grain, 0, 255),
                          std::clamp(qBlue(pixel) + grain, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG at quality 90; without the JPEG plugin the save fails and the bytes stay empty, which
    // makeGrids treats as failure.
    image.save(&buffer, "JPG", 90);
    return bytes;
}

bool makeGrids(const fs::path &imagegrid, std::int64_t *total)
{
    std::vector<QByteArray> tiles;
    for (int i = 0; i < kDistinctTiles; ++i) {
        tiles.push_back(mapTile(i));
        if (tiles.back().isEmpty())
            return false;
    }
    std::int64_t written = 0;
    // Each folder gets tiles until its bytes reach at least perFolder, 10,485,760, so a folder can
    // run over by up to one tile.
    const std::int64_t perFolder = kTileBytes / kGridFolders;
    int next = 0;
    for (int folder = 1; folder <= kGridFolders; ++folder) {
        const fs::path grid = imagegrid / numbered("Map", folder);
        fs::create_directories(grid);
        int tile = 1;
        for (std::int64_t inFolder = 0; inFolder < perFolder; ++tile) {
            // next carries on across folders, so each folder picks up the 300 tiles where the
            // previous one stopped.
            const QByteArray &bytes = tiles[static_cast<std::size_t>(next++ % kDistinctTiles)];
            if (!writeFile(grid / numbered("image_", tile, ".jpg"), bytes))
                return false;
            inFolder += bytes.size();
        }
        written += perFolder;
        // The thumbnail is tile 1 to 20 by folder number; the index records tile, one past the
        // last image number written.
        if (!writeFile(grid / "thumbnail.jpg", tiles[static_cast<std::size_t>(folder)]) ||
            !writeFile(grid / "index", QByteArray("1\n") + QByteArray::number(tile) + " 3 240 9600 7200"))
            return false;
    }
    *total += written;
    return true;
}

// Sums the sizes of all regular files below the folder, at any depth.
std::int64_t folderBytes(const fs::path &folder)
{
    std::int64_t total = 0;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            total += static_cast<std::int64_t>(entry.file_size());
    return total;
}

Fixture &fixture()
{
    // Built on the first call from any benchmark and kept for the whole run; after a failed step
    // the later ones do not run and ok stays false.
    static Fixture f = [] {
        Fixture made;
        std::string name = (fs::temp_directory_path() / "pictrail-bench-archive-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder.
        if (mkdtemp(name.data()) == nullptr)
            return made;
        made.base = name;
        made.project = made.base / "Trip";
        made.out = made.base / "out";
        for (const char *folder : {"imagegrid", "icon", "attachfile"})
            fs::create_directories(made.project / folder);
        fs::create_directories(made.out);
        made.ok = writeFile(made.project / "zvuser.zvx", QByteArray("<zvPROJECT\r\n    name=\"zvuser\"\r\n>\r\n")) &&
                  makeDatabase(made.project / "zvuser.poi") &&
                  makeGrids(made.project / "imagegrid", &made.projectBytes);
        // Measured from disk, so the total covers the database and project file too.
        made.projectBytes = folderBytes(made.project);
        if (made.ok)
            made.databaseBytes = static_cast<std::int64_t>(fs::file_size(made.project / "zvuser.poi"));
        return made;
    }();
    return f;
}

// Times `work` after `reset` (untimed) each round; returns the quickest round. On a shared
// machine the quickest rounds of two contestants compare better than their means.
double timeRounds(benchmark::State &state, const std::function<void()> &reset, const std::function<bool()> &work)
{
    const Fixture &f = fixture();
    // Stays infinite when the fixture is missing, so no ratio is built from it.
    double best = std::numeric_limits<double>::infinity();
    if (!f.ok) {
        state.SkipWithError("the project folder cannot be made");
        return best;
    }
    // With UseManualTime only the seconds passed to SetIterationTime count, which keeps reset out
    // of the timing.
    for (auto _ : state) {
        reset();
        bool ok = false;
        const double seconds = secondsOf(work, &ok);
        state.SetIterationTime(seconds);
        // A failed round ends the benchmark as an error instead of reporting a time.
        if (!ok) {
            state.SkipWithError("the work failed");
            break;
        }
        best = std::min(best, seconds);
    }
    state.counters["best_ms"] = best * 1000.0;
    // Throughput of the whole project folder at the best round: 230 MB in 2 s reads as 115 MB/s.
    state.counters["MB/s"] = static_cast<double>(f.projectBytes) / (1 << 20) / best;
    return best;
}

// Set by the peer benchmarks so ours can report a ratio; still zero if the peer did not run, and
// then no ratio is written.
double bestZipSeconds = 0.0;
double bestUnzipSeconds = 0.0;

fs::path zipArchive()
{
    return fixture().out / "zip.zip";
}
fs::path ourArchive()
{
    return fixture().out / "ours.zvm";
}

// The archive both extractions read: ours, written once when the writing benchmarks did not run.
bool haveOurArchive()
{
    // An archive left by the writing benchmark is reused; otherwise one is written now.
    return fs::exists(ourArchive()) ||
           WriteProjectArchive(qPath(fixture().project), qPath(ourArchive())).result == ArchiveResult::Ok;
}

void WriteWithZip(benchmark::State &state)
{
    // The old archive is removed before each round, since zip -r adds to an existing archive
    // instead of starting anew.
    bestZipSeconds = timeRounds(
        state, [] { fs::remove(zipArchive()); },
        [] {
            // Runs inside the project folder so entries are stored relative to it; exit status 0
            // counts as success.
            return std::system(
                       ("cd " + quoted(fixture().project) + " && zip -r -q " + quoted(zipArchive()) + " .").c_str()) ==
                   0;
        });
    if (fs::exists(zipArchive()))
        state.counters["archive_MB"] = static_cast<double>(fs::file_size(zipArchive())) / (1 << 20);
    state.counters["project_MB"] = static_cast<double>(fixture().projectBytes) / (1 << 20);
    state.counters["database_MB"] = static_cast<double>(fixture().databaseBytes) / (1 << 20);
}

void WriteProjectArchiveOfFullProject(benchmark::State &state)
{
    const double best = timeRounds(
        state, [] { fs::remove(ourArchive()); },
        [] { return WriteProjectArchive(qPath(fixture().project), qPath(ourArchive())).result == ArchiveResult::Ok; });
    if (fs::exists(ourArchive()))
        state.counters["archive_MB"] = static_cast<double>(fs::file_size(ourArchive())) / (1 << 20);
    // x_zip at or below 1.5 meets the goal.
    if (bestZipSeconds > 0.0)
        state.counters["x_zip"] = best / bestZipSeconds;
}

void ExtractWithUnzip(benchmark::State &state)
{
    const fs::path target = fixture().out / "unzipped";
    // unzip reads our archive, so both extractions handle the same file.
    if (!haveOurArchive()) {
        state.SkipWithError("no archive to extract");
        return;
    }
    bestUnzipSeconds = timeRounds(
        state,
        [&] {
            // Each round extracts into an empty target.
            fs::remove_all(target);
            fs::create_directory(target);
        },
        [&] { return std::system(("unzip -q " + quoted(ourArchive()) + " -d " + quoted(target)).c_str()) == 0; });
}

void ExtractProjectArchiveOfFullProject(benchmark::State &state)
{
    const fs::path target = fixture().out / "extracted";
    if (!haveOurArchive()) {
        state.SkipWithError("no archive to extract");
        return;
    }
    const double best = timeRounds(
        state,
        [&] {
            fs::remove_all(target);
            fs::create_directory(target);
        },
        [&] { return ExtractProjectArchive(qPath(ourArchive()), qPath(target)).result == ArchiveResult::Ok; });
    if (bestUnzipSeconds > 0.0)
        state.counters["x_unzip"] = best / bestUnzipSeconds;
}

} // namespace

// Each contestant right after its peer, three rounds each: the run stays within two minutes.
BENCHMARK(WriteWithZip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
// Registration order is run order: each peer runs before ours, so its best time is known when the
// ratio is computed.
BENCHMARK(WriteProjectArchiveOfFullProject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(ExtractWithUnzip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(ExtractProjectArchiveOfFullProject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char **argv)
{
    BenchCommandLine commandLine(
        "bench-archive",
        "Writing and extracting the archive of a full-size project (a 131,072-point database and 200 MB of "
        "image-grid tiles in 20 grid folders), beside zip and unzip doing the same with the same folder; three "
        "rounds each, each contestant right after its peer.\n"
        "Goal: writing and extracting each within 1.5x of zip and unzip. Takes about two minutes and 1 GB in the "
        "work folder.");
    // The command line may end the program at once, with the exit code it returns.
    if (const std::optional<int> exitCode = commandLine.parse(argc, argv, true))
        return *exitCode;
    // Without a work folder nothing can run.
    if (commandLine.makeWorkFolder().empty())
        return 1;
    QCoreApplication app(argc, argv); // finds the JPEG plugin for the tiles
    const auto cases = runGoogleBenchmarks(commandLine);
    // The temporary project is removed whether or not the benchmarks succeeded; base is empty when
    // it was never made.
    if (!fixture().base.empty())
        fs::remove_all(fixture().base);
    // No results means exit code 2, after the cleanup.
    if (!cases)
        return 2;
    const auto pair = [&](const char *what, const char *ours, const char *peerCase, const char *peer) {
        // Cases left out of the run have no result, and their pair is left out of the summary.
        if (cases->count(ours) == 0 || cases->count(peerCase) == 0)
            return;
        const double oursMs = cases->at(ours).milliseconds;
        const double peerMs = cases->at(peerCase).milliseconds;
        // For example, ours at 300 ms beside zip at 250 ms: 300 is at most 375, so the goal is
        // met.
        commandLine.summarise(what, oursMs, "ms", peer, peerMs,
                              std::string("<= 1.5x the peer: ") + (oursMs <= 1.5 * peerMs ? "met" : "MISSED"));
    };
    pair("writing a full project's archive", "WriteProjectArchiveOfFullProject", "WriteWithZip", "zip -r");
    pair("extracting it", "ExtractProjectArchiveOfFullProject", "ExtractWithUnzip", "unzip");
    return 0;
}
