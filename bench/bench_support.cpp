/*
 * Support code for the benchmark programs. BenchCommandLine parses the shared options through a
 * CLI::App kept behind a private Parser, and hands arguments beginning with --benchmark_ on to
 * Google Benchmark. It also makes a per-run work folder under the data folder. Call makeWorkFolder
 * after parse, because it reads --data, --keep and the name. Call it before any thread starts,
 * because it forks a watcher child and sets TMPDIR. runGoogleBenchmarks feeds remaining() to
 * Google Benchmark and keeps each case's figures through a reporter. runInChild forks so that one
 * piece of work is timed and measured alone, and its ChildRun comes back as raw bytes through a
 * pipe.
 */
#include "bench_support.h"

#include "cmdline/program.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace pictrail::bench {

namespace fs = std::filesystem;

namespace {

// bench-data beside the build folder's bin, where the benchmark programs live.
fs::path defaultDataFolder()
{
    // /proc/self/exe names the running program, and two parent_path steps go from
    // build/bin/program to build. When the link cannot be read, the current folder is used
    // instead, or the relative bench-data if that fails too.
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return fs::current_path(error) / "bench-data";
    return program.parent_path().parent_path() / "bench-data";
}

// Removes `folder` when this process ends, however it ends (an exception, Ctrl-C, a kill): a child
// process waits on a pipe that only this process holds open, and removes the folder when it closes.
void removeWhenProcessEnds(const fs::path &folder)
{
    int ends[2];
    // O_CLOEXEC keeps the write end out of programs started later through exec or system, so a
    // peer left running cannot hold the pipe open.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    const std::string path = folder.string(); // made before the fork: the child only reads and executes
    const pid_t child = fork();
    // With no child, no removal is arranged here; only the destructor removes the folder.
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    if (child == 0) {
        // Ctrl-C reaches the whole process group; this child must outlive it.
        signal(SIGINT, SIG_IGN);
        signal(SIGTERM, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        signal(SIGQUIT, SIG_IGN);
        // The child drops its own copy of the write end, or its read would never see end of file.
        close(ends[1]);
        char byte = 0;
        // read returns 0 once every write end is closed, which happens when the parent ends in any
        // way. It is retried on EINTR, and any other error also goes on to the removal.
        while (read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
        // The "--" keeps a folder name beginning with "-" from being taken as an option; rm is
        // found through PATH.
        execlp("rm", "rm", "-rf", "--", path.c_str(), static_cast<char *>(nullptr));
        // Reached only when exec fails. _exit skips the atexit handlers and stdio buffers copied
        // from the parent.
        _exit(1);
    }
    close(ends[0]); // the write end stays open, unseen by the peers (close-on-exec), until this process ends
}


} // namespace

bool runPeer(const std::string &command)
{
    // Flushes first, so the benchmark's buffered output comes before the peer's.
    std::fflush(stdout);
    const int status = std::system(command.c_str());
    // system gives -1 when it cannot run the shell, else a wait status. When the shell died of
    // SIGINT or SIGQUIT, the benchmark ends at once with 130 (128 plus SIGINT's 2) without
    // destructors, leaving the work folder to the watcher child.
    if (status != -1 && WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT)) {
        std::fprintf(stderr, "\nInterrupted.\n");
        std::_Exit(130);
    }
    // Any non-zero status, -1 included, counts as failure.
    return status == 0;
}

struct BenchCommandLine::Parser {
    Parser(std::string description, const std::string &name) : app(std::move(description), name) {}
    CLI::App app;
};

// m_name is declared before m_parser, so it is already set when the Parser takes it, even though
// `name` was moved from.
BenchCommandLine::BenchCommandLine(std::string name, std::string description)
    : m_name(std::move(name)), m_parser(std::make_unique<Parser>(std::move(description), m_name)),
      m_data(defaultDataFolder().string())
{
    CLI::App &app = m_parser->app;
    cmdline::SetUpProgram(app);
    app.add_option("--data", m_data,
                   "The folder to work in: the benchmark makes a folder of its own there and removes it when it "
                   "ends, also when interrupted")
        ->capture_default_str();
    app.add_flag("--keep", m_keep, "Keep the work folder and its files at the end, to look at them");
    // An empty group keeps --summary out of the --help text.
    app.add_option("--summary", m_summary, "Append the figures to this file as tab-separated lines")
        ->group(""); // for scripts/bench.sh
}

BenchCommandLine::~BenchCommandLine()
{
    // m_work is empty when makeWorkFolder was never called or failed. Removal errors are ignored.
    if (!m_work.empty() && !m_keep) {
        std::error_code error;
        fs::remove_all(m_work, error);
    }
}

void BenchCommandLine::addPositionals(const std::string &name, std::vector<std::string> &values,
                                      const std::string &help, const std::vector<std::string> &allowed)
{
    // CLI::IsMember makes parse refuse any word not in `allowed`.
    m_parser->app.add_option(name, values, help)->check(CLI::IsMember(allowed));
}

void BenchCommandLine::addOption(const std::string &name, int &value, const std::string &help, int lowest, int highest)
{
    // capture_default_str shows the variable's current value as the default in --help, so set
    // `value` before calling.
    m_parser->app.add_option(name, value, help)->check(CLI::Range(lowest, highest))->capture_default_str();
}

std::optional<int> BenchCommandLine::parse(int argc, char **argv, bool passOnUnknown)
{
    CLI::App &app = m_parser->app;
    // Without passOnUnknown, the parser itself refuses unknown arguments.
    app.allow_extras(passOnUnknown);
    if (passOnUnknown)
        app.footer("Google Benchmark's own options are passed on: --benchmark_filter=REGEX, "
                   "--benchmark_repetitions=N, --benchmark_format=json, ...");
    if (const std::optional<int> code = cmdline::Parse(app, argc, argv))
        return code;
    // Only Google Benchmark's own options go on to it: anything else is refused before any work.
    for (const std::string &argument : app.remaining()) {
        if (!argument.starts_with("--benchmark_"))
            return cmdline::Refuse(m_name, cmdline::UnexpectedWord(argument));
    }
    m_remaining.clear();
    // The program name goes first, since Google Benchmark's Initialize skips argv[0]. m_name is
    // used when argc is 0.
    m_remaining.push_back(argc > 0 ? argv[0] : m_name);
    for (const std::string &argument : app.remaining())
        m_remaining.push_back(argument);
    return std::nullopt;
}

fs::path BenchCommandLine::makeWorkFolder()
{
    std::error_code error;
    // Errors are ignored here; a folder that cannot be made shows up when mkdtemp fails.
    fs::create_directories(m_data, error);
    // The path is absolute, so TMPDIR and the watcher's rm do not depend on the current folder.
    // mkdtemp replaces the six X's and creates the folder with mode 0700; for example, name-XXXXXX
    // may become name-a1B2c3.
    std::string pattern = (fs::absolute(m_data, error) / (m_name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "%s: cannot make a work folder in %s\n", m_name.c_str(), m_data.c_str());
        return {};
    }
    const fs::path folder = pattern;
    m_work = folder;
    // Set for this process and every program it starts afterwards, so peers run through runPeer
    // also write their temporaries here.
    setenv("TMPDIR", folder.c_str(), 1);
    // With --keep no watcher is started, and the destructor keeps the folder too.
    if (m_keep)
        std::printf("Working in %s (kept at the end)\n", folder.c_str());
    else
        removeWhenProcessEnds(folder);
    return folder;
}

void BenchCommandLine::summarise(const std::string &what, double ours, const std::string &unit, const std::string &peer,
                                 double peerFigure, const std::string &goal)
{
    if (m_summary.empty())
        return;
    // Opened in append mode on each call, so a series of benchmarks adds to one file. A file that
    // cannot be opened writes nothing, silently.
    std::ofstream out(m_summary, std::ios::app);
    out << m_name << '\t' << what << '\t' << ours << '\t' << unit << '\t' << peer << '\t';
    // Without a peer the column stays empty, so every line has seven tab-separated fields.
    if (!peer.empty())
        out << peerFigure;
    out << '\t' << goal << '\n';
}

namespace {

// Google Benchmark's console report, keeping each case's real time per iteration as well.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    // In colour on a terminal only, as Google Benchmark's own reporter chooses.
    KeepingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Errored runs and aggregates such as the mean of repetitions are skipped. The console
            // report still shows everything.
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            // Keyed by function name, so runs of one function with other arguments or repetitions
            // overwrite each other, and the last reported wins.
            CaseFigures &figures = cases[run.run_name.function_name];
            // The adjusted real time is per iteration in run.time_unit; for example, 2500 in
            // microseconds gives 2500 × 1e-3 = 2.5 ms.
            figures.milliseconds = run.GetAdjustedRealTime() * millisecondsPer(run.time_unit);
            for (const auto &[name, counter] : run.counters)
                figures.counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Public so runGoogleBenchmarks can copy it out after the run.
    std::map<std::string, CaseFigures> cases;

private:
    static double millisecondsPer(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e-6;
        case benchmark::kMicrosecond:
            return 1e-3;
        case benchmark::kMillisecond:
            return 1.0;
        case benchmark::kSecond:
            return 1e3;
        }
        // Returned for any unit value not listed above.
        return 1.0;
    }
};

} // namespace

