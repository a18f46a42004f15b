/*
 * Tests for ReadPhotoMetadata and ExposureCode. Each test writes a real image with Qt, stamps EXIF
 * tags onto it in place through exiv2, reads it back with ReadPhotoMetadata and compares fields of
 * the returned PhotoMetadata_S. The APhoto fixture writes a fresh 64x48 JPEG in SetUp, and
 * readWith applies one tag-setting function before reading. The image must be saved before setExif
 * runs, because exiv2 opens and rewrites an existing file.
 */
#include "imaging/photo_metadata.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <QImage>
#include <QImageWriter>
#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// exiv2 0.27 hands its images out as std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using namespace pictrail;
using pictrail::testing::readBytes;
using pictrail::testing::TempDir;
using pictrail::testing::writeBytes;

namespace {

namespace fs = std::filesystem;

QString qpath(const fs::path &path)
{
    // Goes through the native path string so the Qt reader sees the same file that std::filesystem
    // and exiv2 were given.
    return QString::fromStdString(path.string());
}

void saveImage(const fs::path &path, int width, int height, const char *format)
{
    // Any uniform colour gives the encoder a valid image; only its size and format matter to the
    // tests.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(90, 140, 200));
    QImageWriter writer(qpath(path), format);
    // An ASSERT inside a helper ends only the helper, so callers still run on after a failed write
    // while the test is already marked failed.
    ASSERT_TRUE(writer.write(image)) << path;
}

// Sets the datums on the file in place through exiv2, the way another program would have written them.
void setExif(const fs::path &path, const std::function<void(Exiv2::ExifData &)> &change)
{
    // ImageFactory::open picks the handler from the bytes already in the file, so TIFF, JPEG and
    // PNG all go through this one path.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    change(image->exifData());
    // Rewrites the file in place; a later setExif on the same file adds to the tags it already
    // holds.
    image->writeMetadata();
}

// V fixes the EXIF type the tag is stored with, which lets tests write a key with a type other
// than the one the reader expects.
template <typename V>
void put(Exiv2::ExifData &exif, const char *key, const std::string &text)
{
    V value;
    // exiv2's read returns 0 when the text parsed as that type.
    ASSERT_EQ(value.read(text), 0) << key << ' ' << text;
    exif[key].setValue(&value);
}

void putAscii(Exiv2::ExifData &exif, const char *key, const std::string &text)
{
    put<Exiv2::AsciiValue>(exif, key, text);
}

void putRational(Exiv2::ExifData &exif, const char *key, const std::string &text)
{
    put<Exiv2::URationalValue>(exif, key, text);
}

void putShort(Exiv2::ExifData &exif, const char *key, const std::string &text)
{
    put<Exiv2::UShortValue>(exif, key, text);
}

void putByte(Exiv2::ExifData &exif, const char *key, const std::string &text)
{
    // DataValue with unsignedByte stores a BYTE tag, which the other helpers cannot produce, as
    // GPSAltitudeRef needs.
    Exiv2::DataValue value(Exiv2::unsignedByte);
    ASSERT_EQ(value.read(text), 0);
    exif[key].setValue(&value);
}

class APhoto : public ::testing::Test {
protected:
    void SetUp() override { saveImage(photo, 64, 48, "jpeg"); }

    PhotoMetadata_S readWith(const std::function<void(Exiv2::ExifData &)> &change)
    {
        setExif(photo, change);
        return ReadPhotoMetadata(qpath(photo));
    }

    TempDir temp;
    // Initialised after temp because members are built in declaration order, so temp.path()
    // already exists here.
    fs::path photo = temp.path() / "photo.jpg";
};

} // namespace

