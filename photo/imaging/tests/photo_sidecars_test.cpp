/*
 * Checks that GPS positions for camera RAW files go into XMP sidecars while the RAW's own bytes
 * never change. Each test gets a freshly built DNG from the fixture. It writes a position with
 * WriteGpsSidecar, or with PrepareGpsSidecar followed by CommitPhotoWrites, then decodes the
 * sidecar through exiv2 with propertiesOf and compares the key/value map. The restore tests also
 * turn the kept originals into the journal's text and back, then call RestoreOriginalTags. Most
 * tests finish by checking with hasSideFiles that no ".t" file is left in the folder.
 */
#include "imaging/original_tags.h"
#include "imaging/photo_files.h"
#include "imaging/photo_metadata.h"
#include "imaging/photo_sidecars.h"
#include "imaging/photo_writes.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <QImage>
#include <QString>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

// exiv2 0.27 hands its images out as std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using namespace pictrail;
using pictrail::testing::readBytes;
using pictrail::testing::TempDir;
using pictrail::testing::writeBytes;

namespace {

namespace fs = std::filesystem;

// The photo functions under test take QString paths, so every filesystem path is passed through
// this.
QString qpath(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

// A small DNG as a camera's converter writes one: a TIFF whose first directory holds a preview (here
// 160 x 120 RGB) with DNGVersion, the camera and the capture time.
fs::path makeDng(const fs::path &path)
{
    // Qt writes the TIFF under a ".tif" name, and it is then renamed, so the file carries the
    // ".dng" extension with TIFF content.
    QImage image(160, 120, QImage::Format_RGB888);
    image.fill(QColor(40, 120, 200));
    const fs::path tiff = path.string() + ".tif";
    EXPECT_TRUE(image.save(qpath(tiff), "TIFF"));
    fs::rename(tiff, path);
    // exiv2 reopens the TIFF and adds the tags that make it read as a DNG.
    auto file = Exiv2::ImageFactory::open(path.string());
    file->readMetadata();
    Exiv2::ExifData &exif = file->exifData();
    // DNGVersion is four bytes, so it is set as an unsignedByte value read from "1 4 0 0".
    Exiv2::DataValue version(Exiv2::unsignedByte);
    version.read("1 4 0 0");
    exif["Exif.Image.DNGVersion"].setValue(&version);
    // In TIFF, NewSubfileType 1 marks a reduced-resolution image, so this first directory reads as
    // a preview.
    exif["Exif.Image.NewSubfileType"] = std::uint32_t{1};
    exif["Exif.Image.Make"] = std::string("Testcam");
    exif["Exif.Image.Model"] = std::string("R1");
    // The second test expects this capture time back from the DNG itself, while its position comes
    // from the sidecar.
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2018:05:03 12:00:03");
    file->writeMetadata();
    return path;
}

// The sidecar's properties as exiv2 reads them.
std::map<std::string, std::string> propertiesOf(const fs::path &sidecar)
{
    const auto bytes = readBytes(sidecar);
    Exiv2::XmpData xmp;
    // XmpParser::decode returns 0 on success. On failure the test fails and the loop below yields
    // an empty map.
    EXPECT_EQ(Exiv2::XmpParser::decode(xmp, std::string(bytes.begin(), bytes.end())), 0);
    std::map<std::string, std::string> properties;
    for (const Exiv2::Xmpdatum &datum : xmp)
        properties[datum.key()] = datum.toString();
    return properties;
}

bool hasSideFiles(const fs::path &folder)
{
    // Only the folder's top level is scanned.
    for (const auto &entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".t")
            return true;
    }
    return false;
}

class ARawPhoto : public ::testing::Test {
protected:
    TempDir dir;
    // gtest builds a new fixture for each test, so every test starts with its own folder and an
    // untouched DNG.
    fs::path raw = makeDng(dir.path() / "IMG_1.dng");
};

TEST_F(ARawPhoto, getsItsPositionInASidecarOfEitherNameWhileItsFileStaysAsItWas)
{
    const auto before = readBytes(raw);
    // FullName appends ".xmp" to the whole file name, while BaseName replaces the extension, as
    // the expected names show.
    for (const auto &[naming, name] : {std::pair{SidecarNaming::FullName, "IMG_1.dng.xmp"},
                                       std::pair{SidecarNaming::BaseName, "IMG_1.xmp"}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(WriteGpsSidecar(qpath(raw), naming, -31.960833, 115.835278, 27.8), PhotoWrite::Ok);
        EXPECT_EQ(readBytes(raw), before);
        EXPECT_EQ(SidecarPath(qpath(raw), naming), qpath(dir.path() / name));
        const auto properties = propertiesOf(dir.path() / name);
        // Seconds truncated, as into the tags of a JPEG.
        EXPECT_EQ(properties.at("Xmp.exif.GPSLatitude"), "31,57,38S");
        EXPECT_EQ(properties.at("Xmp.exif.GPSLongitude"), "115,50,7E");
        // 27.8 m truncates to 27/1, and ref 0 means above sea level. With default options no
        // GPSVersionID is written.
        EXPECT_EQ(properties.at("Xmp.exif.GPSAltitude"), "27/1");
        EXPECT_EQ(properties.at("Xmp.exif.GPSAltitudeRef"), "0");
        EXPECT_EQ(properties.count("Xmp.exif.GPSVersionID"), 0u);
        // Removed so that the next naming starts without a sidecar and the final check sees an
        // empty folder.
        fs::remove(dir.path() / name);
    }
    EXPECT_FALSE(hasSideFiles(dir.path()));
}

TEST_F(ARawPhoto, isReadWithItsSidecarsPositionAndAThumbnailOfItsImage)
{
    // Hundredths precision and a fix time make the writer add the version, map datum and time
    // stamp. The fix time is written as UTC with a "Z".
    GpsWriteOptions_S options;
    options.precision = GpsPrecision::Hundredths;
    options.fixTime = TicksFromCalendar(2018, 5, 3, 4, 0, 1);
    ASSERT_EQ(WriteGpsSidecar(qpath(raw), SidecarNaming::FullName, 25.0337123, -121.5645456, -3.47, options),
              PhotoWrite::Ok);
    const PhotoMetadata_S metadata = ReadPhotoMetadata(qpath(raw));
    ASSERT_TRUE(metadata.decodable);
    EXPECT_EQ(metadata.width, 160);
    EXPECT_EQ(metadata.height, 120);
    EXPECT_EQ(metadata.model, "R1");
    EXPECT_EQ(metadata.captureTime, TicksFromCalendar(2018, 5, 3, 12, 0, 3));
    ASSERT_TRUE(metadata.hasGps);
    // Read back exactly as the tags of a JPEG would hold the position: the writer's own hundredths.
    EXPECT_NEAR(metadata.latitude, StoredGpsDegrees(25.0337123, GpsPrecision::Hundredths), 1e-10);
    EXPECT_NEAR(metadata.longitude, StoredGpsDegrees(-121.5645456, GpsPrecision::Hundredths), 1e-10);
    // -3.47 is stored as 34/10 with ref 1 (below sea level), so it reads back as -3.4.
    EXPECT_EQ(metadata.altitude, -3.4);
    const auto properties = propertiesOf(dir.path() / "IMG_1.dng.xmp");
    EXPECT_EQ(properties.at("Xmp.exif.GPSVersionID"), "2.3.0.0");
    EXPECT_EQ(properties.at("Xmp.exif.GPSMapDatum"), "WGS-84");
    EXPECT_EQ(properties.at("Xmp.exif.GPSTimeStamp"), "2018-05-03T04:00:01Z");
    EXPECT_EQ(properties.at("Xmp.exif.GPSAltitude"), "34/10");
    EXPECT_EQ(properties.at("Xmp.exif.GPSAltitudeRef"), "1");
    EXPECT_TRUE(IsPhotoFileName(qpath(raw)));
    EXPECT_FALSE(MakePhotoThumbnail(qpath(raw)).isNull());
}

TEST_F(ARawPhoto, keepsEveryOtherPropertyOfItsSidecarAndCanPutTheOldOneBack)
{
    const fs::path sidecar = dir.path() / "IMG_1.dng.xmp";
    // The old sidecar holds a rating, keywords, a property in another namespace and an older
    // position. Only the four GPS properties may change.
    const std::string old = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:exif="http://ns.adobe.com/exif/1.0/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:darktable="http://darktable.sf.net/"
    xmp:Rating="4"
    exif:GPSLatitude="10,0,0N"
    exif:GPSLongitude="20,0,0E"
    darktable:history_end="3">
   <dc:subject><rdf:Bag><rdf:li>harbour</rdf:li><rdf:li>dusk</rdf:li></rdf:Bag></dc:subject>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";
    writeBytes(sidecar, old);
    auto expected = propertiesOf(sidecar);

    PreparedPhotoWrite prepared = PrepareGpsSidecar(qpath(raw), SidecarNaming::FullName, 1.5, 2.5, 3.0);
    ASSERT_EQ(prepared.result(), PhotoWrite::Ok);
    // The sidecar's state before the write must be captured before the commit.
    ASSERT_TRUE(prepared.originals() && prepared.originals()->sidecar);
    const OriginalTags_S originals = *prepared.originals();
    std::vector<PreparedPhotoWrite> batch;
    batch.push_back(std::move(prepared));
    ASSERT_EQ(CommitPhotoWrites(batch), std::vector<PhotoWrite>{PhotoWrite::Ok});

    // 1.5 gives 1° 30' 0"; 2.5 gives 2° 30' 0"; and 3.0 gives 3/1 with ref 0.
    expected["Xmp.exif.GPSLatitude"] = "1,30,0N";
    expected["Xmp.exif.GPSLongitude"] = "2,30,0E";
    expected["Xmp.exif.GPSAltitude"] = "3/1";
    expected["Xmp.exif.GPSAltitudeRef"] = "0";
    EXPECT_EQ(propertiesOf(sidecar), expected);

    // The journal's text of it, and back.
    const std::optional<OriginalTags_S> kept = ParseOriginalTags(OriginalTagsText(originals));
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, originals);
    ASSERT_EQ(RestoreOriginalTags(qpath(raw), *kept), PhotoWrite::Ok);
    const auto restored = readBytes(sidecar);
    EXPECT_EQ(std::string(restored.begin(), restored.end()), old);
}

TEST_F(ARawPhoto, keptReadOnlyGetsASidecarItsOwnerCanWriteAgain)
{
    // The RAW is made read-only (0444) for everyone.
    fs::permissions(raw, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto before = readBytes(raw);
    ASSERT_EQ(WriteGpsSidecar(qpath(raw), SidecarNaming::FullName, 1.0, 2.0, 3.0), PhotoWrite::Ok);
    // The sidecar takes the RAW's read bits plus owner write, which is why the second write below
    // can replace it.
    EXPECT_EQ(fs::status(dir.path() / "IMG_1.dng.xmp").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(WriteGpsSidecar(qpath(raw), SidecarNaming::FullName, 4.0, 5.0, 6.0), PhotoWrite::Ok);
    EXPECT_EQ(ReadSidecarTags(qpath(raw))->latitude, 4.0);
    EXPECT_EQ(readBytes(raw), before);
}

TEST_F(ARawPhoto, losesASidecarItDidNotHaveWhenItsOriginalsArePutBack)
{
    PreparedPhotoWrite prepared = PrepareGpsSidecar(qpath(raw), SidecarNaming::BaseName, 1.5, 2.5, 3.0);
    ASSERT_EQ(prepared.result(), PhotoWrite::Ok);
    const OriginalTags_S originals = *prepared.originals();
    std::vector<PreparedPhotoWrite> batch;
    batch.push_back(std::move(prepared));
    ASSERT_EQ(CommitPhotoWrites(batch), std::vector<PhotoWrite>{PhotoWrite::Ok});
    ASSERT_TRUE(fs::exists(dir.path() / "IMG_1.xmp"));
    // The sidecar did not exist before, so restoring deletes it and the photo no longer reports a
    // position.
    ASSERT_EQ(RestoreOriginalTags(qpath(raw), originals), PhotoWrite::Ok);
    EXPECT_FALSE(fs::exists(dir.path() / "IMG_1.xmp"));
    EXPECT_FALSE(ReadPhotoMetadata(qpath(raw)).hasGps);
}

TEST_F(ARawPhoto, leavesASidecarThatCannotTakeThePositionAsItWas)
{
    const fs::path sidecar = dir.path() / "IMG_1.dng.xmp";
    struct Case {
        const char *what;
        std::string text;
        mode_t mode;
        PhotoWrite expected;
    };
    // In each case the write fails with the expected result, the sidecar keeps its text and no
    // ".t" file is left.
    const Case cases[] = {
        {"not XML", "IMG_1 was shot at dusk", 0644, PhotoWrite::SidecarNotXmp},
        {"XML but no XMP", "<?xml version=\"1.0\"?><notes><note>dusk</note></notes>", 0644, PhotoWrite::SidecarNotXmp},
        {"read-only", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>", 0444, PhotoWrite::CannotReplace},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(sidecar, c.text);
        fs::permissions(sidecar, static_cast<fs::perms>(c.mode));
        EXPECT_EQ(WriteGpsSidecar(qpath(raw), SidecarNaming::FullName, 1.0, 2.0, 3.0), c.expected);
        const auto now = readBytes(sidecar);
        EXPECT_EQ(std::string(now.begin(), now.end()), c.text);
        EXPECT_FALSE(hasSideFiles(dir.path()));
        // Owner write is given back so that the next case can overwrite the sidecar.
        fs::permissions(sidecar, fs::perms::owner_read | fs::perms::owner_write);
    }
    // A RAW that exiv2 cannot read is no photo to add: nothing of it is shown or written.
    const fs::path damaged = dir.path() / "IMG_2.cr2";
    // The file is too short for exiv2 to read, so it is neither decodable nor thumbnailed.
    writeBytes(damaged, std::string("II*\0 cut short by a card reader"));
    EXPECT_FALSE(ReadPhotoMetadata(qpath(damaged)).decodable);
    EXPECT_TRUE(MakePhotoThumbnail(qpath(damaged)).isNull());
    // Without the photo there is nothing to keep a sidecar of.
    EXPECT_EQ(WriteGpsSidecar(qpath(dir.path() / "gone.dng"), SidecarNaming::FullName, 1.0, 2.0, 3.0),
              PhotoWrite::CannotRead);
    EXPECT_FALSE(fs::exists(dir.path() / "gone.dng.xmp"));
}

} // namespace
