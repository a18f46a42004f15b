/*
 * Turns the simulator's command line into SimOptions_S. declare binds each valued option to a raw
 * string in RawOptions and each flag straight to the options, cmdline::Examine parses the
 * arguments, and takeValues then checks and converts every option that was given, returning the
 * first refusal as text. ParseSimOptions ties the three together: values are taken only when
 * Examine leaves no exit code, so the values are never checked on a help request or a parse
 * Examine has already refused. The result carries the options, any text Examine produced and the
 * error.
 */
#include "logsim/simulator.h"

#include "cmdline/program.h"

#include <algorithm>
#include <charconv>

namespace pictrail::logsim {

namespace {

// Accepts only text that is a number from its first byte to its last: "12x", " 12", "+12" and ""
// give none, as does a value that overflows Number.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Exactly YY-MM-DD, for example "08-03-15" gives year 8, month 3, day 15. The day is checked only
// against 1 to 31, not against the month.
std::optional<SimFirmware_S> firmwareOf(std::string_view text)
{
    if (text.size() != 8 || text[2] != '-' || text[5] != '-')
        return std::nullopt;
    const auto year = wholeNumber<int>(text.substr(0, 2));
    const auto month = wholeNumber<int>(text.substr(3, 2));
    const auto day = wholeNumber<int>(text.substr(6, 2));
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    return SimFirmware_S{*year, *month, *day};
}

// Takes exactly as many comma-separated values as criteria.values holds. Each value but the last
// must be followed by a comma and the last by none, so "3600,5,0,50,0" (too few) and
// "3600,5,0,50,0,0," (trailing comma) are both refused.
std::optional<SimCriteria_S> criteriaOf(std::string_view text)
{
    SimCriteria_S criteria;
    for (std::size_t i = 0; i < criteria.values.size(); ++i) {
        const std::size_t comma = text.find(',');
        const bool last = i + 1 == criteria.values.size();
        // A comma after the last value, or none after an earlier one, refuses the text.
        if (last != (comma == std::string_view::npos))
            return std::nullopt;
        const auto value = wholeNumber<std::uint32_t>(text.substr(0, comma));
        if (!value)
            return std::nullopt;
        criteria.values[i] = *value;
        text = last ? std::string_view() : text.substr(comma + 1);
    }
    return criteria;
}

// Exactly YYYY-MM-DD; QDate::isValid also refuses days that do not exist, such as 2019-02-29.
std::optional<QDate> dateOf(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const auto year = wholeNumber<int>(text.substr(0, 4));
    const auto month = wholeNumber<int>(text.substr(5, 2));
    const auto day = wholeNumber<int>(text.substr(8, 2));
    if (!year || !month || !day || !QDate::isValid(*year, *month, *day))
        return std::nullopt;
    return QDate(*year, *month, *day);
}

// Joins the fault names with ", " for the --fault refusal.
std::string faultList()
{
    std::string names;
    for (const SimFaultName_S &entry : SimFaultNames())
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

} // namespace

namespace {

constexpr const char *kProgram = "pictrail-logger-sim";

constexpr const char *kAbout =
    "Simulates the GPS data logger on a pseudo-terminal, so that Pictrail's \"Read Log\", \"Clear Log\" and "
    "\"Config GPS\" can be run without the hardware. The first line on standard output is the port to open, "
    "exactly \"port: /dev/pts/N\".";

// Footer of the help text: how the simulated logger behaves and which exit status means what.
constexpr const char *kBehaviour =
    "The logger streams $GPGGA and $GPRMC once a second at its line rate. Bytes the program sends at another "
    "rate are dropped, and what the logger sends reaches the program as a few bytes of noise: a logger left at "
    "57600 bit/s answers only at 57600. A message with a wrong checksum gets no reply; an unknown message or one "
    "of the wrong length gets 0x84. Old firmware sends its log in 0x95 frames of at most 92 entry bytes and ends "
    "with A0 A1 00 05 95 FF FF FF FF 95 0D 0A.\n\n"
    "Exit status: 0 after SIGINT, SIGTERM or the end of standard input; 1 when the log cannot be loaded or the "
    "pty cannot be made; 2 for a wrong command line; 3 when the \"disconnect\" fault unplugs the logger.";

// One line per known fault, "name: help", after a heading.
std::string faultHelp()
{
    std::string help = "misbehave (repeatable):";
    for (const SimFaultName_S &entry : SimFaultNames())
        help.append("\n").append(entry.name).append(": ").append(entry.help);
    return help;
}

// The raw values of the options given; checked and converted after the parse, so that each refusal
// says what the option takes.
struct RawOptions {
    // Strings stay as typed until takeValues, so an empty value can be told apart from one that is
    // missing.
    std::string log, gpx, date, sectors, firmware, rate, criteria, link, lineSpeedup;
    std::vector<std::string> faults;
};

// Flags need no check and go straight into options; the options with values fill raw and are
// converted later.
void declare(CLI::App &app, RawOptions &raw, SimOptions_S &options)
{
    cmdline::SetUpProgram(app);
    app.footer(kBehaviour);
    app.add_option("--log", raw.log, "a raw log image as read from the logger (records, 0xFF fill)")
        ->type_name("FILE")
        ->group("Log in the flash (one of; default: the built-in trip)");
    app.add_option("--gpx", raw.gpx,
                   "a GPX 1.1 file: every trkpt with lat, lon, ele and time is a fix (at most 64 MB and 1,000,000 "
                   "points)")
        ->type_name("FILE")
        ->group("Log in the flash (one of; default: the built-in trip)");
    app.add_option("--date", raw.date,
                   "the day of the built-in trip (default: yesterday, UTC); the logger keeps the GPS week modulo "
                   "1024, as real ones do")
        ->type_name("YYYY-MM-DD")
        ->group("Log in the flash (one of; default: the built-in trip)");
    app.add_option("--sectors", raw.sectors, "sectors of 4096 bytes in the flash, 0 to 256 (default 256)")
        ->type_name("N")
        ->group("Logger");
    app.add_option("--firmware", raw.firmware,
                   "firmware revision date in the version reply (default 08-03-15); before 07-07-13 is old "
                   "firmware, which is read with message 0x16 and logs speeds in knots")
        ->type_name("YY-MM-DD")
        ->group("Logger");
    app.add_option("--rate", raw.rate, "the line rate the logger starts at, and returns to on a restart (default 9600)")
        ->type_name("9600|57600")
        ->group("Logger");
    app.add_option("--criteria", raw.criteria,
                   "logging criteria: maximum and minimum time, distance, speed (default 3600,5,0,50,0,0)")
        ->type_name("a,b,c,d,e,f")
        ->group("Logger");
    // Repeatable: each --fault adds one name to raw.faults.
    app.add_option("--fault", raw.faults, faultHelp())->type_name("NAME")->group("Logger");
    app.add_option("--link", raw.link, "also make a symbolic link PATH to the port (removed at exit)")
        ->type_name("PATH")
        ->group("Running");
    app.add_option("--line-speedup", raw.lineSpeedup,
                   "send bytes N times faster than the line rate allows (1 to 100, default 1), to measure or test "
                   "without the line's time")
        ->type_name("N")
        ->group("Running");
    app.add_flag("--until-stdin-closes", options.untilStdinCloses, "exit when standard input reaches its end")
        ->group("Running");
    app.add_flag("--quiet", options.quiet, "no summary on standard error")->group("Running");
    app.add_flag("--verbose", options.verbose, "every message received and sent on standard error")
        ->group("Running");
}

// Checks and converts the values given; empty, or what is wrong.
std::string takeValues(const CLI::App &app, const RawOptions &raw, SimOptions_S &options)
{
    // The count of times an option was given, so "--log ''" counts as given even though its value
    // is empty.
    const auto given = [&](const char *name) { return app.get_option(name)->count() > 0; };
    if (given("--log") && given("--gpx"))
        return "give one of --log and --gpx, once";
    // Only one of the two can be given by this point, so the source is set once.
    for (const char *source : {"--log", "--gpx"}) {
        if (!given(source))
            continue;
        const std::string &path = std::string(source) == "--log" ? raw.log : raw.gpx;
        if (path.empty())
            return std::string(source) + " needs a file";
        options.source = std::string(source) == "--log" ? SimOptions_S::Source::LogFile : SimOptions_S::Source::Gpx;
        options.sourcePath = path;
    }
    if (given("--date")) {
        options.tripDate = dateOf(raw.date);
        // The trip starts just after midnight; the logger knows no time before the GPS epoch.
        if (!options.tripDate || *options.tripDate < QDate(1980, 1, 6))
            return "--date takes a date YYYY-MM-DD from 1980-01-06 on";
    }
    if (given("--sectors")) {
        const auto sectors = wholeNumber<int>(raw.sectors);
        if (!sectors || *sectors < 0 || *sectors > 256)
            return "--sectors takes 0 to 256 (a sector number is one byte)";
        options.device.totalSectors = *sectors;
    }
    if (given("--firmware")) {
        const auto firmware = firmwareOf(raw.firmware);
        if (!firmware)
            return "--firmware takes a revision date YY-MM-DD";
        options.device.firmware = *firmware;
    }
    if (given("--rate")) {
        if (raw.rate != "9600" && raw.rate != "57600")
            return "--rate takes 9600 or 57600";
        // Any rate other than exactly "9600" or "57600" has already been refused above.
        options.device.startRateIndex = raw.rate == "9600" ? kRateIndex9600 : kRateIndex57600;
    }
    if (given("--criteria")) {
        const auto criteria = criteriaOf(raw.criteria);
        if (!criteria)
            return "--criteria takes six whole numbers separated by commas";
        options.device.criteria = *criteria;
    }
    if (given("--line-speedup")) {
        const auto speedup = wholeNumber<int>(raw.lineSpeedup);
        if (!speedup || *speedup < 1 || *speedup > 100)
            return "--line-speedup takes 1 to 100";
        options.lineSpeedup = *speedup;
    }
    // Faults are kept in the order given, duplicates included; the first unknown name refuses the
    // whole command line.
    for (const std::string &name : raw.faults) {
        const auto fault = SimFaultFromName(name);
        if (!fault)
            return "--fault: no fault \"" + name + "\"; the faults are " + faultList();
        options.device.faults.push_back(*fault);
    }
    if (given("--link")) {
        if (raw.link.empty())
            return "--link needs a path";
        options.linkPath = raw.link;
    }
    // Checked after the source loop, because only then is it known whether --log or --gpx was
    // given.
    if (options.tripDate && options.source != SimOptions_S::Source::Trip)
        return "--date dates the built-in trip; it does not go with --log or --gpx";
    if (options.quiet && options.verbose)
        return "give one of --quiet and --verbose";
    return {};
}

} // namespace

// Builds a fresh CLI app for each call, so no state carries from one parse to the next.
SimOptionsParse_S ParseSimOptions(const std::vector<std::string> &args)
{
    SimOptionsParse_S parse;
    CLI::App app("", kProgram);
    RawOptions raw;
    declare(app, raw, parse.options);
    app.description(kAbout);
    const cmdline::ParseResult_S result = cmdline::Examine(app, args);
    parse.error = result.refusal;
    parse.output = result.output;
    // Values are checked only when Examine gives no exit code; otherwise the refusal and output
    // from Examine stand.
    if (!result.exitCode)
        parse.error = takeValues(app, raw, parse.options);
    return parse;
}

} // namespace pictrail::logsim
