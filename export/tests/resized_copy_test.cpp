/*
 * Checks ResizedPhotoSize and SaveResizedPhotoCopy against real files. Pictures are written with
 * writePicture and given camera EXIF tags with writeCameraTags, each in a fresh temporary
 * directory from the APhotoCopy fixture. After the copy runs, the output is decoded by content
 * with QImageReader and its tags are read back through Exiv2. The JPEG quality of the output is
 * checked with ImageMagick's identify.
 */
#include "export_fixture.h"
#include "test_photos.h"

#include "imaging/resized_copy.h"

#include <QImageReader>

#include <array>
#include <cstdio>

using namespace pictrail;

namespace {

struct Decoded {
    QByteArray format;
    QSize size;
};

// The format is judged from the bytes rather than the suffix, so a TIFF saved under a .jpg name
// reports "tiff".
Decoded decoded(const std::filesystem::path &file)
{
    QImageReader reader(q(file));
    reader.setDecideFormatFromContent(true);
    // Auto-transform is off so the size is the stored one. An orientation tag of 6 would otherwise
    // turn a stored 24x18 into 18x24.
    reader.setAutoTransform(false);
    const QByteArray format = reader.format();
    return {format, reader.read().size()};
}

// ImageMagick's estimate of the JPEG quality from the file's quantisation tables.
std::string estimatedQuality(const std::filesystem::path &file)
{
    // The path is wrapped in single quotes so that spaces in the temporary directory survive the
    // shell.
    const std::string command = "identify -format %Q '" + file.string() + "'";
    std::string output;
    // If the pipe cannot be opened, the empty string is returned and the caller's comparison
    // fails. Output longer than the 64-byte buffer is joined across several fgets calls.
    if (FILE *pipe = popen(command.c_str(), "r")) {
        std::array<char, 64> buffer{};
        while (fgets(buffer.data(), buffer.size(), pipe) != nullptr)
            output += buffer.data();
        pclose(pipe);
    }
    return output;
}

// Each test gets its own TempDir, so the fixed names such as in.jpg and out.jpg never collide
// between tests.
class APhotoCopy : public ::testing::Test {
protected:
    pictrail::testing::TempDir dir;
    std::filesystem::path path(const char *name) const { return dir.path() / name; }
};

} // namespace

