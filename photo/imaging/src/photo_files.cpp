#include "imaging/photo_files.h"

#include "imaging/photo_sidecars.h"

#include "photo_exif_p.h"
#include "photo_jpeg_p.h"
#include "photo_replace_p.h"
#include "photo_tags_p.h"
#include "tiff_edit_p.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTransform>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <set>

// exiv2 0.27 hands its values out as std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace pictrail {

namespace {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

constexpr int kThumbnailHeight = 120;
constexpr int kThumbnailQuality = 100;
// Decoding formats that cannot scale while decoding (TIFF) needs the whole image: up to 64 megapixels.
constexpr int kThumbnailDecodeLimitMegabytes = 256;
constexpr int kMaxThumbnailWidth = 32767;
// Decoding or turning an image keeps it whole in memory, for a JPEG the DCT coefficients of every block
// too: beyond 2^28 pixels (268 megapixels, far above any camera) a header is taken for a damaged or hostile
// one rather than risk exhausting the memory.
constexpr qint64 kMaxPixels = qint64{1} << 28;

bool tooLarge(qint64 width, qint64 height)
{
    return width * height > kMaxPixels;
}

enum class Container { Jpeg, Tiff };

int exivTypeOf(Container container)
{
    return container == Container::Jpeg ? Exiv2::ImageType::jpeg : Exiv2::ImageType::tiff;
}

// By content, never by name. A JPEG must be complete: one cut short would be written back cut short.
PhotoWrite classify(const Bytes &bytes, Container *container, std::optional<jpeg::Layout_S> *layout)
{
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        *layout = jpeg::ReadLayout(bytes);
        if (!*layout)
            return PhotoWrite::CannotRead;
        *container = Container::Jpeg;
        return PhotoWrite::Ok;
    }
    if (bytes.size() >= 8 &&
        (std::memcmp(bytes.data(), "II*\0", 4) == 0 || std::memcmp(bytes.data(), "MM\0*", 4) == 0)) {
        *container = Container::Tiff;
        return PhotoWrite::Ok;
    }
    return PhotoWrite::Unsupported;
}

// What a rewrite must carry over: every Exif key (as often as it occurs), the IPTC records, the XMP packet
// as it stands.
struct Snapshot_S {
    std::map<std::string, int> exifKeys;
    long iptcCount = 0;
    std::string xmpPacket;
};

std::map<std::string, int> exifKeysOf(const Exiv2::ExifData &exif)
{
    std::map<std::string, int> keys;
    for (const Exiv2::Exifdatum &datum : exif)
        ++keys[datum.key()];
    return keys;
}

Snapshot_S snapshotOf(const Exiv2::Image &image)
{
    return {exifKeysOf(image.exifData()), image.iptcData().count(), image.xmpPacket()};
}

// A directory's pointer goes with the directory's last tag; every tag it held is checked on its own.
bool isDirectoryPointer(const std::string &key)
{
    return key == "Exif.Image.ExifTag" || key == "Exif.Image.GPSTag";
}

bool keepsExifKeys(const std::map<std::string, int> &before, const std::map<std::string, int> &now,
                   const std::set<std::string> &mayGo)
{
    for (const auto &[key, count] : before) {
        if (mayGo.count(key) != 0 || isDirectoryPointer(key))
            continue;
        const auto found = now.find(key);
        if (found == now.end() || found->second < count)
            return false;
    }
    return true;
}

bool keepsMetadata(const Snapshot_S &before, const Exiv2::Image &after, const std::set<std::string> &mayGo)
{
    const Snapshot_S now = snapshotOf(after);
    return keepsExifKeys(before.exifKeys, now.exifKeys, mayGo) && now.iptcCount == before.iptcCount &&
           now.xmpPacket == before.xmpPacket;
}

void apply(Exiv2::ExifData &exif, const Exiv2::ExifData &wanted)
{
    for (const Exiv2::Exifdatum &datum : wanted)
        exif[datum.key()].setValue(&datum.value());
}

// The photo's bytes and what kind of file they make.
PhotoWrite loadPhoto(const QString &path, replace::Photo_S *photo, Container *container,
                     std::optional<jpeg::Layout_S> *layout)
{
    if (const PhotoWrite loaded = replace::Load(path, photo); loaded != PhotoWrite::Ok)
        return loaded;
    return classify(photo->bytes, container, layout);
}

// The values as stored: a tag exiv2 reads back as a comment or a date prints differently from the plain
// value that was set, though the bytes are the same.
Bytes storedBytes(const Exiv2::Exifdatum &datum)
{
    Bytes bytes(static_cast<std::size_t>(datum.size()));
    if (!bytes.empty())
        datum.copy(bytes.data(), Exiv2::littleEndian);
    return bytes;
}

bool carries(const Exiv2::ExifData &exif, const Exiv2::ExifData &wanted)
{
    for (const Exiv2::Exifdatum &datum : wanted) {
        const auto found = exif.findKey(Exiv2::ExifKey(datum.key()));
        if (found == exif.end() || found->typeId() != datum.typeId() || found->count() != datum.count() ||
            storedBytes(*found) != storedBytes(datum))
            return false;
    }
    return true;
}

// None of the keys taken out is there any more, but for those written anew.
bool lacks(const Exiv2::ExifData &exif, const std::set<std::string> &removed, const Exiv2::ExifData &wanted)
{
    for (const std::string &key : removed) {
        if (wanted.findKey(Exiv2::ExifKey(key)) == wanted.end() && exif.findKey(Exiv2::ExifKey(key)) != exif.end())
            return false;
    }
    return true;
}

