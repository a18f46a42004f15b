#pragma once

// The one way tags go into a photo file.

#include "imaging/original_tags.h"
#include "imaging/photo_files.h"
#include "imaging/photo_sidecars.h"
#include "photo_replace_p.h"

#include <exiv2/exiv2.hpp>

#include <QString>

#include <optional>
#include <set>
#include <string>

namespace pictrail {

// A tag write made and checked beside its photo, for replace::Commit to finish.
struct TagWrite_S {
    PhotoWrite result = PhotoWrite::CannotRead;
    replace::Pending pending; // holds the side file when the result is Ok
    // The photo's GPS tags and DateTimeOriginal as the write found them; none when they could not be read.
    std::optional<OriginalTags_S> originals;
};

// Takes the `removed` keys out of a JPEG or TIFF and sets the `wanted` tags, every other tag, IPTC record and
// XMP packet kept and the image data unchanged; the new file is made complete and checked beside the photo.
TagWrite_S PrepareExifTags(const QString &path, const Exiv2::ExifData &wanted, const std::set<std::string> &removed);

// The same, made durable and renamed over the photo at once.
PhotoWrite WriteExifTags(const QString &path, const Exiv2::ExifData &wanted, const std::set<std::string> &removed);

// The tags WriteGpsTags sets; none for a position it refuses.
std::optional<Exiv2::ExifData> GpsTagsOf(double latitude, double longitude, double altitude,
                                         const GpsWriteOptions_S &options);

// The sidecar properties WriteGpsSidecar sets; none for a position it refuses.
std::optional<Exiv2::XmpData> GpsPropertiesOf(double latitude, double longitude, double altitude,
                                              const GpsWriteOptions_S &options);

// Sets the `wanted` properties in the photo's sidecar of `naming` (made when there is none), every other
// property kept; the new sidecar is made complete and checked beside the old one.
TagWrite_S PrepareSidecarTags(const QString &photoPath, SidecarNaming naming, const Exiv2::XmpData &wanted);

// Puts a sidecar's text from before the first write back beside the photo, or removes the sidecar it had not.
PhotoWrite RestoreSidecar(const QString &photoPath, const OriginalTags_S::Sidecar_S &original);

// The tags a write changes, as `exif` holds them.
OriginalTags_S OriginalTagsOf(const Exiv2::ExifData &exif);

} // namespace pictrail
