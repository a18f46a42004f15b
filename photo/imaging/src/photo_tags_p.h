#pragma once

// The one way tags go into a photo file.

#include "imaging/photo_files.h"

#include <exiv2/exiv2.hpp>

#include <QString>

#include <set>
#include <string>

namespace pictrail {

// Takes the `removed` keys out of a JPEG or TIFF and sets the `wanted` tags, every other tag, IPTC record and
// XMP packet kept and the image data unchanged; the file is replaced only by a complete, checked copy.
PhotoWrite WriteExifTags(const QString &path, const Exiv2::ExifData &wanted, const std::set<std::string> &removed);

} // namespace pictrail
