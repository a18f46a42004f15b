/*
 * Tests the photo-file API's writers (GPS tags, capture time, rotation, putting original tags
 * back), its metadata reader and its thumbnail maker against JPEG and TIFF files built in
 * temporary folders. A fixture makes a camera-like JPEG with Exif camera tags, a thumbnail, IPTC,
 * XMP and a comment through Qt and exiv2. Byte-level helpers build little-endian TIFF blocks,
 * maker notes and damaged headers, and lay them into APP1 segments placed right after the SOI
 * marker. Results are read back through exiv2, Qt decoding, the exiftool, exiv2 and convert
 * command-line tools, or raw bytes. Most tests also check that no side file ending in .t or .r is
 * left in the folder.
 */
#include "imaging/original_tags.h"
#include "imaging/photo_files.h"
#include "imaging/photo_metadata.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QString>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// exiv2 0.27 hands its images out as std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using namespace pictrail;
using pictrail::testing::readBytes;
using pictrail::testing::TempDir;
using pictrail::testing::writeBytes;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Converts through std::string, so the QString is built from the path's narrow bytes read as
// UTF-8; every path handed to the photo API and to Qt goes through here.
QString qpath(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

// Four quadrants of clear colours: a turn by the wrong angle, a mirror image or a shift shows in the corners
// even through JPEG's loss.
QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // The right and bottom rectangles take width - width / 2 and height - height / 2, so odd sizes
    // still cover every pixel: for width 41 the left half is 20 wide and the right half 21.
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::yellow);
    return image;
}

// Quality only matters for lossy formats; tests pass 20 to keep large test photos small.
// ASSERT_TRUE here only returns from this helper: the failure is recorded, but the calling test
// goes on.
void saveImage(const QImage &image, const fs::path &path, const char *format, int quality = 90)
{
    QImageWriter writer(qpath(path), format);
    writer.setQuality(quality);
    ASSERT_TRUE(writer.write(image)) << path << ' ' << writer.errorString().toStdString();
}

QImage decoded(const fs::path &path)
{
    QImageReader reader(qpath(path));
    // Auto-transform is off, so the pixels come back as stored and the Orientation tag is ignored;
    // the rotation tests set Orientation 6 and still compare stored pixels.
    reader.setAutoTransform(false);
    return reader.read();
}

void editMetadata(const fs::path &path, const std::function<void(Exiv2::Image &)> &change)
{
    // The existing metadata is read before `change` runs, so writeMetadata writes back every tag
    // that was there plus the edit, not just the edited tags.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    change(*image);
    image->writeMetadata();
}

std::unique_ptr<Exiv2::Image> readBack(const fs::path &path)
{
    // Ownership moves from exiv2's auto_ptr to a unique_ptr through release(), so callers hold an
    // ordinary owning pointer.
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path.string()).release());
    image->readMetadata();
    return image;
}

const Exiv2::Exifdatum *datum(const Exiv2::Image &image, const char *key)
{
    const Exiv2::ExifData &exif = image.exifData();
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    // The returned pointer points into the image's own Exif data, so it is valid only while that
    // image lives and its Exif data is left unchanged.
    return found == exif.end() ? nullptr : &*found;
}

std::string textOf(const Exiv2::Image &image, const char *key)
{
    const Exiv2::Exifdatum *d = datum(image, key);
    // The "(absent)" marker makes a failed EXPECT_EQ show that the tag is missing, not that it is
    // empty.
    return d == nullptr ? std::string("(absent)") : d->toString();
}

std::string run(const std::string &command)
{
    std::string output;
    // The command runs through the shell, so paths are wrapped in single quotes by the callers.
    // Only standard output is captured unless the command adds 2>&1; the exit status is dropped,
    // and a failed popen yields an empty string.
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    ::pclose(pipe);
    return output;
}

bool hasSideFiles(const fs::path &folder)
{
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Matches side files such as IMG_0001.JPG.t or IMG_0001.JPG.r. The tests expect every
        // write, whether it succeeds or fails, to leave none of them behind.
        if (name.size() > 2 && (name.ends_with(".t") || name.ends_with(".r")))
            return true;
    }
    return false;
}

// A JPEG as a camera leaves it: Exif with camera tags and a thumbnail, XMP, IPTC and a comment.
void makeCameraJpeg(const fs::path &path, const QImage &pixels)
{
    // The JPEG pixels are saved first at quality 90; exiv2 then opens the finished file and adds
    // every tag in a single metadata write.
    saveImage(pixels, path, "jpeg");
    QByteArray thumb;
    QBuffer buffer(&thumb);
    buffer.open(QIODevice::WriteOnly);
    // The embedded thumbnail is a 32 x 24 JPEG made in memory; the rotation test expects it to
    // come back as 24 x 32 after a quarter turn.
    ASSERT_TRUE(quadrants(32, 24).save(&buffer, "jpeg", 90));
    editMetadata(path, [&](Exiv2::Image &image) {
        Exiv2::ExifData &exif = image.exifData();
        exif["Exif.Image.Make"] = std::string("Pictrail Test Camera");
        exif["Exif.Image.Model"] = std::string("Model 7");
        exif["Exif.Photo.DateTimeOriginal"] = std::string("2008:03:05 23:30:00");
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
        // The pixel dimension tags are stored as 16-bit values; the rotation tests expect them to
        // swap after a quarter turn.
        exif["Exif.Photo.PixelXDimension"] = std::uint16_t(pixels.width());
        exif["Exif.Photo.PixelYDimension"] = std::uint16_t(pixels.height());
        exif["Exif.GPSInfo.GPSMapDatum"] = std::string("WGS-84");
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(thumb.constData()),
                                                static_cast<long>(thumb.size()));
        image.iptcData()["Iptc.Application2.Caption"] = std::string("Harbour at dusk");
        image.xmpData()["Xmp.dc.subject"] = std::string("harbour");
        image.setComment("kept as it is");
    });
}

class AJpegPhoto : public ::testing::Test {
protected:
    // Each test gets a fresh 64 x 48 camera photo in its own temporary folder, so no test sees
    // another test's writes.
    void SetUp() override { makeCameraJpeg(photo, quadrants(64, 48)); }

    // Checks only the tags that none of the writers should touch; DateTimeOriginal, the pixel
    // dimensions and the thumbnail are left out because time writes and turns change them.
    void expectCameraTagsKept(const fs::path &path)
    {
        const auto image = readBack(path);
        EXPECT_EQ(textOf(*image, "Exif.Image.Make"), "Pictrail Test Camera");
        EXPECT_EQ(textOf(*image, "Exif.Image.Model"), "Model 7");
        EXPECT_EQ(textOf(*image, "Exif.Photo.ExposureTime"), "1/125");
        EXPECT_EQ(textOf(*image, "Exif.GPSInfo.GPSMapDatum"), "WGS-84");
        EXPECT_EQ(image->iptcData()["Iptc.Application2.Caption"].toString(), "Harbour at dusk");
        EXPECT_NE(image->xmpPacket().find("harbour"), std::string::npos);
        EXPECT_EQ(image->comment(), "kept as it is");
    }

    TempDir temp;
    // Declared after `temp`, so it is initialised after the folder exists; swapping these two
    // members would build the path from an unconstructed TempDir.
    fs::path photo = temp.path() / "IMG_0001.JPG";
};

// One GPS write: the inputs in degrees and metres, then the refs, rational texts and altitude ref
// that exiv2 should read back.
struct GpsCase {
    double latitude, longitude, altitude;
    const char *latitudeRef, *longitudeRef;
    const char *latitudeText, *longitudeText;
    int altitudeRef;
    const char *altitudeText;
};

// Hostile EXIF: a little-endian TIFF structure with one directory, laid into APP1 of a sound JPEG.
struct Entry {
    // One 12-byte directory entry as laid out on disk: tag and type take two bytes each, count and
    // value four each. `value` is an offset, or the value itself when it fits in four bytes.
    std::uint16_t tag, type;
    std::uint32_t count, value;
};

void put16(Bytes &bytes, std::uint32_t v)
{
    // Little-endian: put16 of 0x1234 appends 34 then 12.
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes &bytes, std::uint32_t v)
{
    // Low half first, so put32 of 0x12345678 appends 78 56 34 12, the order of a TIFF block that
    // starts with "II".
    put16(bytes, v & 0xFFFF);
    put16(bytes, v >> 16);
}

