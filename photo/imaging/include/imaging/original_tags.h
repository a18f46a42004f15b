#pragma once

// The tags a write into a photo changes, as the file held them, so that they can be put back exactly.

#include "imaging/photo_files.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pictrail {

struct OriginalTag_S {
    std::uint16_t tag = 0;
    std::uint16_t type = 0; // the EXIF type (1 BYTE, 2 ASCII, 5 RATIONAL, ...)
    std::uint32_t count = 0;
    std::string bytes; // the value as stored, in little-endian order

    bool operator==(const OriginalTag_S &) const = default;
};

struct OriginalTags_S {
    std::vector<OriginalTag_S> gps;                // the GPS directory, tag by tag; empty: the file had none
    std::optional<OriginalTag_S> dateTimeOriginal; // none: the file had none
    // A position written into an XMP sidecar instead (the photo file itself never changes): its file name
    // beside the photo, and its whole text before, empty when there was none.
    struct Sidecar_S {
        std::string name;
        std::string text;
        bool operator==(const Sidecar_S &) const = default;
    };
    std::optional<Sidecar_S> sidecar;

    bool operator==(const OriginalTags_S &) const = default;
};

// The photo's GPS tags and DateTimeOriginal as they are now; none when its metadata cannot be read.
std::optional<OriginalTags_S> ReadOriginalTags(const QString &path);

// Puts the tags back: the GPS directory holds exactly `tags.gps` (none at all when it is empty), and
// DateTimeOriginal is the one kept or is taken out. Every other tag stays, and the file is replaced as by
// any write (a checked copy renamed over it).
// A position written into a sidecar is taken back with the sidecar: the text it had is put back, and a
// sidecar that was not there before the write is removed.
PhotoWrite RestoreOriginalTags(const QString &path, const OriginalTags_S &tags);

// One line of text that keeps the tags (for the project), and the tags read back from it.
QString OriginalTagsText(const OriginalTags_S &tags);
std::optional<OriginalTags_S> ParseOriginalTags(const QString &text);

} // namespace pictrail
