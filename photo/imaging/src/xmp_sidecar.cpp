/*
 * Reads and writes XMP sidecar files for RAW and HEIF photos. ReadSidecarTags takes the first
 * sidecar it can read, decodes it with Exiv2, and parses the capture time and GPS position from
 * their text properties. GpsPropertiesOf turns a position into such text properties.
 * PrepareSidecarTags merges wanted properties into the existing sidecar, or into a new one that
 * takes the photo's owner and mode, then encodes the result. It hands the text to replace::Prepare
 * with a check that the written file decodes to the same properties, and records the old text so
 * RestoreSidecar can put it back or delete a sidecar that did not exist.
 */
#include "imaging/photo_sidecars.h"

#include "photo_exif_p.h"
#include "photo_replace_p.h"
#include "photo_tags_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace pictrail {

namespace {

// Sidecars hold text of a few kilobytes; a larger file is no sidecar this program reads or writes.
constexpr qint64 kLargestSidecar = qint64{16} << 20;
// Prefixed to every written packet, which is encoded without its packet wrapper.
constexpr const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::optional<std::string> readSmallFile(const QString &path)
{
    QFile file(path);
    // QFileInfo::isFile follows symbolic links, so a link to a regular file is read and a folder
    // is not. Files over the size cap count as unreadable.
    if (!QFileInfo(path).isFile() || file.size() > kLargestSidecar || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().toStdString();
}

// The properties of an XMP text; none when it is not XMP (other XML among it). An empty text holds none.
std::optional<Exiv2::XmpData> decodeXmp(const std::string &text)
{
    // An empty text is a sidecar not yet written, and it decodes to no properties, so a new
    // sidecar starts from nothing.
    Exiv2::XmpData xmp;
    if (text.empty())
        return xmp;
    // Text without either XMP marker is refused before the parser sees it.
    if (text.find("xmpmeta") == std::string::npos && text.find("rdf:RDF") == std::string::npos)
        return std::nullopt;
    const exif::Complaints complaints;
    try {
        // A decode that raises complaints is refused as well as one that fails or throws.
        if (Exiv2::XmpParser::decode(xmp, text) != 0 || complaints.any())
            return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return xmp;
}

// A number of degrees, minutes or seconds: digits, perhaps with a decimal fraction.
std::optional<double> partOf(std::string_view text)
{
    // The leading-digit test refuses signs, a leading dot, and words such as "inf" that from_chars
    // would otherwise accept. The `end` test refuses trailing text.
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())) || error != std::errc() ||
        end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "DDD,MM,SSk" or "DDD,MM.mmk" as signed degrees.
std::optional<double> coordinateOf(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    if (text.empty() || std::string_view("NSEW").find(text.back()) == std::string_view::npos)
        return std::nullopt;
    const char reference = text.back();
    text.remove_suffix(1);
    double degrees = 0.0;
    double unit = 1.0;
    // Each part is divided by 60 to the power of its position: "50,30,36N" gives 50 + 30/60 +
    // 36/3600 = 50.51, and "50,30.6N" gives 50 + 30.6/60, the same. A lone "50N" is refused, since
    // the degrees need a comma after them.
    for (int part = 0; part < 3 && !text.empty(); ++part, unit *= 60.0) {
        const std::size_t comma = text.find(',');
        const std::optional<double> value = partOf(text.substr(0, comma));
        if (!value || (part == 0 && comma == std::string_view::npos))
            return std::nullopt;
        degrees += *value / unit;
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    // Text left after three parts, as in "1,2,3,4N", is refused.
    if (!text.empty())
        return std::nullopt;
    // Minutes in decimals stand for the whole or hundredths of seconds this program writes: read back, they
    // are the very seconds, not a hair below them.
    const double hundredths = degrees * 360000.0;
    // 360000 is hundredths of a second per degree: 50.51 degrees is 18183600, and a value within
    // 1e-4 of a whole count snaps to it.
    if (std::fabs(hundredths - std::round(hundredths)) < 1e-4)
        degrees = std::round(hundredths) / 360000.0;
    return reference == 'S' || reference == 'W' ? -degrees : degrees;
}

std::optional<double> rationalTextOf(const std::string &text)
{
    unsigned long numerator = 0, denominator = 0;
    char end = 0;
    // A third conversion means text after the denominator, so "1234/10" gives 123.4 but "1234/10m"
    // is refused, as is a zero denominator.
    if (std::sscanf(text.c_str(), "%lu/%lu%c", &numerator, &denominator, &end) != 2 || denominator == 0)
        return std::nullopt;
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

// The wall-clock time of an XMP date "YYYY-MM-DDThh:mm[:ss[.s]][zone]"; none without a time of day.
std::optional<TimeTicks> dateTimeOf(const std::string &text)
{
    int f[6] = {};
    int consumed = 0;
    // `%n` records how far the minutes reached, so the optional seconds are read from there.
    // Anything after them, such as fractions or a zone, is ignored, which keeps the wall-clock
    // time.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%n", &f[0], &f[1], &f[2], &f[3], &f[4], &consumed) != 5)
        return std::nullopt;
    // At the end of the string, operator[] yields the terminating zero, so a date without seconds
    // passes with 0 seconds.
    if (text[static_cast<std::size_t>(consumed)] == ':' &&
        std::sscanf(text.c_str() + consumed, ":%2d", &f[5]) != 1)
        return std::nullopt;
    if (f[0] < 1601 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] < 0 || f[3] > 23 || f[4] < 0 ||
        f[4] > 59 || f[5] < 0 || f[5] > 59)
        return std::nullopt;
    const TimeTicks ticks = TicksFromCalendar(f[0], f[1], f[2], f[3], f[4], f[5]);
    const CalendarTime_S back = CalendarFromTicks(ticks);
    // The conversion back must give the same month and day, so a day past the end of its month,
    // such as the 31st of April, is refused when the conversion does not keep it.
    if (back.month != f[1] || back.day != f[2])
        return std::nullopt;
    return ticks;
}

std::optional<std::string> textOf(const Exiv2::XmpData &xmp, const char *key)
{
    // Absent keys give none; any present value, even an empty one, is returned as its text.
    const auto found = xmp.findKey(Exiv2::XmpKey(key));
    if (found == xmp.end())
        return std::nullopt;
    return found->toString();
}

std::string coordinateText(double degrees, GpsPrecision precision, char positive, char negative)
{
    const GpsRationals_S parts = GpsRationalsOf(std::fabs(degrees), precision);
    // Zero takes the negative letter, which coordinateOf reads back as zero all the same.
    const char reference = degrees > 0 ? positive : negative;
    char text[64];
    // Whole seconds are written as "DDD,MM,SSk". Fractional seconds fold into decimal minutes,
    // which coordinateOf's rounding reads back as the same seconds.
    if (parts.secondsDenominator == 1)
        std::snprintf(text, sizeof text, "%u,%u,%u%c", parts.degrees, parts.minutes, parts.seconds, reference);
    else
        std::snprintf(text, sizeof text, "%u,%.8f%c", parts.degrees,
                      parts.minutes + parts.seconds / (60.0 * parts.secondsDenominator), reference);
    return text;
}

} // namespace

std::optional<Exiv2::XmpData> GpsPropertiesOf(double latitude, double longitude, double altitude,
                                              const GpsWriteOptions_S &options)
{
    // A NaN or infinite coordinate or altitude produces no properties at all.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(altitude))
        return std::nullopt;
    const bool complete = options.precision == GpsPrecision::Hundredths;
    Exiv2::XmpData xmp;
    xmp["Xmp.exif.GPSLatitude"] = coordinateText(latitude, options.precision, 'N', 'S');
    xmp["Xmp.exif.GPSLongitude"] = coordinateText(longitude, options.precision, 'E', 'W');
    // With full precision the altitude is in tenths, so a stored 123.4 becomes "1234/10";
    // otherwise it is whole units, "123/1". The sign goes into GPSAltitudeRef instead.
    const unsigned denominator = complete ? 10 : 1;
    const double units = std::fabs(StoredGpsAltitude(altitude, options.precision)) * denominator;
    xmp["Xmp.exif.GPSAltitude"] = std::to_string(static_cast<unsigned long>(std::llround(units))) + "/" +
                                  std::to_string(denominator);
    xmp["Xmp.exif.GPSAltitudeRef"] = std::string(altitude >= 0 ? "0" : "1");
    if (complete) {
        xmp["Xmp.exif.GPSVersionID"] = std::string("2.3.0.0");
        xmp["Xmp.exif.GPSMapDatum"] = std::string("WGS-84");
    }
    if (complete && options.fixTime != 0) {
        const CalendarTime_S t = CalendarFromTicks(options.fixTime);
        // The stamp has room for four year digits only, so a fix time outside years 1 to 9999
        // refuses the whole set.
        if (t.year < 1 || t.year > 9999)
            return std::nullopt;
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2dZ", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
        xmp["Xmp.exif.GPSTimeStamp"] = std::string(stamp);
    }
    return xmp;
}

namespace {

// Every property of `expected` is in `actual` with the same value, and `actual` holds no other.
bool sameProperties(const Exiv2::XmpData &expected, const Exiv2::XmpData &actual)
{
    // Equal counts together with every expected key being found with the same text mean `actual`
    // holds no extra property.
    if (expected.count() != actual.count())
        return false;
    for (const Exiv2::Xmpdatum &datum : expected) {
        const auto found = actual.findKey(Exiv2::XmpKey(datum.key()));
        if (found == actual.end() || found->toString() != datum.toString())
            return false;
    }
    return true;
}

bool isSidecarExtension(const QString &suffix)
{
    static const QStringList kExtensions = {
        QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("nef"), QStringLiteral("arw"),
        QStringLiteral("dng"), QStringLiteral("orf"), QStringLiteral("rw2"), QStringLiteral("raf"),
        QStringLiteral("pef"), QStringLiteral("heic"), QStringLiteral("heif")};
    // Extensions are compared in lowercase, so "IMG_1.CR2" counts.
    return kExtensions.contains(suffix.toLower());
}

} // namespace

bool IsSidecarPhotoFileName(const QString &path)
{
    return isSidecarExtension(QFileInfo(path).suffix());
}

QString SidecarPath(const QString &photoPath, SidecarNaming naming)
{
    // FullName turns "IMG_1.cr2" into "IMG_1.cr2.xmp"; BaseName gives "IMG_1.xmp" in the same
    // folder.
    if (naming == SidecarNaming::FullName)
        return photoPath + QStringLiteral(".xmp");
    const QFileInfo info(photoPath);
    const QString base = info.completeBaseName();
    // A name such as ".cr2" has an empty complete base name, so the whole file name is kept:
    // ".cr2.xmp".
    return info.dir().filePath((base.isEmpty() ? info.fileName() : base) + QStringLiteral(".xmp"));
}

std::optional<SidecarTags_S> ReadSidecarTags(const QString &photoPath)
{
    // The first sidecar that can be read decides the result: if it is not XMP, the result is none
    // and the other name is not tried.
    for (const SidecarNaming naming : {SidecarNaming::FullName, SidecarNaming::BaseName}) {
        const std::optional<std::string> text = readSmallFile(SidecarPath(photoPath, naming));
        if (!text)
            continue;
        const std::optional<Exiv2::XmpData> xmp = decodeXmp(*text);
        if (!xmp)
            return std::nullopt;
        SidecarTags_S tags;
        if (const auto date = textOf(*xmp, "Xmp.exif.DateTimeOriginal"))
            tags.captureTime = dateTimeOf(*date);
        const auto latitude = textOf(*xmp, "Xmp.exif.GPSLatitude");
        const auto longitude = textOf(*xmp, "Xmp.exif.GPSLongitude");
        const std::optional<double> lat = latitude ? coordinateOf(*latitude) : std::nullopt;
        const std::optional<double> lon = longitude ? coordinateOf(*longitude) : std::nullopt;
        // A position is reported only when both coordinates parse. The altitude is optional and is
        // made negative when its reference is "1".
        if (lat && lon) {
            tags.hasGps = true;
            tags.latitude = *lat;
            tags.longitude = *lon;
            if (const auto altitude = textOf(*xmp, "Xmp.exif.GPSAltitude")) {
                tags.altitude = rationalTextOf(*altitude);
                if (tags.altitude && textOf(*xmp, "Xmp.exif.GPSAltitudeRef") == std::string("1"))
                    tags.altitude = -*tags.altitude;
            }
        }
        return tags;
    }
    return std::nullopt;
}

TagWrite_S PrepareSidecarTags(const QString &photoPath, SidecarNaming naming, const Exiv2::XmpData &wanted)
{
    TagWrite_S write;
    replace::Photo_S photo; // the photo file, never read: its folder, mode and owner are the sidecar's
    // Every failure returns the write with its result set and nothing pending.
    if (write.result = replace::Locate(photoPath, &photo); write.result != PhotoWrite::Ok)
        return write;
    const QString photoFile = QFile::decodeName(QByteArray::fromStdString(photo.target));
    // The sidecar is named after the located photo file, so it goes beside that file.
    const QString sidecarPath = SidecarPath(photoFile, naming);

    replace::Photo_S sidecar;
    // A dangling symbolic link is loaded as well, so its target is the file that gets written.
    if (QFileInfo::exists(sidecarPath) || QFileInfo(sidecarPath).isSymLink()) {
        if (write.result = replace::Load(sidecarPath, &sidecar); write.result != PhotoWrite::Ok)
            return write;
        if (sidecar.info.st_size > kLargestSidecar) {
            write.result = PhotoWrite::SidecarNotXmp;
            return write;
        }
    } else {
        sidecar.target = QFile::encodeName(sidecarPath).toStdString();
        sidecar.info = photo.info;
        // The photo's owner and readers, but writable by its owner: a RAW kept read-only still gets its
        // sidecar written again next time. Nothing in it is to be run.
        sidecar.info.st_mode = (photo.info.st_mode & 0666) | S_IWUSR;
        sidecar.exists = false;
    }
    const std::string before(sidecar.bytes.begin(), sidecar.bytes.end());
    // An existing sidecar that is not XMP is left alone rather than overwritten.
    std::optional<Exiv2::XmpData> xmp = decodeXmp(before);
    if (!xmp) {
        write.result = PhotoWrite::SidecarNotXmp;
        return write;
    }
    write.originals = OriginalTags_S{};
    // The old text is stored with the sidecar's file name; an empty text tells RestoreSidecar that
    // no sidecar existed before.
    write.originals->sidecar =
        OriginalTags_S::Sidecar_S{QFileInfo(sidecarPath).fileName().toStdString(), before};
    for (const Exiv2::Xmpdatum &datum : wanted)
        (*xmp)[datum.key()] = datum.value();

    std::string packet;
    try {
        if (Exiv2::XmpParser::encode(packet, *xmp,
                                     Exiv2::XmpParser::omitPacketWrapper | Exiv2::XmpParser::useCompactFormat) != 0) {
            write.result = PhotoWrite::CannotWrite;
            return write;
        }
    } catch (const std::exception &) {
        write.result = PhotoWrite::CannotWrite;
        return write;
    }
    const std::string text = kXmlDeclaration + packet;
    const replace::Bytes contents(text.begin(), text.end());
    // The check decodes what was written and requires exactly the properties encoded, so a
    // truncated or garbled file is not accepted.
    write.result = replace::Prepare(sidecar, ".t", {contents, sidecar.bytes.size()}, [&](replace::View written) {
        const std::optional<Exiv2::XmpData> back =
            decodeXmp(std::string(reinterpret_cast<const char *>(written.data()), written.size()));
        return back && sameProperties(*xmp, *back);
    }, &write.pending);
    return write;
}

PhotoWrite RestoreSidecar(const QString &photoPath, const OriginalTags_S::Sidecar_S &original)
{
    // The stored name is looked up in the photo's folder.
    const QString path = QFileInfo(photoPath).dir().filePath(QString::fromStdString(original.name));
    replace::Photo_S sidecar;
    if (const PhotoWrite loaded = replace::Load(path, &sidecar); loaded != PhotoWrite::Ok)
        return loaded;
    // An empty original means the sidecar was created by the write, so restoring deletes it.
    if (original.text.empty())
        return ::unlink(sidecar.target.c_str()) == 0 ? PhotoWrite::Ok : PhotoWrite::CannotReplace;
    const replace::Bytes contents(original.text.begin(), original.text.end());
    // The original text is put back without a content check.
    return replace::Replace(sidecar, ".t", contents, [](replace::View) { return true; });
}

PhotoWrite WriteGpsSidecar(const QString &photoPath, SidecarNaming naming, double latitude, double longitude,
                           double altitude, const GpsWriteOptions_S &options)
{
    // One write is prepared and committed at once, and its result is returned.
    PreparedPhotoWrite prepared = PrepareGpsSidecar(photoPath, naming, latitude, longitude, altitude, options);
    std::vector<PreparedPhotoWrite> one;
    one.push_back(std::move(prepared));
    return CommitPhotoWrites(one).front();
}

} // namespace pictrail