void append(Bytes &bytes, const Bytes &more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// A directory's table, little-endian: its entries' values are the offsets or the inline values given.
Bytes directory(const std::vector<Entry> &entries, std::uint32_t nextDirectory)
{
    // The table takes 2 + 12 * n + 4 bytes: one entry after the 8-byte TIFF header ends at offset
    // 26, which is why later cases point values at 26.
    Bytes table;
    put16(table, static_cast<std::uint32_t>(entries.size()));
    for (const Entry &e : entries) {
        put16(table, e.tag);
        put16(table, e.type);
        put32(table, e.count);
        put32(table, e.value);
    }
    put32(table, nextDirectory);
    return table;
}

// An APP1 segment of a JPEG holding `data` (its signature first).
Bytes app1(const Bytes &data)
{
    // JPEG segment lengths are big-endian and count their own two bytes: 100 bytes of data give a
    // length field of 00 66.
    Bytes segment = {0xFF, 0xE1, static_cast<std::uint8_t>((data.size() + 2) >> 8),
                     static_cast<std::uint8_t>(data.size() + 2)};
    append(segment, data);
    return segment;
}

// A TIFF block as the EXIF segment (APP1) of a JPEG.
Bytes exifApp1(const Bytes &tiff)
{
    // The six-byte "Exif" signature with two zero bytes comes before the TIFF block, so in a file
    // where this is the first segment the block starts at byte 12.
    Bytes data = {'E', 'x', 'i', 'f', 0, 0};
    append(data, tiff);
    return app1(data);
}

Bytes exifSegment(const std::vector<Entry> &entries, std::uint32_t nextDirectory)
{
    // "II" selects little-endian order, 42 is the TIFF magic, and the first directory starts at
    // offset 8, right after this header.
    Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    append(tiff, directory(entries, nextDirectory));
    // The 64 filler bytes give offsets just past the table, such as 26, real bytes inside the
    // block, so only the deliberately wild offsets point outside it.
    tiff.resize(tiff.size() + 64, 'x');
    return exifApp1(tiff);
}

Bytes withSegment(Bytes jpeg, const Bytes &segment)
{
    // The segment goes right after the two SOI bytes; when this is called twice, the segment from
    // the second call comes first in the file.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// Makes writes beyond `bytes` fail with EFBIG, as a full disk would, even for root.
class ScopedFileSizeLimit {
public:
    // Only the soft limit changes; the hard limit is kept so the destructor can raise the soft
    // limit again without privileges.
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of the signal
        // ending the test process.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {bytes, m_previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        // The limit is put back before the old signal handler, so no write can cross the limit
        // while SIGXFSZ is still handled the old way.
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // Not copyable: each copy would restore the limit and the handler again in its destructor.
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

private:
    // The limits in force before the constructor ran; the destructor restores both the soft and
    // the hard value.
    struct rlimit m_previous {};
    void (*m_previousHandler)(int) = nullptr;
};

long residentKilobytes(const char *field)
{
    // Used with VmRSS for the current resident size and with VmHWM for its peak, both in kB.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 tests for the prefix; stol skips the padding after the field name
        // and stops at " kB".
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    }
    // -1 when the field is missing, for example where /proc is not mounted; the caller asserts a
    // positive value.
    return -1;
}

// The quantisation tables of a JPEG: quality 100 makes every entry 1.
std::vector<int> quantisationEntries(const Bytes &jpeg)
{
    std::vector<int> entries;
    // Starts past the two SOI bytes and walks the header segments one by one.
    std::size_t pos = 2;
    // Stops at SOS (FF DA), since entropy-coded data follows it and contains no marker segments,
    // or at anything that is not a marker.
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
        // The big-endian length counts its own two bytes, so the segment ends at pos + 2 + length.
        const std::size_t length = static_cast<std::size_t>(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        if (jpeg[pos + 1] == 0xDB) {
            std::size_t at = pos + 4;
            while (at < pos + 2 + length) {
                // The high nibble of each table's first byte is its precision: non-zero means
                // 16-bit entries. Each table holds 64 entries, and one DQT segment may hold
                // several tables.
                const bool sixteenBit = (jpeg[at] >> 4) != 0;
                ++at;
                for (int i = 0; i < 64; ++i, at += sixteenBit ? 2 : 1)
                    entries.push_back(sixteenBit ? jpeg[at] << 8 | jpeg[at + 1] : jpeg[at]);
            }
        }
        pos += 2 + length;
    }
    return entries;
}

} // namespace

TEST(GpsRationals, truncatesDegreesMinutesAndSeconds)
{
    struct Case {
        double value;
        GpsRationals_S expected;
    };
    // Negative and NaN inputs are expected to give zeros, and 1e12 the largest 32-bit degree
    // count; 89.999999 gives 59.99994 minutes, then 59.9964 seconds, both truncated to 59.
    const Case cases[] = {
        {25.125, {25, 7, 30}},
        {121.5625, {121, 33, 45}},
        {33.8125, {33, 48, 45}},
        {151.2109375, {151, 12, 39}},
        {0.0, {0, 0, 0}},
        {89.999999, {89, 59, 59}},
        {-0.5, {0, 0, 0}},
        {std::nan(""), {0, 0, 0}},
        {1e12, {4294967295u, 0, 0}},
    };
    for (const Case &c : cases) {
        const GpsRationals_S r = GpsRationalsOf(c.value);
        EXPECT_EQ(r.degrees, c.expected.degrees) << c.value;
        EXPECT_EQ(r.minutes, c.expected.minutes) << c.value;
        EXPECT_EQ(r.seconds, c.expected.seconds) << c.value;
    }
}

// The GPS directory may end up with exactly the six written tags plus the GPSMapDatum the photo
// brought along; any extra GPS key fails the set comparison.
TEST_F(AJpegPhoto, writesTheSixGpsTagsAndNoOther)
{
    // The altitudes show truncation to whole metres (12.7 gives 12/1, -3.5 gives 3/1 with ref 1),
    // and the zero case expects the S and W refs.
    const GpsCase cases[] = {
        {25.125, 121.5625, 12.7, "N", "E", "25/1 7/1 30/1", "121/1 33/1 45/1", 0, "12/1"},
        {0.0, 0.0, 0.0, "S", "W", "0/1 0/1 0/1", "0/1 0/1 0/1", 0, "0/1"},
        {-33.8125, -151.2109375, -3.5, "S", "W", "33/1 48/1 45/1", "151/1 12/1 39/1", 1, "3/1"},
    };
    // The last case leaves the photo for the exiftool check below: 151 12 39 reads back as
    // 151.210833333333, not the 151.2109375 given, because the seconds were truncated. The EXIF
    // rationals carry no sign, which is why the W ref is checked too.
    for (const GpsCase &c : cases) {
        SCOPED_TRACE(c.latitudeText);
        // A fresh photo for each case, so tags written by the previous case cannot satisfy this
        // one.
        makeCameraJpeg(photo, quadrants(64, 48));
        ASSERT_EQ(WriteGpsTags(qpath(photo), c.latitude, c.longitude, c.altitude), PhotoWrite::Ok);
        const auto image = readBack(photo);
        const struct {
            const char *key;
            Exiv2::TypeId type;
            long count;
            std::string text;
        } expected[] = {
            {"Exif.GPSInfo.GPSLatitudeRef", Exiv2::asciiString, 2, c.latitudeRef},
            {"Exif.GPSInfo.GPSLongitudeRef", Exiv2::asciiString, 2, c.longitudeRef},
            {"Exif.GPSInfo.GPSAltitudeRef", Exiv2::unsignedByte, 1, std::to_string(c.altitudeRef)},
            {"Exif.GPSInfo.GPSLatitude", Exiv2::unsignedRational, 3, c.latitudeText},
            {"Exif.GPSInfo.GPSLongitude", Exiv2::unsignedRational, 3, c.longitudeText},
            {"Exif.GPSInfo.GPSAltitude", Exiv2::unsignedRational, 1, c.altitudeText},
        };
        // Collects every key in the GPSInfo group, so a tag the writer left behind or added shows
        // up in the set comparison.
        std::set<std::string> gpsKeys;
        for (const Exiv2::Exifdatum &d : image->exifData()) {
            if (d.groupName() == "GPSInfo")
                gpsKeys.insert(d.key());
        }
        std::set<std::string> wanted = {"Exif.GPSInfo.GPSMapDatum"}; // the photo's own stays
        for (const auto &e : expected) {
            wanted.insert(e.key);
            const Exiv2::Exifdatum *d = datum(*image, e.key);
            ASSERT_NE(d, nullptr) << e.key;
            EXPECT_EQ(d->typeId(), e.type) << e.key;
            // An ASCII ref has count 2: one letter and its terminating NUL.
            EXPECT_EQ(d->count(), e.count) << e.key;
            EXPECT_EQ(d->toString(), e.text) << e.key;
        }
        EXPECT_EQ(gpsKeys, wanted);
        EXPECT_FALSE(hasSideFiles(temp.path()));
    }
    // The tools photographers use read the same.
    EXPECT_EQ(
        run("exiftool -n -s3 -EXIF:GPSLatitude -EXIF:GPSLongitude -EXIF:GPSLongitudeRef '" + photo.string() + "'"),
        "33.8125\n151.210833333333\nW\n");
}

