/*
 * Declares, as data, every command the terminal front end has: its name, summary, the sentence
 * said when its arguments do not fit, its arguments and options, and the function that runs it.
 * CommandLine in cli.cpp builds the CLI11 parser from these tables, groups first. A two-word name
 * such as "project new" must therefore start with a group of CommandGroups. Options shared by
 * several commands are declared once here and reused. LongName gives the key under which a command
 * finds an option's value.
 */
#include "command_table.h"

#include "commands.h"

namespace pictrail::cli {

namespace {

using Count = ArgumentSpec_S::Count;

// Shared by every command that works on one project, and always its first argument, so OnProject
// reads the project name from args.arguments.front().
const ArgumentSpec_S kProject{"PROJECT", ValueKind::Project, "a project of the workspace (see 'project list')"};

// The fields after the help are the lowest and highest value (0 for a port, which has no range)
// and the option it excludes; CLI11 refuses --port and --scan together.
const OptionSpec_S kPort{"--port", "PORT", ValueKind::Port,
                         "the logger's serial port, e.g. /dev/ttyUSB0 (default: the port of the options)",
                         0, 0, "--scan"};
// No value name makes this a flag; the kind Text adds no check.
const OptionSpec_S kScan{"--scan", nullptr, ValueKind::Text, "look for the logger on every serial port"};
// CLI11 checks its value with ParseTrackChoice, so a malformed choice is refused before the
// command runs.
const OptionSpec_S kTracksToKeep{"--tracks", "CHOICE", ValueKind::TrackChoice,
                                 "which of the tracks read to keep: all (default), none, or numbers such as 1,3,5-7"};
// Shared by add-photos and match, so both take the same rule and limits. A --method outside
// MatchMethodNames is refused by CLI11, and each limit is a whole number of seconds from 0 to
// 1000000.
const std::vector<OptionSpec_S> kMatchOptions{
    {"--method", "RULE", ValueKind::MatchMethod,
     "how photos find their place: earlier (the point before the photo), nearest, or interpolate; kept in the "
     "options (PhotoMatchMethod) like the two limits below"},
    {"--max-gap", "S", ValueKind::WholeNumber, "interpolate only between points at most S seconds apart", 0, 1000000},
    {"--beyond-end", "S", ValueKind::WholeNumber,
     "interpolating: at most S seconds before a stretch's first or after its last point", 0, 1000000},
};
// A second spec under the same name, --tracks, used by export-tracks; it differs from
// kTracksToKeep only in its help.
const OptionSpec_S kTracksToWrite{"--tracks", "CHOICE", ValueKind::TrackChoice,
                                  "which tracks to write: all (default) or numbers as 'info' lists them"};

} // namespace

// Each group becomes a subcommand that needs exactly one of its commands; these names are the
// first words of the two-word commands.
const std::vector<CommandGroup_S> &CommandGroups()
{
    static const std::vector<CommandGroup_S> groups{
        {"project", "the projects of the workspace"},
        {"logger", "the logger's recording settings and its log"},
        {"account", "the Flickr accounts photos are uploaded to"},
    };
    return groups;
}

const std::vector<CommandSpec_S> &Commands()
{
    // Built once on first use as a function-local static, so the &spec kept by CommandLine stays
    // valid. Each entry holds the name, the summary, the wrongArguments sentence explain gives for
    // extra or missing words, the positional arguments, the options and the function to run. A
    // name with a space puts the command under the group named by its first word. ARCHIVE of
    // 'project import', PATH and the FILEs of import-tracks take one or more words, and both
    // arguments of 'options' may be left out.
    static const std::vector<CommandSpec_S> commands{
        {"project list", "list the projects of the workspace", "'project list' takes no arguments", {}, {},
         ProjectList},
        {"project new", "make a new, empty project", "'project new' takes one project name",
         {{"NAME", ValueKind::Text, "the new project's name, a plain folder name"}},
         {{"--template", "T", ValueKind::Text, "start from the template T"}}, ProjectNew},
        {"project import", "copy project archives into the workspace",
         "'project import' needs one or more archive files",
         {{"ARCHIVE", ValueKind::Archive, "project archives (.zvm)", Count::OneOrMore}}, {}, ProjectImport},
        {"project export", "write a project to an archive file",
         "'project export' takes a project name and an archive file",
         {kProject, {"ARCHIVE", ValueKind::Archive, "the archive to write (.zvm)"}}, {}, ProjectExport},
        {"project delete", "delete a project from the workspace (asks first)", "'project delete' takes one project name",
         {kProject}, {}, ProjectDelete},
        {"read-log", "read the logger's tracks into a project and match its photos", "'read-log' takes one project name",
         {kProject}, {kPort, kScan, kTracksToKeep}, ReadLog},
        {"add-photos", "add photo files and folders (with their sub-folders) and match them",
         "'add-photos' takes a project name and photo files or folders",
         {kProject, {"PATH", ValueKind::PhotoPath, "photo files and folders of photos", Count::OneOrMore}},
         kMatchOptions, AddPhotos},
        {"import-tracks", "add the tracks and waypoints of GPX, KML, KMZ, NMEA files (FIT, TCX and more through gpsbabel)",
         "'import-tracks' takes a project name and track files",
         {kProject, {"FILE", ValueKind::TrackFileToRead, "track files", Count::OneOrMore}}, {}, ImportTracks},
        {"match", "match the photos to the tracks again (after changing the options)", "'match' takes one project name",
         {kProject}, kMatchOptions, Match},
        {"write-gps", "write the matched positions into the photo files", "'write-gps' takes one project name",
         {kProject},
         {{"--dry-run", nullptr, ValueKind::Text,
           "list each photo with its position now and the position to be written; change nothing"},
          {"--precision", "whole|hundredths", ValueKind::Text,
           "whole arc seconds and metres (as before), or hundredths of a second and decimetres with a complete GPS "
           "record (version, datum, the track point's date and time); kept in the options (GpsWritePrecision)"}},
         WriteGps},
        {"restore", "put back the GPS tags and capture times the photos had before Pictrail first wrote into them",
         "'restore' takes one project name",
         {kProject},
         {{"--photos", "CHOICE", ValueKind::TrackChoice, "which photos: all (default) or numbers as 'info' lists them"}},
         Restore},
        {"shift-time", "correct the photos' capture times, e.g. -1h30m, +2d, +45s",
         "'shift-time' takes a project name and a shift such as -1h30m",
         {kProject,
          {"SHIFT", ValueKind::TimeShift, "[+|-]<days>d<hours>h<minutes>m<seconds>s, any part left out"}},
         {{"--camera", "NAME", ValueKind::Camera,
           "only this camera's photos, as 'cameras' lists them: its clock offset in the project changes, the files "
           "stay as they are"}},
         ShiftTime},
        {"sync-clock", "set a camera's clock from its photo of a clock (a GPS or phone screen)",
         "'sync-clock' takes a project name, a photo and the time the clock in it shows",
         {kProject, {"PHOTO", ValueKind::Text, "the photo's file name or its number as 'info' lists it"},
          {"TIME", ValueKind::Text, "the time the clock shows, \"2026-05-03 10:15:42\" or \"10:15:42\" (the "
                                     "photo's day), in the photos' time zone; a second photo gives the drift"}},
         {}, SyncClock},
        {"cameras", "list the project's cameras and their clocks, or change one", "'cameras' takes one project name",
         {kProject},
         {{"--camera", "NAME", ValueKind::Camera, "the camera to change, as listed"},
          {"--daylight-saving", "on|off", ValueKind::Text,
           "on: the camera puts its clock forward in summer as the photos' time zone does"},
          {"--reset", nullptr, ValueKind::Text, "forget the camera's clock offset and clock photos"}},
         Cameras},
        {"export-kmz", "write a Google Earth package with the tracks and photos",
         "'export-kmz' takes a project name and a .kmz file",
         {kProject, {"FILE", ValueKind::KmzFile, "the package to write (.kmz)"}}, {}, ExportKmz},
        {"export-tracks", "write tracks as GPX, NMEA or KML (by the file's extension)",
         "'export-tracks' takes a project name and a .gpx, .nmea or .kml file",
         {kProject, {"FILE", ValueKind::TrackFile, "the file to write: .gpx, .nmea or .kml"}}, {kTracksToWrite},
         ExportTracks},
        {"map-page", "write the project's map: a page for any browser, in a folder of its own",
         "'map-page' takes a project name and the page to write (.html)",
         {kProject, {"FILE", ValueKind::PageFile, "the page to write; its libraries and photos go beside it"}},
         {{"--legacy", nullptr, ValueKind::Text, "the legacy page the map view can show instead, on its own"}}, MapPage},
        {"upload", "upload photos to Flickr, their positions in their EXIF tags",
         "'upload' takes one project name",
         {kProject},
         {{"--account", "NAME", ValueKind::Text, "the account to upload to (default: the active account)"},
          {"--privacy", "WHO", ValueKind::Text, "who may see the photos: public (default), friends, family, private"},
          {"--size", "N", ValueKind::WholeNumber, "the longer side of the uploaded pictures (default 1280; 0 full size)", 0,
           100000},
          {"--photos", "CHOICE", ValueKind::TrackChoice, "which photos: all (default) or numbers as 'info' lists them"},
          {"--title", "T", ValueKind::Text, "the title of every photo"},
          {"--description", "T", ValueKind::Text, "the description of every photo"},
          {"--tags", "T", ValueKind::Text, "the tags of every photo, separated by spaces"},
          {"--again", nullptr, ValueKind::Text, "send photos already on Flickr once more"}},
         Upload},
        {"account add", "authorise Pictrail for a Flickr account (the address to open is printed)",
         "'account add' takes no arguments", {},
         {{"--legacy", nullptr, ValueKind::Text, "the legacy frob and token authorisation"}}, AccountAdd},
        {"account list", "list the Flickr accounts", "'account list' takes no arguments", {}, {}, AccountList},
        {"account remove", "forget a Flickr account and its authorisation (asks first)",
         "'account remove' takes one account name", {{"NAME", ValueKind::Text, "the account, as 'account list' shows it"}},
         {}, AccountRemove},
        {"info", "show a project's tracks, photos and place marks", "'info' takes one project name", {kProject},
         {{"--json", nullptr, ValueKind::Text, "as JSON"}}, Info},
        {"logger status", "show the logger's recording settings", "'logger status' takes no arguments", {},
         {kPort, kScan}, LoggerStatus},
        {"logger config", "change the logger's recording settings", "'logger config' takes no arguments", {},
         {{"--period", "S", ValueKind::WholeNumber, "record a point every S seconds at the least", 0, 65535},
          {"--distance", "M", ValueKind::WholeNumber, "record a point every M metres at the least (0: no distance rule)",
           0, 65535},
          kPort, kScan},
         LoggerConfig},
        {"logger clear", "erase the logger's log (asks first)", "'logger clear' takes no arguments", {}, {kPort, kScan},
         LoggerClear},
        {"options", "show or change the program's options", "'options' takes at most a name and a value",
         {{"NAME", ValueKind::OptionName, "an option: show its value", Count::Optional},
          {"VALUE", ValueKind::Text, "set the option to this value", Count::Optional}},
         {}, Options},
    };
    return commands;
}

const std::vector<OptionSpec_S> &GlobalOptions()
{
    // These are declared on the top level only, and fallthrough lets them follow a command's
    // words, as in "pictrail-cli read-log Trip --quiet". --workspace refuses an empty folder.
    // --wait ranges from 0 to 86400, and its bare value "60" makes "--wait" alone wait a minute.
    // --no excludes --yes.
    static const std::vector<OptionSpec_S> options{
        {"--workspace", "DIR", ValueKind::Folder, "the folder of the projects (default: the options' workspace)"},
        {"-y,--yes", nullptr, ValueKind::Text, "answer yes to every question without asking"},
        {"--no", nullptr, ValueKind::Text, "answer no to every question without asking", 0, 0, "--yes"},
        {"--wait", "S", ValueKind::WholeNumber,
         "wait up to S seconds (60 when none are given) for a project that another Pictrail has open, instead of "
         "failing at once",
         0, 24 * 3600, nullptr, "60"},
        {"-q,--quiet", nullptr, ValueKind::Text, "no progress and notes; results and errors only"},
    };
    return options;
}

const std::vector<std::string> &MatchMethodNames()
{
    // These are the only values --method accepts; the help of kMatchOptions names the same three.
    static const std::vector<std::string> names{"earlier", "nearest", "interpolate"};
    return names;
}

QString LongName(const OptionSpec_S &option)
{
    // Keeps what follows the last "--": "-y,--yes" gives "yes" and "--max-gap" gives "max-gap". A
    // name without "--", such as "-q", loses only its first character and gives "q", since
    // lastIndexOf returns -1.
    const QString names = QLatin1String(option.names);
    return names.mid(names.lastIndexOf(QLatin1String("--")) + 2);
}

} // namespace pictrail::cli
