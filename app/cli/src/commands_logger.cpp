/*
 * Commands that talk to a GPS logger: reading its log into a project, showing its recording rules,
 * changing them and clearing the log. Each one first settles the link with chosenLink, and returns
 * a usage error before any project or port is opened. ReadLog and LoggerClear hand the link to the
 * document's own commands, while LoggerStatus drives a LoggerLink itself. LoggerConfig installs a
 * handler on the UI and then runs the document's Config GPS command, which calls that handler, so
 * the read, change and write happen inside that command and an exit code captured by reference
 * carries the result back.
 */
#include "commands.h"

#include "cli_args.h"

#include "core/ui_text.h"
#include "logger/logger_config.h"
#include "store/settings.h"

namespace pictrail::cli {

namespace {

// The link the command names, or the options' when it names none; none, with `error` set, when the
// port it names is not there.
bool chosenLink(const CommandArgs &args, PortProvider_V &ports, std::optional<LinkSettings_S> *link, QString *error)
{
    *link = LinkSettingsFrom(args, ports, error);
    // Fails only when no link came back and an error was set; no link with an empty error means
    // the command named none, and the options' link is used later.
    return link->has_value() || error->isEmpty();
}

} // namespace

int ReadLog(Context &context, const CommandArgs &args)
{
    QString error;
    // --tracks is parsed before the project opens, so a bad choice is a usage error; the parsed
    // choice goes to the UI for the document's read to use.
    if (args.hasValue("tracks")) {
        const std::optional<TrackChoice_S> choice = ParseTrackChoice(args.value("tracks"), &error);
        if (!choice)
            return UsageError(error, "read-log");
        context.ui.setTrackChoice(*choice);
    }
    SystemPorts_C ports;
    std::optional<LinkSettings_S> link;
    if (!chosenLink(args, ports, &link, &error))
        return UsageError(error, "read-log");
    return OnProject(context, args, true, [&](Workbench &bench) {
        // The link is set before OnReadLog so the read uses the port the command chose.
        bench.doc().setLinkSettings(link);
        // A snapshot of the track pointers: any pointer missing from it after the read is a new
        // track, e.g. before {A, B} and after {A, B, C} gives added {C}.
        const std::vector<Line *> before = bench.store().liveObjects<Line>();
        const int code = OutcomeCode(bench.doc().OnReadLog());
        // On failure the outcome's code is returned and nothing is printed.
        if (code != kExitOk)
            return code;
        std::vector<Line *> added;
        for (Line *track : bench.store().liveObjects<Line>()) {
            if (std::find(before.begin(), before.end(), track) == before.end())
                added.push_back(track);
        }
        PrintOut(QStringLiteral("Added %1 track(s) to '%2':").arg(added.size()).arg(bench.projects().projectName()));
        PrintTracks(bench, added);
        // The match summary is printed only when the project has photos.
        if (bench.photos().count() > 0)
            PrintOut(QStringLiteral("%1 of %2 photo(s) matched to tracks")
                         .arg(MatchedCount(bench.photos()))
                         .arg(bench.photos().count()));
        return kExitOk;
    });
}

int LoggerStatus(Context &context, const CommandArgs &args)
{
    QString error;
    SystemPorts_C ports;
    std::optional<LinkSettings_S> settings;
    if (!chosenLink(args, ports, &settings, &error))
        return UsageError(error, "logger status");
    // The progress window must outlive the link, since LinkProgressOver reports into it.
    std::unique_ptr<ProgressWindow_V> window = context.ui.startProgress(UiText(kTextConnecting));
    LoggerLink link(settings.value_or(LinkSettingsFromOptions()), ports, LinkProgressOver(*window));
    // Messages from the link are shown to the user as errors.
    link.setMessageHandler([&](const QString &text) { context.ui.showMessage(text, MessageKind::Error); });
    LogCriteria_S criteria;
    const int result = ReadLogStatus(link, criteria);
    // The window is closed before any message, so the progress display is gone when an error is
    // shown.
    window.reset();
    // An empty result message is not shown; a cancel exits as interrupted, any other failure as
    // failed.
    if (result != kLinkOk) {
        const QString message = LinkResultMessage(result);
        if (!message.isEmpty())
            context.ui.showMessage(message, MessageKind::Error);
        return result == kLinkCancelled ? kExitInterrupted : kExitFailed;
    }
    // The port is remembered only after a status read succeeded.
    RememberLoggerPort(link);
    PrintOut(QStringLiteral("Logger on %1").arg(link.portName()));
    // minTime and maxTime are seconds and minDistance is metres, as read from the logger into
    // criteria.
    PrintOut(QStringLiteral("  records a point every %1 s at the least and %2 s at the most")
                 .arg(criteria.minTime)
                 .arg(criteria.maxTime));
    PrintOut(QStringLiteral("  and every %1 m at the least (0: no distance rule)").arg(criteria.minDistance));
    return kExitOk;
}

int LoggerConfig(Context &context, const CommandArgs &args)
{
    // Whole numbers in range: the command line checked them.
    auto number = [&](const char *name) -> std::optional<int> {
        // An option not given stays nullopt, so only the values named are changed later.
        return args.hasValue(name) ? std::optional<int>(args.value(name).toInt()) : std::nullopt;
    };
    const std::optional<int> period = number("period");
    const std::optional<int> distance = number("distance");
    // At least one of --period and --distance must be given; otherwise nothing is connected.
    if (!period && !distance)
        return UsageError(QStringLiteral("say what to change: --period SECONDS and/or --distance METRES"),
                          "logger config");
    QString error;
    SystemPorts_C ports;
    std::optional<LinkSettings_S> settings;
    if (!chosenLink(args, ports, &settings, &error))
        return UsageError(error, "logger config");

    // The workbench is set up without opening any project.
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    int code = kExitOk;
    // The document's "Config GPS..." command, answered from the command line.
    context.ui.setLoggerConfiguration([&] {
        // The command's link, or the options' when it named none.
        const LinkSettings_S link = settings.value_or(LinkSettingsFromOptions());
        LogCriteria_S criteria;
        {
            std::unique_ptr<ProgressWindow_V> window = context.ui.startProgress(UiText(kTextConnecting));
            LoggerLink reader(link, ports, LinkProgressOver(*window));
            // A failed read sets the exit code and returns from the handler before anything is
            // written.
            if (const int result = ReadLogStatus(reader, criteria); result != kLinkOk) {
                window.reset();
                context.ui.showMessage(LinkResultMessage(result), MessageKind::Error);
                code = kExitFailed;
                return;
            }
        }
        // The logger's current values are kept for anything not given: with --period 10 only
        // minTime becomes 10, and maxTime and minDistance stay as read.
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
        // The port and the new period and distance are stored in the options only after the write
        // succeeded.
        RememberLoggerPort(writer);
        SetGPSLogPeriod(static_cast<int>(criteria.minTime));
        SetGPSLogDistance(static_cast<int>(criteria.minDistance));
        PrintOut(QStringLiteral("Logger on %1 now records every %2 s and every %3 m")
                     .arg(writer.portName())
                     .arg(criteria.minTime < 1 ? 5 : criteria.minTime)
                     .arg(criteria.minDistance));
    });
    // This runs the handler set above; whatever it left in code is returned.
    bench.doc().OnConfigGps();
    return code;
}

int LoggerClear(Context &context, const CommandArgs &args)
{
    QString error;
    SystemPorts_C ports;
    std::optional<LinkSettings_S> settings;
    if (!chosenLink(args, ports, &settings, &error))
        return UsageError(error, "logger clear");
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    // The chosen link goes to the document before OnClearLog so the clear uses it.
    bench.doc().setLinkSettings(settings);
    const CommandOutcome outcome = bench.doc().OnClearLog();
    if (outcome == CommandOutcome::Done)
        PrintOut(QStringLiteral("The logger's log is cleared."));
    // A cancel with no user interrupt pending is a failure; an interrupted cancel, and every other
    // outcome, map through OutcomeCode.
    return outcome == CommandOutcome::Cancelled && !InterruptRequested() ? kExitFailed : OutcomeCode(outcome);
}

} // namespace pictrail::cli
