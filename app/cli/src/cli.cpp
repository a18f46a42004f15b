#include "cli.h"

#include "cli_args.h"
#include "terminal_ui.h"

#include "core/app_folders.h"
#include "core/time_zone.h"
#include "core/ui_text.h"
#include "document/app_setup.h"
#include "document/document.h"
#include "logger/logger_config.h"
#include "logger/track_rows.h"
#include "store/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <functional>

namespace pictrail::cli {

namespace {

// ---- the command line ----

// How long --wait waits for a project another Pictrail has open, when it names no time.
constexpr int kDefaultWaitSeconds = 60;
constexpr int kLongestWaitSeconds = 24 * 3600;

struct Globals {
    QString workspace;
    int waitSeconds = 0;
    AnswerPolicy answers = AnswerPolicy::Ask;
    bool quiet = false;
    bool help = false;
};

struct OptionSpec_S {
    const char *name; // without the leading "--"
    bool takesValue;
};

struct ParsedArgs {
    QStringList positional;
    QHash<QString, QString> values;
    QSet<QString> flags;
    bool has(const char *name) const { return flags.contains(QLatin1String(name)); }
    QString value(const char *name) const { return values.value(QLatin1String(name)); }
    bool hasValue(const char *name) const { return values.contains(QLatin1String(name)); }
};

// "--name value" and "--name=value"; "--" ends the options; a leading "-" before a digit is
// a value (a time shift such as -1h), not an option.
std::optional<ParsedArgs> parseArgs(const QStringList &args, std::initializer_list<OptionSpec_S> specs, QString *error)
{
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool looksLikeOption = arg.startsWith(QLatin1Char('-')) && arg.size() > 1 && !arg[1].isDigit();
        if (optionsEnded || !looksLikeOption) {
            parsed.positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = arg.mid(2);
        std::optional<QString> inlineValue;
        if (const qsizetype equals = name.indexOf(QLatin1Char('=')); equals >= 0) {
            inlineValue = name.mid(equals + 1);
            name.truncate(equals);
        }
        const OptionSpec_S *spec = nullptr;
        for (const OptionSpec_S &candidate : specs) {
            if (arg.startsWith(QLatin1String("--")) && name == QLatin1String(candidate.name))
                spec = &candidate;
        }
        if (spec == nullptr) {
            *error = QStringLiteral("unknown option '%1'").arg(arg);
            return std::nullopt;
        }
        if (!spec->takesValue) {
            if (inlineValue) {
                *error = QStringLiteral("option '--%1' takes no value").arg(name);
                return std::nullopt;
            }
            parsed.flags.insert(name);
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("option '--%1' needs a value").arg(name);
                return std::nullopt;
            }
            inlineValue = args[++i];
        }
        parsed.values.insert(name, *inlineValue);
    }
    return parsed;
}

// ---- one invocation's program objects ----

// The project manager, photo manager and document of one invocation. A project opened here is
// saved by `finish` and always closed, so no working copy outlives the command.
class Workbench {
public:
    Workbench(TerminalUi &ui, const Globals &globals) : m_ui(ui), m_globals(globals) {}
    ~Workbench()
    {
        prjCmdObj_C::g_SetPrjCmdObj(nullptr);
        if (m_doc != nullptr)
            m_projects.closeProject();
    }
    Workbench(const Workbench &) = delete;
    Workbench &operator=(const Workbench &) = delete;

    // Sets everything up; an exit code.
    int setUp()
    {
        if (const int result = SetUpProjects(m_projects, m_globals.workspace); result != kPrjOk) {
            m_ui.showMessage(m_projects.failureMessage(result), MessageKind::Error);
            return kExitFailed;
        }
        m_projects.setLockWait(m_globals.waitSeconds * 1000);
        m_projects.setCancelCheck([] { return InterruptRequested().load(); }); // Ctrl-C stops an import
        m_photos.disableThumbnails();
        m_photos.ApplySettingsFromOptions();
        m_doc = std::make_unique<CwayMarkDoc>(m_projects, m_photos, m_ui, m_ports);
        prjCmdObj_C::g_SetPrjCmdObj(std::make_unique<prjCmdObj_C>(UserDataDir(), m_doc->flows()));
        return kExitOk;
    }

    // Opens a project of the workspace; an exit code.
    int open(const QString &name)
    {
        if (!m_projects.projectExists(name)) {
            PrintError(QStringLiteral("error: there is no project named '%1' in the workspace %2 (see: pictrail-cli "
                                      "project list)")
                           .arg(name, m_projects.workspace()));
            return kExitUsage;
        }
        return commands()->OpenPrj(name) ? kExitOk : kExitFailed;
    }

    // Saves the open project unless the command was interrupted or `save` is false, and closes
    // it. The exit code: `code`, or a failure when the command showed an error.
    int finish(int code, bool save = true)
    {
        if (InterruptRequested()) {
            m_projects.closeProject();
            PrintError(QStringLiteral("Interrupted: the project keeps its last saved state."));
            return kExitInterrupted;
        }
        if (save && m_projects.isOpen()) {
            if (const int result = m_projects.saveProject(true); result != kPrjOk) {
                m_ui.showMessage(m_projects.failureMessage(result), MessageKind::Error);
                code = kExitFailed;
            }
        }
        if (m_projects.isOpen())
            m_projects.closeProject();
        if (code == kExitOk && m_ui.errorCount() > 0)
            code = kExitFailed;
        return code;
    }

