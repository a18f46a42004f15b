// A full log's worth of track points (131,072) written through the project store the way the
// download assembles its tracks, beside plain SQLite inserts of the same rows as the floor no
// store can beat; then opening that store again, what it keeps resident per point, and
// encoding one long line for the map page.
//
// Goals: assembly at 100,000 points a second or more and within 4x of the floor; open under
// 0.5 s; under 300 resident bytes a point once open; encoding a 131,072-point line under 50 ms.

#include "bench_support.h"
#include "core/cformat.h"
#include "core/time_ticks.h"
#include "store/obj_store.h"

#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace pictrail;
using namespace pictrail::bench;

constexpr int kPoints = 131072;
constexpr int kPointsPerTrack = 4096;
constexpr std::int32_t kTrackWidth = 5;
constexpr std::uint32_t kPalette[] = {0xFFFF0055, 0xFF7F00FF, 0xFF005555, 0xFFFF55AA, 0xFF7FAA00,
                                      0xFF00AAAA, 0xFFFFFF55, 0xFF7FFFFF, 0xFF000055, 0xFF7F5500};

// Ids a fresh project gives the objects the floor's rows refer to: its global map is made
// when the file is created, and the line category by the first track.
constexpr std::int32_t kGlobalMapId = 1;
constexpr std::int32_t kRouteCategoryId = 1;

struct Fix {
    GeoPos_S position;
    TimeTicks utc = 0;
    double speedKmh = 0.0;
};

// A walk near Taipei, one fix a second with steps of a metre or two, and a stop of two hours
// after every 4096 fixes, where the assembly starts a new track.
const std::vector<Fix> &walk()
{
    static const std::vector<Fix> fixes = [] {
        std::vector<Fix> out;
        out.reserve(kPoints);
        GeoPos_S position{121.5, 25.0, 12.0};
        TimeTicks utc = TicksFromCalendar(2018, 5, 3, 6, 30, 0);
        double heading = 0.0;
        for (int i = 0; i < kPoints; ++i) {
            if (i > 0)
                utc += (i % kPointsPerTrack == 0 ? 2 * 3600 : 1) * kTicksPerSecond;
            heading += std::sin(i * 0.013) * 4.0;
            const double step = 1.3 + 0.5 * std::sin(i * 0.07); // metres
            position.latitude += step * std::cos(heading * 0.0174533) / 110900.0;
            position.longitude += step * std::sin(heading * 0.0174533) / 100900.0;
            position.altitude = 12.0 + 8.0 * std::sin(i * 0.002);
            out.push_back({position, utc, step * 3.6});
        }
        return out;
    }();
    return fixes;
}

// A gap of more than an hour starts a new track; a clock that went back never does.
bool startsTrack(TimeTicks previous, TimeTicks utc)
{
    return utc > previous && utc - previous > kTicksPerHour;
}

QString trackName(TimeTicks start)
{
    const CalendarTime_S t = CalendarFromTicks(start);
    return QString::fromStdString(cformat("Track%.2d%.2d_%.2d%.2d", t.month, t.day, t.hour, t.minute));
}

// What the download does with its decoded fixes, every object written through as it is made.
bool assembleTracks(ObjStore &store, const std::vector<Fix> &fixes)
{
    std::size_t trackNumber = store.liveObjects<Line>().size();
    Line *track = nullptr;
    TimeTicks previous = 0;
    for (const Fix &fix : fixes) {
        if (track == nullptr || startsTrack(previous, fix.utc)) {
            if (track != nullptr)
                store.computeLevels(track);
            ++trackNumber;
            track = store.createLine(trackName(fix.utc), store.lineCategory(), nullptr);
            VStyle *style = track != nullptr ? store.makeStyleFor(track) : nullptr;
            if (style == nullptr)
                return false;
            const std::uint32_t colour = kPalette[(trackNumber - 1) % std::size(kPalette)];
            store.setField(style, &VStyle::fVSFColor, static_cast<std::int32_t>(colour));
            store.setField(style, &VStyle::fVSWidth, kTrackWidth);
            store.setField(style, &VStyle::fVSPattern, 0);
            store.setTrackStartTime(track, fix.utc);
        }
        if (WP *point = store.appendPoint(track, fix.position)) {
            if (GPSLog *record = store.createGPSLog(fix.utc, fix.speedKmh))
                store.setField(point, &WP::fGPSLogID, record->fID);
        }
        previous = fix.utc;
    }
    if (track != nullptr)
        store.computeLevels(track);
    return true;
}

