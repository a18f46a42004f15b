/*
 * Holds what the commands share. Workbench sets up a project manager, photo manager and document
 * for one invocation, and finish saves and closes the project. OnProject chains setUp, open, a
 * writability check, the command's work and finish, and turns each step's failure into an exit
 * code. LinkSettingsFrom reads --port and --scan into logger link settings; the remaining
 * functions format times, degrees and tables for the terminal and count photos.
 */
#include "cli_context.h"

#include "core/app_folders.h"
#include "core/time_zone.h"
#include "document/app_setup.h"
#include "logger/logger_config.h"
#include "logger/track_rows.h"
#include "store/settings.h"

#include <QDir>
#include <QFileInfo>

namespace pictrail::cli {

Workbench::Workbench(TerminalUi &ui, const Globals &globals) : m_ui(ui), m_globals(globals) {}

Workbench::~Workbench()
{
    // The global command object was made from this document's flows, so it is dropped before the
    // document and managers go.
    prjCmdObj_C::g_SetPrjCmdObj(nullptr);
    // finish already closes the project; this closes one for a Workbench that got as far as the
    // document but never reached finish.
    if (m_doc != nullptr)
        m_projects.closeProject();
}

int Workbench::setUp()
{
    if (const int result = SetUpProjects(m_projects, m_globals.workspace); result != kPrjOk) {
        m_ui.showMessage(m_projects.failureMessage(result), MessageKind::Error);
        return kExitFailed;
    }
    // The lock wait is given in milliseconds, so --wait 60 becomes 60000.
    m_projects.setLockWait(m_globals.waitSeconds * 1000);
    m_projects.setCancelCheck([] { return InterruptRequested().load(); }); // Ctrl-C stops an import
    m_photos.disableThumbnails();
    m_photos.ApplySettingsFromOptions();
    m_doc = std::make_unique<CwayMarkDoc>(m_projects, m_photos, m_ui, m_ports);
    // commands() reads this global, and open goes through it, so setUp must come before open.
    prjCmdObj_C::g_SetPrjCmdObj(std::make_unique<prjCmdObj_C>(UserDataDir(), m_doc->flows()));
    return kExitOk;
}

int Workbench::open(const QString &name)
{
    // An unknown project name is a usage error (2), the same code as a bad command line.
    if (!m_projects.projectExists(name)) {
        PrintError(QStringLiteral("error: there is no project named '%1' in the workspace %2 (see: pictrail-cli "
                                  "project list)")
                       .arg(name, m_projects.workspace()));
        return kExitUsage;
    }
    return commands()->OpenPrj(name) ? kExitOk : kExitFailed;
}

int Workbench::finish(int code, bool save)
{
    // After Ctrl-C nothing is saved: the project closes in its last saved state and the code is
    // 130, whatever the command returned.
    if (InterruptRequested()) {
        m_projects.closeProject();
        PrintError(QStringLiteral("Interrupted: the project keeps its last saved state."));
        return kExitInterrupted;
    }
    if (save && m_projects.isOpen()) {
        // A failed save turns even a successful command into a failure.
        if (const int result = m_projects.saveProject(true); result != kPrjOk) {
            m_ui.showMessage(m_projects.failureMessage(result), MessageKind::Error);
            code = kExitFailed;
        }
    }
    if (m_projects.isOpen())
        m_projects.closeProject();
    // A command that showed an error through the terminal fails even when it returned success; a
    // failure code already set is kept.
    if (code == kExitOk && m_ui.errorCount() > 0)
        code = kExitFailed;
    return code;
}

int UsageError(const QString &text, const char *command)
{
    // UsageError("needs a port", "read-log") prints "pictrail-cli: needs a port" and then "Try
    // 'pictrail-cli read-log --help'.".
    PrintError(QStringLiteral("pictrail-cli: %1").arg(text));
    PrintError(QStringLiteral("Try 'pictrail-cli %1 --help'.").arg(QLatin1String(command)));
    return kExitUsage;
}

int OnProject(Context &context, const CommandArgs &args, bool save, const std::function<int(Workbench &)> &work)
{
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    // A project that does not open is closed unsaved, and its code is passed through finish.
    if (const int code = bench.open(args.arguments.front()); code != kExitOk)
        return bench.finish(code, false);
    // A project on a read-only disk or share could take the work but never keep it: said before any of it.
    if (const QString folder = bench.projects().projectFolder(); save && !QFileInfo(folder).isWritable()) {
        PrintError(QStringLiteral("error: project '%1' cannot be saved: its folder %2 is read-only; nothing was done")
                       .arg(args.arguments.front(), QDir::toNativeSeparators(folder)));
        return bench.finish(kExitFailed, false);
    }
    const int code = work(bench);
    return bench.finish(code, save);
}

int OutcomeCode(CommandOutcome outcome)
{
    switch (outcome) {
    case CommandOutcome::Done:
        return kExitOk;
    case CommandOutcome::Cancelled:
        // A cancel caused by Ctrl-C gives 130; any other cancel counts as done and gives 0.
        return InterruptRequested() ? kExitInterrupted : kExitOk;
    case CommandOutcome::Failed:
        return kExitFailed;
    }
    // Reached only by a value outside the three outcomes.
    return kExitFailed;
}

std::optional<LinkSettings_S> LinkSettingsFrom(const CommandArgs &args, PortProvider_V &ports, QString *error)
{
    LinkSettings_S settings = LinkSettingsFromOptions();
    // --scan needs no port: the settings come from the options with only scanning turned on.
    if (args.has("scan")) {
        settings.autoScan = true;
        return settings;
    }
    // With neither option there are no settings and `error` is left as it is, so the caller uses
    // the options unchanged.
    if (!args.hasValue("port"))
        return std::nullopt;
    const QString port = args.value("port");
    // A bare name is looked up under /dev: "ttyUSB0" is checked as /dev/ttyUSB0, while
    // "/dev/ttyS1" is taken as written.
    const QFileInfo device(port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port);
    if (!device.exists()) {
        QStringList found;
        // The error lists the ports seen now, or "none".
        for (const PortInfo_S &info : ports.listPorts())
            found << info.name;
        *error = QStringLiteral("there is no serial port '%1' (ports here: %2)")
                     .arg(port, found.isEmpty() ? QStringLiteral("none") : found.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    settings.autoScan = false;
    settings.portName = device.absoluteFilePath();
    return settings;
}

// ---- texts ----

namespace {

QString durationText(std::int64_t seconds)
{
    // Hours are not wrapped into days: 3725 gives "1:02:05" and 90000 gives "25:00:00".
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                             static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

} // namespace

int DisplayZoneBias()
{
    // A zone with no standard bias counts as 0 minutes.
    return StandardBiasMinutes(GetPresetDispTimeZone()).value_or(0);
}

QString IsoUtc(TimeTicks ticks)
{
    // A tick count of 0 gives an empty text rather than a date.
    if (ticks == 0)
        return {};
    const CalendarTime_S t = CalendarFromTicks(ticks);
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

QString IsoLocal(TimeTicks ticks)
{
    // Ticks below kNoCaptureTime give an empty text. Unlike IsoUtc, the text has no zone suffix.
    if (ticks < kNoCaptureTime)
        return {};
    const CalendarTime_S t = CalendarFromTicks(ticks);
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

QString DegreesText(double value)
{
    // Six fixed decimals, so -0.5 reads "-0.500000".
    return QString::number(value, 'f', 6);
}

void PrintTable(const QStringList &header, const std::vector<QStringList> &rows)
{
    // With no rows nothing is printed, not even the header.
    if (rows.empty())
        return;
    // Each header column is as wide as its widest cell in the header or any row: "Duration" over
    // "1:02:05" cells makes 8.
    std::vector<qsizetype> widths(static_cast<std::size_t>(header.size()));
    auto widen = [&](const QStringList &row) {
        for (qsizetype c = 0; c < row.size() && c < header.size(); ++c)
            widths[static_cast<std::size_t>(c)] = std::max(widths[static_cast<std::size_t>(c)], row[c].size());
    };
    widen(header);
    for (const QStringList &row : rows)
        widen(row);
    auto line = [&](const QStringList &row) {
        QString text = QStringLiteral("  ");
        for (qsizetype c = 0; c < row.size(); ++c)
            text += row[c].leftJustified(widths[static_cast<std::size_t>(c)]) + QStringLiteral("  ");
        // trimmed() drops the last cell's padding and the leading indent, and the two-space indent
        // is then put back.
        PrintOut(text.trimmed().prepend(QStringLiteral("  ")));
    };
    line(header);
    for (const QStringList &row : rows)
        line(row);
}

void PrintTracks(Workbench &bench, const std::vector<Line *> &tracks)
{
    std::vector<QStringList> rows;
    // Numbering from 1 matches what TrackChoice_S and TicksFor take, so "--tracks 2" means the
    // second row.
    int number = 0;
    for (Line *track : tracks) {
        const TrackRow_S row = TrackRowOf(bench.store(), track, DisplayZoneBias(), GetDistanceUnit());
        rows.push_back({QString::number(++number), row.name, row.startTime, row.endTime,
                        durationText(row.durationSeconds), row.totalDistance, QString::number(row.pointCount)});
    }
    PrintTable({"#", "Track", "Start", "End", "Duration", "Distance", "Points"}, rows);
}

int MatchedCount(const CPhotoManager &photos)
{
    int matched = 0;
    for (const auto &photo : photos.photos())
        matched += photo->match.placed() ? 1 : 0;
    return matched;
}

int PendingCount(const CPhotoManager &photos)
{
    int pending = 0;
    for (const auto &photo : photos.photos())
        pending += photo->positionDirty ? 1 : 0;
    return pending;
}

} // namespace pictrail::cli