TEST_F(AJpegPhoto, writesHundredthsAndACompleteGpsRecordWhenAskedTo)
{
    // Hundredths precision, plus a capture time that the writer turns into GPS date and time
    // stamps.
    const GpsWriteOptions_S fine{GpsPrecision::Hundredths, TicksFromCalendar(2026, 5, 3, 8, 15, 42)};
    ASSERT_EQ(WriteGpsTags(qpath(photo), -33.8125, -151.2109375, -3.57, fine), PhotoWrite::Ok);
    const auto image = readBack(photo);
    // 39.375 seconds is stored as 3937/100, and the altitude -3.57 as 35/10 with ref 1, so the
    // altitude is kept only to tenths at this precision.
    const std::pair<const char *, std::string> expected[] = {
        {"Exif.GPSInfo.GPSVersionID", "2 3 0 0"},
        {"Exif.GPSInfo.GPSLatitudeRef", "S"},
        {"Exif.GPSInfo.GPSLatitude", "33/1 48/1 4500/100"},
        {"Exif.GPSInfo.GPSLongitude", "151/1 12/1 3937/100"}, // 39.375 seconds, to the hundredth below
        {"Exif.GPSInfo.GPSAltitudeRef", "1"},
        {"Exif.GPSInfo.GPSAltitude", "35/10"},
        {"Exif.GPSInfo.GPSMapDatum", "WGS-84"},
        {"Exif.GPSInfo.GPSDateStamp", "2026:05:03"},
        {"Exif.GPSInfo.GPSTimeStamp", "8/1 15/1 42/1"},
    };
    for (const auto &[key, text] : expected)
        EXPECT_EQ(textOf(*image, key), text) << key;
    // The value read back is built from the truncated 39.37 seconds, not the 39.375 given.
    EXPECT_DOUBLE_EQ(StoredGpsDegrees(-151.2109375, GpsPrecision::Hundredths), -(151 + 12 / 60.0 + 39.37 / 3600));
    // Altitude is truncated toward zero: -3.57 becomes -3.5 at hundredths and -3 at whole seconds.
    EXPECT_DOUBLE_EQ(StoredGpsAltitude(-3.57, GpsPrecision::Hundredths), -3.5);
    EXPECT_EQ(StoredGpsAltitude(-3.57, GpsPrecision::WholeSeconds), -3.0);
    expectCameraTagsKept(photo);

    // Without a time the record leaves the stamps out.
    makeCameraJpeg(photo, quadrants(64, 48));
    // A time of 0 is expected to leave the date and time stamps out; 12.7 m is stored as 127/10.
    ASSERT_EQ(WriteGpsTags(qpath(photo), 25.125, 121.5625, 12.7, {GpsPrecision::Hundredths, 0}), PhotoWrite::Ok);
    EXPECT_EQ(datum(*readBack(photo), "Exif.GPSInfo.GPSDateStamp"), nullptr);
    EXPECT_EQ(textOf(*readBack(photo), "Exif.GPSInfo.GPSAltitude"), "127/10");
}

// Pixels, the camera tags and the embedded thumbnail must all survive a tag write byte for byte,
// while the file itself must change.
TEST_F(AJpegPhoto, keepsItsPixelsAndEveryOtherTagWhenItGetsAPosition)
{
    const QImage before = decoded(photo);
    const Bytes original = readBytes(photo);
    // The thumbnail is copied before the write so its bytes can be compared afterwards.
    const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(readBack(photo)->exifData()).copy();
    ASSERT_EQ(WriteGpsTags(qpath(photo), 25.125, 121.5625, 12.7), PhotoWrite::Ok);
    EXPECT_EQ(decoded(photo), before); // the very same pixels: nothing was recompressed
    expectCameraTagsKept(photo);
    const Exiv2::DataBuf thumbnailAfter = Exiv2::ExifThumbC(readBack(photo)->exifData()).copy();
    ASSERT_EQ(thumbnailAfter.size_, thumbnail.size_);
    EXPECT_EQ(std::memcmp(thumbnailAfter.pData_, thumbnail.pData_, static_cast<std::size_t>(thumbnail.size_)), 0);
    const PhotoMetadata_S meta = ReadPhotoMetadata(qpath(photo));
    EXPECT_TRUE(meta.hasGps);
    EXPECT_DOUBLE_EQ(meta.latitude, 25.125);
    EXPECT_DOUBLE_EQ(meta.longitude, 121.5625);
    // The altitude 12.7 is written at the default precision and so reads back as 12.
    EXPECT_EQ(meta.altitude, 12.0);
    EXPECT_NE(readBytes(photo), original);
}

// An ASCII DateTimeOriginal has count 20: 19 characters plus a NUL.
TEST_F(AJpegPhoto, writesTheCaptureTimeWithTwentyCharacters)
{
    ASSERT_EQ(WriteDateTimeOriginal(qpath(photo), TicksFromCalendar(2008, 3, 6, 0, 30, 0)), PhotoWrite::Ok);
    const auto image = readBack(photo);
    const Exiv2::Exifdatum *d = datum(*image, "Exif.Photo.DateTimeOriginal");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->typeId(), Exiv2::asciiString);
    EXPECT_EQ(d->count(), 20);
    EXPECT_EQ(d->toString(), "2008:03:06 00:30:00");
    // The exiv2 tool prints the type and count next to the value, so the search also checks that
    // the command-line tool sees Ascii with 20 bytes.
    EXPECT_NE(run("exiv2 -pv -g DateTimeOriginal '" + photo.string() + "'").find("Ascii      20  2008:03:06 00:30:00"),
              std::string::npos);
    EXPECT_EQ(ReadPhotoMetadata(qpath(photo)).captureTime, TicksFromCalendar(2008, 3, 6, 0, 30, 0));

    // Tick 0 is written as the text the test expects, with no error.
    ASSERT_EQ(WriteDateTimeOriginal(qpath(photo), 0), PhotoWrite::Ok);
    EXPECT_EQ(textOf(*readBack(photo), "Exif.Photo.DateTimeOriginal"), "1601:01:01 00:00:00");
    expectCameraTagsKept(photo);

    const Bytes before = readBytes(photo);
    // A five-digit year cannot fit the fixed date layout, so CannotWrite is expected, and the NaN
    // latitude below is refused too; the bytes must be unchanged after both.
    EXPECT_EQ(WriteDateTimeOriginal(qpath(photo), TicksFromCalendar(10000, 1, 1, 0, 0, 0)), PhotoWrite::CannotWrite);
    EXPECT_EQ(WriteGpsTags(qpath(photo), std::nan(""), 0.0, 0.0), PhotoWrite::CannotWrite);
    EXPECT_EQ(readBytes(photo), before);
}

TEST_F(AJpegPhoto, keepsItsPermissionsAndOwner)
{
    // 0640 is not a common default umask result, so keeping it shows the mode was carried over to
    // the replaced file.
    ASSERT_EQ(::chmod(photo.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        // Only root can give the file an arbitrary owner and group; for other users the test
        // checks only that the owner is still the caller.
        ASSERT_EQ(::chown(photo.c_str(), 1234, 5678), 0);
    }
    ASSERT_EQ(WriteGpsTags(qpath(photo), 1.0, 2.0, 3.0), PhotoWrite::Ok);
    struct stat info {};
    ASSERT_EQ(::stat(photo.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    if (root) {
        EXPECT_EQ(info.st_uid, 1234U);
        EXPECT_EQ(info.st_gid, 5678U);
    } else {
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
}

TEST_F(AJpegPhoto, isReplacedAtTheTargetOfALink)
{
    fs::create_directory(temp.path() / "album");
    const fs::path link = temp.path() / "album" / "linked.jpg";
    // The link holds an absolute path, so read_symlink must return exactly `photo` if the link
    // itself was left in place.
    fs::create_symlink(photo, link);
    ASSERT_EQ(WriteGpsTags(qpath(link), -33.8125, -151.2109375, -3.5), PhotoWrite::Ok);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), photo);
    EXPECT_EQ(textOf(*readBack(photo), "Exif.GPSInfo.GPSLatitudeRef"), "S");
    EXPECT_FALSE(hasSideFiles(temp.path()));
    EXPECT_FALSE(hasSideFiles(temp.path() / "album"));
}

TEST_F(AJpegPhoto, overwritesASideFileLeftByACrashWithoutFollowingIt)
{
    const fs::path elsewhere = temp.path() / "someone-elses.txt";
    writeBytes(elsewhere, std::string("not to be touched"));
    // A stale .t link to a file outside the photo's name and a half-written .r file are planted;
    // both writes must replace them without writing through the link.
    fs::create_symlink(elsewhere, photo.string() + ".t");
    writeBytes(photo.string() + ".r", std::string("half a rotated photo"));
    ASSERT_EQ(WriteGpsTags(qpath(photo), 1.0, 2.0, 3.0), PhotoWrite::Ok);
    ASSERT_EQ(RotatePhoto(qpath(photo), 90), PhotoWrite::Ok);
    EXPECT_FALSE(hasSideFiles(temp.path()));
    std::ifstream in(elsewhere);
    // The linked file must keep its text, which shows the write did not follow the .t link.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not to be touched");
    // E because the longitude written was +2.0.
    EXPECT_EQ(textOf(*readBack(photo), "Exif.GPSInfo.GPSLongitudeRef"), "E");
}

TEST_F(AJpegPhoto, staysAsItIsWhenItOrItsFolderIsReadOnly)
{
    const Bytes before = readBytes(photo);
    // A read-only file in a writable folder is expected to give CannotReplace for a tag write and
    // for a turn alike.
    ASSERT_EQ(::chmod(photo.c_str(), 0444), 0);
    EXPECT_EQ(WriteGpsTags(qpath(photo), 1.0, 2.0, 3.0), PhotoWrite::CannotReplace);
    EXPECT_EQ(RotatePhoto(qpath(photo), 90), PhotoWrite::CannotReplace);
    EXPECT_EQ(readBytes(photo), before);
    EXPECT_FALSE(hasSideFiles(temp.path()));

    ASSERT_EQ(::chmod(photo.c_str(), 0644), 0);
    // With the folder read-only no side file can be created, so the write is expected to fail with
    // CannotWrite.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0555), 0);
    EXPECT_EQ(WriteDateTimeOriginal(qpath(photo), 0), PhotoWrite::CannotWrite);
    // The folder is made writable again before the checks below, so TempDir can still remove it
    // even if an EXPECT fails.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    EXPECT_EQ(readBytes(photo), before);
    EXPECT_FALSE(hasSideFiles(temp.path()));
}

TEST_F(AJpegPhoto, staysWholeWhenTheDiskFillsDuringTheWrite)
{
    // A 640 x 480 photo is larger than 8192 bytes, so half its size is a limit that the rewrite
    // reaches partway through.
    makeCameraJpeg(photo, quadrants(640, 480));
    const Bytes before = readBytes(photo);
    ASSERT_GT(before.size(), 8192U);
    {
        // Any file that grows past half the photo's size now fails with EFBIG; the limit ends with
        // this block, before the photo is read back.
        const ScopedFileSizeLimit limit(before.size() / 2);
        EXPECT_EQ(WriteGpsTags(qpath(photo), 1.0, 2.0, 3.0), PhotoWrite::CannotWrite);
        EXPECT_EQ(RotatePhoto(qpath(photo), 270), PhotoWrite::CannotWrite);
    }
    EXPECT_EQ(readBytes(photo), before);
    EXPECT_FALSE(hasSideFiles(temp.path()));
}

TEST_F(AJpegPhoto, isOldOrNewButNeverDamagedWhenTheWriterIsKilled)
{
    std::vector<fs::path> photos;
    for (int i = 0; i < 8; ++i) {
        photos.push_back(temp.path() / ("crash" + std::to_string(i) + ".jpg"));
        // Eight copies, so a kill is likely to land in the middle of some file's write.
        fs::copy_file(photo, photos.back());
    }
    const QImage pixels = decoded(photo);
    // A fixed seed makes the kill times repeat from run to run.
    std::mt19937 random(7);
    for (int round = 0; round < 6; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop or returns into the test framework; it ends only by
            // SIGKILL.
            for (int pass = 1;; ++pass) {
                for (const fs::path &p : photos)
                    WriteGpsTags(qpath(p), pass % 80, 100 + pass % 80, 0.0);
            }
        }
        // The child is killed after 20 to 99 ms, at a different point of its writes in each round.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 80));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        for (const fs::path &p : photos) {
            const PhotoMetadata_S meta = ReadPhotoMetadata(qpath(p));
            ASSERT_TRUE(meta.decodable) << p << " after round " << round;
            EXPECT_EQ(decoded(p), pixels) << p;
            EXPECT_EQ(meta.make, QStringLiteral("Pictrail Test Camera")) << p;
            if (meta.hasGps) {
                EXPECT_EQ(meta.longitude, 100 + meta.latitude) << p; // both tags from one write
            }
        }
    }
}