QString fileIn(const QTemporaryDir &dir, const char *name)
{
    return dir.filePath(QString::fromLatin1(name));
}

// A store assembled once for the benchmarks that read one.
const QString &assembledStore()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = fileIn(dir, "assembled.poi");
        std::unique_ptr<ObjStore> store = ObjStore::open(file);
        if (store == nullptr || !assembleTracks(*store, walk()) || !store->flush())
            return QString();
        return file;
    }();
    return path;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The quickest assembly through the model, for the floor's ratio. The quickest round of each
// side is compared: on a shared machine the mean drifts by 10 to 20 percent between runs.
double bestModelSeconds = 0.0;

// The quickest of the rounds in milliseconds, as a counter.
benchmark::Counter bestMilliseconds(double seconds)
{
    return benchmark::Counter(seconds * 1000.0);
}

void AssembleTracksThroughModel(benchmark::State &state)
{
    const std::vector<Fix> &fixes = walk();
    double best = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<QTemporaryDir> dir(std::in_place);
        std::unique_ptr<ObjStore> store = ObjStore::open(fileIn(*dir, "project.poi"));
        if (store == nullptr) {
            state.ResumeTiming();
            state.SkipWithError("a new store cannot be created");
            break;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = assembleTracks(*store, fixes) && store->flush();
        best = std::min(best, secondsSince(start));
        state.PauseTiming();
        store.reset();
        dir.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the store refused an object");
            break;
        }
    }
    if (state.iterations() == 0)
        return;
    bestModelSeconds = best;
    state.counters["points"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
    state.counters["best_ms"] = bestMilliseconds(best);
}

// ---- the floor: the same rows through plain prepared statements ----

