// Importing a GPX of 1,000,000 points into a project: the file read and, as it is read, its one track
// assembled in the project's store with a GPS log record per point and levels; then the store flushed; beside gpsbabel
// reading the same file and writing it as unicsv. Ours runs in a child process of its own, so that its
// peak memory is its own.
//
// Goals: under 3 s, and under 300 bytes of peak memory per point.

#include "bench_support.h"
#include "export/track_import.h"

#include "store/obj_store.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace pictrail;
using namespace pictrail::bench;

constexpr int kPoints = 1000000;

// A walk of a point a second over a day and a half, as a phone's recorder writes it.
bool writeGpx(const fs::path &file)
{
    std::FILE *out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
        return false;
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>Walk</name><trkseg>\n",
               out);
    const TimeTicks start = TicksFromCalendar(2026, 5, 3, 0, 0, 0);
    for (int i = 0; i < kPoints; ++i) {
        const CalendarTime_S at = CalendarFromTicks(start + static_cast<TimeTicks>(i) * kTicksPerSecond);
        std::fprintf(out,
                     "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>%04d-%02d-%02dT%02d:%02d:%02dZ</time>"
                     "</trkpt>\n",
                     25.0 + i * 1e-6, 121.5 + (i % 5000) * 1e-6, 10.0 + (i % 300) * 0.5, at.year, at.month, at.day,
                     at.hour, at.minute, at.second);
    }
    std::fputs("</trkseg></trk></gpx>\n", out);
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    BenchCommandLine commandLine(
        "bench-import",
        "Importing a GPX of 1,000,000 points into a project (read, assembled in the store, flushed), in a child "
        "process of its own for its peak memory; beside gpsbabel reading the same file and writing unicsv.\n"
        "Goals: under 3 s and under 300 bytes of peak memory a point. Takes about 30 seconds.");
    if (const std::optional<int> exitCode = commandLine.parse(argc, argv))
        return *exitCode;
    const fs::path work = commandLine.makeWorkFolder();
    if (work.empty())
        return 1;
    const fs::path gpx = work / "walk.gpx";
    if (!writeGpx(gpx)) {
        std::fprintf(stderr, "cannot write %s\n", gpx.c_str());
        return 1;
    }
    const ChildRun ours = runInChild([&] {
        std::unique_ptr<ObjStore> store = ObjStore::open(qPath(work / "zvuser.poi"));
        if (store == nullptr)
            return false;
        // Read and added in one pass, as the program imports.
        TrackImport_S import;
        const double importing = secondsOf([&] {
            import = ImportTrackFile(*store, qPath(gpx), QStringLiteral("walk"));
            return !import.failed && import.error.isEmpty();
        });
        bool flushed = false;
        const double flushing = secondsOf([&] { return store->flush(); }, &flushed);
        std::printf("  reading and adding %.2f s, flushing %.2f s\n", importing, flushing);
        std::fflush(stdout);
        return !import.failed && import.error.isEmpty() && import.points == kPoints && flushed;
    });
    bool peerOk = false;
    const double peer = secondsOf(
        [&] { return runPeer("gpsbabel -i gpx -f " + quoted(gpx) + " -o unicsv -F " + quoted(work / "walk.csv")); },
        &peerOk);
    if (!ours.ok) {
        std::fprintf(stderr, "the import failed\n");
        return 1;
    }
    const double bytesPerPoint = (ours.peakMegabytes - ours.startMegabytes) * 1024.0 * 1024.0 / kPoints;
    std::printf("ours: %.2f s, peak %.0f MB (%.0f bytes a point); gpsbabel -o unicsv: %.2f s%s\n", ours.seconds,
                ours.peakMegabytes, bytesPerPoint, peer, peerOk ? "" : " (failed)");
    commandLine.summarise("import a 1,000,000-point GPX", ours.seconds, "s", "gpsbabel -i gpx -o unicsv",
                          peerOk ? peer : 0.0, std::string("< 3 s: ") + (ours.seconds < 3.0 ? "met" : "MISSED"));
    commandLine.summarise("  its peak memory a point", bytesPerPoint, "B", "", 0.0,
                          std::string("< 300 B: ") + (bytesPerPoint < 300.0 ? "met" : "MISSED"));
    return 0;
}
