#pragma once

#include <QWidget>

#include <functional>

namespace pictrail {

class CPhotoManager;
class PhotoThumbnails_C;

// The strip of thumbnails: the current photo in the middle cell, its predecessors to the left
// and its successors to the right, as many as fit. Clicking a cell, the mouse wheel and the
// arrow keys choose another photo.
class CPhotoListWnd final : public QWidget {
public:
    CPhotoListWnd(const CPhotoManager &photos, PhotoThumbnails_C &thumbnails, QWidget *parent = nullptr);

    // Told the index of the photo the user chose.
    void setChooseHandler(std::function<void(int index)> handler) { m_choose = std::move(handler); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int cellWidth() const;
    int currentCellLeft() const;
    void choose(int index);

    const CPhotoManager &m_photos;
    PhotoThumbnails_C &m_thumbnails;
    std::function<void(int)> m_choose;
    int m_wheelAngle = 0;
};

// The strip's height, which the thumbnails it draws are made for.
inline constexpr int kPhotoStripHeight = 96;

} // namespace pictrail