std::optional<std::map<std::string, CaseFigures>> runGoogleBenchmarks(BenchCommandLine &commandLine)
{
    std::vector<char *> pointers;
    // The pointers point into commandLine's strings, which must outlive the run. Initialize
    // removes the flags it takes and lowers argc.
    for (std::string &argument : commandLine.remaining())
        pointers.push_back(argument.data());
    int argc = static_cast<int>(pointers.size());
    // A null entry after the last argument, as a real argv has.
    pointers.push_back(nullptr);
    benchmark::Initialize(&argc, pointers.data());
    // Anything Initialize left after argv[0] is unknown to it; it has already reported them.
    if (benchmark::ReportUnrecognizedArguments(argc, pointers.data()))
        return std::nullopt;
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.cases;
}

std::int64_t residentBytes()
{
    long pages = 0;
    long resident = 0;
    // statm gives page counts: total size, then resident. Unreadable means 0; for example, 5000
    // resident pages of 4096 bytes gives 20480000 bytes.
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<std::int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

ChildRun runInChild(const std::function<bool()> &work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        close(fds[0]);
        ChildRun run;
        // Measured after the fork, so it includes the memory inherited from the parent.
        run.startMegabytes = static_cast<double>(residentBytes()) / (1024.0 * 1024.0);
        const auto start = std::chrono::steady_clock::now();
        // Memory changes made by `work` end with the child; only effects outside the process, such
        // as files, remain.
        run.ok = work();
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
        // ChildRun holds only a bool and doubles, so it is sent as raw bytes; both ends are the
        // same program, so the layout matches.
        const bool written = write(fds[1], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    ChildRun run;
    // A short read, when the child crashed or could not write, gives a default ChildRun: ok false,
    // all figures 0.
    if (read(fds[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run))
        run = {};
    close(fds[0]);
    int status = 0;
    // Reaps the child; its exit status is not used.
    waitpid(pid, &status, 0);
    return run;
}

} // namespace pictrail::bench
