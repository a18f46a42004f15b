/*
 * Draws a strip of photo thumbnails with the current photo in a centred cell and its neighbours in
 * cells on either side. It turns clicks, wheel turns and keys into an index and hands it to the
 * choose handler. Every input path goes through choose, which drops indexes the manager has no
 * photo for. The widget never sets the current photo itself, so a new photo appears only after the
 * handler sets it and the strip repaints.
 */
#include "photo_strip_p.h"

#include "photo_cells_p.h"
#include "photo_texts_p.h"
#include "photo_thumbnails_p.h"

#include "core/ui_text.h"
#include "photo/photo_manager.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace pictrail {

namespace {

const QColor kCurrentFrame = QColor::fromRgba(0xff009eff);
constexpr int kCurrentFrameWidth = 2;
constexpr int kCellMargin = 2;
constexpr int kCurrentCellMargin = 8;
constexpr int kWheelStep = 120; // one notch

// Centres the image's aspect-preserving fit in the cell: a 300x400 picture in a 124x92 rect
// becomes 69x92 and is placed (124-69)/2 = 27 pixels in from the left.
QRect fitted(const QSize &image, const QRect &cell)
{
    const QSize size = image.scaled(cell.size(), Qt::KeepAspectRatio);
    return {cell.x() + (cell.width() - size.width()) / 2, cell.y() + (cell.height() - size.height()) / 2, size.width(),
            size.height()};
}

} // namespace

CPhotoListWnd::CPhotoListWnd(const CPhotoManager &photos, PhotoThumbnails_C &thumbnails, QWidget *parent)
    : QWidget(parent), m_photos(photos), m_thumbnails(thumbnails)
{
    setFixedHeight(kPhotoStripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setToolTip(UiText(kPhotoTextStripTip));
}

QSize CPhotoListWnd::sizeHint() const
{
    return {cellWidth() * 5, kPhotoStripHeight};
}

QSize CPhotoListWnd::minimumSizeHint() const
{
    return {cellWidth(), kPhotoStripHeight};
}

// Cells are 4:3 and as high as the strip.
int CPhotoListWnd::cellWidth() const
{
    // With the 96-pixel strip height this gives 128, and the int cast drops any fraction.
    return static_cast<int>(height() / 0.75);
}

int CPhotoListWnd::currentCellLeft() const
{
    return width() / 2 - cellWidth() / 2;
}

void CPhotoListWnd::paintEvent(QPaintEvent *)
{
    const int current = PhotoIndex(m_photos, m_photos.current());
    if (current < 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int cell = cellWidth();
    const int left = currentCellLeft();
    // Cells needed on each side to reach the edge: at width 600, (300-64)/128 + 1 = 2, so offsets
    // -2 to 2 are drawn and the outer ones are partly clipped.
    const int perSide = (width() / 2 - cell / 2) / cell + 1;
    for (int offset = -perSide; offset <= perSide; ++offset) {
        const CPhoto *photo = m_photos.photo(current + offset);
        if (photo == nullptr)
            continue;
        const QRect cellRect(left + offset * cell, 0, cell, height());
        const int margin = offset == 0 ? kCurrentCellMargin : kCellMargin;
        const QImage image = m_thumbnails.get(*photo);
        if (!image.isNull())
            painter.drawImage(fitted(image.size(), cellRect.adjusted(margin, margin, -margin, -margin)), image);
        if (offset == 0) {
            painter.setPen(QPen(kCurrentFrame, kCurrentFrameWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(cellRect.adjusted(1, 1, -1, -1));
        }
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CPhotoListWnd::choose(int index)
{
    if (m_photos.photo(index) != nullptr && m_choose)
        m_choose(index);
}

void CPhotoListWnd::mousePressEvent(QMouseEvent *event)
{
    const int current = PhotoIndex(m_photos, m_photos.current());
    if (current < 0 || event->button() != Qt::LeftButton)
        return;
    // Floor rather than truncation, so a click just left of the current cell counts as -1: with
    // left 236 and cell 128, x=200 gives -0.28, which floors to -1, while truncation would give 0
    // and the click would be ignored.
    const int offset =
        static_cast<int>(std::floor(static_cast<double>(event->position().x() - currentCellLeft()) / cellWidth()));
    if (offset != 0)
        choose(current + offset);
}

void CPhotoListWnd::wheelEvent(QWheelEvent *event)
{
    // Touch pads send small steps: a photo per whole notch.
    m_wheelAngle += event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // Integer division keeps the remainder: three touch pad events of 40 add up to 120 and move
    // one photo, and -50 gives 0 steps and keeps -50.
    const int steps = m_wheelAngle / kWheelStep;
    m_wheelAngle -= steps * kWheelStep;
    const int current = PhotoIndex(m_photos, m_photos.current());
    // A positive delta moves to an earlier photo, and the clamp stops fast turns at the first or
    // last photo so choose does not drop them.
    if (steps != 0 && current >= 0)
        choose(std::clamp(current - steps, 0, m_photos.count() - 1));
    event->accept();
}

void CPhotoListWnd::keyPressEvent(QKeyEvent *event)
{
    const int current = PhotoIndex(m_photos, m_photos.current());
    switch (event->key()) {
    case Qt::Key_Left:
        choose(current - 1);
        break;
    case Qt::Key_Right:
        choose(current + 1);
        break;
    case Qt::Key_Home:
        choose(0);
        break;
    case Qt::Key_End:
        choose(m_photos.count() - 1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace pictrail
