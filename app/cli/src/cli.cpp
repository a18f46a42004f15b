/*
 * Turns a pictrail-cli command line into the run of one command. A CommandLine builds a CLI11 tree
 * from the command table: the global options on top, one subcommand per group such as "project",
 * and each table entry under its group or the top. It records which table entry belongs to each
 * CLI::App it makes. parse lets cmdline::Examine run CLI11, then reads back the innermost command,
 * its arguments and flags, and the global options. RunCli answers shell completion first, then
 * parses and prints any help or refusal; only when a command is left does it check the shipped
 * data and run the command with a Context built from the globals.
 */
#include "cli.h"

#include "cli_context.h"
#include "command_table.h"
#include "completion.h"

#include "cli_args.h"
#include "cmdline/program.h"
#include "core/app_folders.h"

#include <QFileInfo>

#include <cstdio>

#include <map>
#include <set>

namespace pictrail::cli {

namespace {

constexpr const char *kProgram = "pictrail-cli";
constexpr const char *kAbout = "Geotags photos with the tracks of a GPS data logger. Each command opens its project, "
                               "works, saves and closes it.";
constexpr const char *kExample = "Example: pictrail-cli project new Trip && pictrail-cli read-log Trip && "
                                 "pictrail-cli add-photos Trip ~/Pictures/trip && pictrail-cli write-gps Trip";
constexpr const char *kEveryCommand = "Every command also takes --workspace DIR, --yes, --no, --wait[=S] and --quiet "
                                      "(see 'pictrail-cli --help').";
constexpr const char *kExitStatus = "Exit status: 0 when done, 1 when it failed, 2 for a command line it cannot "
                                    "take, 130 when interrupted.";

// A check of a value by one of the parsers of cli_args.h, telling what is wrong with it.
template <typename Parser>
CLI::Validator checkedBy(Parser parse, const char *what)
{
    // CLI11 takes an empty returned string as a passed check and any other string as the error to
    // report, so the parser's own sentence reaches the user.
    return CLI::Validator(
        [parse](std::string &value) -> std::string {
            QString error;
            return parse(QString::fromStdString(value), &error) ? std::string() : error.toStdString();
        },
        what);
}

// Declares one option in one of three forms. A spec without a value name makes a plain flag. A
// spec with a bare value makes a flag that may also take a value: "--wait" alone takes the bare
// value "60", and "--wait=30" takes 30. Any other spec makes an option that needs a value. It then
// adds the check its kind asks for.
CLI::Option *declare(CLI::App &command, const OptionSpec_S &spec)
{
    CLI::Option *option = nullptr;
    if (spec.valueName == nullptr) {
        option = command.add_flag(spec.names)->description(spec.help);
    } else if (spec.bareValue != nullptr) {
        // CLI11 reads "name{default}" as a flag whose value, when none is written, is the default;
        // option_text makes the help show "[=S]" beside the name.
        option = command.add_flag(std::string(spec.names) + '{' + spec.bareValue + '}')->description(spec.help);
        option->option_text(std::string("[=") + spec.valueName + ']');
    } else {
        option = command.add_option(spec.names)->description(spec.help)->type_name(spec.valueName);
    }
    switch (spec.kind) {
    case ValueKind::WholeNumber:
        // The range told in words, not as CLI11 writes it beside the value's name.
        option->check(CLI::Range(spec.lowest, spec.highest).description(""));
        // For --max-gap the help becomes "interpolate only between points at most S seconds apart,
        // 0 to 1000000".
        option->description(std::string(spec.help) + ", " + std::to_string(spec.lowest) + " to " +
                            std::to_string(spec.highest));
        break;
    case ValueKind::TrackChoice:
        option->check(checkedBy(ParseTrackChoice, ""));
        break;
    case ValueKind::MatchMethod:
        // Only the names MatchMethodNames gives are taken; the empty description keeps CLI11 from
        // listing them beside the value's name, since the help text already does.
        option->check(CLI::IsMember(MatchMethodNames()).description(""));
        break;
    case ValueKind::Folder:
        // An empty "--workspace ''" is refused here, so globals() never turns an empty name into
        // an absolute path.
        option->check(CLI::Validator([](std::string &value) { return value.empty() ? "needs a folder" : ""; }, ""));
        break;
    default:
        break;
    }
    return option;
}

// Declares the options; those without a value join `flags`.
void declareAll(CLI::App &command, const std::vector<OptionSpec_S> &specs, std::set<const CLI::Option *> &flags)
{
    std::vector<CLI::Option *> options;
    for (const OptionSpec_S &spec : specs) {
        options.push_back(declare(command, spec));
        if (spec.valueName == nullptr)
            flags.insert(options.back());
    }
    // The exclusions are set in a second pass because CLI11 finds an excluded option by name among
    // those already declared: --port excludes --scan, which is declared after it. CLI11 makes each
    // exclusion work both ways.
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].excludes != nullptr)
            options[i]->excludes(specs[i].excludes);
    }
}