TEST(PhotoFiles, leavesOtherFormatsUntouchedWhateverTheirName)
{
    TempDir temp;
    const QImage pixels = quadrants(20, 10);
    saveImage(pixels, temp.path() / "photo.png", "png");
    saveImage(pixels, temp.path() / "photo.bmp", "bmp");
    // Qt writes no GIF; the smallest one there is.
    writeBytes(temp.path() / "photo.gif",
               Bytes{'G',  'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0,    0,    0, 0xFF, 0xFF,
                     0xFF, 0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, 0x3B});
    // The content decides, not the extension: a PNG named .jpg must be Unsupported, and the JPEG
    // named .png below must be written.
    saveImage(pixels, temp.path() / "png-named.jpg", "png");
    for (const char *name : {"photo.png", "photo.bmp", "photo.gif", "png-named.jpg"}) {
        const fs::path path = temp.path() / name;
        const Bytes before = readBytes(path);
        EXPECT_EQ(WriteGpsTags(qpath(path), 1.0, 2.0, 3.0), PhotoWrite::Unsupported) << name;
        EXPECT_EQ(WriteDateTimeOriginal(qpath(path), 0), PhotoWrite::Unsupported) << name;
        EXPECT_EQ(RotatePhoto(qpath(path), 90), PhotoWrite::Unsupported) << name;
        EXPECT_EQ(readBytes(path), before) << name;
    }
    saveImage(pixels, temp.path() / "jpeg-named.png", "jpeg");
    EXPECT_EQ(WriteGpsTags(qpath(temp.path() / "jpeg-named.png"), 1.0, 2.0, 3.0), PhotoWrite::Ok);
    EXPECT_FALSE(hasSideFiles(temp.path()));
}

TEST(PhotoFiles, failsCleanlyOnDamagedFiles)
{
    TempDir temp;
    saveImage(quadrants(64, 48), temp.path() / "sound.jpg", "jpeg");
    const Bytes sound = readBytes(temp.path() / "sound.jpg");
    const struct {
        const char *name;
        Bytes bytes;
    } damaged[] = {
        {"truncated.jpg", Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(sound.size() * 2 / 3))},
        {"empty.jpg", {}},
        {"text.jpg", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
    };
    for (const auto &d : damaged) {
        SCOPED_TRACE(d.name);
        const fs::path path = temp.path() / d.name;
        writeBytes(path, d.bytes);
        // These must simply come back.
        ReadPhotoMetadata(qpath(path));
        MakePhotoThumbnail(qpath(path));
        EXPECT_NE(WriteGpsTags(qpath(path), 1.0, 2.0, 3.0), PhotoWrite::Ok);
        EXPECT_NE(WriteDateTimeOriginal(qpath(path), 0), PhotoWrite::Ok);
        EXPECT_NE(RotatePhoto(qpath(path), 90), PhotoWrite::Ok);
        // Every write must fail without changing a byte of the damaged file.
        EXPECT_EQ(readBytes(path), d.bytes);
    }
    EXPECT_EQ(WriteGpsTags(qpath(temp.path() / "missing.jpg"), 1.0, 2.0, 3.0), PhotoWrite::CannotRead);
    // A folder given as the photo is expected to give CannotRead like a missing file.
    EXPECT_EQ(WriteGpsTags(qpath(temp.path()), 1.0, 2.0, 3.0), PhotoWrite::CannotRead);
    EXPECT_FALSE(hasSideFiles(temp.path()));
}

TEST_F(AJpegPhoto, turnsAndSetsTheOrientationToOne)
{
    struct Case {
        int degrees;
        // where the original's red top-left quadrant ends up, and which colour is at the new top left
        QPoint redCorner;
        QColor topLeft;
    };
    // Turns are clockwise: at 90 degrees the red quadrant moves to the top right of the 30 x 40
    // result, point (25, 4), and the blue bottom-left quadrant becomes the top left.
    const Case cases[] = {{90, {29 - 4, 4}, Qt::blue}, {180, {39 - 4, 29 - 4}, Qt::yellow}, {270, {4, 39 - 4}, Qt::green}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.degrees);
        const bool quarter = c.degrees != 180;
        QImage pixels = quadrants(40, 30);
        pixels.setDotsPerMeterX(2835); // 72 and 96 dpi
        pixels.setDotsPerMeterY(3780);
        makeCameraJpeg(photo, pixels);
        // The stored Orientation 6 is set so the test can check that the turn always resets it to
        // 1.
        editMetadata(photo, [](Exiv2::Image &image) { image.exifData()["Exif.Image.Orientation"] = std::uint16_t(6); });
        const QImage before = decoded(photo);
        // 40 x 30 is no whole number of blocks: the turn must be allowed to compress it again.
        const std::vector<std::uint8_t> original = readBytes(photo);
        // Without RotationLoss::Allow the turn must be refused as NotLossless, and the next line
        // checks that the file is unchanged.
        ASSERT_EQ(RotatePhoto(qpath(photo), c.degrees), PhotoWrite::NotLossless);
        ASSERT_EQ(readBytes(photo), original);
        ASSERT_EQ(RotatePhoto(qpath(photo), c.degrees, RotationLoss::Allow), PhotoWrite::Ok);
        const PhotoMetadata_S meta = ReadPhotoMetadata(qpath(photo));
        EXPECT_EQ(meta.width, quarter ? 30 : 40);
        EXPECT_EQ(meta.height, quarter ? 40 : 30);
        EXPECT_EQ(meta.orientation, 1);
        const QImage turned = decoded(photo);
        // After a quarter turn the horizontal and vertical resolutions swap; after a half turn
        // they stay as they were.
        EXPECT_EQ(turned.dotsPerMeterX(), quarter ? before.dotsPerMeterY() : before.dotsPerMeterX());
        EXPECT_EQ(turned.dotsPerMeterY(), quarter ? before.dotsPerMeterX() : before.dotsPerMeterY());
        const QColor red = turned.pixelColor(c.redCorner);
        EXPECT_GT(red.red(), 200);
        EXPECT_LT(red.green(), 60);
        const QColor topLeft = turned.pixelColor(2, 2);
        // A tolerance of 40 per channel leaves room for JPEG loss near the corner.
        EXPECT_NEAR(topLeft.red(), c.topLeft.red(), 40);
        EXPECT_NEAR(topLeft.green(), c.topLeft.green(), 40);
        EXPECT_NEAR(topLeft.blue(), c.topLeft.blue(), 40);
        expectCameraTagsKept(photo);
        const auto image = readBack(photo);
        EXPECT_EQ(textOf(*image, "Exif.Photo.PixelXDimension"), quarter ? "30" : "40");
        EXPECT_EQ(textOf(*image, "Exif.Photo.PixelYDimension"), quarter ? "40" : "30");
        const Exiv2::DataBuf thumb = Exiv2::ExifThumbC(image->exifData()).copy();
        QImage thumbnail;
        ASSERT_TRUE(thumbnail.loadFromData(thumb.pData_, static_cast<int>(thumb.size_), "jpeg"));
        EXPECT_EQ(thumbnail.size(), quarter ? QSize(24, 32) : QSize(32, 24)); // turned with the photo
        // Multiplying by 3 / 4 maps the corner point into the smaller thumbnail while staying
        // inside its red quadrant.
        EXPECT_GT(QColor(thumbnail.pixel(c.redCorner * 3 / 4)).red(), 200);
        EXPECT_FALSE(hasSideFiles(temp.path()));
    }

    // By no angle: the image as stored is taken as upright, and only the tag changes.
    makeCameraJpeg(photo, quadrants(40, 30));
    editMetadata(photo, [](Exiv2::Image &image) { image.exifData()["Exif.Image.Orientation"] = std::uint16_t(6); });
    const QImage stored = decoded(photo);
    // The stored pixels must stay identical; only the Orientation tag becomes 1.
    ASSERT_EQ(RotatePhoto(qpath(photo), 0), PhotoWrite::Ok);
    EXPECT_EQ(ReadPhotoMetadata(qpath(photo)).orientation, 1);
    EXPECT_EQ(decoded(photo), stored);
    expectCameraTagsKept(photo);
}

