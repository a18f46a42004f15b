/*
 * Reads the marker layout of a JPEG and turns JPEGs. readLayout walks the segments from SOI,
 * recording the header segments before the first scan, the first frame marker, where the scans
 * start and, when asked to go through the scans, the offset just past EOI. Rotate takes such a
 * layout and tries TurboJPEG's lossless transform on the bytes up to that end. When that fails and
 * re-encoding is allowed, it decodes, turns the pixels, encodes at quality 98 and splices the
 * photo's APP and COM segments back in with withSegmentsOf. After any quarter turn the JFIF pixel
 * density is swapped.
 */
#include "photo_jpeg_p.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace pictrail::jpeg {

namespace {

using Handle = std::unique_ptr<void, int (*)(tjhandle)>;
using Buffer = std::unique_ptr<unsigned char, void (*)(unsigned char *)>;

constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kEoi = 0xD9;
constexpr int kReencodeQuality = 98;
// Pixels of one decoded copy while re-encoding: far beyond any camera, short of exhausting memory.
constexpr std::size_t kMaxDecodedBytes = std::size_t{1} << 31;

// SOF0 to SOF15, leaving out 0xC4 (DHT), 0xC8 (JPG) and 0xCC (DAC), which share that range but
// start no frame.
bool isFrameMarker(std::uint8_t m)
{
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// The progressive frame types, Huffman and arithmetic, differential or not; they decide whether
// the output is written progressive as well.
bool isProgressive(std::uint8_t frameMarker)
{
    return frameMarker == 0xC2 || frameMarker == 0xC6 || frameMarker == 0xCA || frameMarker == 0xCE;
}

// TEM and RST0–RST7 have no length field, so the walk steps over them without reading one.
bool isStandalone(std::uint8_t m)
{
    return m == 0x01 || (m >= 0xD0 && m <= 0xD7);
}

// Entropy-coded data run to the next marker; a zero after 0xFF is a stuffed byte, a restart marker belongs to the data.
bool skipScanData(View b, std::size_t &pos)
{
    // Returns with pos on the 0xFF of the next real marker, or false when the buffer ends first. A
    // run of fill bytes stops here at its first 0xFF, and readLayout skips the rest.
    while (pos < b.size()) {
        const void *ff = std::memchr(b.data() + pos, 0xFF, b.size() - pos);
        if (ff == nullptr)
            return false;
        pos = static_cast<std::size_t>(static_cast<const std::uint8_t *>(ff) - b.data());
        // The byte after 0xFF must exist to tell a marker from stuffing.
        if (pos + 1 >= b.size())
            return false;
        const std::uint8_t next = b[pos + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
            pos += 2;
            continue;
        }
        return true;
    }
    return false;
}

// Clockwise turn; any angle other than 90 or 180 is handled as 270. With w=4 and h=3 at 90, source
// (0,0) goes to dx=2, dy=0, the top-right of the 3-wide result; at 270 it goes to dx=0, dy=3, the
// bottom-left.
void rotatePixels(const std::uint8_t *src, std::uint8_t *dst, int width, int height, int pixelSize, int degrees)
{
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const auto ps = static_cast<std::size_t>(pixelSize);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            if (degrees == 180) {
                std::memcpy(dst + ((h - 1 - y) * w + (w - 1 - x)) * ps, src + (y * w + x) * ps, ps);
                continue;
            }
            // Turned by a quarter, the image is h wide and w high.
            const std::size_t dx = degrees == 90 ? h - 1 - y : y;
            const std::size_t dy = degrees == 90 ? x : w - 1 - x;
            std::memcpy(dst + (dy * h + dx) * ps, src + (y * w + x) * ps, ps);
        }
    }
}

