#pragma once

// exiv2 as this program uses it: opened only on a local file or on bytes in memory, never through a path
// that exiv2 would read as a web address, "-" (standard input) or a data URI; its messages never printed.

#include <exiv2/exiv2.hpp>

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pictrail::exif {

using Bytes = std::vector<std::uint8_t>;

// Counts the warnings and errors exiv2 reports on this thread while it lives; nothing is printed.
class Complaints {
public:
    Complaints();
    ~Complaints();
    Complaints(const Complaints &) = delete;
    Complaints &operator=(const Complaints &) = delete;
    bool any() const { return m_count > 0; }
    int count() const { return m_count; }

private:
    int m_count = 0;
    int *m_previous = nullptr;
};

// The image types whose metadata this program reads: photos (camera RAW and HEIC among them), not the videos
// exiv2 also parses.
bool isPhotoType(int exivImageType);

// Opens a local file (never another kind of path) for reading; null when exiv2 does not know the type or
// the type is not a photo type. May throw.
std::unique_ptr<Exiv2::Image> openFile(const QString &path);

// Opens a copy of `bytes` held in memory; null when the type is not `requiredType`. May throw.
std::unique_ptr<Exiv2::Image> openCopy(std::span<const std::uint8_t> bytes, int requiredType);

// The bytes an image opened in memory holds now (after writeMetadata, the rewritten file).
Bytes contentsOf(Exiv2::Image &image);

// The first datum with `tag` in one of `groups` (exiv2's group names, "Image", "Photo", "GPSInfo"), looked up in
// that order.
const Exiv2::Exifdatum *findTag(const Exiv2::ExifData &exif, std::uint16_t tag,
                                std::initializer_list<const char *> groups);

// Typed readers: a value only when the datum has exactly the type asked for and enough values.
std::optional<std::string> asciiOf(const Exiv2::Exifdatum *datum);
std::optional<std::uint16_t> shortOf(const Exiv2::Exifdatum *datum);
std::optional<std::uint8_t> byteOf(const Exiv2::Exifdatum *datum);
std::optional<Exiv2::URational> rationalOf(const Exiv2::Exifdatum *datum, long index);
std::optional<Exiv2::Rational> signedRationalOf(const Exiv2::Exifdatum *datum);

} // namespace pictrail::exif
