#pragma once

#include <QSize>
#include <QString>

namespace pictrail {

// The size of a copy whose longer side is at most `greatestSide`: landscape (h < w) with m < w gives
// (m, m x h / w), otherwise with m < h (m x w / h, m), otherwise the size itself; the products are
// whole numbers divided with truncation.
QSize ResizedPhotoSize(QSize size, int greatestSide);

// Writes a copy of the photo whose longer side is at most `greatestSide` pixels to `target`:
// greatest side 0 copies the file unchanged; otherwise the photo is decoded as stored (no
// orientation applied), scaled smoothly to ResizedPhotoSize, given every metadata item of the
// photo (EXIF with GPS, IPTC, XMP) and encoded in the photo's own container, JPEG of quality 98 or
// TIFF (a TIFF stays TIFF whatever its name). False, and `target` untouched, for another container,
// a photo that cannot be decoded or has a side of 0, a negative greatest side, or a target that
// cannot be written. The target is replaced only by a complete file.
bool SaveResizedPhotoCopy(const QString &photoPath, const QString &target, int greatestSide);

} // namespace pictrail