class Statement {
public:
    Statement(sqlite3 *db, const char *text) { sqlite3_prepare_v2(db, text, -1, &m_statement, nullptr); }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool valid() const { return m_statement != nullptr; }
    sqlite3_stmt *get() const { return m_statement; }
    bool run()
    {
        const int result = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        return result == SQLITE_DONE;
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

bool exec(sqlite3 *db, const char *text)
{
    return sqlite3_exec(db, text, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The WP, GPSLog and Line rows the assembly leaves behind, in one transaction.
bool insertSameRows(sqlite3 *db, const std::vector<Fix> &fixes)
{
    Statement insertPoint(db, "INSERT INTO WP VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
    Statement insertRecord(db, "INSERT INTO GPSLog VALUES (?, ?, ?, ?, ?);");
    Statement insertLine(db, "INSERT INTO Line VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
    if (!insertPoint.valid() || !insertRecord.valid() || !insertLine.valid() || !exec(db, "BEGIN TRANSACTION;"))
        return false;
    bool ok = true;
    std::int32_t lineId = 0;
    std::int32_t firstPointId = 0;
    std::int32_t order = 0;
    QString name;
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const Fix &fix = fixes[i];
        const auto id = static_cast<std::int32_t>(i + 1);
        if (i == 0 || startsTrack(fixes[i - 1].utc, fix.utc)) {
            ++lineId;
            firstPointId = id;
            order = 1;
            name = trackName(fix.utc);
        }
        const bool lastOfTrack = i + 1 == fixes.size() || startsTrack(fix.utc, fixes[i + 1].utc);

        sqlite3_stmt *s = insertRecord.get();
        sqlite3_bind_int(s, 1, id);
        sqlite3_bind_int(s, 2, 0);
        sqlite3_bind_int(s, 3, static_cast<std::int32_t>(ticksHigh(fix.utc)));
        sqlite3_bind_int(s, 4, static_cast<std::int32_t>(ticksLow(fix.utc)));
        sqlite3_bind_double(s, 5, fix.speedKmh);
        ok = insertRecord.run() && ok;

        s = insertPoint.get();
        sqlite3_bind_int(s, 1, id);
        sqlite3_bind_int(s, 2, 0);
        sqlite3_bind_int(s, 3, lineId);
        sqlite3_bind_int(s, 4, lastOfTrack ? 0 : id + 1);
        sqlite3_bind_int(s, 5, id);
        sqlite3_bind_int(s, 6, kGlobalMapId);
        sqlite3_bind_int(s, 7, 0);
        sqlite3_bind_int(s, 8, 0);
        sqlite3_bind_double(s, 9, fix.position.longitude);
        sqlite3_bind_double(s, 10, fix.position.latitude);
        sqlite3_bind_double(s, 11, fix.position.altitude);
        sqlite3_bind_int(s, 12, order);
        ok = insertPoint.run() && ok;
        order += 2;

        if (lastOfTrack) {
            s = insertLine.get();
            sqlite3_bind_int(s, 1, lineId);
            sqlite3_bind_int(s, 2, 0);
            sqlite3_bind_text16(s, 3, name.utf16(), static_cast<int>(name.size() * 2), SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 4, kRouteCategoryId);
            for (int column = 5; column <= 9; ++column)
                sqlite3_bind_int(s, column, 0);
            sqlite3_bind_int(s, 10, firstPointId);
            sqlite3_bind_int(s, 11, id);
            sqlite3_bind_int(s, 12, 0);
            ok = insertLine.run() && ok;
        }
    }
    return exec(db, "COMMIT TRANSACTION;") && ok;
}

// Rows of `table` in one database that the other lacks, either way.
std::int64_t differingRows(sqlite3 *db, const char *table)
{
    const std::string text = cformat("SELECT COUNT(*) FROM (SELECT * FROM %s EXCEPT SELECT * FROM model.%s) "
                                     "UNION ALL SELECT COUNT(*) FROM (SELECT * FROM model.%s EXCEPT SELECT * FROM %s);",
                                     table, table, table, table);
    Statement count(db, text.c_str());
    std::int64_t rows = 0;
    while (count.valid() && sqlite3_step(count.get()) == SQLITE_ROW)
        rows += sqlite3_column_int64(count.get(), 0);
    return count.valid() ? rows : -1;
}

// The floor is only a floor if it writes what the model writes.
bool sameRowsAsModel(sqlite3 *db)
{
    const QString &model = assembledStore();
    if (model.isEmpty())
        return false;
    Statement attach(db, "ATTACH DATABASE ? AS model;");
    if (!attach.valid())
        return false;
    sqlite3_bind_text16(attach.get(), 1, model.utf16(), static_cast<int>(model.size() * 2), SQLITE_STATIC);
    if (!attach.run())
        return false;
    const bool same =
        differingRows(db, "WP") == 0 && differingRows(db, "GPSLog") == 0 && differingRows(db, "Line") == 0;
    return exec(db, "DETACH DATABASE model;") && same;
}

void InsertSameRowsWithSqlite(benchmark::State &state)
{
    const std::vector<Fix> &fixes = walk();
    double best = std::numeric_limits<double>::infinity();
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<QTemporaryDir> dir(std::in_place);
        const QString path = fileIn(*dir, "floor.poi");
        // The store makes the file with its own tables and is gone before the timing starts.
        const bool created = ObjStore::open(path) != nullptr;
        sqlite3 *db = nullptr;
        if (!created || sqlite3_open16(path.utf16(), &db) != SQLITE_OK) {
            sqlite3_close(db);
            state.ResumeTiming();
            state.SkipWithError("the floor's database cannot be made");
            break;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        bool ok = insertSameRows(db, fixes);
        best = std::min(best, secondsSince(start));
        state.PauseTiming();
        if (ok && !checked) {
            ok = sameRowsAsModel(db);
            checked = true;
        }
        sqlite3_close(db);
        dir.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the floor's rows differ from the model's");
            break;
        }
    }
    if (state.iterations() == 0)
        return;
    const double iterations = static_cast<double>(state.iterations());
    const int tracks = kPoints / kPointsPerTrack;
    state.counters["points"] = benchmark::Counter(iterations * kPoints, benchmark::Counter::kIsRate);
    state.counters["rows"] = benchmark::Counter(iterations * (2 * kPoints + tracks), benchmark::Counter::kIsRate);
    state.counters["best_ms"] = bestMilliseconds(best);
    if (bestModelSeconds > 0.0)
        state.counters["model_over_floor"] = bestModelSeconds / best;
}

// ---- reading back ----

std::int64_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

void OpenAssembledStore(benchmark::State &state)
{
    const QString &path = assembledStore();
    if (path.isEmpty()) {
        state.SkipWithError("the store to open cannot be assembled");
        return;
    }
    double residentGrowth = 0.0;
    double heapGrowth = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // Memory freed by the last round goes back to the system, so this round cannot hide in it.
        malloc_trim(0);
        const std::int64_t residentBefore = residentBytes();
        const std::int64_t heapBefore = heapInUse();
        state.ResumeTiming();
        std::unique_ptr<ObjStore> store = ObjStore::open(path);
        state.PauseTiming();
        residentGrowth += static_cast<double>(residentBytes() - residentBefore);
        heapGrowth += static_cast<double>(heapInUse() - heapBefore);
        const bool opened = store != nullptr && store->slotCount(kWP) == kPoints;
        store.reset();
        state.ResumeTiming();
        if (!opened) {
            state.SkipWithError("the assembled store does not open");
            break;
        }
    }
    const double points = static_cast<double>(state.iterations()) * kPoints;
    state.counters["points"] = benchmark::Counter(points, benchmark::Counter::kIsRate);
    state.counters["resident_bytes_per_point"] = residentGrowth / points;
    state.counters["heap_bytes_per_point"] = heapGrowth / points;
}

// One line of all the walk's points, its levels computed, in a store of its own.
struct LongLine {
    QTemporaryDir dir;
    std::unique_ptr<ObjStore> store;
    Line *line = nullptr;

    LongLine()
    {
        store = ObjStore::open(fileIn(dir, "long.poi"));
        if (store == nullptr)
            return;
        line = store->createLine(QStringLiteral("Long"), store->lineCategory(), nullptr);
        for (const Fix &fix : walk()) {
            if (line == nullptr || store->appendPoint(line, fix.position) == nullptr) {
                line = nullptr;
                return;
            }
        }
        store->computeLevels(line);
    }
};

void EncodeLongLine(benchmark::State &state)
{
    static LongLine longLine;
    if (longLine.line == nullptr) {
        state.SkipWithError("the long line cannot be made");
        return;
    }
    std::size_t encodedBytes = 0;
    std::size_t drawnPoints = 0;
    for (auto _ : state) {
        const auto [points, levels] = EncodeLine(longLine.store->points(longLine.line));
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(levels.data());
        encodedBytes = points.size() + levels.size();
        drawnPoints = levels.size(); // one character a point: no level reaches 32
    }
    state.counters["points"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
    state.counters["drawn_points"] = static_cast<double>(drawnPoints);
    state.counters["encoded_bytes"] = static_cast<double>(encodedBytes);
}

} // namespace

// A few rounds of each, the whole run within about half a minute on two cores.
BENCHMARK(AssembleTracksThroughModel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(InsertSameRowsWithSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OpenAssembledStore)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(EncodeLongLine)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv)
{
    BenchCommandLine commandLine(
        "bench-store",
        "The project store under a full log: 131,072 track points with their GPS log records assembled into 32 "
        "tracks through the model, beside plain SQLite inserts of the same rows (the floor no store can beat); "
        "opening that store again with what it keeps resident per point; encoding one 131,072-point line for "
        "the map page.\n"
        "Goals: assembly at 100,000 points a second or more and within 4x of the floor; open under 0.5 s; under "
        "300 resident bytes a point; encoding under 50 ms. Takes about half a minute.");
    if (const std::optional<int> exitCode = commandLine.parse(argc, argv, true))
        return *exitCode;
    if (commandLine.makeWorkFolder().empty())
        return 1;
    const auto cases = runGoogleBenchmarks(commandLine);
    if (!cases)
        return 2;
    const auto verdict = [](bool met) { return met ? std::string("met") : std::string("MISSED"); };
    if (cases->count("AssembleTracksThroughModel") != 0 && cases->count("InsertSameRowsWithSqlite") != 0) {
        const CaseFigures &model = cases->at("AssembleTracksThroughModel");
        const CaseFigures &floor = cases->at("InsertSameRowsWithSqlite");
        const double ratio = model.milliseconds / floor.milliseconds;
        const double rate = kPoints / (model.milliseconds / 1000.0);
        commandLine.summarise("assembling 131,072 points", model.milliseconds, "ms", "plain SQLite inserts",
                              floor.milliseconds,
                              ">= 100k points/s and <= 4x the floor: " + verdict(rate >= 100000 && ratio <= 4.0));
    }
    if (cases->count("OpenAssembledStore") != 0) {
        const CaseFigures &open = cases->at("OpenAssembledStore");
        commandLine.summarise("opening that store", open.milliseconds, "ms", {}, 0.0,
                              "< 500 ms: " + verdict(open.milliseconds < 500.0));
        if (const auto resident = open.counters.find("resident_bytes_per_point"); resident != open.counters.end())
            commandLine.summarise("  resident bytes a point once open", resident->second, "B", {}, 0.0,
                                  "< 300 B: " + verdict(resident->second < 300.0));
    }
    if (cases->count("EncodeLongLine") != 0) {
        const double encode = cases->at("EncodeLongLine").milliseconds;
        commandLine.summarise("encoding a 131,072-point line", encode, "ms", {}, 0.0,
                              "< 50 ms: " + verdict(encode < 50.0));
    }
    return 0;
}
