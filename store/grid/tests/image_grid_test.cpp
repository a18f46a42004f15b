/*
 * Builds grids from generated images in a temporary folder and checks what lands on disk: the
 * index text, thumbnail sizes, the tile count and each tile's pixels against the matching crop of
 * the source or of its halves, within a JPEG tolerance. Other tests damage a built grid to check
 * that FullImagePath refuses to rebuild "full", and feed BuildImageGrid files it cannot read or
 * save. Further tests cover rebuilding a project's image folder, choosing names when a map image
 * is copied, and deciding which extensions count as map images. Each test gets its own fixture and
 * so its own TempDir.
 */
#include "grid/image_grid.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// Lets gtest show a QString in a failure message as quoted text rather than raw bytes.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Prints a size as width x height, for example 240x192, in failure messages.
void PrintTo(const QSize &size, std::ostream *out)
{
    *out << size.width() << 'x' << size.height();
}

using namespace pictrail;
using pictrail::testing::TempDir;

namespace {

// TempDir hands out std::filesystem paths, while the functions under test take QString.
QString qpath(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// Waves of different lengths in each channel: a tile cut a few pixels off its place, or from the wrong
// place, differs from its expected pixels far more than JPEG's loss does.
QImage patternImage(int width, int height)
{
    // RGB32 lets each scan line be written directly as QRgb words.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Each channel stays within 28 to 228 (128 plus or minus 100), so no value is clipped
            // at 0 or 255.
            line[x] =
                qRgb(static_cast<int>(128 + 100 * std::sin(x / 7.0)), static_cast<int>(128 + 100 * std::sin(y / 9.0)),
                     static_cast<int>(128 + 100 * std::sin((x + 2 * y) / 13.0)));
        }
    }
    return image;
}

// Halving by two as the average of each 2 x 2 block.
QImage halved(const QImage &image)
{
    // An odd edge loses its last column or row to integer division, as BuildImageGrid's halving
    // does: 1000 x 800 becomes 500 x 400.
    QImage half(image.width() / 2, image.height() / 2, QImage::Format_RGB32);
    for (int y = 0; y < half.height(); ++y) {
        for (int x = 0; x < half.width(); ++x) {
            int sum[3] = {};
            // Half pixel (x, y) takes the source pixels (2x, 2y), (2x+1, 2y), (2x, 2y+1) and
            // (2x+1, 2y+1).
            for (const QPoint &p : {QPoint(2 * x, 2 * y), QPoint(2 * x + 1, 2 * y), QPoint(2 * x, 2 * y + 1),
                                    QPoint(2 * x + 1, 2 * y + 1)}) {
                const QRgb pixel = image.pixel(p);
                sum[0] += qRed(pixel);
                sum[1] += qGreen(pixel);
                sum[2] += qBlue(pixel);
            }
            // Integer division truncates, so the average of 1, 2, 2 and 2 is 1; the tolerances
            // absorb this.
            half.setPixel(x, y, qRgb(sum[0] / 4, sum[1] / 4, sum[2] / 4));
        }
    }
    return half;
}

// Mean difference per channel; a large number when the sizes differ.
double meanDifference(const QImage &actual, const QImage &expected)
{
    // 1e9 is far above every tolerance, so a tile that is missing, unreadable or of the wrong size
    // fails EXPECT_LT.
    if (actual.size() != expected.size() || actual.isNull())
        return 1e9;
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // The result is on the 0 to 255 scale of a single channel, because the sum covers three
    // channels for every pixel.
    return total / (3.0 * a.width() * a.height());
}

// The largest mean channel difference allowed after one JPEG generation of the test pattern.
constexpr double kJpegTolerance = 4.0;

QImage readImage(const QString &path)
{
    // Orientation tags are ignored here, as in the grid's own decoding, so sizes compare in stored
    // orientation; a missing file yields a null image.
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.read();
}

void writeFile(const QString &path, const std::string &bytes)
{
    pictrail::testing::writeBytes(path.toStdString(), bytes);
}

