/*
 * Lists, reads and sets the stored options by name. optionEntries builds one table whose entries
 * each hold a name, a getter, a validating setter and a help text; OptionNames and Options both
 * read that table, so an entry added there is known to both. Options prints the whole table when
 * given no arguments, one value when given a name, and sets the value when given a name and a
 * value, then echoes what was stored.
 */
#include "commands.h"

#include "core/time_zone.h"
#include "store/settings.h"

#include <QFileInfo>

#include <functional>

namespace pictrail::cli {

namespace {


// One row of the options table: getters return text and setters take text, whatever the stored
// type.
struct OptionEntry_S {
    const char *name;
    std::function<QString()> get;
    std::function<bool(const QString &)> set; // false: the value is not valid
    const char *help;
};

// Stores the value only if the whole text parses as an int within low to high inclusive: "3"
// against 0 to 2 is refused, "2" is stored.
bool setNumber(const QString &text, int low, int high, const std::function<void(int)> &set)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return false;
    set(value);
    return true;
}

bool setZone(const QString &text, const std::function<void(const QString &)> &set)
{
    // A zone is accepted only if StandardBiasMinutes gives a bias for it; the text is then stored
    // exactly as given.
    if (!StandardBiasMinutes(text))
        return false;
    set(text);
    return true;
}

std::vector<OptionEntry_S> optionEntries()
{
    // Numeric and true/false options are shown as decimal text; the true/false ones as 1 or 0.
    auto number = [](int value) { return QString::number(value); };
    return {
        {"Workspace_Location", [] { return GetWorkspace_Location(); },
         [](const QString &v) {
             // Any text is accepted; a relative path is made absolute against the current
             // directory before it is stored.
             SetWorkspace_Location(QFileInfo(v).absoluteFilePath());
             return true;
         },
         "folder of the projects"},
        {"DistanceUnit", [=] { return number(GetDistanceUnit()); },
         [](const QString &v) { return setNumber(v, 0, 2, SetDistanceUnit); }, "0 metric, 1 imperial, 2 nautical"},
        {"LatLongUnit", [=] { return number(GetLatLongUnit()); },
         [](const QString &v) { return setNumber(v, 0, 2, SetLatLongUnit); }, "coordinate format, 0 to 2"},
        {"PresetPhotoTimeZone", [] { return GetPresetPhotoTimeZone(); },
         [](const QString &v) { return setZone(v, SetPresetPhotoTimeZone); },
         "the time zone the camera clock was set to (e.g. \"Taipei Standard Time\" or Asia/Taipei)"},
        {"PresetDispTimeZone", [] { return GetPresetDispTimeZone(); },
         [](const QString &v) { return setZone(v, SetPresetDispTimeZone); }, "the time zone times are shown in"},
        {"MaxDiffPhotoTime", [=] { return number(GetMaxDiffPhotoTime()); },
         [](const QString &v) { return setNumber(v, 0, 1000000, SetMaxDiffPhotoTime); },
         "greatest minutes between a photo and its track point (0: no limit)"},
        {"PhotoMatchMethod", [=] { return number(GetPhotoMatchMethod()); },
         [](const QString &v) { return setNumber(v, 0, 2, SetPhotoMatchMethod); },
         "0 the point before the photo, 1 the nearest point, 2 interpolated between points"},
        {"InterpolationMaxGap", [=] { return number(GetInterpolationMaxGap()); },
         [](const QString &v) { return setNumber(v, 0, 1000000, SetInterpolationMaxGap); },
         "interpolate only between points at most this many seconds apart"},
        {"InterpolationBeyondEnd", [=] { return number(GetInterpolationBeyondEnd()); },
         [](const QString &v) { return setNumber(v, 0, 1000000, SetInterpolationBeyondEnd); },
         "interpolating: greatest seconds before a stretch's first or after its last point"},
        {"GpsWritePrecision", [=] { return number(GetGpsWritePrecision()); },
         [](const QString &v) { return setNumber(v, 0, 1, SetGpsWritePrecision); },
         "positions written into photos: 0 whole arc seconds and metres, 1 hundredths of a second and decimetres "
         "with a complete GPS record"},
        {"SidecarNaming", [=] { return number(GetSidecarNaming()); },
         [](const QString &v) { return setNumber(v, 0, 1, SetSidecarNaming); },
         "XMP sidecars of RAW and HEIC photos: 0 \"IMG_1.CR2.xmp\" (darktable, digiKam), 1 \"IMG_1.xmp\""},
        {"SidecarsForJpegs", [=] { return number(GetSidecarsForJpegs() ? 1 : 0); },
         [](const QString &v) { return setNumber(v, 0, 1, [](int on) { SetSidecarsForJpegs(on != 0); }); },
         "1: JPEGs get their positions in XMP sidecars too, their files untouched"},
        {"MaxKMZPhotoSize", [=] { return number(GetMaxKMZPhotoSize()); },
         [](const QString &v) { return setNumber(v, 0, 100000, SetMaxKMZPhotoSize); },
         "longer side of photos in KMZ packages, pixels (0: unchanged)"},
        {"GPSAutoScan", [=] { return number(GetGPSAutoScan() ? 1 : 0); },
         [](const QString &v) { return setNumber(v, 0, 1, [](int on) { SetGPSAutoScan(on != 0); }); },
         "1: look for the logger on every port"},
        {"GPSPortName", [] { return GetGPSPortName(); },
         [](const QString &v) {
             // The port name is stored unchecked.
             SetGPSPortName(v);
             return true;
         },
         "the logger's port, e.g. /dev/ttyUSB0"},
        {"GPSComPort", [=] { return number(GetGPSComPort()); },
         [](const QString &v) { return setNumber(v, 1, 256, SetGPSComPort); }, "the logger's port number"},
    };
}

} // namespace

QStringList OptionNames()
{
    QStringList names;
    for (const OptionEntry_S &entry : optionEntries())
        names << QLatin1String(entry.name);
    return names;
}

int Options(Context &context, const CommandArgs &args)
{
    const std::vector<OptionEntry_S> entries = optionEntries();
    // With no arguments every option is listed, in table order.
    if (args.arguments.isEmpty()) {
        std::vector<QStringList> rows;
        for (const OptionEntry_S &entry : entries)
            rows.push_back({QLatin1String(entry.name), entry.get(), QLatin1String(entry.help)});
        PrintTable({"Option", "Value", "Meaning"}, rows);
        return kExitOk;
    }
    const QString name = args.arguments[0];
    // Names must match exactly, including case.
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const OptionEntry_S &entry) { return name == QLatin1String(entry.name); });
    if (found == entries.end())
        return UsageError(QStringLiteral("there is no option '%1'").arg(name), "options");
    if (args.arguments.size() == 1) {
        PrintOut(found->get());
        return kExitOk;
    }
    // A refused value leaves the option unchanged, and the usage error repeats the option's help
    // text.
    if (!found->set(args.arguments[1]))
        return UsageError(QStringLiteral("'%1' is not a value for %2 (%3)")
                              .arg(args.arguments[1], name, QLatin1String(found->help)),
                          "options");
    // Echoes the value read back, so e.g. a relative Workspace_Location shows as the absolute path
    // actually stored.
    context.ui.note(QStringLiteral("%1 = %2").arg(name, found->get()));
    return kExitOk;
}

} // namespace pictrail::cli