TEST_F(AJpegPhoto, turnsLosslesslyWhenItsSidesAreWholeBlocks)
{
    // Turned there and back, the very same DCT coefficients decode to the very same pixels; a decode and
    // encode on the way would not.
    QImage pixels = quadrants(64, 48);
    pixels.setDotsPerMeterX(2835);
    pixels.setDotsPerMeterY(3780);
    makeCameraJpeg(photo, pixels);
    // 64 x 48 is a whole number of 16-pixel blocks on both sides, so the turn can be made without
    // recompressing.
    const QImage before = decoded(photo);
    ASSERT_EQ(RotatePhoto(qpath(photo), 90), PhotoWrite::Ok);
    const QImage turned = decoded(photo);
    EXPECT_EQ(turned.size(), QSize(48, 64));
    EXPECT_EQ(turned.dotsPerMeterX(), before.dotsPerMeterY());
    // The 270-degree turn undoes the 90-degree one, so identical pixels show that the coefficients
    // were moved, not decoded and encoded again.
    ASSERT_EQ(RotatePhoto(qpath(photo), 270), PhotoWrite::Ok);
    EXPECT_EQ(decoded(photo), before);
    expectCameraTagsKept(photo);
}

TEST_F(AJpegPhoto, comesBackToItsOwnPixelsAtAboutItsSizeAfterFourQuarterTurns)
{
    // A photo of detail, as a camera's is: a lossy turn would grow it and change its pixels.
    QImage pixels(320, 240, QImage::Format_RGB32);
    // A per-pixel pattern with detail everywhere, so any recompression would change pixels and
    // file size visibly.
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            pixels.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (x ^ y) % 256));
    makeCameraJpeg(photo, pixels);
    const QImage before = decoded(photo);
    const auto sizeBefore = static_cast<double>(fs::file_size(photo));
    for (int turn = 0; turn < 4; ++turn)
        ASSERT_EQ(RotatePhoto(qpath(photo), 90), PhotoWrite::Ok) << turn;
    EXPECT_EQ(decoded(photo), before);
    // Four lossless quarter turns should bring the size back within 5 percent.
    EXPECT_NEAR(static_cast<double>(fs::file_size(photo)) / sizeBefore, 1.0, 0.05);
    expectCameraTagsKept(photo);
}

TEST_F(AJpegPhoto, refusesToTurnWhenDataFollowItsEnd)
{
    Bytes bytes = readBytes(photo);
    const std::string video = "....ftypmp42 a motion photo's video";
    bytes.insert(bytes.end(), video.begin(), video.end());
    writeBytes(photo, bytes);
    // Bytes after the image's end are expected to make any turn Unsupported, leaving the file
    // untouched.
    EXPECT_EQ(RotatePhoto(qpath(photo), 90), PhotoWrite::Unsupported);
    EXPECT_EQ(RotatePhoto(qpath(photo), 180), PhotoWrite::Unsupported);
    EXPECT_EQ(readBytes(photo), bytes);
    // A tag write keeps the trailer as it is.
    ASSERT_EQ(WriteGpsTags(qpath(photo), 1.0, 2.0, 3.0), PhotoWrite::Ok);
    const Bytes after = readBytes(photo);
    // Compared from the end: the trailer must still be the last bytes of the file after the tag
    // write.
    EXPECT_TRUE(std::equal(video.rbegin(), video.rend(), after.rbegin()));
}

TEST(PhotoFiles, writesTagsIntoATiffWithoutTouchingItsPixels)
{
    TempDir temp;
    const fs::path tiff = temp.path() / "scan.tif";
    QImage pixels = quadrants(40, 30);
    pixels.setDotsPerMeterX(2835);
    pixels.setDotsPerMeterY(3780);
    // The TIFF carries the same quadrants and unequal resolutions, so the turn can be checked to
    // swap them.
    saveImage(pixels, tiff, "tiff");
    editMetadata(tiff, [](Exiv2::Image &image) {
        image.exifData()["Exif.Image.Model"] = std::string("Scanner");
        image.exifData()["Exif.Photo.DateTimeOriginal"] = std::string("2010:01:02 03:04:05");
    });
    const QImage before = decoded(tiff);
    ASSERT_EQ(WriteGpsTags(qpath(tiff), 25.125, 121.5625, 12.7), PhotoWrite::Ok);
    ASSERT_EQ(WriteDateTimeOriginal(qpath(tiff), TicksFromCalendar(2011, 2, 3, 4, 5, 6)), PhotoWrite::Ok);
    // Writing tags into a TIFF must not change its decoded pixels.
    EXPECT_EQ(decoded(tiff), before);
    const auto image = readBack(tiff);
    EXPECT_EQ(textOf(*image, "Exif.GPSInfo.GPSLongitude"), "121/1 33/1 45/1");
    EXPECT_EQ(textOf(*image, "Exif.Photo.DateTimeOriginal"), "2011:02:03 04:05:06");
    EXPECT_EQ(textOf(*image, "Exif.Image.Model"), "Scanner");

    ASSERT_EQ(RotatePhoto(qpath(tiff), 270), PhotoWrite::Ok);
    const QImage turned = decoded(tiff);
    // The turned TIFF is compared pixel for pixel with Qt's own 270-degree transform of the image
    // before.
    EXPECT_EQ(turned, before.transformed(QTransform().rotate(270)));
    EXPECT_EQ(turned.dotsPerMeterX(), before.dotsPerMeterY());
    EXPECT_EQ(turned.dotsPerMeterY(), before.dotsPerMeterX());
    const PhotoMetadata_S meta = ReadPhotoMetadata(qpath(tiff));
    EXPECT_EQ(meta.mimeType, QStringLiteral("image/tiff"));
    EXPECT_EQ(meta.width, 30);
    EXPECT_EQ(meta.height, 40);
    EXPECT_EQ(meta.orientation, 1);
    EXPECT_EQ(meta.model, QStringLiteral("Scanner"));
    EXPECT_DOUBLE_EQ(meta.latitude, 25.125);
    EXPECT_EQ(meta.captureTime, TicksFromCalendar(2011, 2, 3, 4, 5, 6));
    EXPECT_FALSE(hasSideFiles(temp.path()));
}

TEST(PhotoFiles, leavesATiffAloneThatItCouldNotRewriteWhole)
{
    // A second page would be dropped by decoding; CMYK this Qt does not decode, so neither a rotation nor
    // the pixel check of a tag write could be done.
    TempDir temp;
    const fs::path pages = temp.path() / "pages.tif";
    const fs::path cmyk = temp.path() / "cmyk.tif";
    // Two 8 x 6 pages, then a one-page CMYK image; the 2>&1 keeps convert's messages out of the
    // terminal.
    run("convert -size 8x6 xc:red -size 8x6 xc:blue '" + pages.string() + "' 2>&1");
    run("convert -size 8x6 xc:red -colorspace CMYK '" + cmyk.string() + "' 2>&1");
    // The test fails here, not later, if convert is missing or made no file.
    ASSERT_TRUE(fs::exists(pages) && fs::exists(cmyk));
    for (const fs::path &path : {pages, cmyk}) {
        const Bytes before = readBytes(path);
        EXPECT_NE(RotatePhoto(qpath(path), 90), PhotoWrite::Ok) << path;
        EXPECT_NE(WriteGpsTags(qpath(path), 1.0, 2.0, 3.0), PhotoWrite::Ok) << path;
        EXPECT_EQ(readBytes(path), before) << path;
    }
    // A multi-page TIFF is expected to be Unsupported for a turn.
    EXPECT_EQ(RotatePhoto(qpath(pages), 90), PhotoWrite::Unsupported);
    EXPECT_FALSE(hasSideFiles(temp.path()));
}