QByteArray readText(const QString &path)
{
    QFile file(path);
    // "<missing>" never equals a real index text, so an absent file fails the comparison and shows
    // a readable value.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class AnImageGrid : public ::testing::Test {
protected:
    // All paths sit directly under the fixture's TempDir; the grid folder is "grid".
    QString file(const QString &name) const { return qpath(m_dir.path()) + QLatin1Char('/') + name; }
    QString grid() const { return file(QStringLiteral("grid")); }
    QString inGrid(const QString &name) const { return grid() + QLatin1Char('/') + name; }
    QString tile(int number) const { return inGrid(QStringLiteral("image_%1.jpg").arg(number)); }

    // The image as a lossless PNG, so that only the grid's own JPEGs lose anything.
    QString savedSource(const QImage &image) const
    {
        // Always written as map.png, so a later call in the same test replaces the earlier source.
        const QString path = file(QStringLiteral("map.png"));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

private:
    TempDir m_dir;
};

// Level 0 is 5 x 4 tiles; its half, 500 x 400, is 3 x 2; halving again gives 250 x 200, 50,000
// pixels, below the limit, so there are two levels.
TEST_F(AnImageGrid, cutsA1000By800ImageIntoTwoLevelsOfTilesRowByRow)
{
    const QImage source = patternImage(1000, 800);
    QString error;
    ASSERT_TRUE(BuildImageGrid(savedSource(source), grid(), &error));
    EXPECT_TRUE(error.isEmpty());

    // The index holds 27 as the next tile number because 26 tiles were written.
    EXPECT_EQ(readText(inGrid(QStringLiteral("index"))), QByteArray("1\n27 2 240 1000 800"));
    // The thumbnail comes from the last level, 500 x 400, which is wider than tall: 400 * 240 /
    // 500 = 192.
    EXPECT_EQ(readImage(inGrid(QStringLiteral("thumbnail.jpg"))).size(), QSize(240, 192));
    EXPECT_LT(meanDifference(readImage(inGrid(QStringLiteral("full"))), source), kJpegTolerance);

    struct Level {
        QImage image;
        std::vector<int> columns; // left edges; each tile reaches the next edge
        std::vector<int> rows;
        double tolerance; // waves half as long at the halved level lose more
    };
    // Each edge list ends with the level's own width or height, so the last column and row are
    // narrower.
    const Level levels[] = {
        {source, {0, 240, 480, 720, 960, 1000}, {0, 240, 480, 720, 800}, 3.5},
        {halved(source), {0, 240, 480, 500}, {0, 240, 400}, 6.5},
    };
    // Numbering continues from level 0 into level 1, matching the single counter that
    // BuildImageGrid passes to each cut.
    int number = 1;
    for (const Level &level : levels) {
        for (std::size_t row = 0; row + 1 < level.rows.size(); ++row) {
            for (std::size_t column = 0; column + 1 < level.columns.size(); ++column, ++number) {
                // QRect takes inclusive corners, so the right and bottom edges are one pixel
                // before the next tile's edges.
                const QRect rect(QPoint(level.columns[column], level.rows[row]),
                                 QPoint(level.columns[column + 1] - 1, level.rows[row + 1] - 1));
                const QImage actual = readImage(tile(number));
                EXPECT_EQ(actual.size(), rect.size()) << "tile " << number;
                EXPECT_LT(meanDifference(actual, level.image.copy(rect)), level.tolerance) << "tile " << number;
            }
        }
    }
    // 20 tiles at level 0 plus 6 at level 1 leave the counter at 27, and no tile file has that
    // number.
    EXPECT_EQ(number, 27);
    EXPECT_FALSE(QFileInfo::exists(tile(27)));
}

TEST_F(AnImageGrid, countsLevelsAndSizesTheThumbnailByTheImageShape)
{
    struct Case {
        int width;
        int height;
        const char *index;
        QSize thumbnail;
    };
    // For 600 x 200, there are 3 x 1 tiles and halving gives 30,000 pixels, so one level; the
    // thumbnail height is 200 * 240 / 600 = 80.
    const Case cases[] = {
        {600, 200, "1\n4 1 240 600 200", {240, 80}},
        {333, 1000, "1\n11 1 240 333 1000", {79, 240}},    // portrait, 79.92 truncated
        {10, 10, "1\n2 1 240 10 10", {240, 240}},          // one small tile, thumbnail enlarged
        {800, 800, "1\n21 2 240 800 800", {240, 240}},     // halved to 160,000 pixels exactly: a second level
        {799, 800, "1\n17 1 240 799 800", {239, 240}},     // halved to 159,600 pixels: one level
        {1600, 1600, "1\n70 3 240 1600 1600", {240, 240}}, // 49 + 16 + 4 tiles
        {1000, 2, "1\n6 1 240 1000 2", {240, 1}},          // a strip still gets a thumbnail
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << 'x' << c.height);
        // Clears the previous case's grid so that leftover tiles cannot satisfy the checks on tile
        // existence.
        QDir(grid()).removeRecursively();
        ASSERT_TRUE(BuildImageGrid(savedSource(patternImage(c.width, c.height)), grid()));
        EXPECT_EQ(readText(inGrid(QStringLiteral("index"))), QByteArray(c.index));
        EXPECT_EQ(readImage(inGrid(QStringLiteral("thumbnail.jpg"))).size(), c.thumbnail);
        // Splitting at the first space leaves "1\nN", and the part after the newline is the next
        // tile number N.
        const int nextTile = QByteArray(c.index).split(' ').front().split('\n').back().toInt();
        EXPECT_TRUE(QFileInfo::exists(tile(nextTile - 1)));
        EXPECT_FALSE(QFileInfo::exists(tile(nextTile)));
    }
}

