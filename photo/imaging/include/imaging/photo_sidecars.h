#pragma once

// Positions of photos whose own files are never written (camera RAW, HEIC), and of JPEGs when the user asks
// so, kept in an XMP sidecar beside the photo.

#include "core/time_ticks.h"
#include "imaging/photo_files.h"
#include "imaging/photo_writes.h"

#include <QString>

#include <optional>

namespace pictrail {

// How the sidecar of IMG_1.CR2 is named: "IMG_1.CR2.xmp" (as darktable and digiKam read it) or "IMG_1.xmp"
// (as other editors do).
enum class SidecarNaming { FullName, BaseName };

// Camera RAW (CR2, CR3, NEF, ARW, DNG, ORF, RW2, RAF, PEF) and HEIC/HEIF files, by their extension: taken
// as photos, their positions written into sidecars only.
bool IsSidecarPhotoFileName(const QString &path);

QString SidecarPath(const QString &photoPath, SidecarNaming naming);

// What the photo's sidecar says: the one named FullName, else the BaseName one. None without a sidecar that
// reads as XMP. Coordinates as exif:GPSLatitude / exif:GPSLongitude hold them ("DDD,MM,SSk" or "DDD,MM.mmk"),
// the altitude from exif:GPSAltitude and exif:GPSAltitudeRef, the capture time from exif:DateTimeOriginal
// (its wall-clock time; a zone it names is not applied).
struct SidecarTags_S {
    std::optional<TimeTicks> captureTime;
    bool hasGps = false;
    double latitude = 0.0, longitude = 0.0;
    std::optional<double> altitude;
};
std::optional<SidecarTags_S> ReadSidecarTags(const QString &photoPath);

// Sets exif:GPSLatitude and exif:GPSLongitude ("DDD,MM,SSk" in whole seconds, "DDD,MM.mmmmmmmmk" for
// hundredths), exif:GPSAltitude ("metres/1" or "decimetres/10") and exif:GPSAltitudeRef, with hundredths
// exif:GPSVersionID "2.3.0.0", exif:GPSMapDatum "WGS-84" and, with a fix time, exif:GPSTimeStamp
// "YYYY-MM-DDTHH:MM:SSZ" — in the photo's sidecar of `naming`, made when there is none. Every other property
// of an existing sidecar stays; one that is not XMP is refused (SidecarNotXmp) and left as it was. The photo
// file itself is only read (it must exist). The sidecar is replaced as a photo is (a checked copy renamed
// over it), and a sidecar that another program makes meanwhile is not overwritten.
PreparedPhotoWrite PrepareGpsSidecar(const QString &photoPath, SidecarNaming naming, double latitude,
                                     double longitude, double altitude, const GpsWriteOptions_S &options = {});
PhotoWrite WriteGpsSidecar(const QString &photoPath, SidecarNaming naming, double latitude, double longitude,
                           double altitude, const GpsWriteOptions_S &options = {});

} // namespace pictrail