TEST(ExposureCode, roundsTheReciprocalToTensExceptAFiveOrAZero)
{
    struct Case {
        std::uint32_t numerator, denominator;
        std::int32_t code;
    };
    // The table expects reciprocals ending in 5 or 0 to stay as they are, and others to go to the
    // nearest ten (1/8 and 1/13 give 10, 1/3 gives 0). Exposures of one second or longer become
    // negative whole seconds: 5/2 gives -2 and 300/10 gives -30. Values out of range clamp to the
    // int32_t limits.
    const Case cases[] = {
        {1, 60, 60},
        {1, 320, 320},
        {1, 8, 10},
        {1, 13, 10},
        {1, 125, 125},
        {1, 250, 250},
        {2, 1, -2},
        {1, 3, 0},
        {1, 2, 0},
        {1, 4, 0},
        {1, 6, 10},
        {1, 15, 15},
        {10, 1250, 125},
        {1, 1, -1},
        {5, 2, -2},
        {300, 10, -30},
        {1, 9, 10},
        {1, 4000, 4000},
        // 1/105 in floating point is 104.99999...: the rule on the true value keeps 105
        {1, 105, 105},
        {10, 1050, 105},
        // nothing meaningful, but defined
        {0, 1, 0},
        {1, 0, 0},
        {1, 4294967295u, 2147483647},
        {4294967295u, 1, -2147483647},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExposureCode(c.numerator, c.denominator), c.code) << c.numerator << '/' << c.denominator;
}