TEST(PhotoThumbnail, isAHundredAndTwentyPixelsHighWithTheWidthTruncated)
{
    TempDir temp;
    struct Case {
        int width, height;
        QSize thumbnail;
    };
    // 4000 x 3000 gives 160 x 120. The 3000 x 4000 case gives 89, not 90, consistent with the
    // single-precision ratio explained in the large-photo test below.
    for (const Case &c : {Case{4000, 3000, {160, 120}}, Case{3000, 4000, {89, 120}}, Case{100, 100, {120, 120}}}) {
        const fs::path path = temp.path() / "big.jpg";
        // Quality 20 keeps these large test photos small on disk.
        saveImage(quadrants(c.width, c.height), path, "jpeg", 20);
        const QImage thumbnail = MakePhotoThumbnail(qpath(path));
        EXPECT_EQ(thumbnail.size(), c.thumbnail) << c.width << 'x' << c.height;
        EXPECT_GT(QColor(thumbnail.pixel(5, 5)).red(), 200);
    }
    // A photo left on its side (its turn would have cost quality) is shown upright: red comes to the top right.
    const fs::path sideways = temp.path() / "sideways.jpg";
    saveImage(quadrants(4000, 3000), sideways, "jpeg", 20);
    // Orientation 6 alone marks the stored landscape photo as lying on its side.
    editMetadata(sideways, [](Exiv2::Image &image) { image.exifData()["Exif.Image.Orientation"] = std::uint16_t(6); });
    const QImage upright = MakePhotoThumbnail(qpath(sideways));
    EXPECT_EQ(upright.size(), QSize(89, 120));
    // Shown upright, the stored top-left red quadrant is at the top right of the 89 x 120
    // thumbnail, and the top left is not red.
    EXPECT_GT(QColor(upright.pixel(upright.width() - 5, 5)).red(), 200);
    EXPECT_LT(QColor(upright.pixel(5, 5)).red(), 100);

    // A missing file and an empty file both give a null image.
    EXPECT_TRUE(MakePhotoThumbnail(qpath(temp.path() / "missing.jpg")).isNull());
    writeBytes(temp.path() / "nothing.jpg", std::string());
    EXPECT_TRUE(MakePhotoThumbnail(qpath(temp.path() / "nothing.jpg")).isNull());
}

TEST(PhotoThumbnail, isNotMadeForAHeaderClaimingAbsurdDimensions)
{
    // 40000 x 40000 in the frame header of a tiny JPEG: decoding or turning it would ask for gigabytes.
    TempDir temp;
    const fs::path path = temp.path() / "claims.jpg";
    saveImage(quadrants(16, 16), path, "jpeg");
    Bytes bytes = readBytes(path);
    // FF C0 is the baseline start-of-frame marker; the frame height and width follow it,
    // big-endian, at offsets 5 to 8.
    const std::uint8_t startOfFrame[] = {0xFF, 0xC0};
    const auto frame = std::search(bytes.begin(), bytes.end(), std::begin(startOfFrame), std::end(startOfFrame));
    ASSERT_NE(frame, bytes.end());
    // Odd offsets take the high byte 0x9C and even offsets the low byte 0x40, so both height and
    // width read 40000.
    for (const std::size_t at : {5, 6, 7, 8})
        frame[static_cast<std::ptrdiff_t>(at)] = at % 2 == 1 ? 0x9C : 0x40; // 0x9C40 = 40000
    writeBytes(path, bytes);
    // The metadata reader reports the width claimed by the header, while the thumbnail is refused
    // and the turn is Unsupported with the file unchanged.
    EXPECT_EQ(ReadPhotoMetadata(qpath(path)).width, 40000);
    EXPECT_TRUE(MakePhotoThumbnail(qpath(path)).isNull());
    EXPECT_EQ(RotatePhoto(qpath(path), 90), PhotoWrite::Unsupported);
    EXPECT_EQ(readBytes(path), bytes);
}

TEST(PhotoThumbnail, isSavedAsAJpegOfQualityHundredThroughATemporaryFile)
{
    TempDir temp;
    const QImage thumbnail = quadrants(160, 120);
    const fs::path file = temp.path() / "p7.jpg";
    // An older file already stands at the name and must be replaced.
    writeBytes(file, std::string("an older thumbnail"));
    ASSERT_TRUE(SavePhotoThumbnail(thumbnail, qpath(file)));
    const std::vector<int> entries = quantisationEntries(readBytes(file));
    ASSERT_FALSE(entries.empty());
    // Quality 100 makes every quantisation entry 1, so every entry read must equal 1.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), 1), static_cast<long>(entries.size()));
    EXPECT_EQ(decoded(file).size(), QSize(160, 120));
    // Exactly one entry in the folder: the thumbnail, with no temporary file left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
    EXPECT_FALSE(SavePhotoThumbnail(QImage(), qpath(temp.path() / "p8.jpg")));
    // A folder that does not exist makes the save fail.
    EXPECT_FALSE(SavePhotoThumbnail(thumbnail, qpath(temp.path() / "no folder" / "p9.jpg")));
}

TEST(PhotoThumbnail, neverDecodesALargePhotoWhole)
{
    TempDir temp;
    const fs::path path = temp.path() / "24mp.jpg";
    saveImage(quadrants(6000, 4000), path, "jpeg", 20);
    // Resident size before the thumbnail is made; the peak measured afterwards is compared against
    // it.
    const long before = residentKilobytes("VmRSS:");
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5"; // the peak starts again from here
    }
    const QImage thumbnail = MakePhotoThumbnail(qpath(path));
    const long peak = residentKilobytes("VmHWM:");
    // 4000 / 6000 in single precision is a little above 2/3: 120 / 0.6666667 = 179.99999.
    EXPECT_EQ(thumbnail.size(), QSize(179, 120));
    // 6000 * 4000 * 4 / 1024 = 93750 kB for a 32-bit image decoded whole; the limit below is an
    // eighth of it, 11718 kB.
    const long wholeDecodeKilobytes = 6000L * 4000 * 4 / 1024;
    ASSERT_GT(before, 0);
    EXPECT_LT(peak - before, wholeDecodeKilobytes / 8) << "kB above the resident size before";
}

// ---- putting the original tags back ----

namespace {

// Every tag exiftool reads but the file's own (name, dates, size), one per line.
std::string allTags(const fs::path &path)
{
    // -a keeps duplicate tags, -G1 prints each tag's group, -n gives numbers and -s short names;
    // the File, System and ExifTool groups are left out.
    return run("exiftool -a -G1 -n -s --File:all --System:all --ExifTool:all '" + path.string() + "'");
}

} // namespace

TEST_F(AJpegPhoto, putsItsOriginalTagsBackAfterAPositionAndTimeWereWritten)
{
    // A photo with a position of its own (a phone's) and one without any GPS tag or capture time.
    editMetadata(photo, [](Exiv2::Image &image) {
        Exiv2::ExifData &exif = image.exifData();
        exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
        // An empty unsigned rational value is assigned first, so the three rationals set next are
        // stored with that type; 4321/1000 gives the seconds a fraction.
        exif["Exif.GPSInfo.GPSLatitude"] = Exiv2::URationalValue();
        exif["Exif.GPSInfo.GPSLatitude"].setValue("25/1 2/1 4321/1000");
        exif["Exif.GPSInfo.GPSProcessingMethod"] = std::string("charset=Ascii NETWORK");
    });
    // A photo with no GPS directory and no capture time, to check that restoring removes what the
    // writes added.
    const fs::path bare = temp.path() / "bare.jpg";
    saveImage(quadrants(64, 48), bare, "jpeg");
    editMetadata(bare, [](Exiv2::Image &image) { image.exifData()["Exif.Image.Make"] = std::string("Scanner"); });

    for (const fs::path &path : {photo, bare}) {
        SCOPED_TRACE(path.filename().string());
        const std::string tagsBefore = allTags(path);
        const QImage pixels = decoded(path);
        const std::optional<OriginalTags_S> original = ReadOriginalTags(qpath(path));
        ASSERT_TRUE(original.has_value());
        // The tags must survive conversion to text and back unchanged before they are used to
        // restore.
        const std::optional<OriginalTags_S> kept = ParseOriginalTags(OriginalTagsText(*original));
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(*kept, *original);

        // Hundredths precision and tick 1, so the GPS date and time stamps are written too.
        ASSERT_EQ(WriteGpsTags(qpath(path), 35.5, 139.7, 12.0, {GpsPrecision::Hundredths, 1}), PhotoWrite::Ok);
        ASSERT_EQ(WriteDateTimeOriginal(qpath(path), TicksFromCalendar(2026, 5, 3, 10, 0, 0)), PhotoWrite::Ok);
        // The writes must have changed the tags, or the restore below would prove nothing.
        ASSERT_NE(allTags(path), tagsBefore);

        ASSERT_EQ(RestoreOriginalTags(qpath(path), *kept), PhotoWrite::Ok);
        EXPECT_EQ(ReadOriginalTags(qpath(path)), original);
        // After the restore, exiftool must list exactly the tags it listed before any write.
        EXPECT_EQ(allTags(path), tagsBefore);
        EXPECT_EQ(decoded(path), pixels);
        EXPECT_FALSE(hasSideFiles(temp.path()));
    }
    // The bare photo must not keep an empty GPS directory pointer after the restore.
    EXPECT_EQ(datum(*readBack(bare), "Exif.Image.GPSTag"), nullptr) << "no GPS directory left behind";
}

