#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace pictrail {

class CPhoto;
class CPhotoManager;

// The columns of the photo grid, in their order.
enum PhotoGridColumn : int {
    kColumnName,
    kColumnDate,
    kColumnPlaceMark,
    kColumnLatitude,
    kColumnLongitude,
    kColumnGeoTagged,
    kColumnMatch, // how matching placed the photo
    kPhotoGridColumns
};

// The string-table id of a column's title.
int PhotoGridColumnTitle(int column);

// A cell's text for a photo.
QString PhotoGridCell(const CPhoto &photo, int column);

// A position in the user's units of latitude and longitude, with its altitude in metres (to a tenth when
// `tenths`).
QString PositionText(double latitude, double longitude, double altitude, bool tenths);

// The photo's date and time in the display zone: "%s %s".
QString PhotoDateText(const CPhoto &photo);

// The rows of the property grid: (title, value).
std::vector<std::pair<QString, QString>> PhotoProperties(const CPhoto &photo);

// Where a photo sits in the manager's list; -1 when it is not listed (any more).
int PhotoIndex(const CPhotoManager &photos, const void *photo);

// With photos but none current: the list is sorted and the earliest becomes current.
void EnsureCurrentPhoto(CPhotoManager &photos);

// The photo that a place mark shows (the current one when several share it); none without.
CPhoto *PhotoOfPlaceMark(const CPhotoManager &photos, const void *placeMark);

} // namespace pictrail
