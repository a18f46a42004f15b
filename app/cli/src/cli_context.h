#pragma once

// What every command of the terminal front end works with: the global options, the terminal, the
// arguments it was given, and the program objects of one invocation.

#include "cli.h"
#include "terminal_ui.h"

#include "document/document.h"
#include "logger/logger_link.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pictrail::cli {

// The options every command takes.
struct Globals {
    QString workspace; // empty: the options' workspace
    int waitSeconds = 0;
    AnswerPolicy answers = AnswerPolicy::Ask;
    bool quiet = false;
};

struct Context {
    Globals globals;
    TerminalUi ui;
    SecretStore_V *secrets = nullptr; // where the photo service's tokens are kept
};

// What a command was given, as its declaration names it: the arguments in order, and the options by
// their long name without the dashes.
struct CommandArgs {
    QStringList arguments;
    QHash<QString, QString> values;
    QSet<QString> flags;
    bool has(const char *name) const { return flags.contains(QLatin1String(name)); }
    bool hasValue(const char *name) const { return values.contains(QLatin1String(name)); }
    QString value(const char *name) const { return values.value(QLatin1String(name)); }
};

// The project manager, photo manager and document of one invocation. A project opened here is saved by
// `finish` and always closed, so no working copy outlives the command.
class Workbench {
public:
    Workbench(TerminalUi &ui, const Globals &globals);
    ~Workbench();
    Workbench(const Workbench &) = delete;
    Workbench &operator=(const Workbench &) = delete;

    // Sets everything up; an exit code.
    int setUp();
    // Opens a project of the workspace; an exit code.
    int open(const QString &name);
    // Saves the open project unless the command was interrupted or `save` is false, and closes it. The
    // exit code: `code`, or a failure when the command showed an error.
    int finish(int code, bool save = true);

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

// Tells a command line that cannot be done as given, with where to find the command's help; gives the
// exit code for it.
int UsageError(const QString &text, const char *command);

// Runs `work` on the project named by the first argument, then saves (when `save`) and closes it.
int OnProject(Context &context, const CommandArgs &args, bool save, const std::function<int(Workbench &)> &work);

// The exit code of a document command's outcome.
int OutcomeCode(CommandOutcome outcome);

// Link settings from --port / --scan; none, with `error` empty, to use the options.
std::optional<LinkSettings_S> LinkSettingsFrom(const CommandArgs &args, PortProvider_V &ports, QString *error);

// ---- texts ----
// The standard bias of the time zone times are shown in, minutes.
int DisplayZoneBias();
QString IsoUtc(TimeTicks ticks);
QString IsoLocal(TimeTicks ticks);
QString DegreesText(double value);
// Columns padded to their widest cell.
void PrintTable(const QStringList &header, const std::vector<QStringList> &rows);
// The tracks as a numbered table, as --tracks counts them.
void PrintTracks(Workbench &bench, const std::vector<Line *> &tracks);
int MatchedCount(const CPhotoManager &photos);
int PendingCount(const CPhotoManager &photos);

} // namespace pictrail::cli
