/*
 * Builds the cache's 32-pixel cells: two pictures drawn with QPainter at fixed indexes 0 and 1,
 * followed by one cell per system-pool icon that QImageReader can decode. Pool pictures pass
 * through toCell, which clears pure-white pixels and centres a scaled copy in an empty cell.
 * Lookups never fail: unknown names and out-of-range indexes fall back to the built-ins, so
 * callers can draw any name without checking.
 */
#include "icons/icon_pools.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace pictrail {

namespace {

// reset appends the place mark first and the route second, so these indexes hold only while that
// order is kept.
constexpr int kPlaceMarkIndex = 0;
constexpr int kRouteIndex = 1;
// Compared against the low 24 bits only, so a white pixel turns transparent whatever its alpha.
constexpr QRgb kMaskColour = 0xFFFFFF;

QImage emptyCell()
{
    QImage cell(IconImageCache::kCellSize, IconImageCache::kCellSize, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::transparent);
    return cell;
}

QPen roundPen(const QColor &colour, qreal width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QImage placeMarkPicture()
{
    QImage cell = emptyCell();
    QPainter painter(&cell);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pin;
    // Coordinates are in the 32-pixel cell: the pin's tip sits at the bottom centre and its round
    // head, 19 pixels wide, near the top.
    pin.moveTo(16, 30.5);
    pin.cubicTo(13.5, 24, 6.5, 19, 6.5, 12);
    pin.arcTo(QRectF(6.5, 2.5, 19, 19), 180, -180);
    pin.cubicTo(25.5, 19, 18.5, 24, 16, 30.5);
    pin.closeSubpath();
    painter.setPen(roundPen(QColor(140, 20, 20), 1.1));
    painter.setBrush(QColor(220, 50, 45));
    painter.drawPath(pin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(248, 248, 248));
    painter.drawEllipse(QPointF(16, 12), 4, 4);
    return cell;
}

QImage routePicture()
{
    QImage cell = emptyCell();
    QPainter painter(&cell);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath line;
    line.moveTo(6, 26);
    line.cubicTo(12, 26, 10, 17, 16, 16);
    // The route line is drawn twice, a 5-pixel dark stroke under a 3-pixel light one, giving an
    // outlined line; dots are then drawn at its two ends.
    line.cubicTo(22, 15, 20, 7, 26, 6);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(roundPen(QColor(13, 60, 130), 5));
    painter.drawPath(line);
    painter.setPen(roundPen(QColor(40, 130, 230), 3));
    painter.drawPath(line);
    painter.setPen(roundPen(QColor(20, 90, 40), 1.1));
    painter.setBrush(QColor(60, 180, 80));
    painter.drawEllipse(QPointF(6, 26), 3.5, 3.5);
    painter.setPen(roundPen(QColor(140, 20, 20), 1.1));
    painter.setBrush(QColor(230, 60, 50));
    painter.drawEllipse(QPointF(26, 6), 3.5, 3.5);
    return cell;
}

// White is the transparent colour of icon pictures (many are BMPs without alpha); a
// picture of another size is fitted into the cell keeping its proportions.
QImage toCell(QImage picture)
{
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // Setting the pixel to 0 makes it fully transparent black, which stays a valid value
            // after the premultiplied conversion below.
            if ((line[x] & 0xFFFFFF) == kMaskColour)
                line[x] = 0;
        }
    }
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.size() == QSize(IconImageCache::kCellSize, IconImageCache::kCellSize))
        return picture;
    // For example a 64x16 picture becomes 32x8 and is drawn at (0, 12); integer division puts an
    // odd leftover pixel on the far side.
    const QImage scaled = picture.scaled(IconImageCache::kCellSize, IconImageCache::kCellSize, Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
    QImage cell = emptyCell();
    QPainter painter(&cell);
    painter.drawImage((IconImageCache::kCellSize - scaled.width()) / 2,
                      (IconImageCache::kCellSize - scaled.height()) / 2, scaled);
    return cell;
}

} // namespace

IconImageCache::IconImageCache()
{
    reset();
}

void IconImageCache::reset()
{
    m_images.clear();
    m_indexes.clear();
    m_images.append(placeMarkPicture());
    m_images.append(routePicture());
    // Set before any pool icon, so a pool icon of this name, inserted later by rebuild, replaces
    // the mapping.
    m_indexes.insert(QStringLiteral("DefaultRouteIcon"), kRouteIndex);
}

void IconImageCache::rebuild(const SystemPoolIconMgr &system)
{
    reset();
    for (const QString &name : system.list()) {
        QImageReader reader(system.fileOf(name));
        // Orientation metadata is ignored, so the picture is used as stored.
        reader.setAutoTransform(false);
        const QImage picture = reader.read();
        // Undecodable files are skipped and get no index, so indexOf sends their names to the
        // place mark.
        if (picture.isNull())
            continue;
        m_indexes.insert(name, static_cast<int>(m_images.size()));
        m_images.append(toCell(picture));
    }
}

int IconImageCache::indexOf(const QString &name) const
{
    const auto found = m_indexes.constFind(name);
    if (found != m_indexes.constEnd())
        return found.value();
    // The comparison is case-sensitive: "route" gets the place mark.
    return name == QLatin1String("Route") ? kRouteIndex : kPlaceMarkIndex;
}

const QImage &IconImageCache::image(int index) const
{
    if (index < 0 || index >= count())
        return m_images.at(kPlaceMarkIndex);
    return m_images.at(index);
}

int IconImageCache::count() const
{
    return static_cast<int>(m_images.size());
}

} // namespace pictrail
