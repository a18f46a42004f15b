#pragma once

#include "core/time_ticks.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace pictrail {

// What a photo file's header and EXIF data say about it.
struct PhotoMetadata_S {
    bool decodable = false;    // the container's header gives a width and height above 0
    int width = 0, height = 0; // as stored, before any orientation is applied
    QString mimeType;          // "image/jpeg", "image/tiff", "image/png", ...
    // DateTimeOriginal (0x9003, ASCII) read as a calendar date; none when absent, of another type, unparsable
    // or not a real date (month 13, 0000:00:00 00:00:00)
    std::optional<TimeTicks> captureTime;
    // Present when GPSLatitudeRef (0x0001, ASCII) exists; latitude and longitude from GPSLatitude and
    // GPSLongitude (RATIONAL x3, 0 when absent; a part with denominator 0 counts as 0), negative for the
    // references 'S' and 'W'; altitude from GPSAltitude (RATIONAL) with GPSAltitudeRef (BYTE: 1 = below sea
    // level), none when absent
    bool hasGps = false;
    double latitude = 0.0, longitude = 0.0;
    std::optional<double> altitude;
    std::uint16_t orientation = 0;            // 0x0112 SHORT as stored; the caller decides when it applies
    QString make, model;                      // 0x010F, 0x0110 ASCII up to the first zero, one character a byte
    QString serialNumber;                     // BodySerialNumber 0xA431, else CameraSerialNumber 0xC62F, trimmed
    bool flashUsed = false;                   // 0x9209 SHORT, either of the two lowest bits
    std::optional<double> focalLength;        // 0x920A RATIONAL in whole millimetres; none when the denominator is 0
    std::optional<std::int32_t> exposureTime; // 0x829A RATIONAL as ExposureCode; none when the denominator is 0
    std::optional<double> aperture;           // 0x829D RATIONAL; none when the denominator is 0
    std::optional<std::uint16_t> isoSpeed;    // 0x8827 SHORT
    std::optional<double> exposureBias;       // 0x9204 SRATIONAL; none when the denominator is 0
};

// Reads what the photo's header and EXIF data say. Never throws. Anything that is not a regular file that
// decodes as an image (a folder, a pipe, text, a truncated header) gives decodable false and nothing else.
PhotoMetadata_S ReadPhotoMetadata(const QString &path);

// The exposure code of an exposure time numerator / denominator: t >= 1 second gives -(whole seconds);
// a shorter time gives n = 1/t truncated, rounded to the nearest multiple of ten when its last digit is 1 to 4
// (down) or 6 to 9 (up). So 1/60 is 60, 1/8 is 10, 2 s is -2 and 1/3 is 0. Computed exactly in integers;
// a zero numerator or denominator gives 0, and results beyond 32 bits are clamped.
std::int32_t ExposureCode(std::uint32_t numerator, std::uint32_t denominator);

} // namespace pictrail
