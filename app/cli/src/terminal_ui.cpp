/*
 * Implements the document's user services for a terminal run. Messages and questions go to
 * standard error, and choosers return paths queued beforehand from the command line; track
 * selection and the time shift come from parsed options too. Questions follow the answer policy
 * and are answered no when stdin and stderr are not both a terminal. SIGINT and SIGTERM set a
 * shared atomic flag that progress objects report as cancellation at their next check, and a
 * second signal exits at once. Progress is a bar redrawn in place when standard error is a
 * terminal, and plain step lines otherwise.
 */
#include "terminal_ui.h"

#include "core/time_zone.h"
#include "logger/track_rows.h"
#include "store/settings.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pictrail::cli {

namespace {

void writeLine(std::FILE *stream, const QString &text)
{
    // Every line is flushed at once, so output appears while a long step is still running.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void onInterrupt(int)
{
    // exchange returns the old value, so the first signal only sets the flag and the second finds
    // it already set. Only write and _Exit are used in here, as both may be called from a signal
    // handler.
    if (InterruptRequested().exchange(true)) {
        // Asked twice: stop now. The working copy left behind is cleared at the next start.
        static const char text[] = "\npictrail-cli: stopped\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
        // 130 follows the shell convention of 128 plus SIGINT's number; it is used for a second
        // SIGTERM as well.
        std::_Exit(130);
    }
    static const char text[] = "\npictrail-cli: stopping after the current step (Ctrl-C again to stop at once)\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
}

// Standard error is queried because the bar is drawn there. A failed query, as when it is not a
// terminal, or a width under 20 columns gives 80.
int terminalWidth()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20)
        return size.ws_col;
    return 80;
}

// A bar redrawn in place on a terminal; plain lines, one per new step text, elsewhere.
class TerminalProgress final : public ProgressWindow_V {
public:
    // drawBar chooses between the redrawn bar and plain lines, and in line mode the title is
    // printed once up front. quiet suppresses all of this output.
    TerminalProgress(const QString &title, bool drawBar, bool quiet)
        : m_title(title), m_drawBar(drawBar), m_quiet(quiet)
    {
        m_sinceDraw.start();
        if (!m_quiet && !m_drawBar)
            writeLine(stderr, m_title);
    }
    ~TerminalProgress() override
    {
        // The bar is drawn once more so it shows the last position, then the line is ended so
        // later output starts on a fresh line. Nothing happens if no bar was ever drawn.
        if (!m_quiet && m_drawBar && m_drawn) {
            draw();
            std::fputc('\n', stderr);
            std::fflush(stderr);
        }
    }
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

    void setStepText(const QString &text) override
    {
        // Repeated step texts are ignored, so line mode prints each step once however often it is
        // set. Blank texts are stored but not printed.
        if (text == m_step)
            return;
        m_step = text;
        if (!m_quiet && !m_drawBar && !text.trimmed().isEmpty())
            writeLine(stderr, QStringLiteral("  %1").arg(text.trimmed()));
    }
    void setPosition(int position) override
    {
        m_position = std::clamp(position, 0, 100);
        if (m_quiet || !m_drawBar)
            return;
        // A redraw every 50 ms is smooth enough and keeps the terminal out of the way.
        if (!m_drawn || m_sinceDraw.elapsed() >= 50 || m_position == 100) {
            draw();
            m_sinceDraw.restart();
        }
    }
    bool cancelled() const override
    {
        // cancelled is const, so the one-shot notice flag is mutable. "Aborted..." is printed on
        // the first call after an interrupt and never again.
        if (InterruptRequested() && !m_quiet && !m_abortShown) {
            m_abortShown = true;
            writeLine(stderr, QStringLiteral("Aborted..."));
        }
        return InterruptRequested();
    }

private:
    void draw()
    {
        constexpr int barWidth = 24;
        // Integer division rounds down: 50 gives 12 of the 24 '#', and 99 gives 23.
        const int filled = m_position * barWidth / 100;
        QString line =
            QStringLiteral("%1 [%2%3] %4% ")
                .arg(m_title, QString(filled, QLatin1Char('#')), QString(barWidth - filled, QLatin1Char(' ')))
                .arg(m_position, 3);
        // Example: at 80 columns with title "Reading", the bar part is 7 + 2 + 24 + 2 + 3 + 2 = 40
        // characters, leaving room = 80 - 1 - 40 = 39 for the step text.
        const int room = terminalWidth() - 1 - static_cast<int>(line.size());
        QString step = m_step.trimmed();
        // A step longer than room keeps its end with "..." in front, filling exactly room
        // characters. With 3 or fewer columns left, no step text is shown.
        if (room > 3 && step.size() > room)
            step = QStringLiteral("...") + step.right(room - 3); // the end of a path says most
        if (room > 3)
            line += step.left(room);
        // "\r" returns to column 0 and ESC[2K erases the whole line, so a shorter redraw leaves
        // nothing of the previous one.
        const QByteArray bytes = ("\r\x1b[2K" + line).toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
        std::fflush(stderr);
        m_drawn = true;
    }

