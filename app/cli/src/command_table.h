#pragma once

#include <string>
#include <vector>

// The commands of pictrail-cli, declared once: their words, arguments, options and help. The command
// line is parsed, checked and explained from this table, and completed in the shell from it.

#include "cli_context.h"

#include <vector>

namespace pictrail::cli {

// What an argument or an option's value is, for checking and for completion.
enum class ValueKind {
    Text,
    WholeNumber, // within the option's `lowest` and `highest`
    Project,     // a project of the workspace
    Archive,     // a .zvm file
    PhotoPath,   // a photo file or a folder of them
    KmzFile,
    PageFile,  // .html
    TrackFile, // .gpx, .nmea or .kml
    TrackFileToRead, // any track file the import reads
    Folder,
    Port,        // a serial port
    TrackChoice, // all, none, 1,3,5-7
    TimeShift,   // -1h30m
    OptionName,  // a name the options command knows
    MatchMethod, // earlier, nearest, interpolate
    Camera,      // a camera of the project, by name
};

struct ArgumentSpec_S {
    enum class Count { One, Optional, OneOrMore };
    const char *name; // "PROJECT"
    ValueKind kind;
    const char *help;
    Count count = Count::One;
};

struct OptionSpec_S {
    const char *names;     // "--tracks", or with a short form "-y,--yes"
    const char *valueName; // "CHOICE"; none for an option without a value
    ValueKind kind;
    const char *help;
    int lowest = 0, highest = 0;   // the range of a whole number
    const char *excludes = nullptr; // an option of the same command it cannot go with
    const char *bareValue = nullptr; // the value of an option given without one ("--wait" is "--wait=60")
};

using CommandFunction = int (*)(Context &, const CommandArgs &);

struct CommandSpec_S {
    const char *name;           // "read-log", or a command of a group, "project new"
    const char *summary;        // a line in the overview
    const char *wrongArguments; // what is told when the arguments do not fit
    std::vector<ArgumentSpec_S> arguments;
    std::vector<OptionSpec_S> options;
    CommandFunction run;
};

// Every command, in the order the overview lists them.
const std::vector<CommandSpec_S> &Commands();
// The options every command takes.
const std::vector<OptionSpec_S> &GlobalOptions();
// The groups of commands ("project", "logger") with what each is for.
struct CommandGroup_S {
    const char *name;
    const char *summary;
};
const std::vector<CommandGroup_S> &CommandGroups();

// The long name of an option without its dashes: "yes" for "-y,--yes".
// The words of the matching rules, in the order of MatchMethod.
const std::vector<std::string> &MatchMethodNames();

QString LongName(const OptionSpec_S &option);

// A command line taken apart, before anything is done.
struct ParsedLine_S {
    std::optional<int> exitCode; // set when the line ends at once: help, version, or refused
    QString output;              // the help or version asked for, for standard output
    QString refusal;             // what is wrong with a refused line, naming the option or argument
    QString refusedCommand;      // "pictrail-cli read-log": whose help to point to
    const CommandSpec_S *command = nullptr;
    CommandArgs args;
    Globals globals;
};
// Parses the arguments after the program's name.
ParsedLine_S ParseCommandLine(const QStringList &arguments);

} // namespace pictrail::cli