    ProjectMgr &projects() { return m_projects; }
    CPhotoManager &photos() { return m_photos; }
    CwayMarkDoc &doc() { return *m_doc; }
    ObjStore &store() { return *m_projects.store(); }
    PortProvider_V &ports() { return m_ports; }
    prjCmdObj_C *commands() { return prjCmdObj_C::g_GetPrjCmdObj(); }

private:
    TerminalUi &m_ui;
    const Globals &m_globals;
    ProjectMgr m_projects;
    CPhotoManager m_photos;
    SystemPorts_C m_ports;
    std::unique_ptr<CwayMarkDoc> m_doc;
};

struct Context {
    Globals globals;
    TerminalUi ui;
};

int usageError(const QString &text, const char *command)
{
    PrintError(QStringLiteral("pictrail-cli: %1").arg(text));
    PrintError(QStringLiteral("Try 'pictrail-cli %1 --help'.").arg(QLatin1String(command)));
    return kExitUsage;
}

// ---- texts ----

int displayBias()
{
    return StandardBiasMinutes(GetPresetDispTimeZone()).value_or(0);
}

QString isoUtc(TimeTicks ticks)
{
    if (ticks == 0)
        return {};
    const CalendarTime_S t = CalendarFromTicks(ticks);
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

QString isoLocal(TimeTicks ticks)
{
    if (ticks < kNoCaptureTime)
        return {};
    const CalendarTime_S t = CalendarFromTicks(ticks);
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

QString durationText(std::int64_t seconds)
{
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                             static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

QString degrees(double value)
{
    return QString::number(value, 'f', 6);
}

// Columns padded to their widest cell.
void printTable(const QStringList &header, const std::vector<QStringList> &rows)
{
    if (rows.empty())
        return;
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
        PrintOut(text.trimmed().prepend(QStringLiteral("  ")));
    };
    line(header);
    for (const QStringList &row : rows)
        line(row);
}

int matchedCount(const CPhotoManager &photos)
{
    int matched = 0;
    for (const auto &photo : photos.photos())
        matched += photo->matchedPoint != nullptr ? 1 : 0;
    return matched;
}

int pendingCount(const CPhotoManager &photos)
{
    int pending = 0;
    for (const auto &photo : photos.photos())
        pending += photo->positionDirty ? 1 : 0;
    return pending;
}

// Link settings from --port / --scan, or none to use the options.
std::optional<LinkSettings_S> linkSettingsFrom(const ParsedArgs &args, PortProvider_V &ports, QString *error)
{
    if (args.hasValue("port") && args.has("scan")) {
        *error = QStringLiteral("--port and --scan exclude each other");
        return std::nullopt;
    }
    LinkSettings_S settings = LinkSettingsFromOptions();
    if (args.has("scan")) {
        settings.autoScan = true;
        return settings;
    }
    if (!args.hasValue("port"))
        return std::nullopt;
    const QString port = args.value("port");
    const QFileInfo device(port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port);
    if (!device.exists()) {
        QStringList found;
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

constexpr OptionSpec_S kPortOption{"port", true};
constexpr OptionSpec_S kScanOption{"scan", false};

// ---- project commands ----

int projectList(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {}, &error);
    if (!args || !args->positional.isEmpty())
        return usageError(args ? QStringLiteral("'project list' takes no arguments") : error, "project list");
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    const std::vector<ProjectMgr::ProjectEntry> projects = bench.projects().projectList();
    context.ui.note(
        QStringLiteral("Workspace %1: %2 project(s)").arg(bench.projects().workspace()).arg(projects.size()));
    for (const ProjectMgr::ProjectEntry &entry : projects)
        PrintOut(entry.name);
    return kExitOk;
}

int projectNew(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {{"template", true}}, &error);
    if (!args)
        return usageError(error, "project new");
    if (args->positional.size() != 1)
        return usageError(QStringLiteral("'project new' takes one project name"), "project new");
    const QString name = args->positional.front();
    if (!ProjectMgr::isValidName(name))
        return usageError(QStringLiteral("'%1' cannot be a project name (it must be a plain folder name)").arg(name),
                          "project new");
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    if (bench.projects().projectExists(name)) {
        PrintError(QStringLiteral("error: a project named '%1' exists already (delete it first with 'pictrail-cli "
                                  "project delete')")
                       .arg(name));
        return kExitFailed;
    }
    if (!bench.commands()->NewPrj(name, args->value("template")))
        return bench.finish(kExitFailed, false);
    const QString created = bench.projects().projectName();
    const int code = bench.finish(kExitOk);
    if (code == kExitOk)
        context.ui.note(QStringLiteral("Created project '%1' in %2").arg(created, bench.projects().workspace()));
    return code;
}

int projectImport(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {}, &error);
    if (!args)
        return usageError(error, "project import");
    if (args->positional.isEmpty())
        return usageError(QStringLiteral("'project import' needs one or more archive files"), "project import");
    QStringList archives;
    for (const QString &file : args->positional) {
        if (!QFileInfo(file).isFile()) {
            PrintError(QStringLiteral("error: there is no archive file '%1'").arg(file));
            return kExitUsage;
        }
        archives << QFileInfo(file).absoluteFilePath();
    }
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    // The project manager's import: each archive in turn, the names reported. An archive that was not
    // imported (it failed, or the project it would replace was kept) fails the command.
    context.ui.queueOpenFiles(archives);
    bool importedAll = true;
    context.ui.setProjectManager([&](ProjectDialogMode) {
        for (const QString &archive :
             context.ui.chooseOpenFiles(QString::fromLatin1(kArchiveFilter), QStringLiteral("zvm"), true)
                 .value_or(QStringList())) {
            const QString name = bench.commands()->ImportPrj(archive);
            if (name.isEmpty())
                importedAll = false;
            else
                context.ui.note(QStringLiteral("Imported '%1' from %2").arg(name, archive));
        }
    });
    bench.doc().OnImportProject();
    return bench.finish(importedAll ? kExitOk : kExitFailed, false);
}

int projectExport(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {}, &error);
    if (!args)
        return usageError(error, "project export");
    if (args->positional.size() != 2)
        return usageError(QStringLiteral("'project export' takes a project name and an archive file"),
                          "project export");
    const QString name = args->positional[0];
    const QString archive = QFileInfo(args->positional[1]).absoluteFilePath();
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    if (!bench.projects().projectExists(name))
        return bench.open(name); // names the missing project
    if (QFileInfo::exists(archive) && !context.ui.ask(QStringLiteral("%1 already exists. Replace it?").arg(archive)))
        return kExitFailed;
    if (!bench.commands()->ExportPrj(archive, name))
        return kExitFailed;
    context.ui.note(QStringLiteral("Exported '%1' to %2").arg(name, archive));
    return bench.finish(kExitOk, false);
}

int projectDelete(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {}, &error);
    if (!args)
        return usageError(error, "project delete");
    if (args->positional.size() != 1)
        return usageError(QStringLiteral("'project delete' takes one project name"), "project delete");
    const QString name = args->positional.front();
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    if (!bench.projects().projectExists(name))
        return bench.open(name);
    if (!context.ui.ask(UiTextWith(kTextConfirmDelete, name)))
        return kExitFailed;
    if (!bench.commands()->DeletePrj(name))
        return kExitFailed;
    context.ui.note(QStringLiteral("Deleted project '%1'").arg(name));
    return bench.finish(kExitOk, false);
}

