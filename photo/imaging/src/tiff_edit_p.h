#pragma once

// Changing tags of an EXIF block (a TIFF structure) without moving a byte of what is already there.
//
// Maker notes hold offsets that no reader can fix up for every camera (some count from the TIFF header,
// some from the maker note, some from places only the maker knows), and thumbnails, interoperability and
// unknown directories point into the block as well. So an edit never rewrites the block: a directory that
// gains or loses a tag is written anew at the end and the one pointer to it is changed; a value that keeps
// its type and count is overwritten where it stands. Every other byte stays where it was, dead copies of
// the old directories included.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace pictrail::tiff {

using Bytes = std::vector<std::uint8_t>;

enum class Order { Little, Big };

// The first image directory (IFD0), the EXIF directory it points to (tag 0x8769) and the GPS directory
// (0x8825).
enum class Directory { Image, Exif, Gps };

struct Tag_S {
    std::uint16_t tag = 0;
    std::uint16_t type = 0; // the EXIF type: 1 BYTE, 2 ASCII, 3 SHORT, 5 RATIONAL, ...
    std::uint32_t count = 0;
    Bytes value; // exactly count values of the type, in the block's byte order
};

struct Changes_S {
    std::vector<std::pair<Directory, Tag_S>> set;
    std::vector<std::pair<Directory, std::uint16_t>> removed; // a directory left without tags goes as a whole
    // A new JPEG thumbnail for the second directory (IFD1): put at the end, IFD1's offset (0x0201) and length
    // (0x0202) pointed at it. Empty: IFD1 is unlinked, as it is when it cannot be read. None: left alone.
    std::optional<Bytes> thumbnail;
};

// What in the block stops an edit that would otherwise damage it.
enum class Fault {
    None,
    Header,         // not "II"/"MM" followed by 42, or the first directory's offset is outside the block
    ImageDirectory, // IFD0's table runs past the block, or a tag to be overwritten points outside it
    ExifDirectory,  // the same for the EXIF directory, or its pointer is not one LONG, or points at IFD0
    GpsDirectory,   // the same for the GPS directory
    TooLarge,       // the block would grow beyond `maxSize`
};

struct Edited_S {
    Fault fault = Fault::None;
    Bytes block;
    // The ranges [first, second) of the old block whose bytes were overwritten; every other byte of the old
    // block is where it was, and the new block only adds bytes after it.
    std::vector<std::pair<std::size_t, std::size_t>> overwritten;
};

std::optional<Order> OrderOf(const std::uint8_t *block, std::size_t size);

// A little-endian block with an IFD0 of no tags: what an edit starts from when a photo has no EXIF at all.
Bytes EmptyBlock();

Edited_S Edit(const std::uint8_t *block, std::size_t size, const Changes_S &changes, std::size_t maxSize);

} // namespace pictrail::tiff
