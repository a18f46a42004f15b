#include "grid/image_grid.h"

#include "core/cformat.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QList>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace pictrail {

namespace {

constexpr int kIndexVersion = 1;
constexpr qint64 kMinLevelArea = 160000;
constexpr int kMaxLevels = 20;

// Qt stops decoding at 128 MB by default, less than a scanned map of 8000 x 6000 pixels needs; grids
// exist for just such images, so allow about 16000 x 16000 at 32 bits a pixel.
constexpr int kDecodeLimitMegabytes = 1024;
constexpr int kMaxIndexTileSize = 65536;

struct MapImageType {
    const char *extension;
    const char *format; // the Qt image format that reads it
};

// Map images by extension. Qt on Debian 12, with qt6-image-formats-plugins, has no reader for pcx, wmf,
// emf, the JPEG 2000 family (jp2, j2k, jpc, j2c), pgx and ras: those count as map images only where a
// plugin for their format is installed. The ppm reader takes every portable-anymap variant, pnm included.
constexpr MapImageType kMapImageTypes[] = {
    {"bmp", "bmp"},  {"jpg", "jpeg"},  {"jpeg", "jpeg"}, {"gif", "gif"}, {"png", "png"},   {"ico", "ico"},
    {"tif", "tiff"}, {"tiff", "tiff"}, {"tga", "tga"},   {"pcx", "pcx"}, {"wbmp", "wbmp"}, {"wmf", "wmf"},
    {"emf", "emf"},  {"jp2", "jp2"},   {"j2k", "jp2"},   {"jpc", "jp2"}, {"j2c", "jp2"},   {"pgx", "pgx"},
    {"pnm", "ppm"},  {"pgm", "pgm"},   {"ppm", "ppm"},   {"ras", "ras"},
};

QString inFolder(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

QString tilePath(const QString &folder, int number)
{
    return inFolder(folder, QStringLiteral("image_%1.jpg").arg(number));
}

QString fullPath(const QString &folder)
{
    return inFolder(folder, QStringLiteral("full"));
}

// Stored pixels as they are: a map is never turned by an orientation tag.
bool decode(QImageReader &reader, QImage *image)
{
    reader.setAutoTransform(false);
    reader.setAllocationLimit(kDecodeLimitMegabytes);
    return reader.read(image) && !image->isNull();
}

// "full" has no extension, so the format is named; the encoder's default quality throughout.
bool saveJpeg(const QImage &image, const QString &path)
{
    QImageWriter writer(path, "jpeg");
    return writer.write(image);
}

bool failToOpen(const QString &imageFile, QString *error)
{
    if (error != nullptr)
        *error = QStringLiteral("Can not open image file %1").arg(imageFile);
    return false;
}

// Tiles run row by row from the top; the last column and row keep what is left of the image.
void cutTiles(const QImage &level, const QString &folder, int *number)
{
    for (int y = 0; y < level.height(); y += kGridTileSize) {
        for (int x = 0; x < level.width(); x += kGridTileSize) {
            const QRect rect(x, y, std::min(kGridTileSize, level.width() - x),
                             std::min(kGridTileSize, level.height() - y));
            saveJpeg(level.copy(rect), tilePath(folder, (*number)++));
        }
    }
}

// A very long strip would round its short side to no pixels at all; one pixel keeps a thumbnail.
QSize thumbnailSize(const QSize &size)
{
    const qint64 width = size.width();
    const qint64 height = size.height();
    if (width > height)
        return {kGridTileSize, static_cast<int>(std::max<qint64>(1, height * kGridTileSize / width))};
    return {static_cast<int>(std::max<qint64>(1, width * kGridTileSize / height)), kGridTileSize};
}

void writeIndex(const QString &folder, int nextTile, int levels, const QSize &fullSize)
{
    const std::string text = cformat("%d\n%d %d %d %d %d", kIndexVersion, nextTile, levels, kGridTileSize,
                                     fullSize.width(), fullSize.height());
    QFile file(inFolder(folder, QStringLiteral("index")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.data(), static_cast<qint64>(text.size()));
}

struct GridIndex {
    int tileSize = 0;
    int width = 0;
    int height = 0;
    int levels = 0;
};

bool readIndex(const QString &folder, GridIndex *index)
{
    QFile file(inFolder(folder, QStringLiteral("index")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = file.read(256).simplified().split(' ');
    if (fields.size() < 6 || fields[0] != "1")
        return false;
    int numbers[5] = {};
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        numbers[i] = fields[i + 1].toInt(&ok);
        if (!ok || numbers[i] <= 0)
            return false;
    }
    *index = {numbers[2], numbers[3], numbers[4], numbers[1]};
    // The index is only a file on disk: never size a buffer beyond what a decode may take, nor step by a
    // tile size that could run the coordinates past the integer range.
    return index->tileSize <= kMaxIndexTileSize &&
           static_cast<qint64>(index->width) * index->height <= qint64{kDecodeLimitMegabytes} * 1024 * 1024 / 3;
}

// A tile that is missing or of the wrong size fails the whole: a "full" with a hole would be kept as if
// it were sound and never rebuilt again.
bool rebuildFull(const QString &folder)
{
    GridIndex index;
    if (!readIndex(folder, &index))
        return false;
    QImage full(index.width, index.height, QImage::Format_RGB888);
    if (full.isNull())
        return false;
    int number = 1;
    for (int y = 0; y < index.height; y += index.tileSize) {
        for (int x = 0; x < index.width; x += index.tileSize) {
            QImageReader reader(tilePath(folder, number++), "jpeg");
            QImage tile;
            if (!decode(reader, &tile))
                return false;
            const int width = std::min(index.tileSize, index.width - x);
            const int height = std::min(index.tileSize, index.height - y);
            if (tile.size() != QSize(width, height))
                return false;
            tile.convertTo(QImage::Format_RGB888);
            for (int row = 0; row < height; ++row)
                std::memcpy(full.scanLine(y + row) + x * 3, tile.constScanLine(row), static_cast<size_t>(width) * 3);
        }
    }
    return saveJpeg(full, fullPath(folder));
}

} // namespace

bool BuildImageGrid(const QString &imageFile, const QString &gridFolder, QString *error)
{
    QImageReader reader(imageFile);
    QImage image;
    if (!decode(reader, &image))
        return failToOpen(imageFile, error);

    QDir().mkpath(gridFolder);
    const QString full = fullPath(gridFolder);
    // An encoder may refuse an unusual pixel format; a plain 32-bit copy is the last try.
    if (!saveJpeg(image, full) && !saveJpeg(image.convertToFormat(QImage::Format_RGB32), full))
        return failToOpen(imageFile, error);

    // Each level is made from the one before and replaces it, so at most a level and its half are held.
    const QSize fullSize = image.size();
    QImage level = std::move(image);
    int nextTile = 1;
    int levels = 0;
    for (;;) {
        cutTiles(level, gridFolder, &nextTile);
        ++levels;
        const int width = level.width() / 2;
        const int height = level.height() / 2;
        if (levels == kMaxLevels || static_cast<qint64>(width) * height < kMinLevelArea)
            break;
        level = level.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    saveJpeg(level.scaled(thumbnailSize(level.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
             inFolder(gridFolder, QStringLiteral("thumbnail.jpg")));
    writeIndex(gridFolder, nextTile, levels, fullSize);
    return true;
}

bool RebuildImageGrids(const QString &baseFolder)
{
    const QDir base(baseFolder);
    const QString gridsFolder = base.filePath(QStringLiteral("imagegrid"));
    QDir grids(gridsFolder);
    if (grids.exists() && !grids.removeRecursively())
        return false;
    if (!base.mkdir(QStringLiteral("imagegrid")))
        return false;

    const QDir images(base.filePath(QStringLiteral("image")));
    for (const QFileInfo &file : images.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (IsMapImageFile(file.fileName()))
            BuildImageGrid(file.filePath(), inFolder(gridsFolder, file.fileName()));
    }
    return true;
}

QString FullImagePath(const QString &gridFolder)
{
    const QString full = fullPath(gridFolder);
    if (QFileInfo(full).isFile() || rebuildFull(gridFolder))
        return full;
    return {};
}

QString AddMapImageFile(const QString &sourceFile, const QString &targetFolder)
{
    const QFileInfo source(sourceFile);
    const QDir target(targetFolder);
    const QString title = source.completeBaseName();
    const QString extension = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    QString name = source.fileName();
    for (int attempt = 1; target.exists(name); ++attempt) {
        if (attempt > 1000)
            return {};
        name = title + QString::number(attempt) + extension;
    }
    return QFile::copy(source.filePath(), target.filePath(name)) ? name : QString();
}

bool IsMapImageFile(const QString &path)
{
    const QByteArray extension = QFileInfo(path).suffix().toLower().toLatin1();
    for (const MapImageType &type : kMapImageTypes) {
        if (extension == type.extension)
            return QImageReader::supportedImageFormats().contains(type.format);
    }
    return false;
}

std::optional<ImageGridLayout_S> ReadImageGridLayout(const QString &gridFolder)
{
    GridIndex index;
    if (!readIndex(gridFolder, &index))
        return std::nullopt;
    return ImageGridLayout_S{index.tileSize, index.width, index.height, index.levels};
}

QString ImageGridTilePath(const QString &gridFolder, int number)
{
    return tilePath(gridFolder, number);
}

} // namespace pictrail
