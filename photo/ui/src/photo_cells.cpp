/*
 * Turns a photo's data into the texts the photo windows show: grid cells, column titles,
 * positions, dates in the display zone and the camera property rows. It also holds helpers over
 * the photo manager's list: one finds a photo's index by pointer, one picks a current photo when
 * there is none, and one finds the photo of a place mark. Coordinates follow the user's
 * latitude/longitude unit, read at each call, so a unit change shows on the next drawing. Place
 * marks that were deleted but are still held in memory count as absent.
 */
#include "photo_cells_p.h"

#include "photo_texts_p.h"

#include "core/coord_text.h"
#include "core/time_zone.h"
#include "core/ui_text.h"
#include "core/units.h"
#include "photo/match_evidence.h"
#include "photo/photo_manager.h"

#include <cstdlib>

namespace pictrail {

namespace {

QString coordinateText(double degrees, int kind)
{
    CoordText coordinate;
    coordinate.kind = kind;
    coordinate.value = degrees;
    // The display format comes from the current unit each time it is called.
    coordinate.format(CoordDisplayFormat(CurrentLatLongUnit()).c_str());
    return QString::fromStdString(coordinate.text);
}

// A place mark deleted on the map stays in memory until the project closes; the photo may still
// point at it.
const POI *livePlaceMark(const CPhoto &photo)
{
    return photo.placeMark != nullptr && photo.placeMark->isLive() ? photo.placeMark : nullptr;
}

} // namespace

QString PositionText(double latitude, double longitude, double altitude, bool tenths)
{
    // The two coordinates fill %1 and %2 together, then the altitude fills %3 in fixed notation.
    // For example, 123.46 m gives "123.5 m" with tenths and "123 m" without.
    return QStringLiteral("%1 %2, %3 m")
        .arg(coordinateText(latitude, CoordText::Latitude), coordinateText(longitude, CoordText::Longitude))
        .arg(altitude, 0, 'f', tenths ? 1 : 0);
}

int PhotoGridColumnTitle(int column)
{
    switch (column) {
    case kColumnName:
        return kPhotoTextName;
    case kColumnDate:
        return kPhotoTextDate;
    case kColumnPlaceMark:
        return kPhotoTextPlaceMark;
    case kColumnLatitude:
        return kPhotoTextLatitude;
    case kColumnLongitude:
        return kPhotoTextLongitude;
    case kColumnMatch:
        return kTextMatchColumn;
    default:
        // Every other column, kColumnGeoTagged among them, takes the geotagged title.
        return kPhotoTextGeoTagged;
    }
}

QString PhotoDateText(const CPhoto &photo)
{
    if (!photo.HasCaptureTime())
        return QStringLiteral("\u2014"); // no time: an em dash, as a grid shows an empty value
    // With its zone: the camera's clock and the display zone often differ.
    return QStringLiteral("%1 %2 %3").arg(photo.DisplayDate(), photo.DisplayTime(), UtcOffsetText(photo.displayZoneBias));
}

QString PhotoGridCell(const CPhoto &photo, int column)
{
    const POI *placeMark = livePlaceMark(photo);
    switch (column) {
    case kColumnName:
        return photo.name;
    case kColumnDate:
        // A file that is gone shows that in place of its date.
        return photo.missing ? UiText(kPhotoTextFileMissing) : PhotoDateText(photo);
    case kColumnPlaceMark:
        return placeMark != nullptr ? placeMark->fName.str() : QString();
    case kColumnLatitude:
        return placeMark != nullptr ? coordinateText(placeMark->fRealLati, CoordText::Latitude) : QString();
    case kColumnLongitude:
        return placeMark != nullptr ? coordinateText(placeMark->fRealLong, CoordText::Longitude) : QString();
    case kColumnGeoTagged:
        // "V" when the file itself carries a position, "-" otherwise; the grid centres this
        // column.
        return photo.positionInFile ? QStringLiteral("V") : QStringLiteral("-");
    case kColumnMatch:
        return MatchEvidenceText(photo.match);
    default:
        return {};
    }
}

std::vector<std::pair<QString, QString>> PhotoProperties(const CPhoto &photo)
{
    // An exposure of 1 or more is read as the denominator of a fraction, so 250 gives "1/250 sec".
    // Zero or less shows its magnitude in whole seconds, so -2 gives "2 sec".
    const QString exposure = photo.exposureTime >= 1 ? QString::asprintf("1/%d sec", photo.exposureTime)
                                                     : QString::asprintf("%lld sec", std::llabs(photo.exposureTime));
    return {
        {UiText(kPhotoTextName), photo.name},
        {UiText(kPhotoTextDateTime), PhotoDateText(photo)},
        {UiText(kTextMatchColumn), MatchEvidenceLine(photo.match)},
        {UiText(kPhotoTextMake), photo.make},
        {UiText(kPhotoTextModel), photo.model},
        {UiText(kPhotoTextFlashUsed), UiText(photo.flashUsed ? kPhotoTextYes : kPhotoTextNo)},
        {UiText(kPhotoTextFocalLength), QString::asprintf("%d mm", static_cast<int>(photo.focalLength))},
        {UiText(kPhotoTextExposureTime), exposure},
        {UiText(kPhotoTextAperture), QString::asprintf("f/%.1f", photo.aperture)},
        {UiText(kPhotoTextIsoEquivalent), QString::asprintf("%d", int{photo.isoSpeed})},
        {UiText(kPhotoTextExposureBias), QString::asprintf("%.1f", photo.exposureBias)},
    };
}

int PhotoIndex(const CPhotoManager &photos, const void *photo)
{
    // Taking void* lets a change notification's parameter be looked up directly; the pointer is
    // only compared, never dereferenced.
    if (photo == nullptr)
        return -1;
    const auto &list = photos.photos();
    // A linear search by pointer identity: each call costs one pass over the list.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == photo)
            return static_cast<int>(i);
    }
    return -1;
}

void EnsureCurrentPhoto(CPhotoManager &photos)
{
    if (photos.current() != nullptr || photos.count() == 0)
        return;
    // Sorting reorders the manager's list, so row indices taken before this call no longer hold.
    photos.SortByTime();
    photos.setCurrent(photos.photo(0));
}

CPhoto *PhotoOfPlaceMark(const CPhotoManager &photos, const void *placeMark)
{
    if (placeMark == nullptr)
        return nullptr;
    // The current photo is checked first, so it wins when several photos share the mark; otherwise
    // the first match in list order is returned.
    if (photos.current() != nullptr && photos.current()->placeMark == placeMark)
        return photos.current();
    for (const auto &photo : photos.photos()) {
        if (photo->placeMark == placeMark)
            return photo.get();
    }
    return nullptr;
}

} // namespace pictrail
