#include "photo_thumbnails_p.h"

#include "imaging/photo_files.h"
#include "photo/photo_manager.h"

#include <algorithm>

namespace pictrail {

namespace {

// Enough for several thousand grid pictures; the cache's cost is in kilobytes.
constexpr int kCacheKilobytes = 64 * 1024;

QImage scaledTo(const QImage &image, int height)
{
    if (image.isNull() || image.height() <= height)
        return image;
    return image.scaledToHeight(height, Qt::SmoothTransformation);
}

} // namespace

PhotoThumbnails_C::PhotoThumbnails_C(int height, std::function<void()> ready)
    : m_height(height), m_ready(std::move(ready)), m_images(kCacheKilobytes)
{
    // Two readers keep the disk busy without taking the machine from the user.
    m_pool.setMaxThreadCount(2);
}

PhotoThumbnails_C::~PhotoThumbnails_C()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QImage PhotoThumbnails_C::get(const CPhoto &photo)
{
    if (const QImage *image = m_images.object(photo.path))
        return *image;
    if (!photo.thumbnail.isNull()) {
        const QImage image = scaledTo(photo.thumbnail, m_height);
        m_images.insert(photo.path, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
        return image;
    }
    if (m_failed.contains(photo.path) || m_pending.contains(photo.path))
        return {};
    m_pending.insert(photo.path);
    const QString path = photo.path;
    const int height = m_height;
    const int epoch = m_epoch;
    m_pool.start([this, path, height, epoch] {
        const QImage image = scaledTo(MakePhotoThumbnail(path), height);
        QMetaObject::invokeMethod(
            this, [this, path, image, epoch] { arrived(path, image, epoch); }, Qt::QueuedConnection);
    });
    return {};
}

void PhotoThumbnails_C::arrived(const QString &path, const QImage &image, int epoch)
{
    m_pending.remove(path);
    // A picture of the file as it was before a drop is not kept; the next use asks again.
    if (epoch == m_epoch) {
        if (image.isNull())
            m_failed.insert(path);
        else
            m_images.insert(path, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    }
    if (m_ready)
        m_ready();
}

void PhotoThumbnails_C::drop(const QString &path)
{
    m_images.remove(path);
    m_failed.remove(path);
    ++m_epoch;
}

} // namespace pictrail
