/*
 * Checks IconImageCache against a system pool in a temporary folder: the fixture creates the pool
 * folder, each test writes picture files into it and rebuilds the cache. The cases cover the
 * fallbacks for unknown names and indexes, white masking and fitting, a pool icon taking over the
 * DefaultRouteIcon mapping, and forgetting removed icons. A last test checks the shipped icon
 * folder's files and that seeding from it fills the cache with one cell per file.
 */
#include "icons/icon_pools.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <filesystem>
#include <string>

using namespace pictrail;
namespace fs = std::filesystem;
using pictrail::testing::TempDir;
using pictrail::testing::writeBytes;

namespace {

QString qpath(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

// A picture on a white ground with a red block in the middle, as icon files without alpha
// are drawn.
void writePicture(const fs::path &path, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The red block covers the middle half in each direction: for 64x16 that is columns 16 to 47
    // and rows 4 to 11.
    for (int y = height / 4; y < height * 3 / 4; ++y) {
        for (int x = width / 4; x < width * 3 / 4; ++x)
            picture.setPixel(x, y, qRgb(200, 0, 0));
    }
    ASSERT_TRUE(picture.save(qpath(path)));
}

bool sameImage(const QImage &a, const QImage &b)
{
    // Both sides are converted to one format first, so images stored in different formats compare
    // by their pixels.
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

class AnIconImageCache : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(poolDir); }

    TempDir dir;
    fs::path poolDir = dir.path() / "icon";
    SystemPoolIconMgr pool{qpath(poolDir)};
    IconImageCache cache;
};

TEST_F(AnIconImageCache, drawsUnknownNamesWithTheBuiltInPictureOfTheirKind)
{
    cache.rebuild(pool);
    // An empty pool leaves only the two built-in cells.
    ASSERT_EQ(cache.count(), 2);
    const int route = cache.indexOf("Route");
    const int placeMark = cache.indexOf("Place Mark");
    EXPECT_EQ(cache.indexOf("DefaultRouteIcon"), route);
    EXPECT_NE(placeMark, route);
    EXPECT_EQ(cache.indexOf("scenic_area1"), placeMark);
    // Lookups are case-sensitive: lowercase "route" is an unknown name and gets the place mark.
    EXPECT_EQ(cache.indexOf("route"), placeMark);
    for (const int index : {route, placeMark}) {
        EXPECT_EQ(cache.image(index).size(), QSize(32, 32));
        EXPECT_TRUE(cache.image(index).hasAlphaChannel());
        EXPECT_EQ(qAlpha(cache.image(index).pixel(0, 0)), 0);
    }
    EXPECT_FALSE(sameImage(cache.image(route), cache.image(placeMark)));
    // 99 is past the last index, so image falls back to the place mark.
    EXPECT_TRUE(sameImage(cache.image(99), cache.image(placeMark)));
}

TEST_F(AnIconImageCache, givesEachLoadableIconACellWithWhiteMadeTransparent)
{
    writePicture(poolDir / "square.png", 32, 32);
    writePicture(poolDir / "wide.bmp", 64, 16);
    writeBytes(poolDir / "broken.png", std::string("not a picture at all"));

    cache.rebuild(pool);
    // The pool lists the broken file by its extension, but it cannot be decoded, so it gets no
    // cell: two built-ins plus two pictures.
    EXPECT_EQ(cache.count(), 4);
    EXPECT_EQ(cache.indexOf("broken"), cache.indexOf("Place Mark"));

    const int square = cache.indexOf("square");
    const int wide = cache.indexOf("wide");
    EXPECT_GE(square, 2);
    EXPECT_GE(wide, 2);
    EXPECT_NE(square, wide);

    const QImage squareCell = cache.image(square);
    ASSERT_EQ(squareCell.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(squareCell.pixel(0, 0)), 0);
    // The square needs no scaling, so its centre keeps the exact red of the source, fully opaque.
    EXPECT_EQ(squareCell.pixel(16, 16), qRgba(200, 0, 0, 255));

    // 64x16 fits the cell as 32x8, centred: rows 12 to 19, its red block in rows 14 to 17.
    const QImage wideCell = cache.image(wide);
    ASSERT_EQ(wideCell.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(wideCell.pixel(16, 4)), 0);
    EXPECT_EQ(qAlpha(wideCell.pixel(16, 28)), 0);
    // Column 2 of row 13 lies inside the scaled picture but on its white ground, so masking, not
    // the empty cell, makes it transparent.
    EXPECT_EQ(qAlpha(wideCell.pixel(2, 13)), 0);
    const QColor middle = QColor::fromRgba(wideCell.pixel(16, 15));
    EXPECT_EQ(middle.alpha(), 255);
    // Smooth scaling may blend colours, so the centre is checked by ranges rather than an exact
    // value.
    EXPECT_GT(middle.red(), 150);
    EXPECT_LT(middle.green(), 50);
}

TEST_F(AnIconImageCache, letsAPoolIconNamedDefaultRouteIconReplaceTheBuiltInOne)
{
    writePicture(poolDir / "DefaultRouteIcon.png", 32, 32);
    cache.rebuild(pool);
    const int pooled = cache.indexOf("DefaultRouteIcon");
    EXPECT_GE(pooled, 2);
    EXPECT_EQ(cache.image(pooled).pixel(16, 16), qRgba(200, 0, 0, 255));
    // "Route" still resolves to the built-in route picture, distinct from both the pool icon and
    // the place mark.
    EXPECT_NE(cache.indexOf("Route"), pooled);
    EXPECT_NE(cache.indexOf("Route"), cache.indexOf("elsewhere"));
}

TEST_F(AnIconImageCache, forgetsIconsThatLeftThePoolOnRebuild)
{
    writePicture(poolDir / "square.png", 32, 32);
    cache.rebuild(pool);
    ASSERT_EQ(cache.count(), 3);
    // The cache still holds the old cell until the next rebuild.
    ASSERT_EQ(pool.remove("square"), 0);

    cache.rebuild(pool);
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.indexOf("square"), cache.indexOf("Place Mark"));
}