// The chroma subsampling of the turned image: 4:2:2 becomes 4:4:0 and back; 4:1:1 has no turned form in
// TurboJPEG and is kept at full chroma resolution.
int turnedSubsampling(int subsampling)
{
    switch (subsampling) {
    case TJSAMP_422:
        return TJSAMP_440;
    case TJSAMP_440:
        return TJSAMP_422;
    case TJSAMP_411:
        return TJSAMP_444;
    default:
        return subsampling;
    }
}

// The JFIF fields at fixed offsets after the length: the X density at 8, the Y density at 10, the
// thumbnail width and height at 12 and 13. This size guarantees those bytes exist.
constexpr std::size_t kJfifSize = 14; // "JFIF", 0, version, units, densities, thumbnail size

bool isJfif(View bytes, const Segment_S &segment)
{
    return segment.marker == 0xE0 && hasSignature(bytes, segment, "JFIF", 5) &&
           segment.offset + segment.size - segment.data >= kJfifSize;
}

// The whole segment, its marker and length included, plus any fill bytes before it.
Bytes bytesOf(const Bytes &bytes, const Segment_S &segment)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(segment.offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(segment.offset + segment.size));
}

// SOI, the encoder's leading segments (its JFIF replaced by the photo's own, which keeps the photo's pixel
// density, unless that one carries a thumbnail that would now be the wrong way round), the photo's other
// APP and COM segments, then the new tables, frame and scans.
std::optional<Bytes> withSegmentsOf(const Bytes &photo, const Layout_S &photoLayout, const Bytes &encoded)
{
    const auto fresh = ReadLayout(encoded);
    if (!fresh)
        return std::nullopt;
    std::optional<Bytes> photoJfif;
    for (const Segment_S &segment : photoLayout.header) {
        // Only a JFIF whose thumbnail width and height are both 0 is reused.
        if (isJfif(photo, segment) && photo[segment.data + 12] == 0 && photo[segment.data + 13] == 0) {
            photoJfif = bytesOf(photo, segment);
            break;
        }
    }
    Bytes out = {0xFF, 0xD8};
    const auto append = [&out](const Bytes &part) { out.insert(out.end(), part.begin(), part.end()); };
    // If every leading segment of the encoder's output is metadata, the copy of its output begins
    // at its first scan.
    std::size_t rest = fresh->scanStart;
    for (const Segment_S &segment : fresh->header) {
        if (!isMetadataMarker(segment.marker)) {
            rest = segment.offset;
            break;
        }
        append(photoJfif && isJfif(encoded, segment) ? *photoJfif : bytesOf(encoded, segment));
    }
    // The photo's JFIF is skipped, since it was already placed or left out. Its Adobe APP14 is
    // dropped too, so the only one is any the encoder wrote.
    for (const Segment_S &segment : photoLayout.header) {
        if (!isMetadataMarker(segment.marker) || isJfif(photo, segment) ||
            (segment.marker == 0xEE && hasSignature(photo, segment, "Adobe", 5)))
            continue;
        append(bytesOf(photo, segment));
    }
    // The encoder's own tables, frame, scans and EOI follow the metadata unchanged.
    out.insert(out.end(), encoded.begin() + static_cast<std::ptrdiff_t>(rest), encoded.end());
    return out;
}

// A pixel density of 72 x 96 dpi belongs to the sides, not to the directions: it turns with them.
void turnJfifDensity(Bytes &jpeg)
{
    const auto layout = ReadLayout(jpeg);
    if (!layout)
        return;
    for (const Segment_S &segment : layout->header) {
        if (isJfif(jpeg, segment)) {
            // Swaps the two-byte X and Y densities, so 72 x 96 becomes 96 x 72.
            std::uint8_t *density = jpeg.data() + segment.data + 8;
            std::swap_ranges(density, density + 2, density + 2);
            return;
        }
    }
}

