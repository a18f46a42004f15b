// Reading a full logger (256 sectors, about 131,000 fixes) from the simulated logger through a
// pseudo-terminal, beside what the protocol itself prescribes (the line's time at 57600 bit/s,
// 100 ms between sectors, the waits of the rate changes and the restart); then decoding and
// assembling the same log into a project store.
//
// bench-logger [--line-speedup N]   (1: the real line rate; the default)

#include "bench_support.h"
#include "logger/log_download.h"
#include "logsim/record_encoder.h"
#include "logsim/sample_trip.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <fstream>

using namespace pictrail;

namespace {

// A full logger's flash: 256 sectors of logsim::kSectorSize bytes.
constexpr std::size_t kFlashBytes = 256 * logsim::kSectorSize;

// Fills the flash like a full logger. Appending stops while at least 18 bytes, plus 2 more kept in
// reserve, are still free, so the encoded bytes stay below kFlashBytes - 2.
std::vector<std::uint8_t> fullFlash()
{
    logsim::RecordEncoder encoder;
    for (const logsim::LogFix_S &fix : logsim::FullLoggerFixes(TicksFromCalendar(2025, 5, 3, 0, 0, 0))) {
        if (encoder.bytes().size() + 18 > kFlashBytes - 2)
            break;
        encoder.append(fix);
    }
    return encoder.sectorImage();
}

// Copies the flash into a QByteArray, the form AssembleTracks takes.
QByteArray asBytes(const std::vector<std::uint8_t> &flash)
{
    return QByteArray(reinterpret_cast<const char *>(flash.data()), static_cast<qsizetype>(flash.size()));
}

} // namespace

int main(int argc, char **argv)
{
    bench::BenchCommandLine commandLine(
        "bench-logger",
        "Reading a full logger (256 sectors, about 131,000 fixes) from the simulated logger through a "
        "pseudo-terminal, beside what the protocol itself prescribes (the line's time at 57600 bit/s, 100 ms "
        "between sectors, the waits of the rate changes and the restart); then decoding and assembling the same "
        "log into a project store.\n"
        "Goals: little time beyond the protocol's own; decoding and assembly under 2 s. Takes about 3.5 minutes "
        "at the real line rate (--line-speedup divides the line's time).");
    // The factor divides only the line's time; addOption keeps it between 1 and 1000.
    int speedup = 1;
    commandLine.addOption("--line-speedup", speedup, "How many times faster than 57600 bit/s the simulated line runs",
                          1, 1000);
    if (const std::optional<int> exitCode = commandLine.parse(argc, argv))
        return *exitCode;
    const std::filesystem::path work = commandLine.makeWorkFolder();
    // An empty path means the work folder could not be made.
    if (work.empty())
        return 1;
    QCoreApplication application(argc, argv);
    const QDir dir(bench::qPath(work));
    const std::vector<std::uint8_t> flash = fullFlash();
    const QString logPath = dir.filePath("full.log");
    // The simulator serves this file through its --log option.
    std::ofstream(logPath.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char *>(flash.data()), static_cast<std::streamsize>(flash.size()));

    // Decoding and assembly alone, into a fresh store, flushed.
    double assemblySeconds = 0.0;
    std::size_t points = 0;
    {
        // A store of its own, so the assembly timing shares nothing with the download's store
        // below.
        auto store = ObjStore::open(dir.filePath("assembly.poi"));
        std::vector<Line *> tracks;
        QElapsedTimer timer;
        timer.start();
        // The timer covers assembly and the flush to disk. Failure of either ends the run with 1,
        // and the points are counted only after the time is taken.
        if (AssembleTracks(asBytes(flash), *store, false, tracks) != kLinkOk || !store->flush())
            return 1;
        assemblySeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        for (const Line *line : tracks)
            points += store->points(line).size();
    }

    QProcess simulator;
    // With --until-stdin-closes the simulator keeps serving until its standard input is closed
    // below.
    simulator.start(QStringLiteral(PICTRAIL_LOGGER_SIM),
                    {"--log", logPath, "--line-speedup", QString::number(speedup), "--until-stdin-closes", "--quiet"});
    // Waits for the simulator's first output line, which names its pseudo-terminal; without it the
    // run ends with 1.
    if (!simulator.waitForStarted() || !simulator.waitForReadyRead())
        return 1;
    // The port name is the text after the line's first six characters, with whitespace trimmed.
    const QString port = QString::fromUtf8(simulator.readLine()).trimmed().mid(6);

    auto store = ObjStore::open(dir.filePath("download.poi"));
    std::vector<Line *> tracks;
    SystemPorts_C ports;
    int sectors = 0;
    // The progress callback counts only the kStepSector steps, which gives the sector count the
    // prescribed time is built from, and it returns true every time.
    LoggerLink link({9600, false, 1, port}, ports, [&sectors](int, int step, int) {
        sectors += step == kStepSector ? 1 : 0;
        return true;
    });
    QElapsedTimer timer;
    // Timed from the start of the download through the flush of its store.
    timer.start();
    const int result = DownloadLog(link, *store, tracks);
    store->flush();
    const double downloadSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // Closing the write channel closes the simulator's standard input, the signal it waits for;
    // then its exit is awaited.
    simulator.closeWriteChannel();
    simulator.waitForFinished();

    // Default-constructed, it holds the waits the link uses: the gap between sectors, the
    // rate-change waits and the restart wait.
    const LinkTimings_S waits;
    // Each sector: its 4096 bytes, the end marker and trailer, the request and its
    // acknowledgement, ten bit times a byte, then the gap before the next one.
    const double lineSeconds = sectors * (4096.0 + 4 + 13 + 9 + 9) * 10.0 / 57600.0 / speedup;
    const double gapSeconds = sectors * waits.sectorGapMs / 1000.0;
    // The rate changes twice, and each change costs its reopen, settle and extra waits.
    const double rateSeconds = 2 * (waits.rateReopenMs + waits.rateSettleMs + waits.rateExtraMs) / 1000.0;
    const double restartSeconds = waits.restartWaitMs / 1000.0;
    const double prescribed = lineSeconds + gapSeconds + rateSeconds + restartSeconds;

    std::printf("download result %d: %d sectors, %zu tracks, line speed-up %d\n", result, sectors, tracks.size(),
                speedup);
    std::printf("download total            %8.2f s\n", downloadSeconds);
    std::printf("  prescribed by protocol  %8.2f s (line %.2f, sector gaps %.2f, rate changes %.2f, restart %.2f)\n",
                prescribed, lineSeconds, gapSeconds, rateSeconds, restartSeconds);
    // The overhead as a share of the whole download; it goes negative if the download beats the
    // prescribed time.
    std::printf("  beyond that             %8.2f s (%.1f%%)\n", downloadSeconds - prescribed,
                100.0 * (downloadSeconds - prescribed) / downloadSeconds);
    std::printf("decode and assemble       %8.2f s for %zu points (goal: under 2 s)\n", assemblySeconds, points);
    commandLine.summarise("reading a full logger (256 sectors)", downloadSeconds, "s", "the protocol's own time",
                          prescribed);
    // The assembly goal appears only in the summary line; it does not change the exit status.
    commandLine.summarise("decoding and assembling it", assemblySeconds, "s", {}, 0.0,
                          assemblySeconds < 2.0 ? "< 2 s: met" : "< 2 s: MISSED");
    // The exit status follows the download result alone.
    return result == kLinkOk ? 0 : 1;
}