// The longer side becomes side, and the shorter side is the truncated product of the two. For
// example, 241x100 at 240 gives 100*240/241 = 99.58, which is kept as 99. A 100000x3 strip gives
// 0.0072, which becomes 0. Pictures whose longer side is already at most 240 keep their size.
TEST(ResizedPhotoSize, fitsTheLongerSideWithTruncatedProducts)
{
    struct Case {
        QSize stored;
        int side;
        QSize expected;
    };
    const Case cases[] = {
        {{4000, 3000}, 240, {240, 180}}, {{3000, 4000}, 240, {180, 240}}, {{200, 100}, 240, {200, 100}},
        {{1000, 1000}, 240, {240, 240}}, {{241, 100}, 240, {240, 99}},    {{100, 241}, 240, {99, 240}},
        {{240, 100}, 240, {240, 100}},   {{100000, 3}, 240, {240, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResizedPhotoSize(c.stored, c.side), c.expected) << c.stored.width() << "x" << c.stored.height();
}

// 4000x3000 keeps its 4:3 ratio at 240x180. The capture date and GPS latitude written before the
// copy must still be in the output.
TEST_F(APhotoCopy, scalesATwelveMegapixelPhotoTo240By180WithItsMetadataAtQuality98)
{
    writePicture(path("big.jpg"), 4000, 3000);
    writeCameraTags(path("big.jpg"), "2008:03:05 18:00:07");
    ASSERT_TRUE(SaveResizedPhotoCopy(q(path("big.jpg")), q(path("p1.jpg")), 240));
    const Decoded copy = decoded(path("p1.jpg"));
    EXPECT_EQ(copy.format, "jpeg");
    EXPECT_EQ(copy.size, QSize(240, 180));
    EXPECT_EQ(exifText(path("p1.jpg"), "Exif.Photo.DateTimeOriginal"), "2008:03:05 18:00:07");
    EXPECT_EQ(exifText(path("p1.jpg"), "Exif.GPSInfo.GPSLatitude"), "25/1 7/1 30/1");
    EXPECT_EQ(estimatedQuality(path("p1.jpg")), "98");
}

// The in.jpg and out.jpg files are overwritten on each pass. The tag value 6 must survive, while
// the decoded size stays the stored, unrotated one. A 20x10 source, smaller than 24, is left at
// its own size.
TEST_F(APhotoCopy, keepsTheSidesRatioAndTheStoredOrientation)
{
    struct Case {
        int width, height, side;
        QSize expected;
    };
    const Case cases[] = {
        {400, 300, 24, {24, 18}},
        {300, 400, 24, {18, 24}},
        {20, 10, 24, {20, 10}},
    };
    for (const Case &c : cases) {
        writePicture(path("in.jpg"), c.width, c.height);
        writeCameraTags(path("in.jpg"), "2008:03:05 18:00:07", 6);
        ASSERT_TRUE(SaveResizedPhotoCopy(q(path("in.jpg")), q(path("out.jpg")), c.side));
        EXPECT_EQ(decoded(path("out.jpg")).size, c.expected) << c.width << "x" << c.height;
        EXPECT_EQ(exifText(path("out.jpg"), "Exif.Image.Orientation"), "6");
    }
}

// A greatest side of 0 means no scaling at all: the output is compared byte for byte with the
// source.
TEST_F(APhotoCopy, copiesThePhotoUnchangedForGreatestSideZero)
{
    writePicture(path("in.jpg"), 300, 200);
    writeCameraTags(path("in.jpg"), "2008:03:05 18:00:07");
    ASSERT_TRUE(SaveResizedPhotoCopy(q(path("in.jpg")), q(path("out.jpg")), 0));
    EXPECT_EQ(pictrail::testing::readBytes(path("out.jpg")), pictrail::testing::readBytes(path("in.jpg")));
}

// The container follows the content, not the name. A 64x48 TIFF called scan.jpg comes out as a
// 24x18 TIFF that keeps its EXIF date.
TEST_F(APhotoCopy, keepsATiffATiffWhateverItsName)
{
    writePicture(path("scan.jpg"), 64, 48, "TIFF");
    writeCameraTags(path("scan.jpg"), "2008:03:05 18:00:07");
    ASSERT_TRUE(SaveResizedPhotoCopy(q(path("scan.jpg")), q(path("out.jpg")), 24));
    const Decoded copy = decoded(path("out.jpg"));
    EXPECT_EQ(copy.format, "tiff");
    EXPECT_EQ(copy.size, QSize(24, 18));
    EXPECT_EQ(exifText(path("out.jpg"), "Exif.Photo.DateTimeOriginal"), "2008:03:05 18:00:07");
}

// The refusals covered are an unsupported PNG, text under a .jpg name, a missing source and a
// negative side.
TEST_F(APhotoCopy, refusesWhatItCannotScaleAndLeavesTheTargetAlone)
{
    writePicture(path("image.png"), 64, 48, "PNG");
    pictrail::testing::writeBytes(path("text.jpg"), std::string("not a picture"));
    writePicture(path("fine.jpg"), 64, 48);
    struct Case {
        const char *source;
        int side;
    };
    const Case cases[] = {{"image.png", 24}, {"text.jpg", 24}, {"missing.jpg", 24}, {"fine.jpg", -1}};
    for (const Case &c : cases) {
        // The target is reset to "old" before every case, so any write by a refused call shows up
        // in the next comparison.
        pictrail::testing::writeBytes(path("target.jpg"), std::string("old"));
        EXPECT_FALSE(SaveResizedPhotoCopy(q(path(c.source)), q(path("target.jpg")), c.side)) << c.source;
        EXPECT_EQ(readText(path("target.jpg")), "old") << c.source;
    }
    // The source is fine here, but the target's directory does not exist.
    EXPECT_FALSE(SaveResizedPhotoCopy(q(path("fine.jpg")), q(path("missing") / "out.jpg"), 24));
}
