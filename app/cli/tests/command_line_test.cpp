// pictrail-cli's command line taken apart in process: what each line parses to, what is refused and why,
// and what the shell is offered to complete a word.
#include "command_table.h"
#include "completion.h"

#include <gtest/gtest.h>

using namespace pictrail;
using namespace pictrail::cli;

namespace {

// Joins the words with spaces, so a failing case names its line.
std::string describe(const QStringList &line)
{
    return line.join(' ').toStdString();
}

// The option values and flags of a parse as "name=value" and "name", sorted.
QStringList optionsOf(const CommandArgs &args)
{
    // Values are read as key and value pairs and flags are appended. Sorting then makes the
    // comparison independent of the order in which either container holds them.
    QStringList options;
    for (auto value = args.values.begin(); value != args.values.end(); ++value)
        options << value.key() + '=' + value.value();
    for (const QString &flag : args.flags)
        options << flag;
    options.sort();
    return options;
}

} // namespace

TEST(APictrailCliLine, parsesEachCommandWithItsArgumentsOptionsAndTheGlobalOptionsAnywhere)
{
    // Fields a case leaves out expect no workspace, the Ask policy, no wait and not quiet.
    struct Case {
        QStringList line;
        const char *command;
        QStringList arguments;
        QStringList options;
        QString workspace = {};
        AnswerPolicy answers = AnswerPolicy::Ask;
        int waitSeconds = 0;
        bool quiet = false;
    };
    // These cases cover both "--opt value" and "--opt=value", and global options before or after
    // the command. "--" ends the options, so "-2d" becomes an argument. A repeated option keeps
    // its last value, a bare --wait means 60 seconds, and a two-word command is named like
    // "project new".
    const Case cases[] = {
        {{"read-log", "Trip", "--tracks", "1,3", "--port=/dev/ttyUSB0"},
         "read-log",
         {"Trip"},
         {"port=/dev/ttyUSB0", "tracks=1,3"}},
        {{"--workspace", "/w", "-y", "shift-time", "Trip", "-1h30m", "--quiet"},
         "shift-time",
         {"Trip", "-1h30m"},
         {},
         "/w",
         AnswerPolicy::Yes,
         0,
         true},
        {{"shift-time", "Trip", "--", "-2d"}, "shift-time", {"Trip", "-2d"}, {}},
        // An option given twice takes its last value.
        {{"export-tracks", "Trip", "a.gpx", "--tracks", "1", "--tracks=2-3"}, "export-tracks", {"Trip", "a.gpx"},
         {"tracks=2-3"}},
        {{"add-photos", "Trip", "a.jpg", "photos", "--wait"}, "add-photos", {"Trip", "a.jpg", "photos"}, {}, {},
         AnswerPolicy::Ask, 60},
        {{"info", "--json", "Trip", "--wait=5", "--no"}, "info", {"Trip"}, {"json"}, {}, AnswerPolicy::No, 5},
        {{"project", "new", "Alps", "--template", "Hiking"}, "project new", {"Alps"}, {"template=Hiking"}},
        {{"project", "import", "a.zvm", "b.zvm"}, "project import", {"a.zvm", "b.zvm"}, {}},
        {{"logger", "config", "--period", "10", "--scan"}, "logger config", {}, {"period=10", "scan"}},
        {{"options"}, "options", {}, {}},
        {{"options", "DistanceUnit", "1"}, "options", {"DistanceUnit", "1"}, {}},
    };
    for (const Case &c : cases) {
        const ParsedLine_S parsed = ParseCommandLine(c.line);
        // A line that names a command to run leaves exitCode false. Otherwise the refusal text is
        // printed with the failure.
        ASSERT_FALSE(parsed.exitCode) << describe(c.line) << ": " << parsed.refusal.toStdString();
        ASSERT_NE(parsed.command, nullptr) << describe(c.line);
        // STREQ compares the characters, since both names are C strings.
        EXPECT_STREQ(parsed.command->name, c.command) << describe(c.line);
        EXPECT_EQ(parsed.args.arguments, c.arguments) << describe(c.line);
        EXPECT_EQ(optionsOf(parsed.args), c.options) << describe(c.line);
        EXPECT_EQ(parsed.globals.workspace, c.workspace) << describe(c.line);
        EXPECT_EQ(parsed.globals.answers, c.answers) << describe(c.line);
        EXPECT_EQ(parsed.globals.waitSeconds, c.waitSeconds) << describe(c.line);
        EXPECT_EQ(parsed.globals.quiet, c.quiet) << describe(c.line);
    }
}

