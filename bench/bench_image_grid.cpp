// The grid of a 6000 x 4000 JPEG map image (24 megapixels, 96 MB as 32-bit pixels), beside the floor
// no grid can beat: decoding the JPEG once and encoding it once as "full".
//
// Peak memory is measured in a child process per case, forked before the benchmark process has decoded
// anything, so each figure holds one run and the small resident set of the process it started from.
//
// Goals: the grid within 3x of the floor's time, and its peak no more than a quarter of the decoded
// image (the first halved level) above the floor's.

#include "bench_support.h"
#include "grid/image_grid.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

using namespace pictrail;
using namespace pictrail::bench;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kJpegQuality = 90;

// A smooth gradient with pixel noise, so that the JPEG has the size of a real scan (several MB), not
// the few hundred kilobytes of a flat picture.
bool writeSourceImage(const QString &path)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28) - 8;
            line[x] = qRgb(qBound(0, x * 255 / kWidth + noise, 255), qBound(0, y * 255 / kHeight + noise, 255),
                           qBound(0, 128 + (x - y) * 127 / kWidth + noise, 255));
        }
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(kJpegQuality);
    return writer.write(image);
}

bool decodeAndEncodeFull(const QString &source, const QString &full)
{
    QImageReader reader(source);
    reader.setAutoTransform(false);
    QImage image;
    if (!reader.read(&image))
        return false;
    QImageWriter writer(full, "jpeg");
    return writer.write(image);
}

struct Setup {
    QTemporaryDir dir;
    QString source;
    bool ready = false;
    qint64 sourceBytes = 0;
    ChildRun grid;
    ChildRun floor;

    QString path(const QString &name) const { return dir.filePath(name); }
};

Setup &setup()
{
    static Setup instance;
    return instance;
}

// Everything that forks runs here, before the first benchmark.
void prepare()
{
    Setup &s = setup();
    s.source = s.path(QStringLiteral("map.jpg"));
    if (!runInChild([&] { return writeSourceImage(s.source); }).ok)
        return;
    s.sourceBytes = QFileInfo(s.source).size();
    s.grid = runInChild([&] { return BuildImageGrid(s.source, s.path(QStringLiteral("child-grid"))); });
    s.floor = runInChild([&] { return decodeAndEncodeFull(s.source, s.path(QStringLiteral("child-full"))); });
    s.ready = s.grid.ok && s.floor.ok;
}

void reportChild(benchmark::State &state, const ChildRun &run)
{
    const Setup &s = setup();
    state.counters["peak_rss_MB"] = run.peakMegabytes;
    state.counters["start_rss_MB"] = run.startMegabytes;
    state.counters["child_s"] = run.seconds;
    state.counters["source_MB"] = static_cast<double>(s.sourceBytes) / (1024.0 * 1024.0);
}

void BuildGridOfLargeJpeg(benchmark::State &state)
{
    const Setup &s = setup();
    if (!s.ready) {
        state.SkipWithError("the source image or a child run failed");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const QString folder = s.path(QStringLiteral("grid%1").arg(round++));
        if (!BuildImageGrid(s.source, folder)) {
            state.SkipWithError("the grid was not built");
            return;
        }
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
    reportChild(state, s.grid);
}

void DecodeOnceEncodeFullOnce(benchmark::State &state)
{
    const Setup &s = setup();
    if (!s.ready) {
        state.SkipWithError("the source image or a child run failed");
        return;
    }
    const QString full = s.path(QStringLiteral("full"));
    for (auto _ : state) {
        if (!decodeAndEncodeFull(s.source, full)) {
            state.SkipWithError("decoding or encoding failed");
            return;
        }
    }
    reportChild(state, s.floor);
}

} // namespace

BENCHMARK(BuildGridOfLargeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(DecodeOnceEncodeFullOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

int main(int argc, char **argv)
{
    BenchCommandLine commandLine(
        "bench-image-grid",
        "The grid of a 6000 x 4000 JPEG map image (24 megapixels), beside the floor no grid can beat: decoding "
        "the JPEG once and encoding it once as \"full\". Peak memory of each is measured in a child process of "
        "its own.\n"
        "Goals: the grid within 3x of the floor's time, and its peak no more than a quarter of the decoded image "
        "above the floor's. Takes about 20 seconds.");
    if (const std::optional<int> exitCode = commandLine.parse(argc, argv, true))
        return *exitCode;
    if (commandLine.makeWorkFolder().empty())
        return 1;
    prepare();
    const auto cases = runGoogleBenchmarks(commandLine);
    if (!cases)
        return 2;
    if (cases->count("BuildGridOfLargeJpeg") != 0 && cases->count("DecodeOnceEncodeFullOnce") != 0) {
        const double grid = cases->at("BuildGridOfLargeJpeg").milliseconds;
        const double floor = cases->at("DecodeOnceEncodeFullOnce").milliseconds;
        commandLine.summarise("grid of a 24 MP map image", grid, "ms", "decode + encode once", floor,
                              std::string("<= 3x the floor: ") + (grid <= 3.0 * floor ? "met" : "MISSED"));
        const Setup &s = setup();
        const double quarter = kWidth * kHeight * 4.0 / 4.0 / (1024.0 * 1024.0);
        commandLine.summarise("  its peak memory", s.grid.peakMegabytes, "MB", "decode + encode once",
                              s.floor.peakMegabytes,
                              std::string("<= floor + a quarter image: ") +
                                  (s.grid.peakMegabytes <= s.floor.peakMegabytes + quarter ? "met" : "MISSED"));
    }
    return 0;
}