// The TIFF is written with a 90-degree rotation tag; the grid must still record 300 x 200, two
// tiles wide and one tall.
TEST_F(AnImageGrid, keepsTheStoredPixelsOfAnImageWithAnOrientationTag)
{
    const QString path = file(QStringLiteral("turned.tif"));
    QImageWriter writer(path, "tiff");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(patternImage(300, 200)));
    QImageReader turning(path);
    turning.setAutoTransform(true);
    // A reader that honours the tag swaps the edges, which proves the tag was written.
    ASSERT_EQ(turning.read().size(), QSize(200, 300)) << "the tag must be there for this test to mean anything";

    ASSERT_TRUE(BuildImageGrid(path, grid()));
    EXPECT_EQ(readText(inGrid(QStringLiteral("index"))), QByteArray("1\n3 1 240 300 200"));
}

TEST_F(AnImageGrid, rebuildsAMissingFullImageFromItsTiles)
{
    // 600 x 500 gives 3 x 3 level-0 tiles, and its half has 75,000 pixels, so there is only one
    // level.
    const QImage source = patternImage(600, 500);
    ASSERT_TRUE(BuildImageGrid(savedSource(source), grid()));
    ASSERT_TRUE(QFile::remove(inGrid(QStringLiteral("full"))));

    EXPECT_EQ(FullImagePath(grid()), inGrid(QStringLiteral("full")));
    // Tiles and then "full" are each a JPEG generation, so a little more loss is allowed.
    EXPECT_LT(meanDifference(readImage(inGrid(QStringLiteral("full"))), source), 2 * kJpegTolerance);
}

TEST_F(AnImageGrid, givesNoFullImageWhenTheTilesCannotMakeIt)
{
    ASSERT_TRUE(BuildImageGrid(savedSource(patternImage(600, 500)), grid()));
    ASSERT_TRUE(QFile::remove(inGrid(QStringLiteral("full"))));
    const QByteArray index = readText(inGrid(QStringLiteral("index")));

    struct Damage {
        const char *what;
        QString file;
        QByteArray bytes; // empty: the file is removed
    };
    // Tile 9 is the last level-0 tile; tile 3 is the 120-pixel-wide right edge tile, so its bytes
    // in tile 4's place decode to the wrong size. Each damaged index fails a different check in
    // readIndex: the version, the field count, the area limit, or positive numbers.
    const Damage damages[] = {
        {"a level-0 tile is missing", tile(9), {}},
        {"a tile has the wrong size", tile(4), readText(tile(3))},
        {"the index is missing", inGrid(QStringLiteral("index")), {}},
        {"the index has another version", inGrid(QStringLiteral("index")), "2\n17 2 240 600 500"},
        {"the index is cut short", inGrid(QStringLiteral("index")), "1\n17 2 240 600"},
        {"the index claims a huge image", inGrid(QStringLiteral("index")), "1\n17 2 240 2000000000 2000000000"},
        {"the index has a negative size", inGrid(QStringLiteral("index")), "1\n17 2 240 -600 500"},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.what);
        // The bytes are kept before the damage and written back afterwards, so every case starts
        // from an intact grid.
        const QByteArray original = readText(damage.file);
        if (damage.bytes.isEmpty())
            QFile::remove(damage.file);
        else
            writeFile(damage.file, damage.bytes.toStdString());

        EXPECT_EQ(FullImagePath(grid()), QString());
        // A failed rebuild stops before saving, so no partial "full" is left for later calls to
        // trust.
        EXPECT_FALSE(QFileInfo::exists(inGrid(QStringLiteral("full"))));

        writeFile(damage.file, original.toStdString());
    }
    EXPECT_EQ(readText(inGrid(QStringLiteral("index"))), index);
    // With every file restored, the tiles rebuild "full" again.
    EXPECT_EQ(FullImagePath(grid()), inGrid(QStringLiteral("full"))) << "the repaired grid gives its image again";
}