std::optional<Rotated_S> reencodeRotated(const Bytes &bytes, const Layout_S &layout, int degrees)
{
    const Handle decoder(tjInitDecompress(), &tjDestroy);
    const Handle encoder(tjInitCompress(), &tjDestroy);
    if (!decoder || !encoder)
        return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), bytes.data(), layout.end, &width, &height, &subsampling, &colorspace) != 0 ||
        width <= 0 || height <= 0)
        return std::nullopt;
    // Gray stays gray, CMYK and YCCK decode as CMYK, and everything else as RGB.
    const int format = colorspace == TJCS_GRAY                              ? TJPF_GRAY
                       : colorspace == TJCS_CMYK || colorspace == TJCS_YCCK ? TJPF_CMYK
                                                                            : TJPF_RGB;
    const auto pixelSize = static_cast<std::size_t>(tjPixelSize[format]);
    // 6000 x 4000 RGB needs 72,000,000 bytes, well under the 2^31 limit.
    const std::size_t decodedBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * pixelSize;
    if (decodedBytes > kMaxDecodedBytes)
        return std::nullopt;
    Bytes pixels(decodedBytes);
    // Only the bytes up to EOI are decoded. With TJFLAG_STOPONWARNING any warning fails the
    // re-encode.
    if (tjDecompress2(decoder.get(), bytes.data(), layout.end, pixels.data(), width, 0, height, format,
                      TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING) != 0)
        return std::nullopt;
    Bytes turned(decodedBytes);
    rotatePixels(pixels.data(), turned.data(), width, height, static_cast<int>(pixelSize), degrees);
    // Frees the decoded copy before encoding, so at most two pixel buffers are alive at once.
    pixels = Bytes();

    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    const int flags = TJFLAG_ACCURATEDCT | (isProgressive(layout.frameMarker) ? TJFLAG_PROGRESSIVE : 0);
    const bool quarter = degrees != 180;
    // A quarter turn swaps the sides: 4000 x 3000 is encoded as 3000 x 4000 with the turned
    // subsampling.
    const int rc = tjCompress2(encoder.get(), turned.data(), quarter ? height : width, 0, quarter ? width : height,
                               format, &out, &outSize, quarter ? turnedSubsampling(subsampling) : subsampling,
                               kReencodeQuality, flags);
    // The buffer is owned at once, so it is freed on the failure paths too.
    const Buffer owned(out, &tjFree);
    if (rc != 0 || out == nullptr)
        return std::nullopt;
    const auto spliced = withSegmentsOf(bytes, layout, Bytes(out, out + outSize));
    if (!spliced)
        return std::nullopt;
    // false marks the result as not lossless.
    return Rotated_S{*spliced, false};
}

// The layout up to the first SOS, or (`throughScans`) to EOI.
std::optional<Layout_S> readLayout(View b, bool throughScans)
{
    const std::size_t n = b.size();
    // Needs at least SOI plus one more marker.
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    Layout_S layout;
    bool inScans = false;
    std::size_t pos = 2;
    while (true) {
        if (pos >= n || b[pos] != 0xFF)
            return std::nullopt;
        const std::size_t start = pos;
        // start stays on the first 0xFF, so a segment's offset and size include its fill bytes.
        while (pos < n && b[pos] == 0xFF) // fill bytes before a marker
            ++pos;
        if (pos >= n)
            return std::nullopt;
        const std::uint8_t marker = b[pos++];
        // An EOI before any scan is rejected. end points just past EOI, so any data after it is
        // excluded from later decoding and transforms.
        if (marker == kEoi) {
            if (!inScans)
                return std::nullopt;
            layout.end = pos;
            return layout;
        }
        // A stuffed zero or a second SOI cannot appear between segments.
        if (marker == 0x00 || marker == 0xD8)
            return std::nullopt;
        if (isStandalone(marker))
            continue;
        if (pos + 2 > n)
            return std::nullopt;
        // The length is big-endian and counts its own two bytes. Checking it against n - pos keeps
        // every segment inside the buffer.
        const std::size_t length = static_cast<std::size_t>(b[pos]) << 8 | b[pos + 1];
        if (length < 2 || length > n - pos)
            return std::nullopt;
        const Segment_S segment{marker, start, pos + length - start, pos + 2};
        pos += length;
        // Only the first frame marker counts. A scan before any frame makes the file unreadable.
        if (isFrameMarker(marker) && layout.frameMarker == 0)
            layout.frameMarker = marker;
        if (marker == kSos) {
            if (layout.frameMarker == 0)
                return std::nullopt;
            // scanStart is the first SOS. Segments between later scans, such as tables in a
            // progressive file, are not added to header.
            if (!inScans)
                layout.scanStart = start;
            inScans = true;
            // Without throughScans the walk stops at the first SOS, before end is set.
            if (!throughScans)
                return layout;
            if (!skipScanData(b, pos))
                return std::nullopt;
            continue;
        }
        if (!inScans)
            layout.header.push_back(segment);
    }
}

} // namespace

