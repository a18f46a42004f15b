/*
 * Holds an exclusive lock on a file through one open descriptor, or -1 when it holds none. On
 * Windows the read-write handle itself is the lock; elsewhere it is a non-blocking flock on a
 * read-only descriptor. The object releases its descriptor on destruction, and a move hands the
 * descriptor over. isHeldElsewhere probes a path by trying to lock it, and IsAbandonedFolder
 * builds on that probe.
 */
#include "core/file_lock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <utility>

#if defined(_WIN32)
#  include <io.h>
#else
#  include <fcntl.h>
#  include <sys/file.h>
#  include <unistd.h>
#endif

namespace pictrail {

#if defined(_WIN32)
// Windows refuses a second writer of an open file by itself; the lock is the open handle.
bool FileLock_C::tryLock(const QString &path)
{
    // Any lock already held is dropped first, so a failed attempt leaves the object holding
    // nothing.
    unlock();
    m_handle = _wopen(reinterpret_cast<const wchar_t *>(path.utf16()), _O_RDWR);
    return m_handle >= 0;
}

void FileLock_C::unlock()
{
    if (m_handle >= 0)
        _close(m_handle);
    m_handle = -1;
}
#else
bool FileLock_C::tryLock(const QString &path)
{
    unlock();
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return false;
    // LOCK_NB makes a lock held through another descriptor fail at once instead of waiting.
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        ::close(handle);
        return false;
    }
    m_handle = handle;
    return true;
}

void FileLock_C::unlock()
{
    if (m_handle >= 0) {
        ::flock(m_handle, LOCK_UN);
        ::close(m_handle);
    }
    m_handle = -1;
}
#endif

FileLock_C::~FileLock_C()
{
    unlock();
}

FileLock_C::FileLock_C(FileLock_C &&other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}

FileLock_C &FileLock_C::operator=(FileLock_C &&other) noexcept
{
    if (this != &other) {
        unlock();
        m_handle = std::exchange(other.m_handle, -1);
    }
    return *this;
}

bool FileLock_C::isHeldElsewhere(const QString &path)
{
    if (!QFile::exists(path))
        return false;
    FileLock_C probe;
    return !probe.tryLock(path);
}

bool IsAbandonedFolder(const QString &folder, const QString &lockFile)
{
    // A missing lock file counts as not held, so then only the folder's age decides: it must be
    // unchanged for at least a minute.
    constexpr qint64 kFreshSeconds = 60;
    return !FileLock_C::isHeldElsewhere(lockFile) &&
           QFileInfo(folder).lastModified().secsTo(QDateTime::currentDateTime()) >= kFreshSeconds;
}

} // namespace pictrail