// ---- commands on a project ----

// Runs `work` on the named project (the first positional argument), then saves and closes.
int onProject(Context &context, const ParsedArgs &args, const char *command, bool save,
              const std::function<int(Workbench &)> &work)
{
    if (args.positional.isEmpty())
        return usageError(QStringLiteral("'%1' needs a project name").arg(QLatin1String(command)), command);
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    if (const int code = bench.open(args.positional.front()); code != kExitOk)
        return bench.finish(code, false);
    const int code = work(bench);
    return bench.finish(code, save);
}

int outcomeCode(CommandOutcome outcome)
{
    switch (outcome) {
    case CommandOutcome::Done:
        return kExitOk;
    case CommandOutcome::Cancelled:
        return InterruptRequested() ? kExitInterrupted : kExitOk;
    case CommandOutcome::Failed:
        return kExitFailed;
    }
    return kExitFailed;
}

void printTracks(Workbench &bench, const std::vector<Line *> &tracks)
{
    std::vector<QStringList> rows;
    int number = 0;
    for (Line *track : tracks) {
        const TrackRow_S row = TrackRowOf(bench.store(), track, displayBias(), GetDistanceUnit());
        rows.push_back({QString::number(++number), row.name, row.startTime, row.endTime,
                        durationText(row.durationSeconds), row.totalDistance, QString::number(row.pointCount)});
    }
    printTable({"#", "Track", "Start", "End", "Duration", "Distance", "Points"}, rows);
}

int readLog(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {kPortOption, kScanOption, {"tracks", true}}, &error);
    if (!args)
        return usageError(error, "read-log");
    if (args->positional.size() != 1)
        return usageError(QStringLiteral("'read-log' takes one project name"), "read-log");
    if (args->hasValue("tracks")) {
        const std::optional<TrackChoice_S> choice = ParseTrackChoice(args->value("tracks"), &error);
        if (!choice)
            return usageError(error, "read-log");
        context.ui.setTrackChoice(*choice);
    }
    SystemPorts_C ports;
    const std::optional<LinkSettings_S> link = linkSettingsFrom(*args, ports, &error);
    if (!link && !error.isEmpty())
        return usageError(error, "read-log");
    return onProject(context, *args, "read-log", true, [&](Workbench &bench) {
        bench.doc().setLinkSettings(link);
        const std::vector<Line *> before = bench.store().liveObjects<Line>();
        const int code = outcomeCode(bench.doc().OnReadLog());
        if (code != kExitOk)
            return code;
        std::vector<Line *> added;
        for (Line *track : bench.store().liveObjects<Line>()) {
            if (std::find(before.begin(), before.end(), track) == before.end())
                added.push_back(track);
        }
        PrintOut(QStringLiteral("Added %1 track(s) to '%2':").arg(added.size()).arg(bench.projects().projectName()));
        printTracks(bench, added);
        if (bench.photos().count() > 0)
            PrintOut(QStringLiteral("%1 of %2 photo(s) matched to tracks")
                         .arg(matchedCount(bench.photos()))
                         .arg(bench.photos().count()));
        return kExitOk;
    });
}