TEST_F(APhoto, readsEveryTagItKnows)
{
    // Latitude 25 7 30 traces as 25 + 7/60 + 30/3600 = 25.125. An altitude reference byte of 1
    // makes 127/10 into -12.7, and Flash 25 has its low bit set.
    const PhotoMetadata_S meta = readWith([](Exiv2::ExifData &exif) {
        putAscii(exif, "Exif.Photo.DateTimeOriginal", "2008:03:05 23:30:07");
        putAscii(exif, "Exif.GPSInfo.GPSLatitudeRef", "N");
        putRational(exif, "Exif.GPSInfo.GPSLatitude", "25/1 7/1 30/1");
        putAscii(exif, "Exif.GPSInfo.GPSLongitudeRef", "W");
        putRational(exif, "Exif.GPSInfo.GPSLongitude", "121/1 33/1 2700/100");
        putByte(exif, "Exif.GPSInfo.GPSAltitudeRef", "1");
        putRational(exif, "Exif.GPSInfo.GPSAltitude", "127/10");
        putShort(exif, "Exif.Image.Orientation", "6");
        putAscii(exif, "Exif.Image.Make", "Caf\xe9 Cameras");
        putAscii(exif, "Exif.Image.Model", "Model 7");
        putShort(exif, "Exif.Photo.Flash", "25"); // fired, auto mode
        putRational(exif, "Exif.Photo.FocalLength", "111/2");
        putRational(exif, "Exif.Photo.ExposureTime", "1/60");
        putRational(exif, "Exif.Photo.FNumber", "28/10");
        putShort(exif, "Exif.Photo.ISOSpeedRatings", "400");
        put<Exiv2::RationalValue>(exif, "Exif.Photo.ExposureBiasValue", "-2/3");
    });
    EXPECT_TRUE(meta.decodable);
    EXPECT_EQ(meta.width, 64);
    EXPECT_EQ(meta.height, 48);
    EXPECT_EQ(meta.mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(meta.captureTime, TicksFromCalendar(2008, 3, 5, 23, 30, 7));
    EXPECT_TRUE(meta.hasGps);
    EXPECT_DOUBLE_EQ(meta.latitude, 25.125);
    EXPECT_DOUBLE_EQ(meta.longitude, -(121.0 + 33.0 / 60 + 27.0 / 3600));
    ASSERT_TRUE(meta.altitude.has_value());
    EXPECT_DOUBLE_EQ(*meta.altitude, -12.7);
    EXPECT_EQ(meta.orientation, 6);
    EXPECT_EQ(meta.make, QString::fromUtf8("Café Cameras"));
    EXPECT_EQ(meta.model, QStringLiteral("Model 7"));
    EXPECT_TRUE(meta.flashUsed);
    // 111/2 is 55.5, so the expected 55 shows the fraction is dropped, not rounded.
    EXPECT_EQ(meta.focalLength, 55.0); // whole millimetres
    EXPECT_EQ(meta.exposureTime, 60);
    EXPECT_EQ(meta.aperture, 2.8);
    EXPECT_EQ(meta.isoSpeed, 400);
    ASSERT_TRUE(meta.exposureBias.has_value());
    EXPECT_DOUBLE_EQ(*meta.exposureBias, -2.0 / 3.0);
}

TEST_F(APhoto, ignoresTagsOfAnotherTypeAndRationalsOverZero)
{
    // Every value here is stored under a type the reader does not take, or as a rational with a
    // zero denominator, and each one must come back absent or zero.
    const PhotoMetadata_S meta = readWith([](Exiv2::ExifData &exif) {
        put<Exiv2::UShortValue>(exif, "Exif.Photo.DateTimeOriginal", "2008");
        put<Exiv2::ULongValue>(exif, "Exif.Image.Orientation", "6");
        put<Exiv2::UShortValue>(exif, "Exif.Image.Make", "67");
        put<Exiv2::ULongValue>(exif, "Exif.Photo.Flash", "1");
        put<Exiv2::RationalValue>(exif, "Exif.Photo.FocalLength", "50/1");
        put<Exiv2::ULongValue>(exif, "Exif.Photo.ISOSpeedRatings", "200");
        putRational(exif, "Exif.Photo.ExposureBiasValue", "1/3"); // unsigned where signed is meant
        putRational(exif, "Exif.Photo.ExposureTime", "1/0");
        putRational(exif, "Exif.Photo.FNumber", "28/0");
        // With the reference stored as a BYTE the whole position is dropped, even though
        // GPSLatitude is valid.
        putByte(exif, "Exif.GPSInfo.GPSLatitudeRef", "78"); // 'N' as a BYTE
        putRational(exif, "Exif.GPSInfo.GPSLatitude", "25/1 7/1 30/1");
    });
    EXPECT_TRUE(meta.decodable);
    EXPECT_FALSE(meta.captureTime.has_value());
    EXPECT_EQ(meta.orientation, 0);
    EXPECT_TRUE(meta.make.isEmpty());
    EXPECT_FALSE(meta.flashUsed);
    EXPECT_FALSE(meta.focalLength.has_value());
    EXPECT_FALSE(meta.isoSpeed.has_value());
    EXPECT_FALSE(meta.exposureBias.has_value());
    EXPECT_FALSE(meta.exposureTime.has_value());
    EXPECT_FALSE(meta.aperture.has_value());
    EXPECT_FALSE(meta.hasGps);
    EXPECT_EQ(meta.latitude, 0.0);
}

TEST_F(APhoto, takesThePositionFromTheLatitudeReferenceAlone)
{
    struct Case {
        const char *name;
        std::function<void(Exiv2::ExifData &)> tags;
        bool hasGps;
        double latitude, longitude;
        std::optional<double> altitude;
    };
    // The cases show that hasGps follows the ASCII latitude reference alone: a reference with no
    // latitude or with a two-value latitude still gives true at 0.0. A zero-denominator part
    // counts as 0, so 10 30/0 36 gives 10 + 0 + 36/3600 = 10.01. An altitude with no reference
    // byte stays positive. South 33 48 45 gives -(33 + 0.8 + 0.0125) = -33.8125.
    const Case cases[] = {
        {"a reference without a latitude", [](Exiv2::ExifData &e) { putAscii(e, "Exif.GPSInfo.GPSLatitudeRef", "N"); },
         true, 0.0, 0.0, std::nullopt},
        {"a latitude without a reference",
         [](Exiv2::ExifData &e) { putRational(e, "Exif.GPSInfo.GPSLatitude", "25/1 7/1 30/1"); }, false, 0.0, 0.0,
         std::nullopt},
        {"south and east, altitude without its reference",
         [](Exiv2::ExifData &e) {
             putAscii(e, "Exif.GPSInfo.GPSLatitudeRef", "S");
             putRational(e, "Exif.GPSInfo.GPSLatitude", "33/1 48/1 45/1");
             putAscii(e, "Exif.GPSInfo.GPSLongitudeRef", "E");
             putRational(e, "Exif.GPSInfo.GPSLongitude", "151/1 12/1 39/1");
             putRational(e, "Exif.GPSInfo.GPSAltitude", "35/10");
         },
         true, -33.8125, 151.0 + 12.0 / 60 + 39.0 / 3600, 3.5},
        {"a part over zero counts as nothing; so does an altitude over zero",
         [](Exiv2::ExifData &e) {
             putAscii(e, "Exif.GPSInfo.GPSLatitudeRef", "N");
             putRational(e, "Exif.GPSInfo.GPSLatitude", "10/1 30/0 36/1");
             putByte(e, "Exif.GPSInfo.GPSAltitudeRef", "0");
             putRational(e, "Exif.GPSInfo.GPSAltitude", "12/0");
         },
         true, 10.01, 0.0, std::nullopt},
        {"a latitude of two values only",
         [](Exiv2::ExifData &e) {
             putAscii(e, "Exif.GPSInfo.GPSLatitudeRef", "N");
             putRational(e, "Exif.GPSInfo.GPSLatitude", "10/1 30/1");
         },
         true, 0.0, 0.0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Needed because readWith adds tags to the file in place; without a fresh image, tags left
        // by an earlier case would leak into this one.
        saveImage(photo, 64, 48, "jpeg");
        const PhotoMetadata_S meta = readWith(c.tags);
        EXPECT_EQ(meta.hasGps, c.hasGps);
        EXPECT_DOUBLE_EQ(meta.latitude, c.latitude);
        EXPECT_DOUBLE_EQ(meta.longitude, c.longitude);
        EXPECT_EQ(meta.altitude, c.altitude);
    }
}

TEST_F(APhoto, takesOnlyRealCalendarDatesAsCaptureTimes)
{
    struct Case {
        const char *text;
        std::optional<TimeTicks> ticks;
    };
    // The fields are read as numbers between the colons, so single digits, extra spaces and
    // trailing text still parse, while dashes, an out-of-range year, a false 29 February, month 13
    // and hour 24 give no time. TimeTicks{0} for the start of 1601 fixes the tick epoch.
    const Case cases[] = {
        {"2008:03:05 23:30:00", TicksFromCalendar(2008, 3, 5, 23, 30, 0)},
        {"2008:3:5 7:8:9", TicksFromCalendar(2008, 3, 5, 7, 8, 9)},
        {"2008:03:05  23:30:00 and more", TicksFromCalendar(2008, 3, 5, 23, 30, 0)},
        {"2008:02:29 12:00:00", TicksFromCalendar(2008, 2, 29, 12, 0, 0)},
        {"1601:01:01 00:00:00", TimeTicks{0}},
        {"0000:00:00 00:00:00", std::nullopt},
        {"2007:02:29 12:00:00", std::nullopt},
        {"2008:13:01 00:00:00", std::nullopt},
        {"2008:03:05 24:00:00", std::nullopt},
        {"2008-03-05 23:30:00", std::nullopt},
        {"99999999999:01:01 00:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const PhotoMetadata_S meta =
            readWith([&](Exiv2::ExifData &e) { putAscii(e, "Exif.Photo.DateTimeOriginal", c.text); });
        EXPECT_EQ(meta.captureTime, c.ticks);
    }
}

TEST(PhotoMetadata, readsATiffAndTellsOtherFormatsByTheirContent)
{
    TempDir temp;
    saveImage(temp.path() / "scan.tif", 30, 20, "tiff");
    // The file is a TIFF, so exiv2 writes the tags into the TIFF's own directory and not into a
    // JPEG segment.
    setExif(temp.path() / "scan.tif", [](Exiv2::ExifData &e) {
        putAscii(e, "Exif.Image.Model", "Scanner");
        putAscii(e, "Exif.Photo.DateTimeOriginal", "2010:01:02 03:04:05");
    });
    const PhotoMetadata_S tiff = ReadPhotoMetadata(qpath(temp.path() / "scan.tif"));
    EXPECT_TRUE(tiff.decodable);
    EXPECT_EQ(tiff.mimeType, QStringLiteral("image/tiff"));
    EXPECT_EQ(tiff.width, 30);
    EXPECT_EQ(tiff.model, QStringLiteral("Scanner"));
    EXPECT_EQ(tiff.captureTime, TicksFromCalendar(2010, 1, 2, 3, 4, 5));

    // The .jpg name holds PNG bytes, and the image/png result shows the MIME type is taken from
    // the content.
    saveImage(temp.path() / "actually-a-png.jpg", 10, 12, "png");
    const PhotoMetadata_S png = ReadPhotoMetadata(qpath(temp.path() / "actually-a-png.jpg"));
    EXPECT_TRUE(png.decodable);
    EXPECT_EQ(png.mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(png.height, 12);
}

TEST(PhotoMetadata, readsTheLocalFileWhateverItsNameLooksLike)
{
    // exiv2 takes "-" for standard input and "http://..." for a web address; a photo may be named so.
    TempDir temp;
    // Moves into the temporary directory so that the bare names below, passed as relative paths,
    // name files there.
    const pictrail::testing::ScopedWorkingDir here(temp.path());
    fs::create_directory(temp.path() / "http:");
    for (const char *name : {"-", "http://photo.jpg"}) {
        const fs::path path = temp.path() / name;
        saveImage(path, 20, 10, "jpeg");
        setExif(path, [](Exiv2::ExifData &e) { putAscii(e, "Exif.Image.Make", "Local"); });
        // The name is passed exactly as written, so the reader must open it as a local file and
        // not as standard input or a URL.
        EXPECT_EQ(ReadPhotoMetadata(QString::fromLatin1(name)).make, QStringLiteral("Local")) << name;
    }
}

TEST(PhotoMetadata, findsNothingInWhatIsNoImage)
{
    TempDir temp;
    writeBytes(temp.path() / "empty.jpg", std::string());
    writeBytes(temp.path() / "notes.jpg", std::string("shopping list: film, batteries\n"));
    saveImage(temp.path() / "whole.jpg", 64, 48, "jpeg");
    std::vector<std::uint8_t> cut = readBytes(temp.path() / "whole.jpg");
    // 40 bytes keep the JPEG start marker but end inside the first segment, so the file looks like
    // a JPEG yet cannot be decoded.
    cut.resize(40); // inside the first segment
    writeBytes(temp.path() / "cut.jpg", cut);
    // A FIFO with no writer, where a plain open for reading would wait for one; the loop needs the
    // call to return with nothing decoded.
    ASSERT_EQ(::mkfifo((temp.path() / "pipe.jpg").c_str(), 0600), 0);
    fs::create_directory(temp.path() / "folder.jpg");

    // Covers an empty file, plain text, a cut JPEG, a FIFO, a directory and a path that does not
    // exist; each must give the empty result.
    for (const char *name : {"empty.jpg", "notes.jpg", "cut.jpg", "pipe.jpg", "folder.jpg", "missing.jpg"}) {
        const PhotoMetadata_S meta = ReadPhotoMetadata(qpath(temp.path() / name));
        EXPECT_FALSE(meta.decodable) << name;
        EXPECT_EQ(meta.width, 0) << name;
        EXPECT_FALSE(meta.hasGps) << name;
    }
}
