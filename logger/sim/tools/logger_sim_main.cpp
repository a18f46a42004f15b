// The logger simulator: a LoggerDevice behind a pseudo-terminal, played at the line's pace.

#include "logsim/simulator.h"

#include "cmdline/program.h"

#include <QDateTime>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace pictrail;
using namespace pictrail::logsim;
using Clock = std::chrono::steady_clock;

// How often the line settings are looked at when nothing else happens, so that a program
// that closes its port (which sets the line back to 0 bit/s) is noticed in time.
constexpr auto kLinePoll = std::chrono::milliseconds(20);

volatile std::sig_atomic_t g_stop = 0;

void onStopSignal(int)
{
    g_stop = 1;
}

// The rate the program has set on its end of the line, in bit/s; 0 when no program holds
// the port. The master side reports the slave's settings on Linux. Closing a QSerialPort
// restores the settings it found, B0 as this program leaves them, so B0 means nobody.
int clientRate(int master)
{
    termios settings{};
    if (tcgetattr(master, &settings) != 0)
        return 0;
    switch (cfgetospeed(&settings)) {
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B0:
        return 0;
    default:
        return -1; // a rate the logger never runs at
    }
}

std::string timestamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("hh:mm:ss.zzz")).toStdString();
}

TimeTicks utcNow()
{
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    return TicksFromCalendar(1970, 1, 1, 0, 0, 0) + static_cast<TimeTicks>(seconds) * kTicksPerSecond;
}

// The pseudo-terminal, its link and the descriptor that keeps the slave side alive across
// the program's opens and closes.
class Pty {
public:
    ~Pty() { close(); }

    bool open(const std::string &linkPath, std::string &error)
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
            error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        const char *name = ptsname(m_master);
        if (!name) {
            error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        m_name = name;
        m_slave = ::open(m_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios settings{};
        if (m_slave < 0 || tcgetattr(m_slave, &settings) != 0) {
            error = m_name + ": " + std::strerror(errno);
            return false;
        }
        // Raw, so nothing the logger sends is echoed back as if the program had sent it.
        cfmakeraw(&settings);
        cfsetispeed(&settings, B0);
        cfsetospeed(&settings, B0);
        if (tcsetattr(m_slave, TCSANOW, &settings) != 0) {
            error = m_name + ": " + std::strerror(errno);
            return false;
        }
        return linkPath.empty() || makeLink(linkPath, error);
    }

    void close()
    {
        if (!m_link.empty()) {
            // Only our own link: something else may have taken the name meanwhile.
            std::vector<char> target(m_name.size() + 2);
            const ssize_t length = readlink(m_link.c_str(), target.data(), target.size());
            if (length >= 0 && std::string(target.data(), static_cast<std::size_t>(length)) == m_name)
                unlink(m_link.c_str());
            m_link.clear();
        }
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
        m_slave = m_master = -1;
    }

    int master() const { return m_master; }
    int slave() const { return m_slave; }
    const std::string &name() const { return m_name; }

private:
    bool makeLink(const std::string &path, std::string &error)
    {
        // A link left by a simulator that was killed may be replaced, nothing else.
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0) {
            std::vector<char> target(256);
            const ssize_t length = readlink(path.c_str(), target.data(), target.size());
            const bool staleLink =
                S_ISLNK(info.st_mode) && length > 0 &&
                std::string(target.data(), static_cast<std::size_t>(length)).starts_with("/dev/pts/");
            if (!staleLink || unlink(path.c_str()) != 0) {
                error = path + ": exists and is not a link to a pseudo-terminal";
                return false;
            }
        }
        if (symlink(m_name.c_str(), path.c_str()) != 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        m_link = path;
        return true;
    }

    int m_master = -1;
    int m_slave = -1;
    std::string m_name;
    std::string m_link;
};

class Simulator {
public:
    Simulator(const SimOptions_S &options, LoggerDevice &device, Pty &pty)
        : m_options(options), m_device(device), m_pty(pty)
    {
    }

    int run()
    {
        auto nextSecond = Clock::now();
        while (!g_stop) {
            const auto now = Clock::now();
            followClient();
            if (now >= nextSecond) {
                m_device.secondPassed(utcNow());
                nextSecond += std::chrono::seconds(1);
            }
            while (m_device.hasAction() && Clock::now() >= m_lineFreeAt) {
                if (!play(m_device.takeAction()))
                    return 3;
            }
            if (!waitForInput(std::min(nextSecond, m_device.hasAction() ? m_lineFreeAt : nextSecond)))
                break;
        }
        return 0;
    }

private:
    // Notices the program opening and closing its port.
    void followClient()
    {
        const int rate = clientRate(m_pty.master());
        if (rate != 0) {
            m_lastClientRate = rate;
        } else if (m_clientPresent) {
            // What the program left unread is gone with its port, as on a real one.
            tcflush(m_pty.slave(), TCIFLUSH);
            if (m_options.verbose)
                log("the program closed the port");
        }
        m_clientPresent = rate != 0;
    }