int addPhotos(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {}, &error);
    if (!args)
        return usageError(error, "add-photos");
    if (args->positional.size() < 2)
        return usageError(QStringLiteral("'add-photos' takes a project name and photo files or folders"), "add-photos");
    QStringList files;
    QStringList folders;
    for (const QString &path : args->positional.mid(1)) {
        const QFileInfo info(path);
        if (!info.exists()) {
            PrintError(QStringLiteral("error: there is no file or folder '%1'").arg(path));
            return kExitUsage;
        }
        (info.isDir() ? folders : files) << info.absoluteFilePath();
    }
    return onProject(context, *args, "add-photos", true, [&](Workbench &bench) {
        const int before = bench.photos().count();
        int code = kExitOk;
        for (const QString &folder : folders) {
            context.ui.queueFolder(folder);
            code = outcomeCode(bench.doc().OnAddPhotosFromFolder());
            if (code != kExitOk)
                return code;
        }
        if (!files.isEmpty()) {
            context.ui.queueOpenFiles(files);
            code = outcomeCode(bench.doc().OnAddPhotosFromFiles());
        }
        PrintOut(QStringLiteral("Added %1 photo(s); %2 of %3 matched to tracks")
                     .arg(bench.photos().count() - before)
                     .arg(matchedCount(bench.photos()))
                     .arg(bench.photos().count()));
        return code;
    });
}

int match(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {}, &error);
    if (!args)
        return usageError(error, "match");
    if (args->positional.size() != 1)
        return usageError(QStringLiteral("'match' takes one project name"), "match");
    return onProject(context, *args, "match", true, [&](Workbench &bench) {
        bench.photos().MatchPhotos();
        ChangeNotifier::Instance().Notify(bench.doc().listenerId(), kChangeObjectsEdited, kObjectChanged);
        bench.doc().SetModifiedFlag(true);
        PrintOut(QStringLiteral("%1 of %2 photo(s) matched to tracks; %3 with a position to write")
                     .arg(matchedCount(bench.photos()))
                     .arg(bench.photos().count())
                     .arg(pendingCount(bench.photos())));
        return kExitOk;
    });
}

int writeGps(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {}, &error);
    if (!args)
        return usageError(error, "write-gps");
    if (args->positional.size() != 1)
        return usageError(QStringLiteral("'write-gps' takes one project name"), "write-gps");
    return onProject(context, *args, "write-gps", true, [&](Workbench &bench) {
        const int pending = pendingCount(bench.photos());
        if (bench.photos().count() == 0) {
            PrintOut(QStringLiteral("The project has no photos."));
            return kExitOk;
        }
        const int code = outcomeCode(bench.doc().OnWriteGps());
        PrintOut(QStringLiteral("Wrote GPS into %1 of %2 photo(s) with a new position")
                     .arg(pending - pendingCount(bench.photos()))
                     .arg(pending));
        return code;
    });
}

int shiftTime(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {}, &error);
    if (!args)
        return usageError(error, "shift-time");
    if (args->positional.size() != 2)
        return usageError(QStringLiteral("'shift-time' takes a project name and a shift such as -1h30m"), "shift-time");
    const std::optional<PhotoTimeShift_S> shift = ParseTimeShift(args->positional[1], &error);
    if (!shift)
        return usageError(error, "shift-time");
    context.ui.setTimeShift(*shift);
    return onProject(context, *args, "shift-time", true, [&](Workbench &bench) {
        if (bench.photos().count() == 0) {
            PrintOut(QStringLiteral("The project has no photos."));
            return kExitOk;
        }
        const int code = outcomeCode(bench.doc().OnShiftPhotoTime());
        if (code != kExitOk && bench.photos().shiftedFiles() == 0)
            return code; // refused: the reason is told, nothing changed
        PrintOut(QStringLiteral("Shifted %1 of %2 photo(s) by %3 and rewrote their capture times in the files; "
                                "%4 matched to tracks")
                     .arg(bench.photos().shiftedFiles())
                     .arg(bench.photos().count())
                     .arg(args->positional[1])
                     .arg(matchedCount(bench.photos())));
        return code;
    });
}

int exportKmz(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {}, &error);
    if (!args)
        return usageError(error, "export-kmz");
    if (args->positional.size() != 2)
        return usageError(QStringLiteral("'export-kmz' takes a project name and a .kmz file"), "export-kmz");
    const QString file = QFileInfo(args->positional[1]).absoluteFilePath();
    return onProject(context, *args, "export-kmz", false, [&](Workbench &bench) {
        context.ui.queueSaveFile(file);
        const int code = outcomeCode(bench.doc().OnExportKmz());
        if (code == kExitOk && QFileInfo::exists(file))
            PrintOut(QStringLiteral("Wrote %1 (%2 photo(s))").arg(file).arg(bench.photos().count()));
        return code;
    });
}

int exportTracks(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {{"tracks", true}}, &error);
    if (!args)
        return usageError(error, "export-tracks");
    if (args->positional.size() != 2)
        return usageError(QStringLiteral("'export-tracks' takes a project name and a .gpx, .nmea or .kml file"),
                          "export-tracks");
    if (args->hasValue("tracks")) {
        const std::optional<TrackChoice_S> choice = ParseTrackChoice(args->value("tracks"), &error);
        if (!choice)
            return usageError(error, "export-tracks");
        context.ui.setTrackChoice(*choice);
    }
    const QString file = QFileInfo(args->positional[1]).absoluteFilePath();
    return onProject(context, *args, "export-tracks", false, [&](Workbench &bench) {
        if (bench.store().liveObjects<Line>().empty()) {
            context.ui.showMessage(QStringLiteral("the project has no tracks to export"), MessageKind::Error);
            return kExitFailed;
        }
        context.ui.queueSaveFile(file);
        const int code = outcomeCode(bench.doc().OnExportTracks());
        if (code == kExitOk && QFileInfo::exists(file))
            PrintOut(QStringLiteral("Wrote %1").arg(file));
        return code;
    });
}