TEST_F(AnImageGrid, refusesAFileItCannotDecodeWithThePathInTheMessage)
{
    // Neither the 5000 bytes nor the empty file decode as an image, and missing.jpg does not
    // exist; each fails at decoding, before any folder is made.
    writeFile(file(QStringLiteral("garbage.jpg")), std::string(5000, '\x5a'));
    writeFile(file(QStringLiteral("empty.png")), std::string());
    for (const QString &name :
         {QStringLiteral("garbage.jpg"), QStringLiteral("empty.png"), QStringLiteral("missing.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        QString error;
        EXPECT_FALSE(BuildImageGrid(file(name), grid(), &error));
        EXPECT_EQ(error, QStringLiteral("Can not open image file ") + file(name));
        EXPECT_FALSE(QFileInfo::exists(inGrid(QStringLiteral("full"))));
    }
}

// A file at the grid path makes the ignored mkpath fail, so both JPEG save attempts fail and the
// decode message is given.
TEST_F(AnImageGrid, failsWhenTheFullImageCannotBeSaved)
{
    const QString source = savedSource(patternImage(300, 200));
    writeFile(grid(), std::string("a file where the grid folder should go"));
    QString error;
    EXPECT_FALSE(BuildImageGrid(source, grid(), &error));
    EXPECT_EQ(error, QStringLiteral("Can not open image file ") + source);
}

class AFolderOfMapImages : public ::testing::Test {
protected:
    QString base() const { return qpath(m_dir.path()); }
    QString path(const QString &relative) const { return base() + QLatin1Char('/') + relative; }

private:
    TempDir m_dir;
};

TEST_F(AFolderOfMapImages, convertsItsImageFolderIntoImageGrids)
{
    ASSERT_TRUE(QDir(base()).mkpath(QStringLiteral("image")));
    // The "stale" folder must disappear, because the whole "imagegrid" folder is deleted first.
    ASSERT_TRUE(QDir(base()).mkpath(QStringLiteral("imagegrid/stale")));
    ASSERT_TRUE(patternImage(300, 200).save(path(QStringLiteral("image/Harbour.png")), "PNG"));
    ASSERT_TRUE(patternImage(200, 500).save(path(QStringLiteral("image/Old Town.JPG")), "JPEG"));
    writeFile(path(QStringLiteral("image/notes.txt")), std::string("not a map"));

    ASSERT_TRUE(RebuildImageGrids(base()));

    // notes.txt gets no grid; "Old Town.JPG" passes because its extension is lower-cased before
    // lookup; grids keep the full file name, extension included.
    EXPECT_EQ(QDir(path(QStringLiteral("imagegrid"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("Harbour.png"), QStringLiteral("Old Town.JPG")}));
    EXPECT_EQ(readText(path(QStringLiteral("imagegrid/Harbour.png/index"))), QByteArray("1\n3 1 240 300 200"));
    // 200 x 500 gives one column of three rows, 240, 240 and 20 pixels tall, so the next tile is
    // 4.
    EXPECT_EQ(readText(path(QStringLiteral("imagegrid/Old Town.JPG/index"))), QByteArray("1\n4 1 240 200 500"));
}

TEST_F(AFolderOfMapImages, makesAnEmptyImageGridFolderWithoutAnImageFolder)
{
    // A missing "image" folder lists no files, but "imagegrid" is still created.
    ASSERT_TRUE(RebuildImageGrids(base()));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("imagegrid"))).isDir());
}

TEST_F(AFolderOfMapImages, cannotRebuildGridsWhereNoImageGridFolderCanBeMade)
{
    // mkdir makes a single level, so it fails inside a base folder that does not exist.
    EXPECT_FALSE(RebuildImageGrids(path(QStringLiteral("no such project"))));
    // A plain file named "imagegrid" is not removed as a folder, and mkdir cannot create a folder
    // with that name.
    writeFile(path(QStringLiteral("imagegrid")), std::string("a file, not a folder"));
    EXPECT_FALSE(RebuildImageGrids(base()));
}