void declare(CLI::App &command, const ArgumentSpec_S &spec)
{
    // A name without dashes makes CLI11 declare a positional argument; positionals are filled in
    // declaration order.
    CLI::Option *argument = command.add_option(spec.name)->description(spec.help);
    if (spec.count == ArgumentSpec_S::Count::OneOrMore)
        argument->expected(1, CLI::detail::expected_max_vector_size)->allow_extra_args();
    // Only an argument declared Optional may be left out.
    if (spec.count != ArgumentSpec_S::Count::Optional)
        argument->required();
    if (spec.kind == ValueKind::TimeShift)
        argument->check(checkedBy(ParseTimeShift, ""));
}

// The command line of pictrail-cli, built from the command table.
class CommandLine {
public:
    // Builds the whole tree once: global options on the top, one subcommand per group, then each
    // table command under its group when its name has two words, or under the top when it has one.
    CommandLine() : m_app(kAbout, kProgram)
    {
        cmdline::SetUpProgram(m_app);
        m_app.set_help_all_flag("--help-all", "Show the help of every command, and exit");
        m_app.fallthrough(); // the options of every command may follow the command's words
        // CLI11 copies a parent's footer into each subcommand made after it, so every command's
        // help ends with this note on the common options; the top level's own footer is replaced
        // with the example once all commands exist.
        m_app.footer(std::string(kEveryCommand) + "\n" + kExitStatus);
        declareAll(m_app, GlobalOptions(), m_flags);
        std::map<std::string, CLI::App *> groups;
        for (const CommandGroup_S &group : CommandGroups())
            groups[group.name] = m_app.add_subcommand(group.name, group.summary)->require_subcommand(1);
        for (const CommandSpec_S &spec : Commands()) {
            const QStringList words = QString::fromLatin1(spec.name).split(QLatin1Char(' '));
            CLI::App *parent = words.size() > 1 ? groups.at(words.front().toStdString()) : &m_app;
            CLI::App *command = parent->add_subcommand(words.back().toStdString(), spec.summary);
            for (const ArgumentSpec_S &argument : spec.arguments)
                declare(*command, argument);
            declareAll(*command, spec.options, m_flags);
            // This map from a CLI::App back to its spec is how command() and explain find the
            // table entry for what CLI11 parsed.
            m_specs[command] = &spec;
        }
        m_app.footer(std::string(kExample) + "\n\n" + kExitStatus);
    }

    // What the line asks for, without doing it.
    ParsedLine_S parse(const QStringList &arguments)
    {
        std::vector<std::string> words;
        for (const QString &argument : arguments)
            words.push_back(argument.toStdString());
        // "help COMMAND" is "COMMAND --help".
        if (!words.empty() && words.front() == "help") {
            // "help read-log" becomes "read-log --help", and "help" alone becomes "--help".
            words.erase(words.begin());
            words.push_back("--help");
        }
        const cmdline::ParseResult_S result =
            cmdline::Examine(m_app, words, [this](const CLI::ParseError &error, const CLI::App &command) {
                return explain(error, command);
            });
        ParsedLine_S line;
        line.exitCode = result.exitCode;
        line.output = QString::fromStdString(result.output);
        line.refusal = QString::fromStdString(result.refusal);
        line.refusedCommand = QString::fromStdString(result.refusedCommand);
        // Examine sets an exit code when nothing is to run. That happens after help (0) as well as
        // after an error, and the output or refusal then says all there is.
        if (line.exitCode)
            return line;
        line.command = command();
        if (line.command == nullptr) {
            // Only global options: the overview, as for a command line that names no command.
            line.output = QString::fromStdString(m_app.help());
            line.exitCode = kExitUsage;
            return line;
        }
        line.args = commandArgs();
        line.globals = globals();
        return line;
    }

    const CommandSpec_S *command() const
    {
        // Groups and the top level have no entry, so a line that names no command gives null.
        const auto found = m_specs.find(&cmdline::InnermostCommand(m_app));
        return found == m_specs.end() ? nullptr : found->second;
    }

    // What the command was given, by the names its declaration uses.
    CommandArgs commandArgs() const
    {
        CommandArgs args;
        const CLI::App &command = cmdline::InnermostCommand(m_app);
        for (const CLI::Option *option : command.get_options()) {
            // Options not given are skipped, as are the help flags CLI11 adds to each command, so
            // only what the user wrote is passed on.
            if (option->count() == 0 || option == command.get_help_ptr() || option == command.get_help_all_ptr())
                continue;
            if (option->get_positional()) {
                // Positionals are visited in declaration order, so arguments hold PROJECT first
                // and then the rest, e.g. "Trip", "a.jpg", "b.jpg".
                for (const std::string &value : option->results())
                    args.arguments << QString::fromStdString(value);
                continue;
            }
            // get_single_name gives the long name without dashes ("-y,--yes" gives "yes"), the key
            // under which commands look the option up.
            const QString name = QString::fromStdString(option->get_single_name());
            // Flags are kept by name only; a value option keeps its last value, so "--size 640
            // --size 800" gives 800.
            if (m_flags.count(option) > 0)
                args.flags.insert(name);
            else
                args.values.insert(name, QString::fromStdString(option->results().back()));
        }
        return args;
    }

