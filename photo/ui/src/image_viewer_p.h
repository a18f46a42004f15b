#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace pictrail {

// Draws one photo as large as the widget allows, proportions kept, in a white frame. The photo is
// decoded when it is first drawn (the viewers share the last one decoded) and kept until another
// photo is shown or the file is about to change.
class CImgViewer final : public QWidget {
public:
    explicit CImgViewer(QWidget *parent = nullptr);

    // The photo to draw; an empty path draws only the background.
    void showPhoto(const QString &path);
    const QString &photoPath() const { return m_path; }
    // Lets go of the decoded photo (before its file is rewritten); the next drawing reads it again.
    void releaseImage();

    QSize sizeHint() const override { return {320, 240}; }
    QSize minimumSizeHint() const override { return {80, 60}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void decode();
    void dropDecoded();

    QString m_path;
    bool m_decoded = false;
    QImage m_image;
    QPixmap m_scaled; // m_image smoothly scaled to the size it was last drawn at
};

} // namespace pictrail