TEST_F(AFolderOfMapImages, takesMapImagesUnderTheirNameOrANumberedOne)
{
    ASSERT_TRUE(QDir(base()).mkpath(QStringLiteral("maps")));
    const QString map = path(QStringLiteral("Map.jpg"));
    const QString plain = path(QStringLiteral("Map"));
    writeFile(map, std::string("jpeg bytes"));
    writeFile(plain, std::string("bytes without an extension"));
    const QString target = path(QStringLiteral("maps"));

    EXPECT_EQ(AddMapImageFile(map, target), QStringLiteral("Map.jpg"));
    EXPECT_EQ(AddMapImageFile(map, target), QStringLiteral("Map1.jpg"));
    EXPECT_EQ(AddMapImageFile(map, target), QStringLiteral("Map2.jpg"));
    EXPECT_EQ(readText(target + QStringLiteral("/Map2.jpg")), QByteArray("jpeg bytes"));
    // With no suffix, no dot is added, so the numbered name is just the title and a digit.
    EXPECT_EQ(AddMapImageFile(plain, target), QStringLiteral("Map"));
    EXPECT_EQ(AddMapImageFile(plain, target), QStringLiteral("Map1"));
    EXPECT_EQ(readText(target + QStringLiteral("/Map1")), QByteArray("bytes without an extension"));

    // The name is free, but copying a source that does not exist fails, so the result is empty.
    EXPECT_EQ(AddMapImageFile(path(QStringLiteral("Missing.jpg")), target), QString());
}

TEST_F(AFolderOfMapImages, givesUpOnAMapImageAfterAThousandNumberedNames)
{
    ASSERT_TRUE(QDir(base()).mkpath(QStringLiteral("maps")));
    const QString map = path(QStringLiteral("Map.jpg"));
    writeFile(map, std::string("jpeg bytes"));
    writeFile(path(QStringLiteral("maps/Map.jpg")), std::string());
    for (int i = 1; i < 1000; ++i)
        writeFile(path(QStringLiteral("maps/Map%1.jpg").arg(i)), std::string());

    // Map.jpg and Map1 to Map999 are taken, so the thousandth attempt finds Map1000.jpg free.
    EXPECT_EQ(AddMapImageFile(map, path(QStringLiteral("maps"))), QStringLiteral("Map1000.jpg"));
    // Now attempt 1000 is taken too, and attempt 1001 exceeds the limit.
    EXPECT_EQ(AddMapImageFile(map, path(QStringLiteral("maps"))), QString());
}

TEST(IsMapImageFile, acceptsTheListedTypesThatQtDecodesHere)
{
    // Decides the expected result for types that only count as map images where a reader for them
    // is installed.
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    struct Case {
        const char *path;
        bool expected;
    };
    // "jpg" and "a." have no suffix, "a.jpg.txt" ends in txt, and "/x.jpg/a" takes its suffix from
    // the last path part only; webp, svg and xpm are not in the table, so they are refused even
    // where Qt reads them.
    const Case cases[] = {
        {"a.bmp", true},
        {"a.jpg", true},
        {"A.JPG", true},
        {"/x/a.b.jpeg", true},
        {"a.gif", true},
        {"a.png", true},
        {"a.ico", true},
        {"a.tif", true},
        {"a.TIFF", true},
        {"a.tga", true},
        {"a.wbmp", true},
        {"a.pnm", true},
        {"a.pgm", true},
        {"a.ppm", true},
        {"a.webp", false},
        {"a.svg", false},
        {"a.xpm", false},
        {"a.txt", false},
        {"jpg", false},
        {"a.jpg.txt", false},
        {"a.", false},
        {"/x.jpg/a", false},
        {"a.wmf", false},
        {"a.emf", false},
        {"a.pgx", false},
        // Listed, but only where a plugin for them is installed.
        {"a.pcx", readable.contains("pcx")},
        {"a.ras", readable.contains("ras")},
        {"a.jp2", readable.contains("jp2")},
        {"a.j2k", readable.contains("jp2")},
        {"a.jpc", readable.contains("jp2")},
        {"a.j2c", readable.contains("jp2")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsMapImageFile(QString::fromLatin1(c.path)), c.expected) << c.path;
}

} // namespace
