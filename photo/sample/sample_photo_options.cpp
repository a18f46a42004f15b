/*
 * Parses the command line of the sample-photo tool into SamplePhotoOptions_S in two passes. First
 * declare binds each option to a raw string in RawOptions, except the flag, which goes straight
 * into the options. Then cmdline::Examine runs the parse. When it ends with no exit code,
 * takeValues checks and converts the strings. A check fails with a message that names the option
 * and the range it takes. Options that were not given keep the defaults of SamplePhotoOptions_S.
 */
#include "sample_photos.h"

#include "cmdline/program.h"
#include "logsim/simulator.h"

#include <charconv>

namespace pictrail::sample {

namespace {

constexpr const char *kProgram = "pictrail-make-sample-photos";
constexpr int kMaxPhotos = 9999; // IMG_0001 to IMG_9999
// Both sides of --size must fall in this range. sizeOf checks it, and takeValues quotes it in its
// refusal.
constexpr int kMinSide = 64;
constexpr int kMaxSide = 8192;

constexpr const char *kAbout =
    "Writes sample photos taken along the sample trip (the day out around Taipei that data/samples/trip.log "
    "holds): JPEG files IMG_0001.jpg, IMG_0002.jpg, ... spread evenly over all its tracks, each shot one second "
    "after a logged fix, with the camera's local time in DateTimeOriginal. DIR/expected.csv lists the UTC time of "
    "each shot and the position that matching it to the track should give.";

// Reads the whole text as a decimal int, or gives nothing. A sign other than a leading '-', a
// space, a trailing character or a value beyond int all fail. For example "12x" stops at 'x',
// short of the end, and "-2" parses, leaving the range check to the caller.
std::optional<int> wholeNumber(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects any text with a valid prefix, and the empty check covers text with no
    // digits at all.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The days the logger simulator takes, so that both can be given one --date; the upper end
// keeps the camera's local times within four-digit years.
std::optional<QDate> tripDateOf(const std::string &text, std::string &error)
{
    // Feeds the text to the logger simulator's own parser as a lone "--date" argument. Both
    // programs then take the same forms and refuse with the same message.
    std::vector<std::string> simArgs(1, "--date");
    simArgs.push_back(text);
    const logsim::SimOptionsParse_S sim = logsim::ParseSimOptions(simArgs);
    if (!sim.error.empty()) {
        error = sim.error;
        return std::nullopt;
    }
    if (*sim.options.tripDate > QDate(9999, 12, 30)) {
        error = "--date takes a date up to 9999-12-30";
        return std::nullopt;
    }
    return sim.options.tripDate;
}

// Splits at the first 'x' or 'X' and sets width and height only when both halves pass. For example
// "1600x" fails because the empty height is not a number, and "1600" fails because it has no
// separator.
bool sizeOf(std::string_view text, SamplePhotoOptions_S &options)
{
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return false;
    const auto width = wholeNumber(text.substr(0, x));
    const auto height = wholeNumber(text.substr(x + 1));
    if (!width || !height || *width < kMinSide || *width > kMaxSide || *height < kMinSide || *height > kMaxSide)
        return false;
    options.width = *width;
    options.height = *height;
    return true;
}

// The raw values of the options given, checked after the parse so that each refusal says what the
// option takes.
struct RawOptions {
    // Kept as strings so that each bad value is refused by takeValues with its own range, rather
    // than by a conversion inside the parser.
    std::string outDir, count, cameraZone, size, date;
};

// Bound targets must outlive the parse: raw and options are read again after Examine returns.
void declare(CLI::App &app, RawOptions &raw, SamplePhotoOptions_S &options)
{
    cmdline::SetUpProgram(app);
    app.footer("Exit status: 0 when the photos are written, 1 otherwise, 2 for a command line it cannot take.");
    app.add_option("--out", raw.outDir, "the folder for the photos, made when missing (required)")->type_name("DIR");
    app.add_option("--count", raw.count, "how many photos, 1 to 9999 (default 12)")->type_name("N");
    app.add_option("--camera-zone", raw.cameraZone,
                   "the time zone of the camera's clock: a Windows standard-time name or a system zone id (default "
                   "\"Taipei Standard Time\"); its standard bias is used, never daylight saving time")
        ->type_name("NAME");
    app.add_option("--size", raw.size, "picture size in pixels, 64 to 8192 each (default 1600x1200)")
        ->type_name("WxH");
    app.add_option("--date", raw.date,
                   "the trip on this day, as pictrail-logger-sim --date lays it out (default: the trip's own day, "
                   "2018-05-03)")
        ->type_name("YYYY-MM-DD");
    // The flag writes into options directly because it needs no range check.
    app.add_flag("--force", options.force, "overwrite IMG_*.jpg files already in DIR");
}

// Checks and converts the values given; empty, or what is wrong.
std::string takeValues(const CLI::App &app, const RawOptions &raw, SamplePhotoOptions_S &options)
{
    // Counts the option's occurrences, which tells "never given" apart from "given with an empty
    // value" such as "--out=".
    const auto given = [&](const char *name) { return app.get_option(name)->count() > 0; };
    // --out is checked first, so a command line that only has "--count 3" is refused for the
    // missing folder.
    if (!given("--out"))
        return "--out DIR is required";
    if (raw.outDir.empty())
        return "--out needs a folder";
    options.outDir = raw.outDir;
    if (given("--count")) {
        const auto count = wholeNumber(raw.count);
        if (!count || *count < 1 || *count > kMaxPhotos)
            return std::string("--count takes a whole number from 1 to ").append(std::to_string(kMaxPhotos));
        options.count = *count;
    }
    if (given("--camera-zone")) {
        if (raw.cameraZone.empty())
            return "--camera-zone needs a time zone name";
        options.cameraZone = QString::fromStdString(raw.cameraZone);
    }
    // On failure sizeOf leaves width and height unchanged, and the message names the range from
    // kMinSide and kMaxSide.
    if (given("--size") && !sizeOf(raw.size, options))
        return std::string("--size takes WIDTHxHEIGHT, each ")
            .append(std::to_string(kMinSide))
            .append(" to ")
            .append(std::to_string(kMaxSide))
            .append(" pixels");
    if (given("--date")) {
        std::string error;
        options.tripDate = tripDateOf(raw.date, error);
        if (!options.tripDate)
            return error;
    }
    return {};
}

} // namespace

// Examine's refusal and output are copied first. Only when it reports no exit code does takeValues
// run and replace error, with an empty string when every value passes. So a help request keeps its
// output and skips the check for --out.
SamplePhotoOptionsParse_S ParseSamplePhotoOptions(const std::vector<std::string> &args)
{
    SamplePhotoOptionsParse_S parse;
    CLI::App app(kAbout, kProgram);
    RawOptions raw;
    declare(app, raw, parse.options);
    const cmdline::ParseResult_S result = cmdline::Examine(app, args);
    parse.error = result.refusal;
    parse.output = result.output;
    if (!result.exitCode)
        parse.error = takeValues(app, raw, parse.options);
    return parse;
}

} // namespace pictrail::sample