    QString m_title;
    QString m_step;
    bool m_drawBar;
    bool m_quiet;
    bool m_drawn = false;
    mutable bool m_abortShown = false;
    int m_position = 0;
    QElapsedTimer m_sinceDraw;
};

} // namespace

std::atomic<bool> &InterruptRequested()
{
    // A function-local static gives the handler and the running operations one shared flag,
    // created on first use.
    static std::atomic<bool> requested{false};
    return requested;
}

void InstallInterruptHandler()
{
    // sa_flags stays zero, so SA_RESTART is not set, and a blocking call interrupted by these
    // signals returns with EINTR instead of resuming.
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void PrintError(const QString &text)
{
    writeLine(stderr, text);
}

void PrintOut(const QString &text)
{
    writeLine(stdout, text);
}

// Questions are put only when both stdin, for the answer, and stderr, for the question, are
// terminals.
TerminalUi::TerminalUi() : m_interactive(::isatty(STDIN_FILENO) != 0 && ::isatty(STDERR_FILENO) != 0) {}

void TerminalUi::note(const QString &text)
{
    if (!m_quiet)
        PrintError(text);
}

bool TerminalUi::ask(const QString &question)
{
    // --yes and --no answer without reading input, and the chosen answer is noted (unless quiet)
    // so the output shows what was decided.
    switch (m_policy) {
    case AnswerPolicy::Yes:
        note(QStringLiteral("%1 yes (--yes)").arg(question));
        return true;
    case AnswerPolicy::No:
        note(QStringLiteral("%1 no (--no)").arg(question));
        return false;
    case AnswerPolicy::Ask:
        break;
    }
    // Without a terminal the answer is no. This line goes out through PrintError directly, so it
    // shows even with --quiet.
    if (!m_interactive) {
        PrintError(QStringLiteral("%1 no (not asked without a terminal; answer with --yes or --no)").arg(question));
        return false;
    }
    std::fputs((question.toStdString() + " [y/N] ").c_str(), stderr);
    std::fflush(stderr);
    std::string answer;
    // End of input counts as no, and so does any answer other than "y", "Y" or "yes", an empty
    // line included.
    if (!std::getline(std::cin, answer))
        return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

std::optional<QStringList> TerminalUi::chooseOpenFiles(const QString &, const QString &, bool)
{
    // Each chooser call takes the next queued entry in order, and the filter and extension are
    // ignored. An empty queue returns nullopt, which callers receive as a cancelled choice.
    if (m_openFiles.empty())
        return std::nullopt;
    QStringList files = m_openFiles.front();
    m_openFiles.pop_front();
    return files;
}

std::optional<QString> TerminalUi::chooseSaveFile(const QString &, const QString &, bool promptOverwrite)
{
    if (m_saveFiles.empty())
        return std::nullopt;
    const QString file = m_saveFiles.front();
    m_saveFiles.pop_front();
    // The overwrite question goes through ask, so --yes replaces the file, while --no or a missing
    // terminal cancels the save.
    if (promptOverwrite && QFileInfo::exists(file) && !ask(QStringLiteral("%1 already exists. Replace it?").arg(file)))
        return std::nullopt;
    return file;
}

std::optional<QString> TerminalUi::chooseFolder(const QString &)
{
    if (m_folders.empty())
        return std::nullopt;
    const QString folder = m_folders.front();
    m_folders.pop_front();
    return folder;
}

MessageAnswer TerminalUi::showMessage(const QString &text, MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        // Only the Error kind is counted; the count is what lets a command end with a failure
        // code.
        ++m_errors;
        PrintError(QStringLiteral("error: %1").arg(text));
        return MessageAnswer::Ok;
    case MessageKind::Warning:
        PrintError(QStringLiteral("warning: %1").arg(text));
        return MessageAnswer::Ok;
    case MessageKind::Information:
    case MessageKind::Plain:
        PrintError(text);
        return MessageAnswer::Ok;
    case MessageKind::QuestionYesNo:
        // Every question kind becomes one yes/no ask. A no to a Yes/No/Cancel question becomes
        // Cancel.
        return ask(text) ? MessageAnswer::Yes : MessageAnswer::No;
    case MessageKind::QuestionOkCancel:
        return ask(text) ? MessageAnswer::Ok : MessageAnswer::Cancel;
    case MessageKind::QuestionYesNoCancel:
        return ask(text) ? MessageAnswer::Yes : MessageAnswer::Cancel;
    }
    return MessageAnswer::Cancel;
}

void TerminalUi::showReminder(const QString &text, const QString &, int)
{
    note(text);
}

std::unique_ptr<ProgressWindow_V> TerminalUi::startProgress(const QString &title)
{
    // The bar depends only on stderr being a terminal, unlike m_interactive, which also needs
    // stdin.
    return std::make_unique<TerminalProgress>(title, ::isatty(STDERR_FILENO) != 0, m_quiet);
}

std::optional<std::vector<bool>> TerminalUi::selectTracks(const QString &prompt, ObjStore &store,
                                                          const std::vector<Line *> &tracks)
{
    QString error;
    // The ticks come from --tracks, not from the user. An impossible choice, such as a number past
    // the list, is shown as an error, and the selection fails.
    const std::optional<std::vector<bool>> ticks = TicksFor(m_trackChoice, tracks.size(), &error);
    if (!ticks) {
        showMessage(error, MessageKind::Error);
        return std::nullopt;
    }
    if (!m_quiet) {
        PrintError(prompt);
        // Track times use the display time zone's standard offset, or 0 minutes when it has none.
        const int displayBias = StandardBiasMinutes(GetPresetDispTimeZone()).value_or(0);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const TrackRow_S row = TrackRowOf(store, tracks[i], displayBias, GetDistanceUnit());
            // Each line shows 'x' for a chosen track, then the 1-based number that --tracks uses,
            // then the name, start and end times, and the distance.
            PrintError(QStringLiteral("  [%1] %2  %3  %4 - %5  %6")
                           .arg((*ticks)[i] ? QLatin1Char('x') : QLatin1Char(' '))
                           .arg(i + 1, 2)
                           .arg(row.name, row.startTime, row.endTime, row.totalDistance));
        }
    }
    return ticks;
}

std::optional<PhotoTimeShift_S> TerminalUi::askPhotoTimeShift(const std::vector<CameraChoice_S> &)
{
    // The shift set from the command line is returned as is. It is nullopt when none was given,
    // and the camera list is not consulted.
    return m_shift;
}

void TerminalUi::configureLogger()
{
    // Both hooks are optional; when one is not set, the request does nothing.
    if (m_configureLogger)
        m_configureLogger();
}

void TerminalUi::runProjectManager(ProjectDialogMode mode)
{
    if (m_projectManager)
        m_projectManager(mode);
}

} // namespace pictrail::cli