TEST(OriginalTagsText, takesBackOnlyWhatItWrote)
{
    OriginalTags_S tags;
    // Tag 1 as ASCII with count 2: the letter and its NUL, both held in the string.
    tags.gps.push_back({1, 2, 2, std::string("N\0", 2)});
    // Type 5, three unsigned rationals of 8 bytes each, so 24 bytes.
    tags.gps.push_back({2, 5, 3, std::string(24, '\x01')});
    // 0x9003 is DateTimeOriginal, as in the directories built below: 20 ASCII bytes including the
    // NUL.
    tags.dateTimeOriginal = OriginalTag_S{0x9003, 2, 20, "2008:03:05 23:30:00" + std::string(1, '\0')};
    EXPECT_EQ(ParseOriginalTags(OriginalTagsText(tags)), tags);
    EXPECT_EQ(ParseOriginalTags(OriginalTagsText({})), OriginalTags_S{});
    // Rejected: empty text, objects without the fields, a non-object time, hex bytes of odd
    // length, a tag above 16 bits and type 0.
    for (const char *text : {"", "{}", "[]", R"({"gps":[],"dateTimeOriginal":5})",
                             R"({"gps":[{"tag":1,"type":2,"count":2,"bytes":"4e0"}],"dateTimeOriginal":null})",
                             R"({"gps":[{"tag":70000,"type":2,"count":2,"bytes":"4e00"}],"dateTimeOriginal":null})",
                             R"({"gps":[{"tag":1,"type":0,"count":2,"bytes":"4e00"}],"dateTimeOriginal":null})"}) {
        EXPECT_FALSE(ParseOriginalTags(QString::fromUtf8(text)).has_value()) << text;
    }
}

// ---- photos that other programs and cameras wrote ----

namespace {

// The TIFF block and the offset of its maker note within it, so tests can find the note's bytes in
// the file.
struct CameraExif {
    Bytes tiff;
    std::uint32_t makerNoteAt = 0;
};

// A TIFF block as a camera lays it out: IFD0 with Make (and Orientation when given) and the EXIF pointer, then
// the EXIF directory with DateTimeOriginal and a maker note that `makerNote` builds for the offset it will
// stand at.
CameraExif exifWithMakerNote(const std::string &make, const std::function<Bytes(std::uint32_t)> &makerNote,
                             std::uint32_t orientation = 0)
{
    // The name gets its NUL and one more zero when needed to reach an even length: "SANYO" takes 6
    // bytes with no padding.
    Bytes name(make.begin(), make.end());
    name.resize(make.size() + 1 + (make.size() + 1) % 2, 0);
    const auto tableOf = [](std::uint32_t entries) { return 2 + entries * 12 + 4; };
    // With two IFD0 entries, Make's text starts at 8 + 30 = 38; with the Orientation entry, at 8 +
    // 42 = 50.
    const std::uint32_t makeAt = 8 + tableOf(orientation != 0 ? 3 : 2);
    const auto exifAt = static_cast<std::uint32_t>(makeAt + name.size());
    const std::uint32_t dateAt = exifAt + tableOf(2);
    // For "SANYO" without orientation: EXIF directory at 44, date at 74, and the note at 94 after
    // the 20 date bytes.
    const std::uint32_t noteAt = dateAt + 20;
    // The note is built only after its offset is known, because its values point at offsets
    // counted from the TIFF header.
    const Bytes note = makerNote(noteAt);
    // The Make count includes the NUL, but not the padding byte.
    std::vector<Entry> first = {{0x010F, 2, static_cast<std::uint32_t>(make.size() + 1), makeAt}};
    if (orientation != 0)
        first.push_back({0x0112, 3, 1, orientation});
    first.push_back({0x8769, 4, 1, exifAt});
    Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    append(tiff, directory(first, 0));
    append(tiff, name);
    append(tiff, directory({{0x9003, 2, 20, dateAt}, {0x927C, 7, static_cast<std::uint32_t>(note.size()), noteAt}}, 0));
    const char date[] = "2008:03:05 23:30:00";
    // sizeof includes the NUL, giving the 20 bytes that the 0x9003 entry's count says.
    tiff.insert(tiff.end(), date, date + sizeof date);
    append(tiff, note);
    return {tiff, noteAt};
}

// As Sanyo's cameras write it: a header, then a directory whose values are found by offsets counted from the
// TIFF header, not from the note; a reader that moves the note without knowing that loses them.
Bytes sanyoMakerNote(std::uint32_t at)
{
    // Header 8 bytes plus a two-entry table of 30 bytes: at offset 94 the values start at 132.
    const std::uint32_t values = at + 8 + 2 + 2 * 12 + 4;
    Bytes note = {'S', 'A', 'N', 'Y', 'O', 0, 1, 0};
    append(note, directory({{0x0200, 4, 3, values}, {0x0204, 5, 1, values + 12}}, 0));
    for (const std::uint32_t v : {3u, 7u, 1u, 3u, 2u}) // SpecialMode 3 7 1, DigitalZoom 3/2
        put32(note, v);
    return note;
}

// Canon's layout, without a header; its second entry points far past the end of the block.
Bytes canonMakerNoteWithAnEntryPastItsData(std::uint32_t at)
{
    // The four shorts follow the table at at + 30; the second entry claims 40 shorts at offset
    // 60000, far past the block.
    Bytes note = directory({{0x0001, 3, 4, at + 2 + 2 * 12 + 4}, {0x0004, 3, 40, 60000}}, 0);
    for (const std::uint32_t v : {8u, 1u, 2u, 3u})
        put16(note, v);
    return note;
}

// An XMP packet as some programs write it, with two top-level descriptions that exiv2's XMP parser refuses.
Bytes oddXmpSegment()
{
    // The signature is taken with length 29: the 28 characters and a NUL, as the JPEG XMP segment
    // requires.
    const std::string packet =
        std::string("http://ns.adobe.com/xap/1.0/", 29) +
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
        R"(<rdf:Description rdf:about="a" xmlns:dc="http://purl.org/dc/elements/1.1/" dc:format="image/jpeg"/>)"
        R"(<rdf:Description rdf:about="b" xmlns:dc="http://purl.org/dc/elements/1.1/"/></rdf:RDF></x:xmpmeta>)";
    return app1(Bytes(packet.begin(), packet.end()));
}

// exiftool's lines without the GPS tags and the values it works out from them.
std::string withoutGpsTags(const std::string &tags)
{
    std::string kept;
    std::istringstream lines(tags);
    for (std::string line; std::getline(lines, line);) {
        // exiftool pads the group column, hence the spaces before "GPS" in the composite prefix.
        if (line.rfind("[GPS]", 0) != 0 && line.rfind("[Composite]     GPS", 0) != 0)
            kept += line + '\n';
    }
    return kept;
}

// Where the TIFF block of a file's first segment, an EXIF one, ends.
std::size_t exifBlockEnd(const Bytes &jpeg)
{
    // Bytes 4 and 5 are the big-endian length of the segment after SOI, counted from its length
    // field, so the block ends at 4 + length.
    return 4 + (static_cast<std::size_t>(jpeg[4]) << 8 | jpeg[5]);
}

constexpr std::size_t kFirstBlockAt = 2 + 4 + 6; // SOI, the segment's marker and length, "Exif" and two zeros

} // namespace

TEST(APhotoOfAnotherProgram, getsItsPositionWithEveryOtherTagAndByteAsItWas)
{
    TempDir temp;
    saveImage(quadrants(64, 48), temp.path() / "plain.jpg", "jpeg");
    const Bytes plain = readBytes(temp.path() / "plain.jpg");
    const CameraExif sanyo = exifWithMakerNote("SANYO", sanyoMakerNote);
    // Both makes have five letters, so both notes stand at offset 94.
    const CameraExif canon = exifWithMakerNote("Canon", canonMakerNoteWithAnEntryPastItsData);
    // In the XMP case the EXIF segment is inserted last, so it comes first and exifBlockEnd still
    // measures it.
    const struct {
        const char *name;
        Bytes bytes;
        std::uint32_t makerNoteAt;
    } photos[] = {
        {"maker-note-offsets-from-the-tiff-header.jpg", withSegment(plain, exifApp1(sanyo.tiff)), sanyo.makerNoteAt},
        {"maker-note-entry-past-its-data.jpg", withSegment(plain, exifApp1(canon.tiff)), canon.makerNoteAt},
        {"odd-xmp-packet.jpg", withSegment(withSegment(plain, oddXmpSegment()), exifApp1(sanyo.tiff)),
         sanyo.makerNoteAt},
    };
    for (const auto &p : photos) {
        SCOPED_TRACE(p.name);
        const fs::path path = temp.path() / p.name;
        writeBytes(path, p.bytes);
        const std::string tagsBefore = allTags(path);
        ASSERT_EQ(WriteGpsTags(qpath(path), 35.5, -139.75, 12.0), PhotoWrite::Ok);
        EXPECT_EQ(run("exiftool -n -s3 -GPSLatitude -GPSLongitude '" + path.string() + "'"), "35.5\n-139.75\n");
        // Apart from the GPS tags, exiftool must list exactly what it listed before.
        EXPECT_EQ(withoutGpsTags(allTags(path)), tagsBefore);

        // The maker note, with every value it points at, is where it was in the block.
        const Bytes after = readBytes(path);
        const std::size_t oldEnd = exifBlockEnd(p.bytes);
        // The block must grow, so the new tags are added rather than replacing other bytes.
        ASSERT_GT(exifBlockEnd(after), oldEnd);
        // The note and every value after it must stand at the same offset in the block, so offsets
        // counted from the TIFF header still hold.
        EXPECT_TRUE(std::equal(p.bytes.begin() + static_cast<std::ptrdiff_t>(kFirstBlockAt + p.makerNoteAt),
                               p.bytes.begin() + static_cast<std::ptrdiff_t>(oldEnd),
                               after.begin() + static_cast<std::ptrdiff_t>(kFirstBlockAt + p.makerNoteAt)));
        // Every segment after it and the image data, byte for byte.
        EXPECT_TRUE(std::equal(p.bytes.begin() + static_cast<std::ptrdiff_t>(oldEnd), p.bytes.end(),
                               after.begin() + static_cast<std::ptrdiff_t>(exifBlockEnd(after)), after.end()));
    }
    EXPECT_FALSE(hasSideFiles(temp.path()));
}

