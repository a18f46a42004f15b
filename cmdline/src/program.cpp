#include "cmdline/program.h"

#include "cmdline/version.h"

#include <cstdio>
#include <sstream>

namespace pictrail::cmdline {

namespace {

constexpr const char *kExitCodes = "Exit status: 0 when done, 1 when it failed, 2 for a command line it cannot take.";

// Help is read in a terminal of 80 columns.
constexpr std::size_t kLineWidth = 80;

// `text` with each line longer than `width` broken between words, its continuations indented as the
// line itself; lines that fit are kept as they are written.
std::string wrapped(const std::string &text, std::size_t width)
{
    std::string lines;
    std::istringstream source(text);
    std::string line;
    bool first = true;
    while (std::getline(source, line)) {
        if (!first)
            lines += '\n';
        first = false;
        if (line.size() <= width) {
            lines += line;
            continue;
        }
        const std::string indent(line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' '),
                                 ' ');
        std::istringstream words(line);
        std::string word;
        std::size_t used = 0;
        while (words >> word) {
            if (used == 0) {
                lines += indent;
                used = indent.size();
            } else if (used + 1 + word.size() > width) {
                lines += '\n' + indent;
                used = indent.size();
            } else {
                lines += ' ';
                ++used;
            }
            lines += word;
            used += word.size();
        }
    }
    return lines;
}

// CLI11's own wording, reworded where it names nothing ("The following arguments were not expected").
std::string standardWording(const CLI::ParseError &error, const CLI::App &app)
{
    // An unknown option is what to tell first: without it an argument may look missing.
    const std::vector<std::string> extras = app.remaining(true);
    for (const std::string &word : extras) {
        if (LooksLikeOption(word))
            return UnexpectedWord(word);
    }
    if (dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr && !extras.empty())
        return UnexpectedWord(extras.front());
    const std::string what = error.what();
    // "--out: 1 required DIR missing"
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&error) != nullptr && what.ends_with(" missing"))
        return what.substr(0, what.find(':')) + " needs a value";
    return what;
}

} // namespace

bool LooksLikeOption(const std::string &word)
{
    // No option of ours starts with a digit.
    return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
}

std::string UnexpectedWord(const std::string &word)
{
    return (LooksLikeOption(word) ? "unknown option '" : "unexpected argument '") + word + "'";
}

HelpLayout::HelpLayout()
{
    label("Positionals", "Arguments");
    label("SUBCOMMAND", "COMMAND");
    label("SUBCOMMANDS", "COMMANDS");
    column_width(28);
}

std::string HelpLayout::make_help(const CLI::App *app, std::string name, CLI::AppFormatMode mode) const
{
    if (mode == CLI::AppFormatMode::Sub)
        return make_expanded(app);
    std::string text = make_usage(app, name);
    text += make_description(app);
    text += make_positionals(app);
    text += make_groups(app, mode);
    text += make_subcommands(app, mode);
    text += '\n' + make_footer(app);
    // One blank line between parts, however CLI11 ends its groups.
    for (std::size_t gap = text.find("\n\n\n"); gap != std::string::npos; gap = text.find("\n\n\n"))
        text.erase(gap, 1);
    return text;
}

std::string HelpLayout::make_description(const CLI::App *app) const
{
    const std::string description = app->get_description();
    return description.empty() ? std::string() : '\n' + wrapped(description, kLineWidth) + '\n';
}

std::string HelpLayout::make_footer(const CLI::App *app) const
{
    const std::string footer = app->get_footer();
    return footer.empty() ? std::string() : wrapped(footer, kLineWidth) + '\n';
}

std::string HelpLayout::make_option_desc(const CLI::Option *option) const
{
    return wrapped(option->get_description(), kLineWidth - column_width_);
}

std::string HelpLayout::make_subcommand(const CLI::App *command) const
{
    std::ostringstream out;
    CLI::detail::format_help(out, command->get_display_name(), wrapped(command->get_description(),
                             kLineWidth - column_width_), column_width_);
    return out.str();
}

std::string HelpLayout::make_subcommands(const CLI::App *app, CLI::AppFormatMode mode) const
{
    if (mode == CLI::AppFormatMode::All)
        return CLI::Formatter::make_subcommands(app, mode);
    // A command of commands ("project") lists each of its own ("project new") in the overview.
    std::ostringstream out;
    std::string group;
    for (const CLI::App *command : app->get_subcommands({})) {
        if (command->get_name().empty() || command->get_group().empty())
            continue;
        if (command->get_group() != group) {
            group = command->get_group();
            out << '\n' << group << ":\n";
        }
        const std::vector<const CLI::App *> inner = command->get_subcommands({});
        if (inner.empty() || app->get_parent() != nullptr) {
            out << make_subcommand(command);
            continue;
        }
        for (const CLI::App *each : inner)
            CLI::detail::format_help(out, command->get_name() + ' ' + each->get_name(),
                                     wrapped(each->get_description(), kLineWidth - column_width_), column_width_);
    }
    return out.str();
}