int info(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {{"json", false}}, &error);
    if (!args)
        return usageError(error, "info");
    if (args->positional.size() != 1)
        return usageError(QStringLiteral("'info' takes one project name"), "info");
    // Reading only: nothing is saved.
    return onProject(context, *args, "info", false, [&](Workbench &bench) {
        ObjStore &store = bench.store();
        const std::vector<Line *> tracks = store.liveObjects<Line>();
        const std::vector<POI *> placeMarks = store.liveObjects<POI>();
        if (args->has("json")) {
            QJsonArray trackList;
            for (Line *track : tracks) {
                const TrackRow_S row = TrackRowOf(store, track, displayBias(), GetDistanceUnit());
                trackList.append(QJsonObject{{"name", row.name},
                                             {"start", isoUtc(row.start)},
                                             {"end", isoUtc(row.end)},
                                             {"durationSeconds", static_cast<qint64>(row.durationSeconds)},
                                             {"lengthKm", row.lengthKm},
                                             {"points", static_cast<qint64>(row.pointCount)}});
            }
            QJsonArray photoList;
            for (const auto &photo : bench.photos().photos()) {
                QJsonObject entry{{"file", photo->name},
                                  {"path", photo->path},
                                  {"missing", photo->missing},
                                  {"captureTime", isoLocal(photo->captureTime)},
                                  {"matched", photo->matchedPoint != nullptr},
                                  {"positionPending", photo->positionDirty}};
                if (photo->hasPosition) {
                    entry.insert("latitude", photo->latitude);
                    entry.insert("longitude", photo->longitude);
                    entry.insert("altitude", photo->altitude);
                }
                photoList.append(entry);
            }
            QJsonArray placeMarkList;
            for (POI *placeMark : placeMarks)
                placeMarkList.append(QJsonObject{{"name", placeMark->fName.str()},
                                                 {"latitude", placeMark->fRealLati},
                                                 {"longitude", placeMark->fRealLong},
                                                 {"altitude", placeMark->fAltitude}});
            const QJsonObject project{{"project", bench.projects().projectName()},
                                      {"folder", bench.projects().projectFolder()},
                                      {"tracks", trackList},
                                      {"photos", photoList},
                                      {"placeMarks", placeMarkList}};
            PrintOut(QString::fromUtf8(QJsonDocument(project).toJson(QJsonDocument::Indented)).trimmed());
            return kExitOk;
        }
        PrintOut(
            QStringLiteral("Project '%1' (%2)").arg(bench.projects().projectName(), bench.projects().projectFolder()));
        PrintOut(QStringLiteral("Tracks: %1").arg(tracks.size()));
        printTracks(bench, tracks);
        PrintOut(QStringLiteral("Photos: %1").arg(bench.photos().count()));
        std::vector<QStringList> photoRows;
        for (const auto &photo : bench.photos().photos()) {
            const QString state = photo->missing          ? QStringLiteral("file missing")
                                  : photo->positionDirty  ? QStringLiteral("to write")
                                  : photo->positionInFile ? QStringLiteral("in the file")
                                                          : QString();
            const QString taken = photo->HasCaptureTime()
                                      ? photo->DisplayDate() + QLatin1Char(' ') + photo->DisplayTime()
                                      : QStringLiteral("\u2014");
            photoRows.push_back({photo->name, taken, photo->hasPosition ? degrees(photo->latitude) : QString(),
                                 photo->hasPosition ? degrees(photo->longitude) : QString(),
                                 photo->hasPosition ? QString::number(photo->altitude, 'f', 1) : QString(), state});
        }
        printTable({"Photo", "Taken", "Latitude", "Longitude", "Altitude", "GPS"}, photoRows);
        PrintOut(QStringLiteral("Place marks: %1").arg(placeMarks.size()));
        std::vector<QStringList> markRows;
        for (POI *placeMark : placeMarks)
            markRows.push_back({placeMark->fName.str(), degrees(placeMark->fRealLati), degrees(placeMark->fRealLong),
                                QString::number(placeMark->fAltitude, 'f', 1)});
        printTable({"Place mark", "Latitude", "Longitude", "Altitude"}, markRows);
        return kExitOk;
    });
}

// ---- the logger ----

int loggerStatus(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {kPortOption, kScanOption}, &error);
    if (!args || !args->positional.isEmpty())
        return usageError(args ? QStringLiteral("'logger status' takes no arguments") : error, "logger status");
    SystemPorts_C ports;
    const std::optional<LinkSettings_S> settings = linkSettingsFrom(*args, ports, &error);
    if (!settings && !error.isEmpty())
        return usageError(error, "logger status");
    std::unique_ptr<ProgressWindow_V> window = context.ui.startProgress(UiText(kTextConnecting));
    LoggerLink link(settings.value_or(LinkSettingsFromOptions()), ports, LinkProgressOver(*window));
    link.setMessageHandler([&](const QString &text) { context.ui.showMessage(text, MessageKind::Error); });
    LogCriteria_S criteria;
    const int result = ReadLogStatus(link, criteria);
    window.reset();
    if (result != kLinkOk) {
        const QString message = LinkResultMessage(result);
        if (!message.isEmpty())
            context.ui.showMessage(message, MessageKind::Error);
        return result == kLinkCancelled ? kExitInterrupted : kExitFailed;
    }
    RememberLoggerPort(link);
    PrintOut(QStringLiteral("Logger on %1").arg(link.portName()));
    PrintOut(QStringLiteral("  records a point every %1 s at the least and %2 s at the most")
                 .arg(criteria.minTime)
                 .arg(criteria.maxTime));
    PrintOut(QStringLiteral("  and every %1 m at the least (0: no distance rule)").arg(criteria.minDistance));
    return kExitOk;
}

