#include "photo/photo_manager.h"

#include "core/time_zone.h"
#include "imaging/photo_files.h"
#include "imaging/photo_metadata.h"
#include "imaging/resized_copy.h"

#include <QFileInfo>

namespace pictrail {

namespace {

double unitsPerArcSecond(GpsPrecision precision)
{
    return precision == GpsPrecision::Hundredths ? 100.0 : 1.0;
}

// A coordinate in the units of arc seconds the writer keeps (negative south and west), so that
// positions the tags would hold alike compare equal. The slack covers a value read back from
// degrees, minutes and seconds landing a hair below its unit.
std::int64_t storedArcUnits(double value, GpsPrecision precision)
{
    const auto units = static_cast<std::int64_t>(
        std::floor(std::fabs(value) * 3600.0 * unitsPerArcSecond(precision) + 1e-6));
    return value > 0 ? units : -units;
}

} // namespace

CPhoto::CPhoto(const QString &photoPath, int photoBias, int displayBias, ObjStore *store, FileD *object)
    : path(photoPath), photoObject(object), photoZoneBias(photoBias), displayZoneBias(displayBias)
{
    if (!ReadMetadata(path))
        return;
    name = QFileInfo(path).fileName();
    if (photoObject == nullptr && store != nullptr)
        photoObject = store->createFileD(kFileD, name, path, kPhotoFileType);
    // A photo lying on its side is shown upright by its tag; the file is made so where that costs nothing.
    if (TurnOfOrientation(orientation) != 0)
        Rotate(0);
}

CPhoto::~CPhoto() = default;

std::optional<GeoPos_S> CPhoto::matchedPosition() const
{
    if (matchedPoint != nullptr)
        return GeoPos_S{matchedPoint->fLongitude, matchedPoint->fLatitude, matchedPoint->fAltitude};
    return matchedPlace;
}

TimeTicks CPhoto::matchedTime() const
{
    if (!match.placed() || match.photoUtc == 0)
        return 0;
    return match.how == MatchHow::Interpolated
               ? match.photoUtc
               : static_cast<TimeTicks>(static_cast<std::int64_t>(match.photoUtc) + match.toPoint);
}

bool CPhoto::ReadMetadata(const QString &file)
{
    const PhotoMetadata_S metadata = ReadPhotoMetadata(file);
    valid = metadata.decodable && metadata.width > 0 && metadata.height > 0;
    if (!valid)
        return false;
    captureTime = metadata.captureTime.value_or(0);
    hasPosition = positionInFile = metadata.hasGps;
    if (metadata.hasGps) {
        latitude = fileLatitude = metadata.latitude;
        longitude = fileLongitude = metadata.longitude;
        fileAltitude = metadata.altitude;
        altitude = metadata.altitude.value_or(0.0);
    }
    // An image stored upright whose tag still says it is turned was turned by someone who
    // left the tag: only a wide image is taken as lying on its side.
    orientation = metadata.width > metadata.height ? metadata.orientation : 0;
    make = metadata.make;
    model = metadata.model;
    serialNumber = metadata.serialNumber;
    flashUsed = metadata.flashUsed;
    focalLength = metadata.focalLength.value_or(0.0);
    exposureTime = metadata.exposureTime.value_or(0);
    aperture = metadata.aperture.value_or(0.0);
    isoSpeed = metadata.isoSpeed.value_or(0);
    exposureBias = metadata.exposureBias.value_or(0.0);
    return true;
}

PhotoWrite CPhoto::Rotate(int clockwiseDegrees, RotationLoss loss)
{
    // The turn acts on the photo as it is shown, which for one still lying on its side is turned by its tag.
    const PhotoWrite rotated = RotatePhoto(path, (clockwiseDegrees + TurnOfOrientation(orientation)) % 360, loss);
    if (rotated != PhotoWrite::NotLossless)
        thumbnail = QImage();
    if (rotated == PhotoWrite::Ok)
        orientation = 1;
    return rotated;
}

PhotoWrite CPhoto::ShiftTime(std::int64_t ticks)
{
    captureTime = static_cast<TimeTicks>(static_cast<std::int64_t>(captureTime) + ticks);
    return WriteDateTimeOriginal(path, captureTime);
}

void CPhoto::MarkGpsWritten(GpsPrecision precision)
{
    positionInFile = true;
    positionDirty = false;
    fileLatitude = StoredGpsDegrees(latitude, precision);
    fileLongitude = StoredGpsDegrees(longitude, precision);
    fileAltitude = StoredGpsAltitude(altitude, precision);
}

bool CPhoto::differsFromFile(double lat, double lon, double alt, GpsPrecision precision) const
{
    if (!positionInFile)
        return true;
    // The file's own position (a phone's, finer than the writer's seconds) is no change.
    if (lat == fileLatitude && lon == fileLongitude && (!fileAltitude || alt == *fileAltitude))
        return false;
    // Otherwise only what would change the tags counts: the writer keeps whole arc seconds and whole
    // metres (or hundredths and decimetres), so a file written from this very position holds it already.
    if (storedArcUnits(lat, precision) != storedArcUnits(fileLatitude, precision) ||
        storedArcUnits(lon, precision) != storedArcUnits(fileLongitude, precision))
        return true;
    const double perMetre = precision == GpsPrecision::Hundredths ? 10.0 : 1.0;
    return fileAltitude && std::trunc(alt * perMetre + (alt >= 0 ? 1e-6 : -1e-6)) !=
                               std::trunc(*fileAltitude * perMetre + (*fileAltitude >= 0 ? 1e-6 : -1e-6));
}

const QImage &CPhoto::GetThumbnail()
{
    if (thumbnail.isNull())
        thumbnail = MakePhotoThumbnail(path);
    return thumbnail;
}

bool CPhoto::SaveThumbnail(const QString &file)
{
    const QImage &image = GetThumbnail();
    return !image.isNull() && SavePhotoThumbnail(image, file);
}

bool CPhoto::SaveResizedCopy(const QString &target, int greatestSide) const
{
    return SaveResizedPhotoCopy(path, target, greatestSide);
}

QString CPhoto::ExportFileName() const
{
    return photoObject != nullptr ? QStringLiteral("p%1.jpg").arg(photoObject->fID) : QString();
}

bool CPhoto::HasCaptureTime() const
{
    return captureTime >= kNoCaptureTime;
}

QString CPhoto::DisplayTime() const
{
    return FormatDisplayTime(LocalToUtc(captureTime, photoZoneBias), displayZoneBias).time;
}

QString CPhoto::DisplayDate() const
{
    return FormatDisplayTime(LocalToUtc(captureTime, photoZoneBias), displayZoneBias).date;
}

} // namespace pictrail
