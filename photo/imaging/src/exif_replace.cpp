#include "photo_replace_p.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace pictrail::replace {

namespace {

// Larger than any photo a camera or scanner makes; a bigger file is not read into memory.
constexpr off_t kMaxPhotoBytes = off_t{1} << 30;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Removes the side file unless it became the photo.
class SideFile {
public:
    explicit SideFile(std::string path) : m_path(std::move(path)) {}
    ~SideFile()
    {
        if (!m_kept)
            ::unlink(m_path.c_str());
    }
    SideFile(const SideFile &) = delete;
    SideFile &operator=(const SideFile &) = delete;
    void keep() { m_kept = true; }

private:
    std::string m_path;
    bool m_kept = false;
};

bool readAll(int fd, off_t expected, Bytes *bytes)
{
    bytes->clear();
    bytes->reserve(static_cast<std::size_t>(expected));
    std::uint8_t chunk[1 << 16];
    while (true) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (static_cast<off_t>(bytes->size()) + got > kMaxPhotoBytes)
            return false;
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
}

bool writeAll(int fd, const Bytes &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool readFile(const std::string &path, Bytes *bytes)
{
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    return fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
           readAll(fd.get(), info.st_size, bytes);
}

std::string folderOf(const std::string &file)
{
    const std::size_t slash = file.rfind('/');
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}

// Root may write anything; a file or folder the user marked read-only stays untouched all the same.
bool writable(const std::string &path, const struct stat &info, int mode)
{
    return ::access(path.c_str(), mode) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Makes the rename itself durable; the photo is whole either way, so a failure here changes nothing.
void syncFolder(const std::string &folder)
{
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

} // namespace

PhotoWrite Load(const QString &path, Photo_S *photo)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty())
        return PhotoWrite::CannotRead;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(encoded.constData(), nullptr), &std::free);
    if (!resolved)
        return PhotoWrite::CannotRead;
    photo->target = resolved.get();

    struct stat info {};
    if (::stat(photo->target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxPhotoBytes)
        return PhotoWrite::CannotRead;
    // Not blocking on a pipe put in the file's place since the check above.
    const Descriptor fd(::open(photo->target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0 || ::fstat(fd.get(), &photo->info) != 0 || !S_ISREG(photo->info.st_mode) ||
        !readAll(fd.get(), photo->info.st_size, &photo->bytes))
        return PhotoWrite::CannotRead;
    return PhotoWrite::Ok;
}

PhotoWrite Replace(const Photo_S &photo, const char *suffix, const Bytes &contents, const Check &check)
{
    const std::string folder = folderOf(photo.target);
    const std::string side = photo.target + suffix;
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0 || !writable(folder, folderInfo, W_OK | X_OK))
        return PhotoWrite::CannotWrite;
    if (!writable(photo.target, photo.info, W_OK))
        return PhotoWrite::CannotReplace;

    // Left over from a crash: removed rather than opened, so a link of that name leads nowhere.
    struct stat stale {};
    if (::lstat(side.c_str(), &stale) == 0 && (S_ISDIR(stale.st_mode) || ::unlink(side.c_str()) != 0))
        return PhotoWrite::CannotWrite;

    Descriptor fd(::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (fd.get() < 0)
        return PhotoWrite::CannotWrite;
    SideFile guard(side);
    // The owner first: changing it clears set-id bits that the mode would carry.
    const bool owned = ::geteuid() != 0 || ::fchown(fd.get(), photo.info.st_uid, photo.info.st_gid) == 0;
    if (!writeAll(fd.get(), contents) || !owned || ::fchmod(fd.get(), photo.info.st_mode & 07777) != 0 ||
        ::fsync(fd.get()) != 0 || !fd.close())
        return PhotoWrite::CannotWrite;

    Bytes written;
    if (!readFile(side, &written) || written != contents || !check(written))
        return PhotoWrite::CannotWrite;

    // Another program may have changed the photo meanwhile; its change is not overwritten.
    struct stat now {};
    if (::stat(photo.target.c_str(), &now) != 0 || !sameFile(now, photo.info))
        return PhotoWrite::CannotReplace;
    if (::rename(side.c_str(), photo.target.c_str()) != 0)
        return PhotoWrite::CannotReplace;
    guard.keep();
    syncFolder(folder);
    return PhotoWrite::Ok;
}

} // namespace pictrail::replace
