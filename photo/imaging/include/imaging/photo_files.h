#pragma once

#include "core/time_ticks.h"

#include <QImage>
#include <QString>

class QImageReader;

#include <cstdint>

namespace pictrail {

// How a rewrite of a photo file ended. Whatever the result other than Ok, the photo file is as it was.
enum class PhotoWrite {
    Ok,
    Unsupported,   // not a JPEG or TIFF by its content (PNG, BMP, GIF, text, empty), a TIFF that holds more
                   // than one image (pages, a raw file), or a photo that cannot be turned without loss
    CannotRead,    // missing, not a regular file, truncated, pixels that do not decode, or (for a TIFF)
                   // metadata that exiv2 does not read without a complaint (bad offsets, loops, counts)
    CannotWrite,   // the side file could not be written, synced or checked (folder read-only, disk full)
    CannotReplace, // the photo is read-only, changed meanwhile, or the side file could not be renamed over it
    // Never from the file functions: the photo manager found the file changed since it was added (another
    // file at the project's path, or edited since), and left it alone.
    ChangedSinceAdded,
    // A JPEG whose width or height is not a whole number of its compression blocks: it turns only by being
    // encoded again, which the caller has not allowed.
    NotLossless,
    // A JPEG's EXIF segment is damaged where the new tags must go; the file was left as it was. Damage
    // anywhere else in it (a maker note, the thumbnail, a directory the write does not change) is carried
    // over byte for byte and stops nothing.
    DamagedTiffHeader,     // the segment does not begin with "II" or "MM", 42 and the offset of IFD0 inside it
    DamagedImageDirectory, // IFD0's table runs past the end of the segment
    DamagedExifDirectory,  // the pointer to the EXIF directory, its table or a value to be replaced lies outside
    DamagedGpsDirectory,   // the same for the GPS directory
    ExifSegmentFull,       // the segment would grow beyond the 64 KB a JPEG segment can hold
    SidecarNotXmp,         // the photo's XMP sidecar does not read as XMP; it was left as it was
};

// Whether a turn may encode a JPEG again when its blocks do not allow a lossless one.
enum class RotationLoss { Refuse, Allow };

// Every rewrite goes the same way: the new file is made complete beside the photo (its path plus ".t" for
// tags, ".r" for rotation), synced to disk, given the photo's permissions (and owner, when run as root),
// read back and checked (every tag, IPTC record and XMP packet of the photo still there, the new values
// in place, the image data unchanged), and only then renamed over the photo, so a crash at any moment
// leaves the old or the new photo whole. A photo reached through a symbolic link is replaced at the link's
// target. The image data of a tag write are copied as they are, never recompressed. A JPEG's tags are changed
// inside its EXIF segment, every other byte of it left where it was (maker notes and whatever exiv2 cannot
// read included) and every other segment untouched; a TIFF's metadata are written with exiv2. A photo or
// folder without any write permission bit counts as read-only, for root too.

// How finely a position goes into the tags.
enum class GpsPrecision {
    WholeSeconds, // whole arc seconds (about 30 m) and whole metres, as photos were always written
    Hundredths,   // seconds in hundredths (about 0.3 m), decimetres, and the tags of a complete GPS record
};

// Degrees, minutes and seconds of an absolute coordinate, each truncated: degrees and minutes to whole
// numbers, seconds to whole ones (denominator 1) or hundredths (denominator 100). A negative intermediate
// counts as 0; beyond 32 bits or not a number clamps.
struct GpsRationals_S {
    std::uint32_t degrees, minutes, seconds;
    std::uint32_t secondsDenominator = 1;
};
GpsRationals_S GpsRationalsOf(double absoluteDegrees, GpsPrecision precision = GpsPrecision::WholeSeconds);
// The signed coordinate the tags hold after a write at `precision`.
double StoredGpsDegrees(double degrees, GpsPrecision precision);
// The altitude the tags hold: whole metres or decimetres, towards 0.
double StoredGpsAltitude(double metres, GpsPrecision precision);

struct GpsWriteOptions_S {
    GpsPrecision precision = GpsPrecision::WholeSeconds;
    // The time of the position (UTC), for GPSDateStamp and GPSTimeStamp; 0 when it has none.
    TimeTicks fixTime = 0;
};

// Sets GPSLatitudeRef "N" (latitude > 0) else "S", GPSLongitudeRef "E" (longitude > 0) else "W",
// GPSAltitudeRef BYTE 0 (altitude >= 0) else 1, GPSLatitude and GPSLongitude RATIONAL x3 of
// GpsRationalsOf the absolute value, GPSAltitude RATIONAL of the absolute altitude in whole metres over 1
// (hundredths: decimetres over 10). Hundredths add GPSVersionID 2.3.0.0, GPSMapDatum "WGS-84" and, with a
// fix time, GPSDateStamp "YYYY:MM:DD" and GPSTimeStamp hours/1, minutes/1, seconds/1. No other GPS tag is
// added; every other tag stays. A coordinate that is not a finite number is refused (CannotWrite).
PhotoWrite WriteGpsTags(const QString &path, double latitude, double longitude, double altitude,
                        const GpsWriteOptions_S &options = {});

// Sets DateTimeOriginal (0x9003) ASCII, count 20: "%.4d:%.2d:%.2d %.2d:%.2d:%.2d" and the zero. A time after
// the year 9999 has no such text and is refused (CannotWrite).
PhotoWrite WriteDateTimeOriginal(const QString &path, TimeTicks captureTime);

// Turns the photo 90, 180 or 270 degrees clockwise and sets Orientation to 1; 0 only sets Orientation to 1
// (the image as stored is taken as upright); any other angle is Unsupported.
// JPEG: TurboJPEG's lossless transform, every APP and COM segment kept; the EXIF thumbnail is turned with
// it (dropped if it cannot be turned). A JPEG whose side is not a whole number of MCU blocks along an edge
// the turn moves cannot be turned losslessly: NotLossless, or with RotationLoss::Allow decoded, turned and
// encoded again at quality 98 with its segments kept. A JPEG with data after its end (motion-photo video, secondary images) is Unsupported.
// TIFF: decoded, turned and written again without loss (LZW), the metadata copied but for the tags that
// describe the stored pixels, which the new file has of its own; samples this program cannot write back
// unchanged (another depth, CMYK) are Unsupported. A photo above 2^28 pixels is not turned (Unsupported).
PhotoWrite RotatePhoto(const QString &path, int clockwiseDegrees, RotationLoss loss = RotationLoss::Refuse);

// The clockwise turn (90 or 270, else 0) that shows a photo upright: only an image stored wider than high
// whose Orientation tag says it lies on its side (6 or 8) is taken as lying on its side. Adding a photo turns
// such a file itself when that is lossless; one that would lose quality stays as it is and is shown turned.
int SidewaysTurn(int storedWidth, int storedHeight, int orientation);
// The clockwise turn an Orientation tag asks for when it says the image lies on its side: 90 for 6, 270 for 8.
int TurnOfOrientation(int orientation);
// The same for the image a reader is about to decode, from the tag as Qt reads it.
int SidewaysTurn(QImageReader &reader);

// The 120-pixel-high thumbnail of the photo as it is shown (turned upright by SidewaysTurn): width = 120 x
// width / height with the ratio height / width taken in single precision and the width truncated (4000 x 3000
// gives 160 x 120, 3000 x 4000 gives 89 x 120), at least 1. Decoded at a reduced scale where the format
// allows, so a large JPEG is never decoded whole. A null image when the file cannot be decoded, has a side of
// 0, claims more than 2^28 pixels, or would give a thumbnail wider than 32767 pixels.
QImage MakePhotoThumbnail(const QString &path);

// Writes the thumbnail as JPEG of quality 100 through a temporary file renamed over `file`.
bool SavePhotoThumbnail(const QImage &thumbnail, const QString &file);

// Whether the name is one of a photo in a format the program takes (JPEG, TIFF, PNG, BMP, GIF, camera RAW, HEIC), by its
// extension: a file so named that cannot be read is worth telling the user of; other files are not photos.
bool IsPhotoFileName(const QString &path);

} // namespace pictrail
