#include "imaging/photo_metadata.h"

#include "imaging/photo_sidecars.h"

#include "photo_exif_p.h"

#include <QFile>
#include <QImageReader>
#include <QSize>

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>

namespace pictrail {

namespace {

// "%d:%d:%d %d:%d:%d" as sscanf reads it (blanks before a number skipped, the blank of the pattern matching
// any run of blanks, text after the sixth number ignored), without sscanf's undefined overflow.
bool scanDateTime(const std::string &text, int (&fields)[6])
{
    std::size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    };
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && i != 3) {
            if (at >= text.size() || text[at] != ':')
                return false;
            ++at;
        }
        skipBlanks();
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            negative = text[at++] == '-';
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
            return false;
        long long value = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            if (value < 100000000)
                value = value * 10 + (text[at] - '0');
            ++at;
        }
        fields[i] = static_cast<int>(negative ? -value : value);
    }
    return true;
}

// A real calendar date only: a month 13 or the "0000:00:00 00:00:00" that cameras write for an unset clock
// is no capture time, and years past 30827 (the last year a tick count reaches in 64 bits with room to
// spare) are refused before the conversion could overflow.
std::optional<TimeTicks> captureTimeOf(const std::string &text)
{
    int f[6] = {};
    if (!scanDateTime(text, f))
        return std::nullopt;
    if (f[0] < 1601 || f[0] > 30827 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] < 0 || f[3] > 23 ||
        f[4] < 0 || f[4] > 59 || f[5] < 0 || f[5] > 59)
        return std::nullopt;
    const TimeTicks ticks = TicksFromCalendar(f[0], f[1], f[2], f[3], f[4], f[5]);
    const CalendarTime_S back = CalendarFromTicks(ticks);
    if (back.year != f[0] || back.month != f[1] || back.day != f[2])
        return std::nullopt; // 31 April, 29 February of a common year
    return ticks;
}

double fraction(const Exiv2::URational &r)
{
    return r.second == 0 ? 0.0 : static_cast<double>(r.first) / static_cast<double>(r.second);
}

// d + m / 60 + s / 3600; absent or of another type counts as 0, and so does a part over 0 (which would
// otherwise put an infinite or undefined latitude on the map).
double degreesOf(const Exiv2::Exifdatum *datum)
{
    const auto d = exif::rationalOf(datum, 0);
    const auto m = exif::rationalOf(datum, 1);
    const auto s = exif::rationalOf(datum, 2);
    if (!d || !m || !s)
        return 0.0;
    return fraction(*d) + fraction(*m) / 60.0 + fraction(*s) / 3600.0;
}

bool firstCharIs(const std::optional<std::string> &text, char c)
{
    return text && !text->empty() && (*text)[0] == c;
}

QString mimeTypeOf(const QByteArray &format)
{
    if (format == "jpeg" || format == "jpg")
        return QStringLiteral("image/jpeg");
    if (format == "tif")
        return QStringLiteral("image/tiff");
    return QStringLiteral("image/") + QString::fromLatin1(format);
}

void readExif(const Exiv2::Image &image, PhotoMetadata_S &meta)
{
    using namespace exif;
    const Exiv2::ExifData &exif = image.exifData();
    if (exif.empty())
        return;

    // Camera tags live in the Exif directory; a few writers put them in the first directory instead.
    const auto photoTag = [&](std::uint16_t tag) { return findTag(exif, tag, {"Photo", "Image"}); };
    const auto imageTag = [&](std::uint16_t tag) { return findTag(exif, tag, {"Image"}); };
    const auto gpsTag = [&](std::uint16_t tag) { return findTag(exif, tag, {"GPSInfo"}); };

    if (const auto text = asciiOf(photoTag(0x9003)))
        meta.captureTime = captureTimeOf(*text);

    const auto latitudeRef = asciiOf(gpsTag(0x0001));
    if (latitudeRef) {
        meta.hasGps = true;
        meta.latitude = degreesOf(gpsTag(0x0002));
        if (firstCharIs(latitudeRef, 'S'))
            meta.latitude = -meta.latitude;
        meta.longitude = degreesOf(gpsTag(0x0004));
        if (firstCharIs(asciiOf(gpsTag(0x0003)), 'W'))
            meta.longitude = -meta.longitude;
        const auto altitude = rationalOf(gpsTag(0x0006), 0);
        if (altitude && altitude->second != 0) {
            const double metres = fraction(*altitude);
            meta.altitude = byteOf(gpsTag(0x0005)) == std::uint8_t{1} ? -metres : metres;
        }
    }

    if (const auto orientation = shortOf(imageTag(0x0112)))
        meta.orientation = *orientation;
    if (const auto make = asciiOf(imageTag(0x010F)))
        meta.make = QString::fromLatin1(make->data(), static_cast<qsizetype>(make->size()));
    if (const auto model = asciiOf(imageTag(0x0110)))
        meta.model = QString::fromLatin1(model->data(), static_cast<qsizetype>(model->size()));
    if (auto serial = asciiOf(photoTag(0xA431)); serial || (serial = asciiOf(imageTag(0xC62F))))
        meta.serialNumber = QString::fromLatin1(serial->data(), static_cast<qsizetype>(serial->size())).trimmed();
    if (const auto flash = shortOf(photoTag(0x9209)))
        meta.flashUsed = (*flash & 0x3) != 0;
    if (const auto focal = rationalOf(photoTag(0x920A), 0); focal && focal->second != 0)
        meta.focalLength = static_cast<double>(focal->first / focal->second);
    if (const auto exposure = rationalOf(photoTag(0x829A), 0); exposure && exposure->second != 0)
        meta.exposureTime = ExposureCode(exposure->first, exposure->second);
    if (const auto aperture = rationalOf(photoTag(0x829D), 0); aperture && aperture->second != 0)
        meta.aperture = fraction(*aperture);
    if (const auto iso = shortOf(photoTag(0x8827)))
        meta.isoSpeed = *iso;
    if (const auto bias = signedRationalOf(photoTag(0x9204)); bias && bias->second != 0)
        meta.exposureBias = static_cast<double>(bias->first) / static_cast<double>(bias->second);
}

