#include "logsim/simulator.h"

#include <algorithm>
#include <charconv>

namespace pictrail::logsim {

namespace {

template <typename Number>
std::optional<Number> wholeNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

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

std::optional<SimCriteria_S> criteriaOf(std::string_view text)
{
    SimCriteria_S criteria;
    for (std::size_t i = 0; i < criteria.values.size(); ++i) {
        const std::size_t comma = text.find(',');
        const bool last = i + 1 == criteria.values.size();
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

std::string faultList()
{
    std::string names;
    for (const SimFaultName_S &entry : SimFaultNames())
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

} // namespace

SimOptionsParse_S ParseSimOptions(const std::vector<std::string> &args)
{
    SimOptionsParse_S parse;
    SimOptions_S &options = parse.options;
    bool sourceGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> inlineValue;
        if (const std::size_t equals = option.find('='); option.starts_with("--") && equals != std::string::npos) {
            inlineValue = option.substr(equals + 1);
            option.resize(equals);
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        const auto fail = [&](const std::string &message) {
            parse.error = message;
            return parse;
        };
        const bool takesValue = option == "--log" || option == "--gpx" || option == "--date" || option == "--sectors" ||
                                option == "--firmware" || option == "--rate" || option == "--criteria" ||
                                option == "--fault" || option == "--link" || option == "--line-speedup";
        if (!takesValue) {
            if (inlineValue)
                return fail(option + " takes no value");
            if (option == "--help" || option == "-h")
                options.help = true;
            else if (option == "--quiet")
                options.quiet = true;
            else if (option == "--verbose")
                options.verbose = true;
            else if (option == "--until-stdin-closes")
                options.untilStdinCloses = true;
            else
                return fail("unknown option " + option);
            continue;
        }
        const std::optional<std::string> given = value();
        if (!given)
            return fail(option + " needs a value");
        const std::string &v = *given;
        if (option == "--log" || option == "--gpx") {
            if (sourceGiven)
                return fail("give one of --log and --gpx, once");
            if (v.empty())
                return fail(option + " needs a file");
            sourceGiven = true;
            options.source = option == "--log" ? SimOptions_S::Source::LogFile : SimOptions_S::Source::Gpx;
            options.sourcePath = v;
        } else if (option == "--date") {
            options.tripDate = dateOf(v);
            // The trip starts just after midnight; the logger knows no time before the GPS epoch.
            if (!options.tripDate || *options.tripDate < QDate(1980, 1, 6))
                return fail("--date takes a date YYYY-MM-DD from 1980-01-06 on");
        } else if (option == "--sectors") {
            const auto sectors = wholeNumber<int>(v);
            if (!sectors || *sectors < 0 || *sectors > 256)
                return fail("--sectors takes 0 to 256 (a sector number is one byte)");
            options.device.totalSectors = *sectors;
        } else if (option == "--firmware") {
            const auto firmware = firmwareOf(v);
            if (!firmware)
                return fail("--firmware takes a revision date YY-MM-DD");
            options.device.firmware = *firmware;
        } else if (option == "--rate") {
            if (v != "9600" && v != "57600")
                return fail("--rate takes 9600 or 57600");
            options.device.startRateIndex = v == "9600" ? kRateIndex9600 : kRateIndex57600;
        } else if (option == "--criteria") {
            const auto criteria = criteriaOf(v);
            if (!criteria)
                return fail("--criteria takes six whole numbers separated by commas");
            options.device.criteria = *criteria;
        } else if (option == "--line-speedup") {
            const auto speedup = wholeNumber<int>(v);
            if (!speedup || *speedup < 1 || *speedup > 100)
                return fail("--line-speedup takes 1 to 100");
            options.lineSpeedup = *speedup;
        } else if (option == "--fault") {
            const auto fault = SimFaultFromName(v);
            if (!fault)
                return fail("--fault: no fault \"" + v + "\"; the faults are " + faultList());
            options.device.faults.push_back(*fault);
        } else {
            if (v.empty())
                return fail("--link needs a path");
            options.linkPath = v;
        }
    }
    if (options.tripDate && options.source != SimOptions_S::Source::Trip)
        return {options, "--date dates the built-in trip; it does not go with --log or --gpx"};
    if (options.quiet && options.verbose)
        return {options, "give one of --quiet and --verbose"};
    return parse;
}

std::string SimUsage()
{
    std::string usage = R"(Usage: pictrail-logger-sim [OPTIONS]

Simulates the GPS data logger on a pseudo-terminal, so that Pictrail's "Read Log",
"Clear Log" and "Config GPS" can be run without the hardware. The first line on
standard output is the port to open, exactly "port: /dev/pts/N".

Log in the flash (one of; default: the built-in trip):
  --log FILE          a raw log image as read from the logger (records, 0xFF fill)
  --gpx FILE          a GPX 1.1 file: every trkpt with lat, lon, ele and time is a
                      fix (at most 64 MB and 1,000,000 points)
  --date YYYY-MM-DD   the day of the built-in trip (default: yesterday, UTC); the
                      logger keeps the GPS week modulo 1024, as real ones do

Logger:
  --sectors N         sectors of 4096 bytes in the flash, 0 to 256 (default 256)
  --firmware YY-MM-DD firmware revision date in the version reply (default
                      08-03-15); before 07-07-13 is old firmware, which is read with
                      message 0x16 and logs speeds in knots
  --rate 9600|57600   the line rate the logger starts at, and returns to on a
                      restart (default 9600)
  --criteria a,b,c,d,e,f
                      logging criteria: maximum and minimum time, distance, speed
                      (default 3600,5,0,50,0,0)
  --fault NAME        misbehave (repeatable):
)";
    // Each fault's name, then its text wrapped into the column beside it.
    constexpr std::size_t kTextColumn = 44;
    constexpr std::size_t kWidth = 86;
    for (const SimFaultName_S &entry : SimFaultNames()) {
        std::string line = "                        " + std::string(entry.name);
        std::string_view help = entry.help;
        while (!help.empty()) {
            line.resize(std::max(line.size() + 1, kTextColumn), ' ');
            std::size_t take = help.size();
            if (line.size() + take > kWidth)
                take = help.rfind(' ', kWidth - line.size());
            line += help.substr(0, take);
            usage += line + "\n";
            line.clear();
            help = take < help.size() ? help.substr(take + 1) : std::string_view();
        }
    }
    usage += R"(
Running:
  --link PATH         also make a symbolic link PATH to the port (removed at exit)
  --line-speedup N    send bytes N times faster than the line rate allows (1 to
                      100, default 1), to measure or test without the line's time
  --until-stdin-closes
                      exit when standard input reaches its end
  --quiet             no summary on standard error
  --verbose           every message received and sent on standard error
  -h, --help          this text

The logger streams $GPGGA and $GPRMC once a second at its line rate. Bytes the
program sends at another rate are dropped, and what the logger sends reaches the
program as a few bytes of noise: a logger left at 57600 bit/s answers only at
57600. A message with a wrong checksum gets no reply; an unknown message or one of
the wrong length gets 0x84. Old firmware sends its log in 0x95 frames of at most
92 entry bytes and ends with A0 A1 00 05 95 FF FF FF FF 95 0D 0A.

Exit status: 0 after SIGINT, SIGTERM or the end of standard input; 1 when the log
cannot be loaded or the pty cannot be made; 2 for a wrong command line; 3 when the
"disconnect" fault unplugs the logger.
)";
    return usage;
}

} // namespace pictrail::logsim
