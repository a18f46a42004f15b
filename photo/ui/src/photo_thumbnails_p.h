#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>

namespace pictrail {

class CPhoto;

// Small pictures of the photos for the grid and the strip, made on first use and kept while
// memory allows. A photo whose own thumbnail is in memory is scaled from it at once; the others
// are read from their files on worker threads, so scrolling through thousands of photos never
// waits for a decoder.
class PhotoThumbnails_C final : public QObject {
public:
    // Pictures `height` pixels high; `ready` runs on this thread whenever one arrived.
    PhotoThumbnails_C(int height, std::function<void()> ready);
    ~PhotoThumbnails_C() override;
    PhotoThumbnails_C(const PhotoThumbnails_C &) = delete;
    PhotoThumbnails_C &operator=(const PhotoThumbnails_C &) = delete;

    // The photo's picture; a null image while it is being made, or when the file has none.
    QImage get(const CPhoto &photo);
    // The file changed (turned): its picture is made again on next use.
    void drop(const QString &path);

private:
    void arrived(const QString &path, const QImage &image, int epoch);

    int m_height;
    std::function<void()> m_ready;
    QCache<QString, QImage> m_images;
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    // Raised by every drop: a picture read before it may show the file as it was.
    int m_epoch = 0;
    QThreadPool m_pool;
};

} // namespace pictrail