void readExif(const QString &path, PhotoMetadata_S &meta)
{
    const std::unique_ptr<Exiv2::Image> image = exif::openFile(path);
    if (!image)
        return;
    image->readMetadata();
    readExif(*image, meta);
}

// A camera RAW or HEIC file, which no image reader of this program decodes: what exiv2 reads of it, with the
// size of its image as its container gives it, else as its largest preview has it.
void readRaw(const QString &path, PhotoMetadata_S &meta)
{
    const std::unique_ptr<Exiv2::Image> image = exif::openFile(path);
    if (!image)
        return;
    image->readMetadata();
    meta.width = image->pixelWidth();
    meta.height = image->pixelHeight();
    if (meta.width <= 0 || meta.height <= 0) {
        Exiv2::PreviewManager previews(*image);
        const Exiv2::PreviewPropertiesList list = previews.getPreviewProperties();
        if (!list.empty()) {
            meta.width = static_cast<int>(list.back().width_);
            meta.height = static_cast<int>(list.back().height_);
        }
    }
    meta.decodable = meta.width > 0 && meta.height > 0;
    if (!meta.decodable)
        return;
    meta.mimeType = QString::fromStdString(image->mimeType());
    readExif(*image, meta);
}

// A sidecar's position stands for a photo whose own file is never written; for any other it fills what the
// file lacks.
void takeSidecar(const QString &path, PhotoMetadata_S &meta)
{
    const std::optional<SidecarTags_S> sidecar = ReadSidecarTags(path);
    if (!sidecar)
        return;
    const bool sidecarFirst = IsSidecarPhotoFileName(path);
    if (sidecar->captureTime && (sidecarFirst || !meta.captureTime))
        meta.captureTime = sidecar->captureTime;
    if (sidecar->hasGps && (sidecarFirst || !meta.hasGps)) {
        meta.hasGps = true;
        meta.latitude = sidecar->latitude;
        meta.longitude = sidecar->longitude;
        meta.altitude = sidecar->altitude;
    }
}

} // namespace

std::int32_t ExposureCode(std::uint32_t numerator, std::uint32_t denominator)
{
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (numerator == 0 || denominator == 0)
        return 0;
    if (numerator >= denominator) // t >= 1: whole seconds, negative
        return static_cast<std::int32_t>(-std::min<std::int64_t>(numerator / denominator, kLargest));
    // 1 / t truncated is denominator / numerator in whole numbers: exact where floating point would give
    // 124.99999 for 1/125 and so 120.
    std::int64_t n = denominator / numerator;
    const std::int64_t r = n % 10;
    if (r >= 1 && r <= 4)
        n -= r;
    else if (r >= 6)
        n += 10 - r;
    return static_cast<std::int32_t>(std::min(n, kLargest));
}

PhotoMetadata_S ReadPhotoMetadata(const QString &path)
{
    PhotoMetadata_S meta;
    // Only regular files: opening a named pipe would block the program, and a device is no photo.
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return meta;

    try {
        if (IsSidecarPhotoFileName(path)) {
            readRaw(path, meta);
        } else {
            QImageReader reader(path);
            reader.setDecideFormatFromContent(true);
            reader.setAutoTransform(false);
            const QSize size = reader.size();
            if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
                return meta;
            meta.decodable = true;
            meta.width = size.width();
            meta.height = size.height();
            meta.mimeType = mimeTypeOf(reader.format());
            readExif(path, meta);
        }
    } catch (const std::exception &) {
        // exiv2 gave up part-way; what was read before stays
    }
    if (meta.decodable)
        takeSidecar(path, meta);
    return meta;
}

} // namespace pictrail