TEST(ShippedIcons, areCleanThirtyTwoPixelPicturesThatSeedTheCache)
{
    const fs::path shipped = pictrail::testing::sourceDir() / "data" / "icon";
    for (const char *needed : {"scenic_area1.png", "Place Mark.png", "DefaultRouteIcon.png"})
        EXPECT_TRUE(fs::is_regular_file(shipped / needed)) << needed;

    int files = 0;
    // Every directory entry is counted, so the later pool size check requires each shipped entry
    // to be a picture file with its own icon name.
    for (const auto &entry : fs::directory_iterator(shipped)) {
        ++files;
        const std::string name = entry.path().filename().string();
        QImageReader reader(qpath(entry.path()));
        const QImage picture = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_EQ(picture.size(), QSize(32, 32)) << name;
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << name << " has no transparent ground";
        // Pure white turns transparent in the cache, so white details must be off-white.
        int white = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                white += (picture.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF && qAlpha(picture.pixel(x, y)) > 0 ? 1 : 0;
        }
        EXPECT_EQ(white, 0) << name;
    }

    TempDir dir;
    const fs::path poolDir = dir.path() / "icon";
    // Seeding a path that does not exist yet copies every shipped icon.
    ASSERT_TRUE(SystemPoolIconMgr::seed(qpath(poolDir), qpath(shipped)));
    SystemPoolIconMgr pool(qpath(poolDir));
    ASSERT_EQ(pool.list().size(), files);
    IconImageCache cache;
    cache.rebuild(pool);
    EXPECT_EQ(cache.count(), 2 + files);
    EXPECT_GE(cache.indexOf("scenic_area1"), 2);
}

} // namespace