// Every refusal gives kExitUsage and no command. The message must contain the expected text, and
// refusedCommand names the help line to point to: the command itself, the command group, or plain
// pictrail-cli for an unknown command.
TEST(APictrailCliLine, refusesWhatItCannotTakeNamingTheOptionOrTheCommandsOwnWords)
{
    struct Case {
        QStringList line;
        const char *refusal;
        const char *helpOf;
    };
    // Some cases check only part of the message: the option's name for "ten", and the start of the
    // range text for -1.
    const Case cases[] = {
        {{"read-log", "Trip", "--speed", "9"}, "unknown option '--speed'", "pictrail-cli read-log"},
        {{"read-log", "Trip", "--tracks"}, "--tracks needs a value", "pictrail-cli read-log"},
        {{"read-log", "Trip", "--tracks", "2-1"}, "--tracks: '2-1' is not a track choice", "pictrail-cli read-log"},
        {{"read-log", "Trip", "--port", "/dev/ttyS0", "--scan"}, "--port excludes --scan", "pictrail-cli read-log"},
        {{"logger", "config", "--period", "70000"}, "--period: Value 70000 not in range 0 to 65535",
         "pictrail-cli logger config"},
        {{"logger", "config", "--distance", "ten"}, "--distance", "pictrail-cli logger config"},
        {{"info", "Trip", "--wait=-1"}, "--wait: Value -1 not in range", "pictrail-cli info"},
        {{"--yes", "--no", "info", "Trip"}, "--yes excludes --no", "pictrail-cli info"},
        {{"shift-time", "Trip", "1.5h"}, "SHIFT: '1.5h' is not a time shift", "pictrail-cli shift-time"},
        {{"export-kmz", "Trip"}, "'export-kmz' takes a project name and a .kmz file", "pictrail-cli export-kmz"},
        {{"map-page", "Trip"}, "'map-page' takes a project name and the page to write (.html)", "pictrail-cli map-page"},
        {{"match", "Trip", "Alps"}, "'match' takes one project name", "pictrail-cli match"},
        {{"options", "DistanceUnit", "1", "2"}, "'options' takes at most a name and a value", "pictrail-cli options"},
        {{"fly"}, "unknown command 'fly'", "pictrail-cli"},
        {{"project", "fly"}, "unknown command 'project fly'", "pictrail-cli project"},
        {{"project"}, "'project' needs one of its commands", "pictrail-cli project"},
    };
    for (const Case &c : cases) {
        const ParsedLine_S parsed = ParseCommandLine(c.line);
        EXPECT_EQ(parsed.exitCode, kExitUsage) << describe(c.line);
        EXPECT_TRUE(parsed.refusal.contains(QLatin1String(c.refusal)))
            << describe(c.line) << ": " << parsed.refusal.toStdString();
        EXPECT_EQ(parsed.refusedCommand, QLatin1String(c.helpOf)) << describe(c.line);
        EXPECT_EQ(parsed.command, nullptr) << describe(c.line);
    }
}