int loggerConfig(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args =
        parseArgs(arguments, {kPortOption, kScanOption, {"period", true}, {"distance", true}}, &error);
    if (!args || !args->positional.isEmpty())
        return usageError(args ? QStringLiteral("'logger config' takes no arguments") : error, "logger config");
    auto number = [&](const char *name) -> std::optional<int> {
        if (!args->hasValue(name))
            return std::nullopt;
        bool ok = false;
        const int value = args->value(name).toInt(&ok);
        if (!ok || value < 0 || value > 65535)
            return -1;
        return value;
    };
    const std::optional<int> period = number("period");
    const std::optional<int> distance = number("distance");
    if (!period && !distance)
        return usageError(QStringLiteral("say what to change: --period SECONDS and/or --distance METRES"),
                          "logger config");
    if (period == -1 || distance == -1)
        return usageError(QStringLiteral("--period and --distance take whole numbers from 0 to 65535"),
                          "logger config");
    SystemPorts_C ports;
    const std::optional<LinkSettings_S> settings = linkSettingsFrom(*args, ports, &error);
    if (!settings && !error.isEmpty())
        return usageError(error, "logger config");

    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    int code = kExitOk;
    // The document's "Config GPS..." command, answered from the command line.
    context.ui.setLoggerConfiguration([&] {
        const LinkSettings_S link = settings.value_or(LinkSettingsFromOptions());
        LogCriteria_S criteria;
        {
            std::unique_ptr<ProgressWindow_V> window = context.ui.startProgress(UiText(kTextConnecting));
            LoggerLink reader(link, ports, LinkProgressOver(*window));
            if (const int result = ReadLogStatus(reader, criteria); result != kLinkOk) {
                window.reset();
                context.ui.showMessage(LinkResultMessage(result), MessageKind::Error);
                code = kExitFailed;
                return;
            }
        }
        if (period)
            criteria.minTime = static_cast<std::uint32_t>(*period);
        if (distance)
            criteria.minDistance = static_cast<std::uint32_t>(*distance);
        std::unique_ptr<ProgressWindow_V> window = context.ui.startProgress(UiText(kTextConnecting));
        LoggerLink writer(link, ports, LinkProgressOver(*window));
        const int result = WriteLogCriteria(writer, criteria);
        window.reset();
        if (result != kLinkOk) {
            context.ui.showMessage(LinkResultMessage(result), MessageKind::Error);
            code = kExitFailed;
            return;
        }
        RememberLoggerPort(writer);
        SetGPSLogPeriod(static_cast<int>(criteria.minTime));
        SetGPSLogDistance(static_cast<int>(criteria.minDistance));
        PrintOut(QStringLiteral("Logger on %1 now records every %2 s and every %3 m")
                     .arg(writer.portName())
                     .arg(criteria.minTime < 1 ? 5 : criteria.minTime)
                     .arg(criteria.minDistance));
    });
    bench.doc().OnConfigGps();
    return code;
}

int loggerClear(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {kPortOption, kScanOption}, &error);
    if (!args || !args->positional.isEmpty())
        return usageError(args ? QStringLiteral("'logger clear' takes no arguments") : error, "logger clear");
    SystemPorts_C ports;
    const std::optional<LinkSettings_S> settings = linkSettingsFrom(*args, ports, &error);
    if (!settings && !error.isEmpty())
        return usageError(error, "logger clear");
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    bench.doc().setLinkSettings(settings);
    const CommandOutcome outcome = bench.doc().OnClearLog();
    if (outcome == CommandOutcome::Done)
        PrintOut(QStringLiteral("The logger's log is cleared."));
    return outcome == CommandOutcome::Cancelled && !InterruptRequested() ? kExitFailed : outcomeCode(outcome);
}

// ---- options ----

struct OptionEntry_S {
    const char *name;
    std::function<QString()> get;
    std::function<bool(const QString &)> set; // false: the value is not valid
    const char *help;
};

bool setNumber(const QString &text, int low, int high, const std::function<void(int)> &set)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return false;
    set(value);
    return true;
}

bool setZone(const QString &text, const std::function<void(const QString &)> &set)
{
    if (!StandardBiasMinutes(text))
        return false;
    set(text);
    return true;
}