    // Plays one action; false when the logger is unplugged.
    bool play(const LineAction_S &action)
    {
        switch (action.kind) {
        case LineAction_S::Kind::Send: {
            const auto now = Clock::now();
            const int rate = clientRate(m_pty.master());
            if (rate != 0)
                write(m_device.onTheLine(action.bytes, rate));
            if (action.paced) {
                // Ten bit times a byte: start bit, eight data bits, stop bit.
                const auto lineTime = std::chrono::microseconds(static_cast<long long>(action.bytes.size()) *
                                                                10'000'000LL / m_device.rate() / m_options.lineSpeedup);
                m_lineFreeAt = std::max(now, m_lineFreeAt) + lineTime;
            }
            return true;
        }
        case LineAction_S::Kind::Pause:
            m_lineFreeAt = std::max(Clock::now(), m_lineFreeAt) + std::chrono::milliseconds(action.milliseconds);
            return true;
        case LineAction_S::Kind::SetRate:
            return true;
        case LineAction_S::Kind::Disconnect:
            if (!m_options.quiet)
                log("unplugged (fault \"disconnect\")");
            m_pty.close();
            return false;
        }
        return true;
    }

    void write(const std::vector<std::uint8_t> &bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(m_pty.master(), bytes.data() + done, bytes.size() - done);
            if (written > 0) {
                done += static_cast<std::size_t>(written);
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else {
                // A full line buffer means nobody reads: the rest is lost on the line.
                if (m_options.verbose)
                    log(std::to_string(bytes.size() - done) + " bytes lost, nobody reads");
                return;
            }
        }
    }

    // Waits for the program's bytes, standard input, a signal or `until`; false to stop.
    bool waitForInput(Clock::time_point until)
    {
        const auto wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()),
                                     std::chrono::milliseconds(0), std::chrono::milliseconds(kLinePoll));
        pollfd fds[2] = {{m_pty.master(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const nfds_t count = m_options.untilStdinCloses ? 2 : 1;
        const timespec timeout{0, static_cast<long>(wait.count()) * 1'000'000L};
        sigset_t unblocked;
        sigemptyset(&unblocked);
        if (ppoll(fds, count, &timeout, &unblocked) < 0)
            return errno == EINTR;
        if (fds[0].revents & POLLIN) {
            readProgram();
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // No slave side open (we keep one, so hardly ever): nobody is there; wait a
            // little rather than spin on the hang-up.
            const timespec pauseTime{0, std::chrono::nanoseconds(kLinePoll).count()};
            nanosleep(&pauseTime, nullptr);
        }
        if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buffer[256];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                return false;
        }
        return true;
    }

    void readProgram()
    {
        // The rate in force when the bytes arrived: a program that has already closed its
        // port sent them at the rate it last had.
        const int rate = clientRate(m_pty.master());
        if (rate != 0)
            m_lastClientRate = rate;
        std::uint8_t buffer[4096];
        const ssize_t got = read(m_pty.master(), buffer, sizeof buffer);
        if (got > 0)
            m_device.receive({buffer, static_cast<std::size_t>(got)}, m_lastClientRate);
    }

    void log(const std::string &text) const { std::fprintf(stderr, "%s %s\n", timestamp().c_str(), text.c_str()); }

    const SimOptions_S &m_options;
    LoggerDevice &m_device;
    Pty &m_pty;
    Clock::time_point m_lineFreeAt = Clock::now();
    bool m_clientPresent = false;
    int m_lastClientRate = 0;
};

std::vector<std::string> argumentsOf(int argc, char **argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return args;
}

} // namespace

int main(int argc, char **argv)
{
    const SimOptionsParse_S parse = ParseSimOptions(argumentsOf(argc, argv));
    if (!parse.error.empty())
        return cmdline::Refuse("pictrail-logger-sim", parse.error);
    if (!parse.output.empty()) {
        std::fputs(parse.output.c_str(), stdout);
        return 0;
    }
    const SimOptions_S &options = parse.options;
    const SimLog_S log = LoadSimLog(options, QDateTime::currentDateTimeUtc().date());
    if (!log.error.empty()) {
        std::fprintf(stderr, "pictrail-logger-sim: %s\n", log.error.c_str());
        return 1;
    }

    // The stop signals are only taken while waiting, so none slips in between a look at the
    // flag and the wait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopSignals, signal);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &stop, nullptr);

    Pty pty;
    std::string error;
    if (!pty.open(options.linkPath, error)) {
        std::fprintf(stderr, "pictrail-logger-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("port: %s\n", pty.name().c_str());
    std::fflush(stdout);

    LoggerDevice device(options.device, log.flash);
    if (options.verbose)
        device.setTrace(
            [](const std::string &text) { std::fprintf(stderr, "%s %s\n", timestamp().c_str(), text.c_str()); });
    if (!options.quiet) {
        std::string skipped;
        if (log.skipped > 0)
            skipped = " (" + std::to_string(log.skipped) + " track points without lat, lon, ele or time skipped)";
        const SimFirmware_S &firmware = options.device.firmware;
        std::fprintf(stderr,
                     "pictrail-logger-sim: %s: %zu log bytes, %zu positions%s, %d sectors, firmware %02d-%02d-%02d%s, "
                     "%d bit/s\n",
                     pty.name().c_str(), device.logBytes(), log.positions, skipped.c_str(), options.device.totalSectors,
                     firmware.year, firmware.month, firmware.day, IsOldSimFirmware(firmware) ? " (old)" : "",
                     device.rate());
    }
    Simulator simulator(options, device, pty);
    return simulator.run();
}