TEST(APictrailCliLine, answersHelpAndVersionWithoutACommandToRun)
{
    // The general help must mention the name of every command in Commands().
    const ParsedLine_S overview = ParseCommandLine({"--help"});
    EXPECT_EQ(overview.exitCode, 0);
    EXPECT_TRUE(overview.output.startsWith("Usage: pictrail-cli [OPTIONS] [COMMAND]"));
    for (const CommandSpec_S &command : Commands())
        EXPECT_TRUE(overview.output.contains(QLatin1String(command.name))) << command.name;

    // Help is asked for in four forms: "help" before the command, --help after or before it, and
    // -h after an argument. Each must give the command's own usage with exit code 0.
    for (const QStringList &line : {QStringList{"help", "read-log"}, QStringList{"read-log", "--help"},
                                    QStringList{"--help", "read-log"}, QStringList{"read-log", "Trip", "-h"}}) {
        const ParsedLine_S help = ParseCommandLine(line);
        EXPECT_EQ(help.exitCode, 0) << describe(line);
        EXPECT_TRUE(help.output.startsWith("Usage: pictrail-cli read-log [OPTIONS] PROJECT")) << describe(line);
        EXPECT_TRUE(help.output.contains("--tracks CHOICE")) << describe(line);
    }

    const ParsedLine_S version = ParseCommandLine({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Only the start is fixed, because the text after "(built " varies.
    EXPECT_TRUE(version.output.startsWith("pictrail-cli 0.1.0 (built ")) << version.output.toStdString();

    // No command at all: the overview, and the code of a line that cannot be done.
    const ParsedLine_S nothing = ParseCommandLine({"--quiet"});
    // Global options alone, with no command, print the general usage but exit with kExitUsage.
    EXPECT_EQ(nothing.exitCode, kExitUsage);
    EXPECT_TRUE(nothing.output.startsWith("Usage: pictrail-cli"));
}

TEST(AShellCompletion, offersCommandsOptionsProjectsPortsAndFilesByWhereTheWordStands)
{
    QStringList workspacesAsked;
    // The sources are callbacks, so the test supplies fixed projects and ports and records which
    // workspace each project lookup asked for.
    CompletionSources_S sources;
    sources.projects = [&](const QString &workspace) {
        workspacesAsked << workspace;
        return QStringList{"Alps", "Trip"};
    };
    sources.ports = [] { return QStringList{"/dev/ttyACM0", "/dev/ttyUSB0"}; };
    struct Case {
        QStringList words;
        QStringList offered;
    };
    // These cases cover prefixes of commands and subcommands, subcommands in a fixed order that is
    // not alphabetical, and project names where a project stands. A word past a command's
    // arguments gets nothing. File and folder positions return a "@files …" or "@dirs" directive
    // for the shell instead of names, and option values come from their own choices. A word after
    // "--" is not treated as an option.
    const Case cases[] = {
        {{"pro"}, {"project"}},
        {{"project", ""}, {"list", "new", "import", "export", "delete"}},
        {{"logger", "c"}, {"config", "clear"}},
        {{"info", ""}, {"Alps", "Trip"}},
        {{"-q", "write-gps", "T"}, {"Trip"}},
        {{"match", "Trip", ""}, {}},
        {{"add-photos", "Trip", "a.jpg", ""}, {"@files jpg jpeg tif tiff"}},
        {{"export-tracks", "Trip", "tr"}, {"@files gpx nmea kml"}},
        {{"project", "import", ""}, {"@files zvm"}},
        {{"read-log", "Trip", "--tracks", ""}, {"all", "none"}},
        {{"read-log", "Trip", "--port", "/dev/ttyU"}, {"/dev/ttyUSB0"}},
        {{"read-log", "Trip", "--t"}, {"--tracks"}},
        {{"--workspace", ""}, {"@dirs"}},
        {{"options", "Dist"}, {"DistanceUnit"}},
        {{"shift-time", "Trip", "--", "-"}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Completions(c.words, sources), c.offered) << describe(c.words);

    // Projects come from the workspace the line names, in either form, or from the options'.
    workspacesAsked.clear();
    // The workspace is given as a separate word, in the = form, and not at all. The empty string
    // in the third place is what a line without --workspace passes.
    Completions({"--workspace", "/a", "info", ""}, sources);
    Completions({"--workspace=/b", "info", ""}, sources);
    Completions({"info", ""}, sources);
    EXPECT_EQ(workspacesAsked, (QStringList{"/a", "/b", ""}));
}