std::vector<OptionEntry_S> optionEntries()
{
    auto number = [](int value) { return QString::number(value); };
    return {
        {"Workspace_Location", [] { return GetWorkspace_Location(); },
         [](const QString &v) {
             SetWorkspace_Location(QFileInfo(v).absoluteFilePath());
             return true;
         },
         "folder of the projects"},
        {"DistanceUnit", [=] { return number(GetDistanceUnit()); },
         [](const QString &v) { return setNumber(v, 0, 2, SetDistanceUnit); }, "0 metric, 1 imperial, 2 nautical"},
        {"LatLongUnit", [=] { return number(GetLatLongUnit()); },
         [](const QString &v) { return setNumber(v, 0, 2, SetLatLongUnit); }, "coordinate format, 0 to 2"},
        {"PresetPhotoTimeZone", [] { return GetPresetPhotoTimeZone(); },
         [](const QString &v) { return setZone(v, SetPresetPhotoTimeZone); },
         "the time zone the camera clock was set to (e.g. \"Taipei Standard Time\" or Asia/Taipei)"},
        {"PresetDispTimeZone", [] { return GetPresetDispTimeZone(); },
         [](const QString &v) { return setZone(v, SetPresetDispTimeZone); }, "the time zone times are shown in"},
        {"MaxDiffPhotoTime", [=] { return number(GetMaxDiffPhotoTime()); },
         [](const QString &v) { return setNumber(v, 0, 1000000, SetMaxDiffPhotoTime); },
         "greatest minutes between a photo and its track point (0: no limit)"},
        {"MaxKMZPhotoSize", [=] { return number(GetMaxKMZPhotoSize()); },
         [](const QString &v) { return setNumber(v, 0, 100000, SetMaxKMZPhotoSize); },
         "longer side of photos in KMZ packages, pixels (0: unchanged)"},
        {"GPSAutoScan", [=] { return number(GetGPSAutoScan() ? 1 : 0); },
         [](const QString &v) { return setNumber(v, 0, 1, [](int on) { SetGPSAutoScan(on != 0); }); },
         "1: look for the logger on every port"},
        {"GPSPortName", [] { return GetGPSPortName(); },
         [](const QString &v) {
             SetGPSPortName(v);
             return true;
         },
         "the logger's port, e.g. /dev/ttyUSB0"},
        {"GPSComPort", [=] { return number(GetGPSComPort()); },
         [](const QString &v) { return setNumber(v, 1, 256, SetGPSComPort); }, "the logger's port number"},
    };
}

int options(Context &context, const QStringList &arguments)
{
    QString error;
    const std::optional<ParsedArgs> args = parseArgs(arguments, {}, &error);
    if (!args)
        return usageError(error, "options");
    if (args->positional.size() > 2)
        return usageError(QStringLiteral("'options' takes at most a name and a value"), "options");
    const std::vector<OptionEntry_S> entries = optionEntries();
    if (args->positional.isEmpty()) {
        std::vector<QStringList> rows;
        for (const OptionEntry_S &entry : entries)
            rows.push_back({QLatin1String(entry.name), entry.get(), QLatin1String(entry.help)});
        printTable({"Option", "Value", "Meaning"}, rows);
        return kExitOk;
    }
    const QString name = args->positional[0];
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const OptionEntry_S &entry) { return name == QLatin1String(entry.name); });
    if (found == entries.end())
        return usageError(QStringLiteral("there is no option '%1'").arg(name), "options");
    if (args->positional.size() == 1) {
        PrintOut(found->get());
        return kExitOk;
    }
    if (!found->set(args->positional[1]))
        return usageError(QStringLiteral("'%1' is not a value for %2 (%3)")
                              .arg(args->positional[1], name, QLatin1String(found->help)),
                          "options");
    context.ui.note(QStringLiteral("%1 = %2").arg(name, found->get()));
    return kExitOk;
}

// ---- the command table and help ----

struct Subcommand_S {
    const char *name;
    const char *synopsis;
    const char *summary;
    const char *details;
    int (*run)(Context &, const QStringList &);
};

constexpr const char *kPortHelp = "  --port PORT     the logger's serial port (e.g. /dev/ttyUSB0)\n"
                                  "  --scan          look for the logger on every serial port\n"
                                  "  Without either, the port of the options (see 'options').\n";

const Subcommand_S kSubcommands[] = {
    {"project list", "", "list the projects of the workspace", "", projectList},
    {"project new", "NAME [--template T]", "make a new, empty project", "  --template T    start from the template T\n",
     projectNew},
    {"project import", "ARCHIVE.zvm...", "copy project archives into the workspace", "", projectImport},
    {"project export", "NAME ARCHIVE.zvm", "write a project to an archive file", "", projectExport},
    {"project delete", "NAME", "delete a project from the workspace (asks first)", "", projectDelete},
    {"read-log", "PROJECT [--port PORT|--scan] [--tracks all|none|1,3-5]",
     "read the logger's tracks into a project and match its photos",
     "  --tracks CHOICE which of the tracks read to keep: all (default), none, or numbers\n", readLog},
    {"add-photos", "PROJECT PATH...", "add photo files and folders (with their sub-folders) and match them", "",
     addPhotos},
    {"match", "PROJECT", "match the photos to the tracks again (after changing the options)", "", match},
    {"write-gps", "PROJECT", "write the matched positions into the photo files", "", writeGps},
    {"shift-time", "PROJECT SHIFT", "correct the photos' capture times, e.g. -1h30m, +2d, +45s",
     "  SHIFT           [+|-]<days>d<hours>h<minutes>m<seconds>s, any part left out\n", shiftTime},
    {"export-kmz", "PROJECT FILE.kmz", "write a Google Earth package with the tracks and photos", "", exportKmz},
    {"export-tracks", "PROJECT FILE [--tracks all|1,3-5]", "write tracks as GPX, NMEA or KML (by the file's extension)",
     "  --tracks CHOICE which tracks to write: all (default) or numbers as 'info' lists them\n", exportTracks},
    {"info", "PROJECT [--json]", "show a project's tracks, photos and place marks", "  --json          as JSON\n",
     info},
    {"logger status", "[--port PORT|--scan]", "show the logger's recording settings", kPortHelp, loggerStatus},
    {"logger config", "[--period S] [--distance M] [--port PORT|--scan]", "change the logger's recording settings",
     kPortHelp, loggerConfig},
    {"logger clear", "[--port PORT|--scan]", "erase the logger's log (asks first)", kPortHelp, loggerClear},
    {"options", "[NAME [VALUE]]", "show or change the program's options", "", options},
};

