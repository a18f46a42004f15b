#pragma once

// The marker structure of a JPEG file, and turning one by 90 or 270 degrees.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pictrail::jpeg {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

struct Segment_S {
    std::uint8_t marker = 0;
    std::size_t offset = 0; // of its 0xFF
    std::size_t size = 0;   // marker, length field and data
    std::size_t data = 0;   // where the data after the length field start
};

struct Layout_S {
    std::vector<Segment_S> header; // the segments between SOI and the first SOS
    std::size_t scanStart = 0;     // the first SOS
    std::size_t end = 0;           // just past EOI; what follows is a trailer
    std::uint8_t frameMarker = 0;  // SOF0 to SOF15
};

// The layout of a complete JPEG: SOI, segments, a frame, scans and EOI, each within the bytes. None for
// anything else, a truncated file among them.
std::optional<Layout_S> ReadLayout(View bytes);
// Only as far as the first scan: SOI, the segments and a frame before an SOS, each within the bytes (`end`
// stays 0). What follows the SOS is not looked at: for bytes known to end as a complete JPEG does.
std::optional<Layout_S> ReadHeaderLayout(View bytes);

bool isMetadataMarker(std::uint8_t marker); // APP0 to APP15 and COM

// Whether a segment's data (after its length field) starts with `signature` (which may hold zeros).
bool hasSignature(View bytes, const Segment_S &segment, const char *signature, std::size_t length);

// Where the multi-picture (MPF) segment starts, if the file has one. Its secondary images after EOI are
// found by offsets from there, so no rewrite may move it against the end of the file.
std::optional<std::size_t> mpfOffset(View bytes, const Layout_S &layout);

struct Rotated_S {
    Bytes bytes;
    bool lossless = false;
    bool refused = false; // only a lossy turn was possible, and it was not allowed: no bytes
};

// The image turned clockwise by 90, 180 or 270 degrees with every APP and COM segment kept: TurboJPEG's lossless
// transform when the image allows it, otherwise decoded, turned and encoded again at quality 98 with the
// same chroma subsampling (turned with a quarter turn), when `mayReencode`. None when the data do not decode cleanly.
std::optional<Rotated_S> Rotate(const Bytes &bytes, const Layout_S &layout, int clockwiseDegrees, bool mayReencode);

struct Header_S {
    int width = 0;
    int height = 0;
};
std::optional<Header_S> ReadHeader(View bytes);

} // namespace pictrail::jpeg
