#pragma once

#include <exiv2/exiv2.hpp>

#include <QImage>
#include <QString>

#include <filesystem>
#include <string>

namespace pictrail {

// A picture file of the given size and container with a little structure in its pixels.
inline void writePicture(const std::filesystem::path &file, int width, int height, const char *format = "JPEG")
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x * 255 / width, y * 255 / height, (x / 8 + y / 8) % 2 * 255);
    }
    image.save(QString::fromStdString(file.string()), format, 80);
}

// Sets EXIF tags the way a camera would; `orientation` 0 leaves the tag out.
inline void writeCameraTags(const std::filesystem::path &file, const std::string &dateTimeOriginal, int orientation = 0)
{
    auto photo = Exiv2::ImageFactory::open(file.string());
    photo->readMetadata();
    Exiv2::ExifData exif = photo->exifData();
    exif["Exif.Photo.DateTimeOriginal"] = dateTimeOriginal;
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "25/1 7/1 30/1";
    if (orientation != 0)
        exif["Exif.Image.Orientation"] = std::uint16_t(orientation);
    photo->setExifData(exif);
    photo->writeMetadata();
}

inline std::string exifText(const std::filesystem::path &file, const char *key)
{
    auto photo = Exiv2::ImageFactory::open(file.string());
    photo->readMetadata();
    const auto found = photo->exifData().findKey(Exiv2::ExifKey(key));
    return found == photo->exifData().end() ? std::string() : found->toString();
}

} // namespace pictrail