constexpr const char *kGlobalHelp = "Options for every command:\n"
                                    "  --workspace DIR the folder of the projects (default: the options' workspace)\n"
                                    "  --yes, --no     answer questions without asking\n"
                                    "  --wait[=S]      wait up to S seconds (default 60) for a project that another\n"
                                    "                  Pictrail has open, instead of failing at once\n"
                                    "  --quiet         no progress and notes; results and errors only\n"
                                    "  --help          help for a command\n";

void printOverview()
{
    PrintOut(QStringLiteral("Usage: pictrail-cli [options] COMMAND [arguments]\n\n"
                            "Geotags photos with the tracks of a GPS data logger. Each command opens its project,\n"
                            "works, saves and closes it.\n\nCommands:"));
    for (const Subcommand_S &command : kSubcommands)
        PrintOut(QStringLiteral("  %1 %2").arg(QString::fromLatin1(command.name).leftJustified(15),
                                               QLatin1String(command.summary)));
    PrintOut(QStringLiteral("\n%1\nExample: pictrail-cli project new Trip && pictrail-cli read-log Trip && "
                            "pictrail-cli add-photos Trip ~/Pictures/trip && pictrail-cli write-gps Trip")
                 .arg(QLatin1String(kGlobalHelp)));
}

void printCommandHelp(const Subcommand_S &command)
{
    PrintOut(QStringLiteral("Usage: pictrail-cli %1 %2\n\n%3.\n")
                 .arg(QLatin1String(command.name), QLatin1String(command.synopsis), QLatin1String(command.summary)));
    if (*command.details != '\0')
        PrintOut(QLatin1String(command.details));
    PrintOut(QLatin1String(kGlobalHelp));
}

} // namespace

int RunCli(const QStringList &arguments)
{
    Context context;
    QStringList rest;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == QLatin1String("--workspace") || arg.startsWith(QLatin1String("--workspace="))) {
            if (arg.contains(QLatin1Char('='))) {
                context.globals.workspace = arg.section(QLatin1Char('='), 1);
            } else if (i + 1 < arguments.size()) {
                context.globals.workspace = arguments[++i];
            } else {
                PrintError(QStringLiteral("pictrail-cli: option '--workspace' needs a folder"));
                return kExitUsage;
            }
            if (context.globals.workspace.isEmpty()) {
                PrintError(QStringLiteral("pictrail-cli: option '--workspace' needs a folder"));
                return kExitUsage;
            }
            context.globals.workspace = QFileInfo(context.globals.workspace).absoluteFilePath();
        } else if (arg == QLatin1String("--wait") || arg.startsWith(QLatin1String("--wait="))) {
            bool number = true;
            const int seconds =
                arg.contains(QLatin1Char('=')) ? arg.section(QLatin1Char('='), 1).toInt(&number) : kDefaultWaitSeconds;
            if (!number || seconds < 0 || seconds > kLongestWaitSeconds) {
                PrintError(QStringLiteral("pictrail-cli: option '--wait' takes whole seconds from 0 to %1")
                               .arg(kLongestWaitSeconds));
                return kExitUsage;
            }
            context.globals.waitSeconds = seconds;
        } else if (arg == QLatin1String("--yes") || arg == QLatin1String("-y")) {
            context.globals.answers = AnswerPolicy::Yes;
        } else if (arg == QLatin1String("--no")) {
            context.globals.answers = AnswerPolicy::No;
        } else if (arg == QLatin1String("--quiet") || arg == QLatin1String("-q")) {
            context.globals.quiet = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            context.globals.help = true;
        } else {
            rest << arg;
        }
    }
    context.ui.setAnswerPolicy(context.globals.answers);
    context.ui.setQuiet(context.globals.quiet);

    if (!rest.isEmpty() && rest.front() == QLatin1String("help")) {
        rest.removeFirst();
        context.globals.help = true;
    }
    if (rest.isEmpty()) {
        printOverview();
        return context.globals.help ? kExitOk : kExitUsage;
    }
    // Commands of two words ("project new") are matched first.
    for (const Subcommand_S &command : kSubcommands) {
        const QStringList words = QString::fromLatin1(command.name).split(QLatin1Char(' '));
        if (rest.size() < words.size() || rest.mid(0, words.size()) != words)
            continue;
        if (context.globals.help) {
            printCommandHelp(command);
            return kExitOk;
        }
        return command.run(context, rest.mid(words.size()));
    }
    if (context.globals.help) {
        printOverview();
        return kExitOk;
    }
    PrintError(QStringLiteral("pictrail-cli: unknown command '%1' (see 'pictrail-cli --help')").arg(rest.join(' ')));
    return kExitUsage;
}

} // namespace pictrail::cli
