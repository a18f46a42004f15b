/*
 * Computes shell completion candidates for the word being typed by replaying the words before it.
 * The replay goes through the global options first, then builds the command name word by word from
 * the command table, then handles that command's options and positional arguments. Along the way
 * it tracks which option still waits for a value, whether "--" ended the options, and any
 * --workspace given, so project names come from that workspace. valuesOf turns the resulting value
 * kind into literal candidates, into machine-dependent lists from CompletionSources_S, or into
 * "@files"/"@dirs" requests that the shell expands itself. Only literal candidates are filtered by
 * the typed prefix.
 */
#include "completion.h"

#include "command_table.h"
#include "commands.h"

#include "export/track_import.h"
#include "logger/serial_port.h"
#include "project/project_mgr.h"
#include "store/settings.h"

#include <QDir>

namespace pictrail::cli {

namespace {

// The declaration of the option `word` names ("--tracks" or "--tracks=all"), among `options`.
const OptionSpec_S *optionNamed(const QString &word, const std::vector<OptionSpec_S> &options)
{
    // Only the part before '=' is compared, so "--tracks=all" finds the same option as "--tracks".
    // A word without '=' is compared whole.
    const QString name = word.section(QLatin1Char('='), 0, 0);
    for (const OptionSpec_S &option : options) {
        // option.names is a comma-separated list of spellings of one option. The first option
        // holding the name is returned, and an unknown name gives nullptr.
        for (const QString &each : QString::fromLatin1(option.names).split(QLatin1Char(','))) {
            if (each == name)
                return &option;
        }
    }
    return nullptr;
}

// Kinds that are free input (text, whole numbers, time shifts, cameras) fall through to an empty
// list, so nothing is offered for them.
QStringList valuesOf(ValueKind kind, const QString &workspace, const CompletionSources_S &sources)
{
    switch (kind) {
    case ValueKind::Project:
        return sources.projects(workspace);
    case ValueKind::Archive:
        return {QStringLiteral("@files zvm")};
    case ValueKind::PhotoPath:
        return {QStringLiteral("@files jpg jpeg tif tiff")};
    case ValueKind::KmzFile:
        return {QStringLiteral("@files kmz")};
    case ValueKind::PageFile:
        return {QStringLiteral("@files html htm")};
    case ValueKind::TrackFile:
        return {QStringLiteral("@files gpx nmea kml")};
    case ValueKind::TrackFileToRead:
        // The readable track formats come from the import code, so this request follows whatever
        // TrackFileSuffixes holds, joined by spaces after "@files ".
        return {QStringLiteral("@files ") + TrackFileSuffixes().join(u' ')};
    case ValueKind::Folder:
        return {QStringLiteral("@dirs")};
    case ValueKind::Port:
        return sources.ports();
    case ValueKind::TrackChoice:
        return {QStringLiteral("all"), QStringLiteral("none")};
    case ValueKind::OptionName:
        return OptionNames();
    case ValueKind::MatchMethod: {
        QStringList names;
        for (const std::string &name : MatchMethodNames())
            names << QString::fromStdString(name);
        return names;
    }
    case ValueKind::Text:
    case ValueKind::WholeNumber:
    case ValueKind::TimeShift:
    case ValueKind::Camera:
        break;
    }
    return {};
}

// Options are offered by their long name only, each with "--" in front.
QStringList longNames(const std::vector<OptionSpec_S> &options)
{
    QStringList names;
    for (const OptionSpec_S &option : options)
        names << QStringLiteral("--") + LongName(option);
    return names;
}

} // namespace

CompletionSources_S SystemCompletionSources()
{
    CompletionSources_S sources;
    // An empty workspace falls back to the stored workspace setting, then to the project manager's
    // default. Project names are the subfolder names of that folder, sorted by name.
    sources.projects = [](const QString &workspace) {
        QString folder = workspace.isEmpty() ? GetWorkspace_Location() : workspace;
        if (folder.isEmpty())
            folder = ProjectMgr::defaultWorkspace();
        // Hidden folders are no projects (an import being unpacked).
        return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    };
    // A fresh SystemPorts_C is listed on every call, so the ports are those present when
    // completion runs.
    sources.ports = [] {
        QStringList names;
        SystemPorts_C ports;
        for (const PortInfo_S &port : ports.listPorts())
            names << port.name;
        return names;
    };
    return sources;
}

QStringList Completions(const QStringList &words, const CompletionSources_S &sources)
{
    // An empty list means nothing is typed yet. The last word is the one being completed, so the
    // replay below stops before it (i + 1 < size).
    const QString typed = words.isEmpty() ? QString() : words.back();
    QString workspace;
    QString commandName;
    const CommandSpec_S *command = nullptr;
    const OptionSpec_S *awaitingValue = nullptr; // the option the typed word is the value of
    qsizetype argumentsGiven = 0;
    bool optionsEnded = false;
    std::vector<OptionSpec_S> options = GlobalOptions();
    // Example: for {"--workspace", "/w", "info", ""}, word 0 is the workspace option and waits for
    // a value. Word 1 is taken as the workspace "/w". Word 2 matches the command "info" and adds
    // its options. The typed "" is then completed as the first argument's kind.
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        const QString &word = words[i];
        if (awaitingValue != nullptr) {
            if (LongName(*awaitingValue) == QLatin1String("workspace"))
                workspace = word;
            awaitingValue = nullptr;
            continue;
        }
        // A lone "--" ends option parsing, and later words starting with '-' count as command
        // words or arguments.
        if (!optionsEnded && word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // A dash followed by a digit, as in "-10s", is a value such as a negative time shift, not
        // an option. A lone "-" is not an option either.
        if (!optionsEnded && word.startsWith(QLatin1Char('-')) && word.size() > 1 && !word[1].isDigit()) {
            const OptionSpec_S *option = optionNamed(word, options);
            // The "--workspace=PATH" form sets the workspace here. The space-separated form is
            // caught through awaitingValue above.
            if (option != nullptr && LongName(*option) == QLatin1String("workspace") && word.contains('='))
                workspace = word.section(QLatin1Char('='), 1);
            // The next word is consumed only by options that take a value, have no bare form, and
            // did not carry the value after '='.
            if (option != nullptr && option->valueName != nullptr && option->bareValue == nullptr &&
                !word.contains(QLatin1Char('=')))
                awaitingValue = option;
            continue;
        }
        // Once a command is known, every further non-option word is a positional argument.
        if (command != nullptr) {
            ++argumentsGiven;
            continue;
        }
        // Command names may span several words ("project new"), so words are joined with spaces
        // until one equals a table entry. Each match appends that command's options to the ones
        // allowed.
        commandName = commandName.isEmpty() ? word : commandName + QLatin1Char(' ') + word;
        for (const CommandSpec_S &spec : Commands()) {
            if (commandName == QLatin1String(spec.name)) {
                command = &spec;
                options.insert(options.end(), spec.options.begin(), spec.options.end());
            }
        }
    }

    QStringList candidates;
    // The first matching case decides. A pending option value wins over everything, then an option
    // being typed, then command words, then arguments.
    if (awaitingValue != nullptr) {
        candidates = valuesOf(awaitingValue->kind, workspace, sources);
    } else if (!optionsEnded && typed.startsWith(QLatin1Char('-'))) {
        // After a dash, every option allowed so far is offered, the global ones and the command's,
        // plus --help.
        candidates = longNames(options) << QStringLiteral("--help");
    } else if (command == nullptr) {
        // The commands, or those of the group named so far.
        const QString prefix = commandName.isEmpty() ? QString() : commandName + QLatin1Char(' ');
        for (const CommandSpec_S &spec : Commands()) {
            const QString name = QLatin1String(spec.name);
            if (name.startsWith(prefix)) {
                // Example: with commandName "logger" the prefix is "logger ". The entry "logger
                // status" yields "status", the next word of the group. The check below drops
                // repeats when several entries share that word.
                const QString next = name.mid(prefix.size()).section(QLatin1Char(' '), 0, 0);
                if (!candidates.contains(next))
                    candidates << next;
            }
        }
    } else if (!command->arguments.empty()) {
        const std::vector<ArgumentSpec_S> &arguments = command->arguments;
        const ArgumentSpec_S &last = arguments.back();
        // Arguments are filled in order. Past the last declared one, only a OneOrMore last
        // argument keeps offering its kind, otherwise nothing is offered.
        if (argumentsGiven < static_cast<qsizetype>(arguments.size()))
            candidates = valuesOf(arguments[static_cast<std::size_t>(argumentsGiven)].kind, workspace, sources);
        else if (last.count == ArgumentSpec_S::Count::OneOrMore)
            candidates = valuesOf(last.kind, workspace, sources);
    }
    QStringList offered;
    for (const QString &candidate : candidates) {
        // '@' lines are requests to the shell and pass unfiltered. Literal candidates must start
        // with the typed word, so an empty typed word keeps them all.
        if (candidate.startsWith(QLatin1Char('@')) || candidate.startsWith(typed))
            offered << candidate;
    }
    return offered;
}

} // namespace pictrail::cli