// Opens the bytes and reads their metadata: Unsupported when exiv2 does not take them as `container` (a raw
// format in a TIFF container, say), CannotRead when it complained about anything while reading.
PhotoWrite readCleanly(View bytes, Container container, std::unique_ptr<Exiv2::Image> *image)
{
    *image = exif::openCopy(bytes, exivTypeOf(container));
    if (!*image)
        return PhotoWrite::Unsupported;
    const exif::Complaints complaints;
    (*image)->readMetadata();
    return complaints.any() ? PhotoWrite::CannotRead : PhotoWrite::Ok;
}

bool readsCleanly(View bytes, Container container, std::unique_ptr<Exiv2::Image> *image)
{
    return readCleanly(bytes, container, image) == PhotoWrite::Ok;
}

bool writeCleanly(Exiv2::Image &image)
{
    const exif::Complaints complaints;
    image.writeXmpFromPacket(true); // the packet as read, never re-serialised
    image.writeMetadata();
    return !complaints.any();
}

QImage decodeTiff(View bytes)
{
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tiff");
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || tooLarge(size.width(), size.height()))
        return QImage();
    reader.setAllocationLimit(0); // bounded by the size just checked
    QImage image;
    return reader.read(&image) ? image : QImage();
}

bool samePixels(const QImage &a, const QImage &b)
{
    return !a.isNull() && !b.isNull() &&
           a.convertToFormat(QImage::Format_RGBA64) == b.convertToFormat(QImage::Format_RGBA64);
}

// A tag write copies a JPEG's image data as they are: every segment but the metadata ones byte for byte, and
// the multi-picture segment as far from the end as before (or its secondary images would be lost). The scans
// are the photo's own from the first SOS on: checked as the file is read back.
bool sameJpegData(const Bytes &before, const jpeg::Layout_S &layout, View after, const jpeg::Layout_S &now)
{
    const auto coding = [](View bytes, const jpeg::Layout_S &l) {
        std::vector<Bytes> segments;
        for (const jpeg::Segment_S &s : l.header) {
            if (!jpeg::isMetadataMarker(s.marker))
                segments.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(s.offset),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(s.offset + s.size));
        }
        return segments;
    };
    if (coding(before, layout) != coding(after, now))
        return false;
    if (const auto mpf = jpeg::mpfOffset(before, layout)) {
        const auto moved = jpeg::mpfOffset(after, now);
        if (!moved || before.size() - *mpf != after.size() - *moved)
            return false;
    }
    return true;
}

// Only a TIFF that holds one plain image is rewritten: turning it by decoding would lose a raw file's
// sub-images or further pages, and exiv2's rewrite of those is not something the pixel check could vouch for.
bool holdsOnePlainImage(const Exiv2::ExifData &exif)
{
    for (const Exiv2::Exifdatum &datum : exif) {
        const std::string group = datum.groupName();
        if (group == "Thumbnail" || group.rfind("SubImage", 0) == 0 || group.rfind("SubThumb", 0) == 0)
            return false;
        if (group == "Image" && (datum.tag() == 0x014A /* SubIFDs */ || datum.tag() == 0xC612 /* DNGVersion */ ||
                                 (datum.tag() == 0x00FE && (datum.toLong(0) & 1) != 0)))
            return false;
    }
    return true;
}

bool isOnePlainTiff(View bytes, const Exiv2::ExifData &exif)
{
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return holdsOnePlainImage(exif) && QImageReader(&buffer, "tiff").imageCount() <= 1;
}

