#pragma once

// The command line of every program of ours, declared with CLI11: one help layout, --version, and
// the same answer to a command line that cannot be taken.

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pictrail::cmdline {

// The exit code of a command line that is refused.
inline constexpr int kExitUsage = 2;

// Usage first (as manual page generators expect it), then what the program does, its arguments and
// options, and, for a program of commands, every command of every level on a line of its own.
class HelpLayout : public CLI::Formatter {
public:
    HelpLayout();
    std::string make_help(const CLI::App *app, std::string name, CLI::AppFormatMode mode) const override;
    std::string make_description(const CLI::App *app) const override;
    std::string make_subcommands(const CLI::App *app, CLI::AppFormatMode mode) const override;
    std::string make_option_name(const CLI::Option *option, bool positional) const override;
    std::string make_option_opts(const CLI::Option *option) const override;
    std::string make_option_desc(const CLI::Option *option) const override;
    std::string make_subcommand(const CLI::App *command) const override;
    std::string make_footer(const CLI::App *app) const override;
    std::string make_expanded(const CLI::App *command) const override;
};

// Makes `app` a program of ours: --help, --version with the version and build date, the help layout,
// commands listed as "Commands", and a footer with the exit codes. Call before adding commands, which
// inherit the layout.
void SetUpProgram(CLI::App &app);

// The command the words named last: `app` itself, or the innermost of its commands that was given.
const CLI::App &InnermostCommand(const CLI::App &app);

// "pictrail-cli project new" for the command "new" of the command "project".
std::string CommandPath(const CLI::App &command);

// What a refused command line is told, naming the option or argument at fault. Gives an empty text to
// leave it to the standard wording.
using Explanation = std::function<std::string(const CLI::ParseError &error, const CLI::App &command)>;

// What parsing a command line came to, printing nothing.
struct ParseResult_S {
    std::optional<int> exitCode; // set when the program is to end at once
    std::string output;          // the help or version asked for, for standard output
    std::string refusal;         // what is wrong with a refused command line, naming the option
    std::string refusedCommand;  // "pictrail-cli project new": whose help to point to
};
ParseResult_S Examine(CLI::App &app, const std::vector<std::string> &arguments, const Explanation &explain = {});

// Parses `arguments` (without the program's name). None when the program goes on; otherwise the exit
// code to end with: 0 after --help, --help-all or --version (printed on standard output), kExitUsage
// for a command line that is refused, told on standard error as "NAME: WHAT" and "Try 'NAME --help'.".
std::optional<int> Parse(CLI::App &app, const std::vector<std::string> &arguments, const Explanation &explain = {});
std::optional<int> Parse(CLI::App &app, int argc, const char *const *argv, const Explanation &explain = {});

// Whether a word of a command line is an option: "-1h30m" is a value (a time shift, a negative number).
bool LooksLikeOption(const std::string &word);
// What a word no command or option takes is told as: "unknown option '--x'" or "unexpected argument 'x'".
std::string UnexpectedWord(const std::string &word);

// Tells a refused command line on standard error, pointing to the help of `command` ("pictrail-cli
// read-log"), whose first word names the program; gives kExitUsage.
int Refuse(const std::string &command, const std::string &what);

} // namespace pictrail::cmdline
