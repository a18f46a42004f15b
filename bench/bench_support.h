#pragma once

// What the benchmarks share: one command line (what it measures, its data folder, a summary for
// scripts/bench.sh), a work folder that goes away however the run ends, peers run as programs, paths for
// Qt and the shell, and timing a piece of work.

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pictrail::bench {

inline QString qPath(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// A path in single quotes for a shell command. Appending, not operator+ with a literal first:
// GCC 12 at -O3 warns wrongly about the latter.
inline std::string quoted(const std::filesystem::path &path)
{
    std::string text = "'";
    text += path.string();
    text += '\'';
    return text;
}

// The wall-clock seconds `work` took; whether it succeeded goes to `ok` when given.
inline double secondsOf(const std::function<bool()> &work, bool *ok = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    const bool done = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (ok != nullptr)
        *ok = done;
    return seconds;
}

// The middle of a run of figures (the upper one of the two middles of an even count).
inline double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The process's resident memory now.
std::int64_t residentBytes();

// One run of a piece of work in a child process of its own: whether it succeeded, how long it took, and
// the child's resident memory when it started and at its peak.
struct ChildRun {
    bool ok = false;
    double seconds = 0.0;
    double startMegabytes = 0.0;
    double peakMegabytes = 0.0;
};
// Runs `work` once in a forked child, so that its peak is its own. Fork before the process starts any of
// Qt's worker threads (image scaling uses a pool): the child must never wait on a thread it lacks.
ChildRun runInChild(const std::function<bool()> &work);

// Runs a peer through the shell; true when it succeeded. A peer stopped by Ctrl-C stops the benchmark
// too (the shell's caller ignores the interrupt while it waits).
bool runPeer(const std::string &command);

// The command line of a benchmark. Every benchmark answers --help with what it measures, its parts, its
// peers and how long it takes; works in a folder of its own under --data (by default bench-data in the
// build folder), which it removes when it ends, however it ends, unless --keep; and appends its figures
// to --summary for scripts/bench.sh.
class BenchCommandLine {
public:
    BenchCommandLine(std::string name, std::string description);
    // Removes the work folder (unless kept) before the program ends, so that the next benchmark of a
    // series does not time its removal.
    ~BenchCommandLine();
    BenchCommandLine(const BenchCommandLine &) = delete;
    BenchCommandLine &operator=(const BenchCommandLine &) = delete;

    // Further options: a list of positional words taken from `allowed`, a whole number within a range.
    void addPositionals(const std::string &name, std::vector<std::string> &values, const std::string &help,
                        const std::vector<std::string> &allowed);
    void addOption(const std::string &name, int &value, const std::string &help, int lowest, int highest);

    // Parses the command line. Returns the exit code when the program should end at once: 0 after --help,
    // 2 for a command line it refuses (the option named). Arguments it does not know are kept for
    // Google Benchmark when `passOnUnknown`.
    std::optional<int> parse(int argc, char **argv, bool passOnUnknown = false);

    // The arguments left for Google Benchmark, the program's name first.
    std::vector<std::string> &remaining() { return m_remaining; }

    // Makes this run's work folder under the data folder, points TMPDIR at it (Qt's and the photo
    // manager's temporary files go there too) and arranges its removal. Call before any thread starts.
    // Empty when the folder cannot be made.
    std::filesystem::path makeWorkFolder();

    // One figure for the summary table: what was measured, our figure, the peer's (with its name) and
    // the goal with whether it was met. Figures are in `unit` ("s", "ms", "MB", ...).
    void summarise(const std::string &what, double ours, const std::string &unit, const std::string &peer = {},
                   double peerFigure = 0.0, const std::string &goal = {});

private:
    struct Parser;
    std::string m_name;
    std::unique_ptr<Parser> m_parser; // the command-line library stays out of the benchmarks' own sources
    std::string m_data;
    std::string m_summary;
    bool m_keep = false;
    std::vector<std::string> m_remaining;
    std::filesystem::path m_work;
};

// What a Google Benchmark case measured: its real time per iteration and its counters.
struct CaseFigures {
    double milliseconds = 0.0;
    std::map<std::string, double> counters;
};

// Runs the registered Google Benchmark cases with the arguments left on the command line, reporting to
// the console as usual, and returns each case's figures by its function's name (nothing when the
// arguments are refused: Google Benchmark has said why).
std::optional<std::map<std::string, CaseFigures>> runGoogleBenchmarks(BenchCommandLine &commandLine);

} // namespace pictrail::bench