    Globals globals() const
    {
        // The global options are declared on the top level, and fallthrough lets them be parsed
        // there wherever they stand, so they are read from m_app and not from the command.
        Globals globals;
        if (const CLI::Option *workspace = m_app.get_option("--workspace"); workspace->count() > 0)
            globals.workspace = QFileInfo(QString::fromStdString(workspace->as<std::string>())).absoluteFilePath();
        if (m_app.get_option("--yes")->count() > 0)
            globals.answers = AnswerPolicy::Yes;
        // --no excludes --yes, so at most one of the two sets the policy.
        if (m_app.get_option("--no")->count() > 0)
            globals.answers = AnswerPolicy::No;
        if (const CLI::Option *wait = m_app.get_option("--wait"); wait->count() > 0)
            globals.waitSeconds = wait->as<int>();
        globals.quiet = m_app.get_option("--quiet")->count() > 0;
        return globals;
    }

private:
    // The command table's own words for arguments that do not fit, and for unknown commands.
    std::string explain(const CLI::ParseError &error, const CLI::App &command) const
    {
        // Only extra words and missing arguments get the table's wording; any other error gives an
        // empty string, as does a leftover word that looks like an option.
        const bool extras = dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr;
        if (!extras && dynamic_cast<const CLI::RequiredError *>(&error) == nullptr)
            return {};
        // remaining(true) also collects the leftover words of subcommands.
        const std::vector<std::string> unexpected = m_app.remaining(true);
        for (const std::string &word : unexpected) {
            if (cmdline::LooksLikeOption(word))
                return {}; // an unknown option, named as such
        }
        // For a table command this is its own sentence, e.g. "'read-log' takes one project name".
        if (const auto found = m_specs.find(&command); found != m_specs.end())
            return found->second->wrongArguments;
        // What CommandPath gives after the program's name starts with one separator, which
        // substr(1) drops; at the top level nothing is left. With " project" and no leftover word
        // the text is "'project' needs one of its commands". With the leftover word "frob" at the
        // top level it is "unknown command 'frob'".
        const std::string path = cmdline::CommandPath(command).substr(std::string(kProgram).size());
        if (unexpected.empty())
            return "'" + path.substr(1) + "' needs one of its commands (see 'pictrail-cli --help')";
        return "unknown command '" + (path.empty() ? "" : path.substr(1) + ' ') + unexpected.front() +
               "' (see 'pictrail-cli --help')";
    }

    CLI::App m_app;
    std::map<const CLI::App *, const CommandSpec_S *> m_specs;
    std::set<const CLI::Option *> m_flags;
};

} // namespace

ParsedLine_S ParseCommandLine(const QStringList &arguments)
{
    // A fresh CommandLine is made for each call, since a CLI::App keeps the results of the line it
    // last parsed.
    CommandLine commandLine;
    return commandLine.parse(arguments);
}

int RunCli(const QStringList &arguments, SecretStore_V &secrets)
{
    // The shell's completion asks with the words typed so far (see pictrail-cli.bash).
    if (arguments.size() > 1 && arguments[1] == QLatin1String("__complete")) {
        for (const QString &line : Completions(arguments.mid(2), SystemCompletionSources()))
            PrintOut(line);
        return kExitOk;
    }
    const ParsedLine_S line = ParseCommandLine(arguments.mid(1));
    // A refusal goes through cmdline::Refuse, which gives the exit code; the parse output is not
    // printed then.
    if (!line.refusal.isEmpty())
        return cmdline::Refuse(line.refusedCommand.toStdString(), line.refusal.toStdString());
    // This is help or overview text from parsing, printed before the exit code is acted on.
    std::fputs(line.output.toStdString().c_str(), stdout);
    if (line.exitCode)
        return *line.exitCode;
    // Checked only now, so help and usage errors still work when the shipped data has a problem.
    if (const QString problem = ShippedDataProblem(); !problem.isEmpty()) {
        PrintError(problem);
        return kExitFailed;
    }
    // Only a command that runs makes files, its temporary ones in a folder of this run.
    const RunTempFolder temporaryFiles;
    Context context;
    context.globals = line.globals;
    context.secrets = &secrets;
    // The answer policy and quiet flag reach the terminal before the command runs, so its first
    // question or progress line already follows them.
    context.ui.setAnswerPolicy(context.globals.answers);
    context.ui.setQuiet(context.globals.quiet);
    // parse sets an exit code whenever it finds no command, so line.command is set here.
    return line.command->run(context, line.args);
}

} // namespace pictrail::cli