std::uint32_t wholeOf(double value)
{
    if (!(value > 0.0)) // negative, zero or not a number
        return 0;
    if (value >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

// With its terminating zero, which exiv2's constructor would leave off: "N" has the count 2.
Exiv2::AsciiValue ascii(const char *text)
{
    Exiv2::AsciiValue value;
    value.read(std::string(text));
    return value;
}

Exiv2::URationalValue rationals(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> fractions)
{
    Exiv2::URationalValue value;
    for (const auto &[numerator, denominator] : fractions)
        value.value_.emplace_back(numerator, denominator);
    return value;
}

// ---- tags of a JPEG, changed inside its EXIF segment ----

constexpr std::uint8_t kApp1 = 0xE1;
constexpr const char kExifSignature[] = "Exif\0";
constexpr std::size_t kExifSignatureSize = 6; // "Exif" and two zeros
// A segment's length field counts its own two bytes.
constexpr std::size_t kMaxExifBlock = 0xFFFF - 2 - kExifSignatureSize;

bool isExifSegment(View bytes, const jpeg::Segment_S &segment)
{
    return segment.marker == kApp1 && jpeg::hasSignature(bytes, segment, kExifSignature, kExifSignatureSize);
}

struct Block_S {
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
};

Block_S blockOf(View bytes, const jpeg::Segment_S &segment)
{
    const std::size_t start = segment.data + kExifSignatureSize;
    return {bytes.data() + start, segment.offset + segment.size - start};
}

// The metadata segments but the first EXIF one, in order, and that one's TIFF block.
struct JpegMetadata_S {
    std::vector<Bytes> others;
    std::optional<Bytes> exifBlock;
};

JpegMetadata_S metadataOf(View bytes, const jpeg::Layout_S &layout)
{
    JpegMetadata_S metadata;
    for (const jpeg::Segment_S &segment : layout.header) {
        if (!jpeg::isMetadataMarker(segment.marker))
            continue;
        if (!metadata.exifBlock && isExifSegment(bytes, segment)) {
            const Block_S block = blockOf(bytes, segment);
            metadata.exifBlock.emplace(block.data, block.data + block.size);
        } else {
            const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(segment.offset);
            metadata.others.emplace_back(from, from + static_cast<std::ptrdiff_t>(segment.size));
        }
    }
    return metadata;
}

// A new EXIF segment goes first, after a JFIF segment that must stay first.
std::size_t newExifSegmentAt(View bytes, const jpeg::Layout_S &layout)
{
    if (!layout.header.empty() && layout.header.front().marker == 0xE0 &&
        jpeg::hasSignature(bytes, layout.header.front(), "JFIF", 5))
        return layout.header.front().offset + layout.header.front().size;
    return 2;
}

PhotoWrite refusalOf(tiff::Fault fault)
{
    switch (fault) {
    case tiff::Fault::None:
        break;
    case tiff::Fault::Header:
        return PhotoWrite::DamagedTiffHeader;
    case tiff::Fault::ImageDirectory:
        return PhotoWrite::DamagedImageDirectory;
    case tiff::Fault::ExifDirectory:
        return PhotoWrite::DamagedExifDirectory;
    case tiff::Fault::GpsDirectory:
        return PhotoWrite::DamagedGpsDirectory;
    case tiff::Fault::TooLarge:
        return PhotoWrite::ExifSegmentFull;
    }
    return PhotoWrite::Ok;
}

std::optional<tiff::Directory> directoryOf(const std::string &group)
{
    if (group == "Image")
        return tiff::Directory::Image;
    if (group == "Photo")
        return tiff::Directory::Exif;
    if (group == "GPSInfo")
        return tiff::Directory::Gps;
    return std::nullopt;
}

// The write as changes of the block, its values in the block's byte order; none for a tag outside the three
// directories the editor reaches. A directory's pointer is the editor's to keep: it goes with the last tag.
std::optional<tiff::Changes_S> changesFor(const Exiv2::ExifData &wanted, const std::set<std::string> &removed,
                                          tiff::Order order)
{
    const Exiv2::ByteOrder byteOrder = order == tiff::Order::Little ? Exiv2::littleEndian : Exiv2::bigEndian;
    tiff::Changes_S changes;
    for (const Exiv2::Exifdatum &datum : wanted) {
        const std::optional<tiff::Directory> directory = directoryOf(datum.groupName());
        if (!directory || isDirectoryPointer(datum.key()))
            return std::nullopt;
        tiff::Tag_S tag{datum.tag(), static_cast<std::uint16_t>(datum.typeId()),
                        static_cast<std::uint32_t>(datum.count()), Bytes(static_cast<std::size_t>(datum.size()))};
        if (!tag.value.empty())
            datum.copy(tag.value.data(), byteOrder);
        changes.set.emplace_back(*directory, std::move(tag));
    }
    for (const std::string &key : removed) {
        if (isDirectoryPointer(key))
            continue;
        const Exiv2::ExifKey exifKey(key);
        const std::optional<tiff::Directory> directory = directoryOf(exifKey.groupName());
        if (!directory)
            return std::nullopt;
        changes.removed.emplace_back(*directory, exifKey.tag());
    }
    return changes;
}

// What exiv2 reads from a block, and how often it complained doing so.
struct Reading_S {
    Exiv2::ExifData exif;
    int complaints = 0;
};

Reading_S readBlock(const std::uint8_t *data, std::size_t size)
{
    Reading_S reading;
    const exif::Complaints complaints;
    Exiv2::ExifParser::decode(reading.exif, data, static_cast<std::uint32_t>(size));
    reading.complaints = complaints.count();
    return reading;
}

// The new block holds every byte of the old one where it was, but for the ranges the edit overwrote.
bool keepsEveryOtherByte(const Block_S &before, const Bytes &after,
                         std::vector<std::pair<std::size_t, std::size_t>> overwritten)
{
    if (after.size() < before.size)
        return false;
    std::sort(overwritten.begin(), overwritten.end());
    std::size_t from = 0;
    overwritten.emplace_back(before.size, before.size);
    for (const auto &[start, end] : overwritten) {
        if (start < from || end > before.size ||
            !std::equal(before.data + from, before.data + start, after.begin() + static_cast<std::ptrdiff_t>(from)))
            return false;
        from = end;
    }
    return true;
}

// The first EXIF segment, the one readers take; null when there is none.
const jpeg::Segment_S *exifSegmentOf(View bytes, const jpeg::Layout_S &layout)
{
    for (const jpeg::Segment_S &segment : layout.header) {
        if (isExifSegment(bytes, segment))
            return &segment;
    }
    return nullptr;
}

// Judges the rest of a written JPEG, given its layout up to the first scan.
using WrittenJpegCheck = std::function<bool(View written, const jpeg::Layout_S &header)>;

struct ExifChange_S {
    Exiv2::ExifData wanted;
    std::set<std::string> removed;
    std::set<std::string> mayGo;    // keys the written file may lack: the removed ones, a dropped thumbnail's
    std::optional<Bytes> thumbnail; // as the block editor takes it
};

// Writes `source` (the photo's bytes, or a turned copy of them) over the photo with its EXIF block changed
// (a new segment when it has none) and nothing else: every other segment and every byte of the old block
// stay as they are, maker notes and the parts exiv2 cannot read included. A photo whose metadata exiv2
// complains about is written all the same, as long as the written one reads no worse. `alsoCheck` judges
// the rest of the written file. The file is left prepared in `pending`; `old` receives the tags as they were.
PhotoWrite editJpegExif(const replace::Photo_S &photo, const Bytes &source, const jpeg::Layout_S &layout,
                        const ExifChange_S &change, const char *suffix, const WrittenJpegCheck &alsoCheck,
                        replace::Pending *pending, Exiv2::ExifData *old = nullptr)
{
    const Bytes empty = tiff::EmptyBlock();
    Block_S oldBlock{empty.data(), empty.size()};
    std::size_t cutFrom = newExifSegmentAt(source, layout);
    std::size_t cutTo = cutFrom;
    if (const jpeg::Segment_S *segment = exifSegmentOf(source, layout)) {
        oldBlock = blockOf(source, *segment);
        cutFrom = segment->offset;
        cutTo = segment->offset + segment->size;
    }
    const std::optional<tiff::Order> order = tiff::OrderOf(oldBlock.data, oldBlock.size);
    if (!order)
        return PhotoWrite::DamagedTiffHeader;
    std::optional<tiff::Changes_S> changes = changesFor(change.wanted, change.removed, *order);
    if (!changes)
        return PhotoWrite::Unsupported;
    changes->thumbnail = change.thumbnail;
    const tiff::Edited_S edited = tiff::Edit(oldBlock.data, oldBlock.size, *changes, kMaxExifBlock);
    if (edited.fault != tiff::Fault::None)
        return refusalOf(edited.fault);
    const Reading_S before = readBlock(oldBlock.data, oldBlock.size);
    if (old != nullptr)
        *old = before.exif;

    // The new file is `source` with the new segment in the old one's place. A tag write takes what follows
    // from the photo's file as it is; a turned photo's new file is all in memory.
    const bool tailFromPhoto = &source == &photo.bytes;
    Bytes head;
    head.reserve(cutFrom + 4 + kExifSignatureSize + edited.block.size() + (tailFromPhoto ? 0 : source.size() - cutTo));
    head.insert(head.end(), source.begin(), source.begin() + static_cast<std::ptrdiff_t>(cutFrom));
    const std::size_t length = 2 + kExifSignatureSize + edited.block.size();
    head.insert(head.end(), {0xFF, kApp1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    head.insert(head.end(), kExifSignature, kExifSignature + kExifSignatureSize);
    head.insert(head.end(), edited.block.begin(), edited.block.end());
    if (!tailFromPhoto)
        head.insert(head.end(), source.begin() + static_cast<std::ptrdiff_t>(cutTo), source.end());
    const replace::NewFile_S file{head, tailFromPhoto ? cutTo : photo.bytes.size()};

    const JpegMetadata_S original = metadataOf(source, layout);
    return replace::Prepare(photo, suffix, file, [&](View written) {
        try {
            // Read back, the file is `source` but for the segment (compared byte for byte), so from its first
            // scan on it is as complete as `source` when that scan starts as far from the end.
            const auto now = jpeg::ReadHeaderLayout(written);
            if (!now || written.size() - now->scanStart != source.size() - layout.scanStart ||
                !alsoCheck(written, *now))
                return false;
            const JpegMetadata_S metadata = metadataOf(written, *now);
            if (metadata.others != original.others || metadata.exifBlock != edited.block ||
                !keepsEveryOtherByte(oldBlock, *metadata.exifBlock, edited.overwritten))
                return false;
            const Reading_S after = readBlock(metadata.exifBlock->data(), metadata.exifBlock->size());
            return after.complaints <= before.complaints &&
                   keepsExifKeys(exifKeysOf(before.exif), exifKeysOf(after.exif), change.mayGo) &&
                   carries(after.exif, change.wanted) && lacks(after.exif, change.removed, change.wanted);
        } catch (const std::exception &) {
            return false;
        }
    }, pending);
}

// The EXIF thumbnail turned with the photo: none when there is none, empty (dropped) when it cannot be turned,
// since one showing the photo the other way round would mislead every viewer that uses it.
std::optional<Bytes> turnedThumbnail(const Exiv2::ExifData &exif, int degrees)
{
    const Exiv2::ExifThumbC current(exif);
    const Exiv2::DataBuf data = current.copy();
    if (data.size_ <= 0)
        return std::nullopt;
    if (std::string(current.mimeType()) == "image/jpeg") {
        const Bytes bytes(data.pData_, data.pData_ + data.size_);
        if (const auto layout = jpeg::ReadLayout(bytes)) {
            // A preview of a few kilobytes is made again whenever it must be: it is no one's photo.
            if (const auto turned = jpeg::Rotate(bytes, *layout, degrees, true))
                return turned->bytes;
        }
    }
    return Bytes();
}

std::set<std::string> keysOfGroup(const Exiv2::ExifData &exif, const std::string &group)
{
    std::set<std::string> keys;
    for (const Exiv2::Exifdatum &datum : exif) {
        if (datum.groupName() == group)
            keys.insert(datum.key());
    }
    return keys;
}

// Turns the image data and changes in the EXIF block only what turns with them: the orientation, the sides'
// sizes and resolutions, the thumbnail.
PhotoWrite rotateJpeg(const replace::Photo_S &photo, const jpeg::Layout_S &layout, int degrees, RotationLoss loss)
{
    // A trailer of zeros is padding; anything else (a motion photo's video, secondary images) belongs to the
    // image as it is now and would not fit the turned one.
    if (std::any_of(photo.bytes.begin() + static_cast<std::ptrdiff_t>(layout.end), photo.bytes.end(),
                    [](std::uint8_t b) { return b != 0; }))
        return PhotoWrite::Unsupported;
    const auto header = jpeg::ReadHeader(photo.bytes);
    if (!header)
        return PhotoWrite::CannotRead;
    if (tooLarge(header->width, header->height))
        return PhotoWrite::Unsupported;

    const bool quarter = degrees != 180;
    ExifChange_S change;
    Bytes turnedBytes;
    try {
        Exiv2::ExifData old;
        if (const jpeg::Segment_S *segment = exifSegmentOf(photo.bytes, layout)) {
            const Block_S block = blockOf(photo.bytes, *segment);
            old = readBlock(block.data, block.size).exif;
        }
        auto turned = jpeg::Rotate(photo.bytes, layout, degrees, loss == RotationLoss::Allow);
        if (!turned)
            return PhotoWrite::CannotRead;
        if (turned->refused)
            return PhotoWrite::NotLossless;
        turnedBytes = std::move(turned->bytes);

        change.wanted["Exif.Image.Orientation"] = std::uint16_t{1};
        // Sizes and resolutions belong to the sides: they turn with them by a quarter turn.
        for (const auto &[xKey, yKey] : {std::pair{"Exif.Photo.PixelXDimension", "Exif.Photo.PixelYDimension"},
                                         std::pair{"Exif.Image.XResolution", "Exif.Image.YResolution"}}) {
            const auto x = old.findKey(Exiv2::ExifKey(xKey));
            const auto y = old.findKey(Exiv2::ExifKey(yKey));
            if (quarter && x != old.end() && y != old.end()) {
                change.wanted[xKey].setValue(&y->value());
                change.wanted[yKey].setValue(&x->value());
            }
        }
        change.thumbnail = turnedThumbnail(old, degrees);
        if (change.thumbnail && change.thumbnail->empty())
            change.mayGo = keysOfGroup(old, "Thumbnail");
    } catch (const std::exception &) {
        return PhotoWrite::CannotRead;
    }
    const auto turnedLayout = jpeg::ReadLayout(turnedBytes);
    if (!turnedLayout)
        return PhotoWrite::CannotWrite;
    replace::Pending pending;
    const PhotoWrite prepared = editJpegExif(photo, turnedBytes, *turnedLayout, change, ".r",
                                             [&](View written, const jpeg::Layout_S &) {
        const auto turnedHeader = jpeg::ReadHeader(written);
        return turnedHeader && turnedHeader->width == (quarter ? header->height : header->width) &&
               turnedHeader->height == (quarter ? header->width : header->height);
    }, &pending);
    return replace::CommitOne(prepared, pending);
}

// The tags that describe how a TIFF stores its pixels and how its samples are to be read: the rewritten
// file has its own, and exiv2 keeps a TIFF's own for these whatever it is given.
bool isStorageTag(const Exiv2::Exifdatum &datum)
{
    if (datum.groupName() != "Image")
        return false;
    switch (datum.tag()) {
    case 0x00FE: // NewSubfileType
    case 0x00FF: // SubfileType
    case 0x0100: // ImageWidth
    case 0x0101: // ImageLength
    case 0x0102: // BitsPerSample
    case 0x0103: // Compression
    case 0x0106: // PhotometricInterpretation
    case 0x0107: // Thresholding
    case 0x0108: // CellWidth
    case 0x0109: // CellLength
    case 0x010A: // FillOrder
    case 0x0111: // StripOffsets
    case 0x0115: // SamplesPerPixel
    case 0x0116: // RowsPerStrip
    case 0x0117: // StripByteCounts
    case 0x011A: // XResolution
    case 0x011B: // YResolution
    case 0x011C: // PlanarConfiguration
    case 0x0122: // GrayResponseUnit
    case 0x0123: // GrayResponseCurve
    case 0x0124: // T4Options
    case 0x0125: // T6Options
    case 0x0128: // ResolutionUnit
    case 0x0129: // PageNumber
    case 0x012D: // TransferFunction
    case 0x013D: // Predictor
    case 0x013E: // WhitePoint
    case 0x013F: // PrimaryChromaticities
    case 0x0140: // ColorMap
    case 0x0141: // HalftoneHints
    case 0x0142: // TileWidth
    case 0x0143: // TileLength
    case 0x0144: // TileOffsets
    case 0x0145: // TileByteCounts
    case 0x0152: // ExtraSamples
    case 0x0153: // SampleFormat
    case 0x0211: // YCbCrCoefficients
    case 0x0212: // YCbCrSubSampling
    case 0x0213: // YCbCrPositioning
    case 0x0214: // ReferenceBlackWhite
    case 0x8773: // InterColorProfile, written from the decoded image's colour space
        return true;
    default:
        return false;
    }
}

std::string valueText(const Exiv2::ExifData &exif, const char *key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? std::string() : found->toString();
}

// Offsets to other directories: the rewritten file has its own.
bool isPointerTag(const Exiv2::Exifdatum &datum)
{
    const std::uint16_t tag = datum.tag();
    return (datum.groupName() == "Image" && (tag == 0x8769 /* ExifTag */ || tag == 0x8825 /* GPSTag */)) ||
           (datum.groupName() == "Photo" && tag == 0xA005 /* InteroperabilityTag */);
}

PhotoWrite rotateTiff(const replace::Photo_S &photo, int degrees)
{
    Bytes contents;
    Snapshot_S before;
    QImage turned;
    Exiv2::ExifData wanted;
    std::set<std::string> storageKeys;
    PhotoWrite failure = PhotoWrite::CannotRead;
    try {
        std::unique_ptr<Exiv2::Image> original;
        if (const PhotoWrite read = readCleanly(photo.bytes, Container::Tiff, &original); read != PhotoWrite::Ok)
            return read;
        const Exiv2::ExifData &old = original->exifData();
        if (!isOnePlainTiff(photo.bytes, old))
            return PhotoWrite::Unsupported;
        const QImage image = decodeTiff(photo.bytes);
        if (image.isNull())
            return PhotoWrite::CannotRead;
        turned = image.transformed(QTransform().rotate(degrees));
        if (degrees != 180) {
            turned.setDotsPerMeterX(image.dotsPerMeterY());
            turned.setDotsPerMeterY(image.dotsPerMeterX());
        }

        failure = PhotoWrite::CannotWrite;
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        writer.setCompression(1); // LZW: lossless
        if (!writer.write(turned))
            return failure;
        std::unique_ptr<Exiv2::Image> rewritten;
        if (!readsCleanly(Bytes(encoded.begin(), encoded.end()), Container::Tiff, &rewritten))
            return failure;
        Exiv2::ExifData &exif = rewritten->exifData();
        // Samples of another depth or kind (CMYK read as RGB, floating point as 8 bits) would lose detail.
        for (const char *key :
             {"Exif.Image.BitsPerSample", "Exif.Image.SamplesPerPixel", "Exif.Image.PhotometricInterpretation"}) {
            if (valueText(old, key) != valueText(exif, key))
                return PhotoWrite::Unsupported;
        }
        before = snapshotOf(*original);
        for (const Exiv2::Exifdatum &datum : old) {
            if (isStorageTag(datum))
                storageKeys.insert(datum.key());
            else if (!isPointerTag(datum))
                exif[datum.key()].setValue(&datum.value());
        }
        wanted["Exif.Image.Orientation"] = std::uint16_t{1};
        apply(exif, wanted);
        rewritten->setIptcData(original->iptcData());
        rewritten->setXmpPacket(original->xmpPacket());
        if (!writeCleanly(*rewritten))
            return failure;
        contents = exif::contentsOf(*rewritten);
    } catch (const std::exception &) {
        return failure;
    }

    return replace::Replace(photo, ".r", contents, [&](View written) {
        try {
            std::unique_ptr<Exiv2::Image> image;
            return readsCleanly(written, Container::Tiff, &image) && keepsMetadata(before, *image, storageKeys) &&
                   carries(image->exifData(), wanted) && samePixels(decodeTiff(written), turned);
        } catch (const std::exception &) {
            return false;
        }
    });
}

} // namespace

TagWrite_S PrepareExifTags(const QString &path, const Exiv2::ExifData &wanted, const std::set<std::string> &removed)
{
    TagWrite_S write;
    replace::Photo_S photo;
    Container container{};
    std::optional<jpeg::Layout_S> layout;
    if (write.result = loadPhoto(path, &photo, &container, &layout); write.result != PhotoWrite::Ok)
        return write;
    if (container == Container::Jpeg) {
        try {
            Exiv2::ExifData old;
            write.result = editJpegExif(
                photo, photo.bytes, *layout, {wanted, removed, removed, std::nullopt}, ".t",
                [&](View written, const jpeg::Layout_S &now) {
                    return sameJpegData(photo.bytes, *layout, written, now);
                },
                &write.pending, &old);
            if (write.result == PhotoWrite::Ok)
                write.originals = OriginalTagsOf(old);
        } catch (const std::exception &) {
            write.result = PhotoWrite::CannotWrite;
        }
        return write;
    }

    // A TIFF is rewritten by exiv2 and checked by decoding its pixels.
    Bytes contents;
    Snapshot_S before;
    QImage pixels;
    write.result = PhotoWrite::CannotRead;
    try {
        std::unique_ptr<Exiv2::Image> image;
        if (write.result = readCleanly(photo.bytes, container, &image); write.result != PhotoWrite::Ok)
            return write;
        if (!isOnePlainTiff(photo.bytes, image->exifData())) {
            write.result = PhotoWrite::Unsupported;
            return write;
        }
        pixels = decodeTiff(photo.bytes);
        write.result = PhotoWrite::CannotRead;
        if (pixels.isNull())
            return write;
        before = snapshotOf(*image);
        write.originals = OriginalTagsOf(image->exifData());
        Exiv2::ExifData &exif = image->exifData();
        for (const std::string &key : removed) {
            for (auto found = exif.findKey(Exiv2::ExifKey(key)); found != exif.end();
                 found = exif.findKey(Exiv2::ExifKey(key)))
                exif.erase(found);
        }
        apply(exif, wanted);
        write.result = PhotoWrite::CannotWrite;
        if (!writeCleanly(*image))
            return write;
        contents = exif::contentsOf(*image);
    } catch (const std::exception &) {
        return write;
    }
    if (contents.empty())
        return write;

    write.result = replace::Prepare(photo, ".t", {contents, photo.bytes.size()}, [&](View written) {
        try {
            std::unique_ptr<Exiv2::Image> image;
            return readsCleanly(written, container, &image) && keepsMetadata(before, *image, removed) &&
                   carries(image->exifData(), wanted) && lacks(image->exifData(), removed, wanted) &&
                   samePixels(pixels, decodeTiff(written));
        } catch (const std::exception &) {
            return false;
        }
    }, &write.pending);
    return write;
}

PhotoWrite WriteExifTags(const QString &path, const Exiv2::ExifData &wanted, const std::set<std::string> &removed)
{
    TagWrite_S write = PrepareExifTags(path, wanted, removed);
    return replace::CommitOne(write.result, write.pending);
}

GpsRationals_S GpsRationalsOf(double absoluteDegrees, GpsPrecision precision)
{
    const double minutes = (absoluteDegrees - std::trunc(absoluteDegrees)) * 60.0;
    const double seconds = (minutes - std::trunc(minutes)) * 60.0;
    if (precision == GpsPrecision::Hundredths)
        return {wholeOf(absoluteDegrees), wholeOf(minutes), wholeOf(seconds * 100.0), 100};
    return {wholeOf(absoluteDegrees), wholeOf(minutes), wholeOf(seconds), 1};
}

double StoredGpsDegrees(double degrees, GpsPrecision precision)
{
    const GpsRationals_S parts = GpsRationalsOf(std::fabs(degrees), precision);
    const double stored =
        parts.degrees + parts.minutes / 60.0 + parts.seconds / (3600.0 * parts.secondsDenominator);
    return degrees > 0 ? stored : -stored;
}

double StoredGpsAltitude(double metres, GpsPrecision precision)
{
    const double unitsPerMetre = precision == GpsPrecision::Hundredths ? 10.0 : 1.0;
    const double stored = wholeOf(std::fabs(metres) * unitsPerMetre) / unitsPerMetre;
    return metres >= 0 ? stored : -stored;
}

std::optional<Exiv2::ExifData> GpsTagsOf(double latitude, double longitude, double altitude,
                                         const GpsWriteOptions_S &options)
{
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(altitude))
        return std::nullopt;
    const bool complete = options.precision == GpsPrecision::Hundredths;
    try {
        const GpsRationals_S lat = GpsRationalsOf(std::fabs(latitude), options.precision);
        const GpsRationals_S lon = GpsRationalsOf(std::fabs(longitude), options.precision);
        Exiv2::ExifData wanted;
        if (complete) {
            Exiv2::DataValue version(Exiv2::unsignedByte);
            version.read("2 3 0 0");
            wanted["Exif.GPSInfo.GPSVersionID"].setValue(&version);
        }
        const Exiv2::AsciiValue latitudeRef = ascii(latitude > 0 ? "N" : "S");
        const Exiv2::AsciiValue longitudeRef = ascii(longitude > 0 ? "E" : "W");
        Exiv2::DataValue altitudeRef(Exiv2::unsignedByte);
        altitudeRef.read(altitude >= 0 ? "0" : "1");
        wanted["Exif.GPSInfo.GPSLatitudeRef"].setValue(&latitudeRef);
        wanted["Exif.GPSInfo.GPSLongitudeRef"].setValue(&longitudeRef);
        wanted["Exif.GPSInfo.GPSAltitudeRef"].setValue(&altitudeRef);
        const Exiv2::URationalValue latitudeValue =
            rationals({{lat.degrees, 1}, {lat.minutes, 1}, {lat.seconds, lat.secondsDenominator}});
        const Exiv2::URationalValue longitudeValue =
            rationals({{lon.degrees, 1}, {lon.minutes, 1}, {lon.seconds, lon.secondsDenominator}});
        const std::uint32_t altitudeDenominator = complete ? 10 : 1;
        const Exiv2::URationalValue altitudeValue =
            rationals({{wholeOf(std::fabs(altitude) * altitudeDenominator), altitudeDenominator}});
        wanted["Exif.GPSInfo.GPSLatitude"].setValue(&latitudeValue);
        wanted["Exif.GPSInfo.GPSLongitude"].setValue(&longitudeValue);
        wanted["Exif.GPSInfo.GPSAltitude"].setValue(&altitudeValue);
        if (complete) {
            const Exiv2::AsciiValue datum = ascii("WGS-84");
            wanted["Exif.GPSInfo.GPSMapDatum"].setValue(&datum);
        }
        if (complete && options.fixTime != 0) {
            const CalendarTime_S t = CalendarFromTicks(options.fixTime);
            if (t.year < 1 || t.year > 9999)
                return std::nullopt;
            char date[16];
            std::snprintf(date, sizeof date, "%.4d:%.2d:%.2d", t.year, t.month, t.day);
            const Exiv2::AsciiValue dateStamp = ascii(date);
            wanted["Exif.GPSInfo.GPSDateStamp"].setValue(&dateStamp);
            const Exiv2::URationalValue timeStamp = rationals({{static_cast<std::uint32_t>(t.hour), 1},
                                                               {static_cast<std::uint32_t>(t.minute), 1},
                                                               {static_cast<std::uint32_t>(t.second), 1}});
            wanted["Exif.GPSInfo.GPSTimeStamp"].setValue(&timeStamp);
        }
        return wanted;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

PhotoWrite WriteGpsTags(const QString &path, double latitude, double longitude, double altitude,
                        const GpsWriteOptions_S &options)
{
    const std::optional<Exiv2::ExifData> wanted = GpsTagsOf(latitude, longitude, altitude, options);
    return wanted ? WriteExifTags(path, *wanted, {}) : PhotoWrite::CannotWrite;
}

PhotoWrite WriteDateTimeOriginal(const QString &path, TimeTicks captureTime)
{
    const CalendarTime_S t = CalendarFromTicks(captureTime);
    if (t.year > 9999)
        return PhotoWrite::CannotWrite;
    char text[32];
    std::snprintf(text, sizeof text, "%.4d:%.2d:%.2d %.2d:%.2d:%.2d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    try {
        Exiv2::ExifData wanted;
        const Exiv2::AsciiValue value = ascii(text);
        wanted["Exif.Photo.DateTimeOriginal"].setValue(&value);
        return WriteExifTags(path, wanted, {});
    } catch (const std::exception &) {
        return PhotoWrite::CannotWrite;
    }
}

PhotoWrite RotatePhoto(const QString &path, int clockwiseDegrees, RotationLoss loss)
{
    if (clockwiseDegrees == 0) {
        Exiv2::ExifData upright;
        upright["Exif.Image.Orientation"] = std::uint16_t{1};
        return WriteExifTags(path, upright, {});
    }
    if (clockwiseDegrees != 90 && clockwiseDegrees != 180 && clockwiseDegrees != 270)
        return PhotoWrite::Unsupported;
    try {
        replace::Photo_S photo;
        Container container{};
        std::optional<jpeg::Layout_S> layout;
        if (const PhotoWrite loaded = loadPhoto(path, &photo, &container, &layout); loaded != PhotoWrite::Ok)
            return loaded;
        return container == Container::Jpeg ? rotateJpeg(photo, *layout, clockwiseDegrees, loss)
                                            : rotateTiff(photo, clockwiseDegrees);
    } catch (const std::exception &) { // out of memory for a photo's bytes
        return PhotoWrite::CannotRead;
    }
}

int TurnOfOrientation(int orientation)
{
    return orientation == 6 ? 90 : orientation == 8 ? 270 : 0;
}

int SidewaysTurn(int storedWidth, int storedHeight, int orientation)
{
    return storedWidth > storedHeight ? TurnOfOrientation(orientation) : 0;
}

int SidewaysTurn(QImageReader &reader)
{
    const QSize size = reader.size();
    const QImageIOHandler::Transformations tag = reader.transformation();
    return SidewaysTurn(size.width(), size.height(),
                        tag == QImageIOHandler::TransformationRotate90    ? 6
                        : tag == QImageIOHandler::TransformationRotate270 ? 8
                                                                          : 1);
}

namespace {

// The thumbnail of the image the reader is about to decode, turned clockwise by `turn` to show it upright.
QImage thumbnailOf(QImageReader &reader, int turn)
{
    reader.setAutoTransform(false);
    reader.setAllocationLimit(kThumbnailDecodeLimitMegabytes);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() <= 0 || stored.height() <= 0 || tooLarge(stored.width(), stored.height()))
        return {};
    const QSize shown = turn != 0 ? stored.transposed() : stored;
    // The ratio in single precision, the division not: 3000 x 4000 gives 120 / 1.3333334 = 89.99999.
    const float ratio = static_cast<float>(shown.height()) / static_cast<float>(shown.width());
    const double width = kThumbnailHeight / static_cast<double>(ratio);
    if (!(width < kMaxThumbnailWidth))
        return {};
    // Where the format can, the reader decodes at a fraction of the size (a JPEG at 1/2, 1/4 or 1/8).
    const QSize thumbnailSize(std::max(1, static_cast<int>(width)), kThumbnailHeight);
    reader.setScaledSize(turn != 0 ? thumbnailSize.transposed() : thumbnailSize);
    QImage thumbnail;
    if (!reader.read(&thumbnail))
        return {};
    return turn != 0 ? thumbnail.transformed(QTransform().rotate(turn)) : thumbnail;
}

// A camera RAW or HEIC file's thumbnail, from the largest preview it carries that decodes, turned as its
// Orientation tag says when that preview lies on its side.
QImage previewThumbnail(const QString &path)
{
    try {
        const std::unique_ptr<Exiv2::Image> image = exif::openFile(path);
        if (!image)
            return {};
        image->readMetadata();
        const auto orientation = exif::shortOf(exif::findTag(image->exifData(), 0x0112, {"Image"}));
        Exiv2::PreviewManager previews(*image);
        Exiv2::PreviewPropertiesList list = previews.getPreviewProperties();
        for (auto preview = list.rbegin(); preview != list.rend(); ++preview) {
            const Exiv2::PreviewImage data = previews.getPreviewImage(*preview);
            QByteArray bytes(reinterpret_cast<const char *>(data.pData()), static_cast<qsizetype>(data.size()));
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QSize size = reader.size();
            const int turn = SidewaysTurn(size.width(), size.height(), orientation.value_or(1));
            if (QImage thumbnail = thumbnailOf(reader, turn); !thumbnail.isNull())
                return thumbnail;
        }
    } catch (const std::exception &) {
    }
    return {};
}

} // namespace

QImage MakePhotoThumbnail(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    if (IsSidecarPhotoFileName(path)) {
        // A RAW in a TIFF container without a preview exiv2 knows may still show its first image.
        if (QImage preview = previewThumbnail(path); !preview.isNull())
            return preview;
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return thumbnailOf(reader, SidewaysTurn(reader));
}

bool SavePhotoThumbnail(const QImage &thumbnail, const QString &file)
{
    if (thumbnail.isNull())
        return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(kThumbnailQuality);
    if (!writer.write(thumbnail)) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool IsPhotoFileName(const QString &path)
{
    static const QStringList kExtensions = {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("jpe"),
                                            QStringLiteral("jfif"), QStringLiteral("tif"),  QStringLiteral("tiff"),
                                            QStringLiteral("png"),  QStringLiteral("bmp"),  QStringLiteral("dib"),
                                            QStringLiteral("rle"),  QStringLiteral("gif")};
    return kExtensions.contains(QFileInfo(path).suffix().toLower()) || IsSidecarPhotoFileName(path);
}

} // namespace pictrail
