#include "imaging/resized_copy.h"

#include "photo_exif_p.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <cstdint>

// exiv2 0.27 hands its images out as std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace pictrail {

namespace {

constexpr int kJpegQuality = 98;

// A JPEG is decoded at 1/2, 1/4 or 1/8 of its size in the DCT when that still leaves twice the
// pixels of the copy for the smooth scaling: most of a 12-megapixel photo is never decoded whole.
QSize jpegDecodeSize(QSize stored, QSize copy)
{
    for (const int denominator : {8, 4, 2}) {
        const QSize reduced(stored.width() / denominator, stored.height() / denominator);
        if (reduced.width() >= 2 * copy.width() && reduced.height() >= 2 * copy.height())
            return reduced;
    }
    return stored;
}

bool copyUnchanged(const QString &photoPath, const QString &target)
{
    QFile in(photoPath);
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    constexpr qint64 kChunk = qint64{1} << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return false;
    }
    return out.commit();
}

// The encoded copy with the photo's metadata put in. When exiv2 cannot read the photo's metadata or
// write them into the copy, the copy goes without them: its pixels are what the package needs.
QByteArray withMetadataOf(const QString &photoPath, const QByteArray &encoded, int exivType)
{
    try {
        exif::Complaints ignored;
        const std::unique_ptr<Exiv2::Image> source = exif::openFile(photoPath);
        if (!source)
            return encoded;
        source->readMetadata();
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(encoded.constData());
        const std::unique_ptr<Exiv2::Image> copy = exif::openCopy(exif::Bytes(bytes, bytes + encoded.size()), exivType);
        if (!copy)
            return encoded;
        copy->setExifData(source->exifData());
        copy->setIptcData(source->iptcData());
        copy->setXmpData(source->xmpData());
        copy->writeMetadata();
        const exif::Bytes written = exif::contentsOf(*copy);
        if (written.empty())
            return encoded;
        return {reinterpret_cast<const char *>(written.data()), static_cast<qsizetype>(written.size())};
    } catch (const std::exception &) {
        return encoded;
    }
}

} // namespace

QSize ResizedPhotoSize(QSize size, int greatestSide)
{
    const std::int64_t w = size.width();
    const std::int64_t h = size.height();
    const std::int64_t m = greatestSide;
    if (h < w && m < w)
        return {greatestSide, static_cast<int>(m * h / w)};
    if (h >= w && m < h)
        return {static_cast<int>(m * w / h), greatestSide};
    return size;
}

bool SaveResizedPhotoCopy(const QString &photoPath, const QString &target, int greatestSide)
{
    if (greatestSide < 0)
        return false;
    if (greatestSide == 0)
        return copyUnchanged(photoPath, target);

    QImageReader reader(photoPath);
    reader.setAutoTransform(false);
    // The container decides, not the name: a TIFF called ".jpg" is read, and written, as a TIFF.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    int exivType = 0;
    if (format == "jpeg")
        exivType = Exiv2::ImageType::jpeg;
    else if (format == "tiff")
        exivType = Exiv2::ImageType::tiff;
    else
        return false;
    const QSize stored = reader.size();
    if (stored.width() <= 0 || stored.height() <= 0)
        return false;
    const QSize copySize = ResizedPhotoSize(stored, greatestSide);
    if (copySize.width() <= 0 || copySize.height() <= 0)
        return false;
    if (format == "jpeg") {
        const QSize decodeSize = jpegDecodeSize(stored, copySize);
        if (decodeSize != stored)
            reader.setScaledSize(decodeSize);
    }
    QImage image = reader.read();
    if (image.isNull())
        return false;
    if (!image.hasAlphaChannel() && image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB32);
    else if (image.hasAlphaChannel() && image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
    if (image.size() != copySize)
        image = image.scaled(copySize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(kJpegQuality);
    if (!writer.write(image))
        return false;
    buffer.close();

    QSaveFile out(target);
    const QByteArray file = withMetadataOf(photoPath, encoded, exivType);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size() && out.commit();
}

} // namespace pictrail