std::string HelpLayout::make_expanded(const CLI::App *command) const
{
    const std::vector<const CLI::App *> inner = command->get_subcommands({});
    if (inner.empty())
        return CLI::Formatter::make_expanded(command);
    // A command of commands: each of its own in full, under its full name ("project new").
    std::string text;
    for (const CLI::App *each : inner)
        text += command->get_name() + ' ' + CLI::Formatter::make_expanded(each) + '\n';
    return text;
}

std::string HelpLayout::make_option_name(const CLI::Option *option, bool positional) const
{
    // A flag that may take a value ("--wait" or "--wait=30") is declared "--wait{60}": the braces hold
    // the value it has without one, which its description tells.
    std::string name = CLI::Formatter::make_option_name(option, positional);
    for (std::size_t open = name.find('{'); open != std::string::npos; open = name.find('{', open)) {
        const std::size_t close = name.find('}', open);
        name.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    // "-h, --help", as manual pages and most programs write a short and a long name.
    for (std::size_t comma = name.find(','); comma != std::string::npos; comma = name.find(',', comma + 2))
        name.insert(comma + 1, " ");
    return name;
}

std::string HelpLayout::make_option_opts(const CLI::Option *option) const
{
    const std::string &text = option->get_option_text();
    if (!text.empty())
        return text.starts_with("[=") ? text : ' ' + text;
    if (option->get_type_size() == 0)
        return {};
    std::string opts;
    // An argument's name is its placeholder already.
    if (!option->get_type_name().empty() && option->nonpositional())
        opts += ' ' + get_label(option->get_type_name());
    if (!option->get_default_str().empty())
        opts += " (default " + option->get_default_str() + ')';
    if (option->get_expected_max() == CLI::detail::expected_max_vector_size)
        opts += " ...";
    return opts;
}

void SetUpProgram(CLI::App &app)
{
    app.formatter(std::make_shared<HelpLayout>());
    app.set_help_flag("-h,--help", "Show this help and exit");
    app.set_version_flag("--version", VersionLine(app.get_name()), "Show the version and the day of the build, and exit");
    app.group("Commands");
    app.footer(kExitCodes);
    // An option given twice takes its last value, as scripts that add to a command line expect.
    app.option_defaults()->always_capture_default(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

const CLI::App &InnermostCommand(const CLI::App &app)
{
    const CLI::App *command = &app;
    for (std::vector<CLI::App *> given = command->get_subcommands(); !given.empty(); given = command->get_subcommands())
        command = given.front();
    return *command;
}

std::string CommandPath(const CLI::App &command)
{
    std::string path = command.get_name();
    for (const CLI::App *parent = command.get_parent(); parent != nullptr; parent = parent->get_parent())
        path = parent->get_name() + ' ' + path;
    return path;
}

int Refuse(const std::string &command, const std::string &what)
{
    const std::string program = command.substr(0, command.find(' '));
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), what.c_str(), command.c_str());
    return kExitUsage;
}

ParseResult_S Examine(CLI::App &app, const std::vector<std::string> &arguments, const Explanation &explain)
{
    ParseResult_S result;
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend()); // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp &) {
        result.output = app.help();
        result.exitCode = 0;
    } catch (const CLI::CallForAllHelp &) {
        result.output = app.help("", CLI::AppFormatMode::All);
        result.exitCode = 0;
    } catch (const CLI::CallForVersion &version) {
        result.output = std::string(version.what()) + '\n';
        result.exitCode = 0;
    } catch (const CLI::ParseError &error) {
        const CLI::App &command = InnermostCommand(app);
        result.refusal = explain ? explain(error, command) : std::string();
        if (result.refusal.empty())
            result.refusal = standardWording(error, app);
        result.refusedCommand = CommandPath(command);
        result.exitCode = kExitUsage;
    }
    return result;
}

std::optional<int> Parse(CLI::App &app, const std::vector<std::string> &arguments, const Explanation &explain)
{
    const ParseResult_S result = Examine(app, arguments, explain);
    if (!result.refusal.empty())
        return Refuse(result.refusedCommand, result.refusal);
    std::fputs(result.output.c_str(), stdout);
    return result.exitCode;
}

std::optional<int> Parse(CLI::App &app, int argc, const char *const *argv, const Explanation &explain)
{
    return Parse(app, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), explain);
}

} // namespace pictrail::cmdline