std::optional<Layout_S> ReadLayout(View bytes)
{
    return readLayout(bytes, true);
}

std::optional<Layout_S> ReadHeaderLayout(View bytes)
{
    return readLayout(bytes, false);
}

bool isMetadataMarker(std::uint8_t marker)
{
    return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

bool hasSignature(View bytes, const Segment_S &segment, const char *signature, std::size_t length)
{
    // Counts the bytes after the two-byte length field.
    const std::size_t dataSize = segment.offset + segment.size - segment.data;
    return dataSize >= length && std::memcmp(bytes.data() + segment.data, signature, length) == 0;
}

// The offset of the first APP2 whose data begins with "MPF" and its terminating zero.
std::optional<std::size_t> mpfOffset(View bytes, const Layout_S &layout)
{
    for (const Segment_S &segment : layout.header) {
        if (segment.marker == 0xE2 && hasSignature(bytes, segment, "MPF", 4))
            return segment.offset;
    }
    return std::nullopt;
}

std::optional<Rotated_S> Rotate(const Bytes &bytes, const Layout_S &layout, int clockwiseDegrees, bool mayReencode)
{
    if (clockwiseDegrees != 90 && clockwiseDegrees != 180 && clockwiseDegrees != 270)
        return std::nullopt;
    const Handle transformer(tjInitTransform(), &tjDestroy);
    if (!transformer)
        return std::nullopt;
    tjtransform transform{};
    transform.op = clockwiseDegrees == 90 ? TJXOP_ROT90 : clockwiseDegrees == 180 ? TJXOP_ROT180 : TJXOP_ROT270;
    // Perfect or not at all: otherwise the blocks along one edge would stay unturned.
    transform.options = TJXOPT_PERFECT | (isProgressive(layout.frameMarker) ? TJXOPT_PROGRESSIVE : 0);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    const int rc =
        tjTransform(transformer.get(), bytes.data(), layout.end, 1, &out, &outSize, &transform, TJFLAG_STOPONWARNING);
    const Buffer owned(out, &tjFree);
    std::optional<Rotated_S> rotated;
    if (rc == 0 && out != nullptr)
        rotated = Rotated_S{Bytes(out, out + outSize), true};
    else if (!mayReencode)
        return Rotated_S{{}, false, true};
    else
        rotated = reencodeRotated(bytes, layout, clockwiseDegrees);
    // Applies to both paths. In a re-encode the photo's own JFIF, if it was reused, is the one
    // swapped.
    if (rotated && clockwiseDegrees != 180)
        turnJfifDensity(rotated->bytes);
    return rotated;
}

// Reads only the frame's width and height, from the whole buffer given.
std::optional<Header_S> ReadHeader(View bytes)
{
    const Handle decoder(tjInitDecompress(), &tjDestroy);
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (!decoder ||
        tjDecompressHeader3(decoder.get(), bytes.data(), bytes.size(), &width, &height, &subsampling, &colorspace) != 0)
        return std::nullopt;
    return Header_S{width, height};
}

} // namespace pictrail::jpeg