TEST(APhotoOfAnotherProgram, keepsItsMakerNoteWhereItWasWhenTurned)
{
    TempDir temp;
    saveImage(quadrants(64, 48), temp.path() / "plain.jpg", "jpeg");
    // With Orientation in IFD0 the note moves to offset 106.
    const CameraExif sanyo = exifWithMakerNote("SANYO", sanyoMakerNote, 6);
    const Bytes bytes = withSegment(readBytes(temp.path() / "plain.jpg"), exifApp1(sanyo.tiff));
    const fs::path path = temp.path() / "sideways.jpg";
    writeBytes(path, bytes);
    // Orientation and the image size are expected to change with a turn, so their lines are left
    // out of the comparison.
    const auto turnedTags = [&path] {
        std::string kept;
        std::istringstream lines(allTags(path));
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Orientation") == std::string::npos && line.find("ImageSize") == std::string::npos)
                kept += line + '\n';
        }
        return kept;
    };
    const std::string tagsBefore = turnedTags();

    ASSERT_EQ(RotatePhoto(qpath(path), 90), PhotoWrite::Ok);
    // The frame header must say 48 x 64, showing the pixels were turned and not just retagged.
    EXPECT_EQ(QImageReader(qpath(path)).size(), QSize(48, 64));
    EXPECT_EQ(ReadPhotoMetadata(qpath(path)).orientation, 1);
    EXPECT_EQ(turnedTags(), tagsBefore);
    const Bytes after = readBytes(path);
    EXPECT_TRUE(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(kFirstBlockAt + sanyo.makerNoteAt),
                           bytes.begin() + static_cast<std::ptrdiff_t>(exifBlockEnd(bytes)),
                           after.begin() + static_cast<std::ptrdiff_t>(kFirstBlockAt + sanyo.makerNoteAt)));
}

TEST_F(AJpegPhoto, takesANewPositionInPlaceInEitherByteOrder)
{
    for (const Exiv2::ByteOrder order : {Exiv2::littleEndian, Exiv2::bigEndian}) {
        SCOPED_TRACE(order == Exiv2::bigEndian ? "big-endian" : "little-endian");
        makeCameraJpeg(photo, quadrants(64, 48));
        // Writing the metadata back re-serialises the Exif block in the chosen byte order.
        editMetadata(photo, [order](Exiv2::Image &image) { image.setByteOrder(order); });
        ASSERT_EQ(WriteGpsTags(qpath(photo), 25.125, 121.5625, 12.7), PhotoWrite::Ok);
        const auto firstSize = fs::file_size(photo);
        ASSERT_EQ(WriteGpsTags(qpath(photo), -33.8125, -151.2109375, -3.5), PhotoWrite::Ok);
        // The second write sets the same tags, so the file must keep its size.
        EXPECT_EQ(fs::file_size(photo), firstSize) << "the same tags are overwritten where they stand";
        EXPECT_EQ(run("exiftool -n -s3 -GPSLatitude -GPSLongitude -GPSAltitude '" + photo.string() + "'"),
                  "-33.8125\n-151.210833333333\n-3\n");
        expectCameraTagsKept(photo);
    }
}

TEST(AJpegDamagedWhereTheTagsGo, isLeftAsItWasWithTheReason)
{
    TempDir temp;
    saveImage(quadrants(64, 48), temp.path() / "sound.jpg", "jpeg");
    const Bytes sound = readBytes(temp.path() / "sound.jpg");
    Bytes tableRunsPastTheEnd = {'I', 'I', 42, 0, 8, 0, 0, 0};
    put16(tableRunsPastTheEnd, 500);
    // The first directory claims 500 entries, 2 + 6000 + 4 bytes, in a 64-byte block.
    tableRunsPastTheEnd.resize(64, 0);
    Bytes nearlyFull = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // One entry with a 65440-byte block at offset 26 makes the segment length 6 + 65466 + 2 =
    // 65474, leaving 61 bytes below the 65535 limit.
    append(nearlyFull, directory({{0xC4A5, 7, 65440, 26}}, 0)); // a print-matching block of 65,440 bytes
    nearlyFull.resize(26 + 65440, 'p');
    // An ASCII entry; a count up to 4 keeps the value inline in the entry itself.
    const auto ascii = [](std::uint16_t tag, std::uint32_t count, std::uint32_t offset) {
        return Entry{tag, 2, count, offset};
    };
    // The result expected from the GPS write and from the time write, each run on its own copy of
    // the damaged file.
    const struct {
        const char *name;
        Bytes bytes;
        PhotoWrite gps, time;
    } photos[] = {
        {"not-tiff.jpg", withSegment(sound, exifApp1({'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
         PhotoWrite::DamagedTiffHeader, PhotoWrite::DamagedTiffHeader},
        {"first-directory-outside.jpg", withSegment(sound, exifApp1({'I', 'I', 42, 0, 0xF0, 0, 0, 0, 0, 0})),
         PhotoWrite::DamagedTiffHeader, PhotoWrite::DamagedTiffHeader},
        {"first-directory-past-the-end.jpg", withSegment(sound, exifApp1(tableRunsPastTheEnd)),
         PhotoWrite::DamagedImageDirectory, PhotoWrite::DamagedImageDirectory},
        {"gps-directory-outside.jpg", withSegment(sound, exifSegment({{0x8825, 4, 1, 0x7FFFFFF0}}, 0)),
         PhotoWrite::DamagedGpsDirectory, PhotoWrite::Ok},
        {"exif-directory-outside.jpg", withSegment(sound, exifSegment({{0x8769, 4, 1, 0x7FFFFFF0}}, 0)),
         PhotoWrite::Ok, PhotoWrite::DamagedExifDirectory},
        {"exif-directory-is-the-first.jpg", withSegment(sound, exifSegment({{0x8769, 4, 1, 8}}, 0)), PhotoWrite::Ok,
         PhotoWrite::DamagedExifDirectory},
        {"nearly-full.jpg", withSegment(sound, exifApp1(nearlyFull)), PhotoWrite::ExifSegmentFull,
         PhotoWrite::ExifSegmentFull},
        // Damage the write does not touch is carried over as it is.
        {"bad-offsets.jpg",
         withSegment(sound, exifSegment({ascii(0x010F, 40, 0x7FFFFF00), {0x8769, 4, 1, 0x7FFFFFF0}}, 0)),
         PhotoWrite::Ok, PhotoWrite::DamagedExifDirectory},
        {"huge-count.jpg",
         withSegment(sound, exifSegment({ascii(0x010F, 0xFFFFFFF0u, 26), {0x8827, 3, 0x40000000, 26}}, 0)),
         PhotoWrite::Ok, PhotoWrite::Ok},
        {"directory-loop.jpg", withSegment(sound, exifSegment({ascii(0x0110, 4, 0x41424344), {0x8769, 4, 1, 8}}, 8)),
         PhotoWrite::Ok, PhotoWrite::DamagedExifDirectory},
    };
    for (const auto &p : photos) {
        SCOPED_TRACE(p.name);
        const fs::path path = temp.path() / p.name;
        writeBytes(path, p.bytes);
        EXPECT_EQ(WriteGpsTags(qpath(path), 1.5, 2.5, 3.0), p.gps);
        // On success the value written must read back; on failure the file must be byte for byte
        // as it was.
        if (p.gps == PhotoWrite::Ok)
            EXPECT_DOUBLE_EQ(ReadPhotoMetadata(qpath(path)).latitude, 1.5);
        else
            EXPECT_EQ(readBytes(path), p.bytes);

        // The damaged bytes are written again so the time write starts from the same file, not
        // from the GPS write's result.
        writeBytes(path, p.bytes);
        EXPECT_EQ(WriteDateTimeOriginal(qpath(path), TicksFromCalendar(2026, 5, 3, 10, 0, 0)), p.time);
        if (p.time == PhotoWrite::Ok)
            EXPECT_EQ(ReadPhotoMetadata(qpath(path)).captureTime, TicksFromCalendar(2026, 5, 3, 10, 0, 0));
        else
            EXPECT_EQ(readBytes(path), p.bytes);
    }
    EXPECT_FALSE(hasSideFiles(temp.path()));
}
