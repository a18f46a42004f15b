/*
 * CImgViewer decodes its photo file on the first paint after a path is set. The image is scaled
 * down to no more than the screen needs and painted centred in a white frame; a file that cannot
 * be read gets a warning and a message instead. One process-wide record holds the last path
 * decoded and its image, so a second viewer of the same photo reuses that decoding. showPhoto and
 * releaseImage both clear the viewer's own decoded state. releaseImage also empties the shared
 * record when it holds this photo, so a file about to be rewritten is read afresh. The smoothly
 * scaled pixmap is kept and rebuilt only when the drawn size changes.
 */
#include "image_viewer_p.h"

#include "photo_texts_p.h"

#include "core/ui_text.h"
#include "imaging/photo_files.h"

#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTransform>

#include <algorithm>

namespace pictrail {

namespace {

constexpr int kMargin = 10;
constexpr int kFrame = 5;
constexpr int kThinFrame = 2;
constexpr int kSmallPhoto = 150;
// The largest decoded side: more pixels than any screen shows cost memory and time for nothing.
constexpr int kMaxDecodedSide = 4096;
// Passed to QImageReader::setAllocationLimit, which counts megabytes; a decode needing more fails
// and shows as unavailable.
constexpr int kDecodeLimitMegabytes = 1024;

// The last photo decoded, shared by the viewers: both panes show the current photo, and one
// decoding serves them both.
struct LastDecoded_S {
    QString path;
    QImage image;
};

LastDecoded_S &lastDecoded()
{
    // A function-local static built on first use. It holds at most one photo, replaced by each new
    // decode.
    static LastDecoded_S last;
    return last;
}

} // namespace

CImgViewer::CImgViewer(QWidget *parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Dark);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CImgViewer::showPhoto(const QString &path)
{
    // The same path keeps the current decoding and its scaled pixmap.
    if (path == m_path)
        return;
    m_path = path;
    dropDecoded();
}

void CImgViewer::releaseImage()
{
    // The shared record is cleared only when it holds this photo, so another photo's decoding
    // stays in place.
    if (lastDecoded().path == m_path)
        lastDecoded() = {};
    dropDecoded();
}

void CImgViewer::dropDecoded()
{
    m_decoded = false;
    m_image = QImage();
    m_scaled = QPixmap();
    update();
}

void CImgViewer::decode()
{
    // Set first, so an empty path or a failed read is not retried on every paint; only dropDecoded
    // clears it.
    m_decoded = true;
    if (m_path.isEmpty())
        return;
    if (lastDecoded().path == m_path) {
        m_image = lastDecoded().image;
        return;
    }
    QImageReader reader(m_path);
    reader.setDecideFormatFromContent(true);
    // Photos taken sideways were turned upright in the file when they were added, unless that would have
    // cost quality: those are turned here.
    reader.setAutoTransform(false);
    reader.setAllocationLimit(kDecodeLimitMegabytes);
    const QSize size = reader.size();
    const int turn = SidewaysTurn(reader);
    // Worked limit: a 1920x1080 screen at ratio 2 is 3840x2160 device pixels, so the limit is 3840
    // and a 6000x4000 photo is read as 3840x2560. Without a screen the limit stays 4096.
    int limit = kMaxDecodedSide;
    if (const QScreen *shown = screen()) {
        const QSize pixels = shown->size() * shown->devicePixelRatio();
        limit = std::min(limit, std::max(pixels.width(), pixels.height()));
    }
    if (size.isValid() && (size.width() > limit || size.height() > limit))
        reader.setScaledSize(size.scaled(limit, limit, Qt::KeepAspectRatio));
    if (!reader.read(&m_image))
        m_image = QImage();
    else if (turn != 0)
        m_image = m_image.transformed(QTransform().rotate(turn));
    // A failed read is stored too, as a null image, so another viewer of the same path does not
    // try the file again.
    lastDecoded() = {m_path, m_image};
}

void CImgViewer::paintEvent(QPaintEvent *)
{
    if (m_path.isEmpty())
        return;
    if (!m_decoded)
        decode();
    QPainter painter(this);
    const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (area.width() <= 0 || area.height() <= 0)
        return;

    if (m_image.isNull()) {
        // The file is gone or does not decode: its frame, and a word why it is empty.
        painter.setPen(QPen(Qt::white, kThinFrame));
        painter.drawRect(area.adjusted(kThinFrame / 2, kThinFrame / 2, -kThinFrame / 2, -kThinFrame / 2));
        const int iconSide = std::min({32, area.width() / 2, area.height() / 2});
        // The icon is centred horizontally with its bottom at the area's middle, at most 32 pixels
        // a side. The message starts 4 pixels below it.
        const QRect iconRect(area.center().x() - iconSide / 2, area.center().y() - iconSide, iconSide, iconSide);
        style()->standardIcon(QStyle::SP_MessageBoxWarning).paint(&painter, iconRect);
        const QRect textRect(area.left(), iconRect.bottom() + 4, area.width(), area.bottom() - iconRect.bottom() - 4);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         UiText(kPhotoTextPhotoUnavailable));
        return;
    }

    const QSize drawn = m_image.size().scaled(area.size(), Qt::KeepAspectRatio);
    const QRect target(area.x() + (area.width() - drawn.width()) / 2, area.y() + (area.height() - drawn.height()) / 2,
                       drawn.width(), drawn.height());
    // A photo drawn 150 pixels or less on either side gets the 2-pixel frame; larger ones get the
    // 5-pixel frame.
    const int frame = drawn.width() <= kSmallPhoto || drawn.height() <= kSmallPhoto ? kThinFrame : kFrame;
    painter.fillRect(target.adjusted(-frame, -frame, frame, frame), Qt::white);

    const qreal ratio = devicePixelRatioF();
    // The pixmap is made in device pixels and tagged with the ratio, so it draws at the logical
    // size of `drawn` and stays sharp. For example, 400x300 drawn at ratio 1.5 is scaled to
    // 600x450.
    const QSize pixels = (QSizeF(drawn) * ratio).toSize();
    if (m_scaled.size() != pixels) {
        m_scaled = QPixmap::fromImage(m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
    }
    painter.drawPixmap(target.topLeft(), m_scaled);
}

} // namespace pictrail
