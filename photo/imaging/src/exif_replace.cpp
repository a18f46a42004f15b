#include "photo_replace_p.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace pictrail::replace {

namespace {

// Larger than any photo a camera or scanner makes; a bigger file is not read into memory.
constexpr off_t kMaxPhotoBytes = off_t{1} << 30;

// Photos are read one after another into buffers of a few megabytes each. Handing a buffer on to the next
// photo spares the kernel finding and zeroing fresh pages for every one.
class BufferPool {
public:
    Bytes take()
    {
        const std::lock_guard lock(m_mutex);
        if (m_spare.empty())
            return {};
        Bytes buffer = std::move(m_spare.back());
        m_spare.pop_back();
        return buffer;
    }
    void give(Bytes &&buffer)
    {
        if (buffer.capacity() == 0 || buffer.capacity() > kLargestKept)
            return;
        const std::lock_guard lock(m_mutex);
        if (m_spare.size() < kKept)
            m_spare.push_back(std::move(buffer));
    }

private:
    static constexpr std::size_t kKept = 8; // more than photos are read at a time
    static constexpr std::size_t kLargestKept = std::size_t{64} << 20;
    std::mutex m_mutex;
    std::vector<Bytes> m_spare;
};

BufferPool &buffers()
{
    static BufferPool pool;
    return pool;
}

// Reads into the buffer's bytes as they stand: sized to the file, they are not zeroed first.
bool readAll(int fd, off_t expected, Bytes *bytes)
{
    bytes->resize(static_cast<std::size_t>(expected) + 1); // one more: a file that grew since is seen
    std::size_t done = 0;
    while (true) {
        if (done == bytes->size()) {
            if (done > static_cast<std::size_t>(kMaxPhotoBytes))
                return false;
            bytes->resize(std::min(done * 2, static_cast<std::size_t>(kMaxPhotoBytes) + 1));
        }
        const ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes->resize(done);
    return done <= static_cast<std::size_t>(kMaxPhotoBytes);
}

bool writeAll(int fd, View bytes)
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

// Appends the photo's bytes from `from` on: copied by the kernel inside the file system where it can, the
// rest from the bytes read (a file system without the call, or a photo cut short meanwhile, which the check
// before the rename then finds changed).
bool appendTail(const Photo_S &photo, std::size_t from, int to)
{
    std::size_t left = photo.bytes.size() - from;
#ifdef __linux__
    loff_t at = static_cast<loff_t>(from);
    while (left > 0 && photo.file.get() >= 0) {
        const ssize_t copied = ::copy_file_range(photo.file.get(), &at, to, nullptr, left, 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied <= 0)
            break;
        left -= static_cast<std::size_t>(copied);
    }
#endif
    return writeAll(to, View(photo.bytes).subspan(photo.bytes.size() - left));
}

// The side file as the disk holds it, mapped rather than read into a copy.
class Mapping {
public:
    Mapping(int fd, std::size_t size) : m_size(size)
    {
        if (size > 0)
            m_data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    }
    ~Mapping()
    {
        if (m_data != MAP_FAILED && m_data != nullptr)
            ::munmap(m_data, m_size);
    }
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;
    bool valid() const { return m_data != MAP_FAILED; }
    View view() const { return m_data == nullptr ? View() : View(static_cast<const std::uint8_t *>(m_data), m_size); }

private:
    void *m_data = nullptr;
    std::size_t m_size;
};

bool equalBytes(View a, View b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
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

// Renames `side` to `target` unless a file of that name was made meanwhile.
bool renameAsNew(const std::string &side, const std::string &target)
{
#ifdef __linux__
    return ::renameat2(AT_FDCWD, side.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
#else
    // A hard link fails where the name is taken; the side file's own name then goes.
    return ::link(side.c_str(), target.c_str()) == 0 && ::unlink(side.c_str()) == 0;
#endif
}

// Makes the renames durable; the photos are whole either way, so a failure here changes nothing.
void syncFolder(const std::string &folder)
{
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

} // namespace

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Descriptor::Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool Descriptor::close()
{
    return ::close(std::exchange(m_fd, -1)) == 0;
}

Photo_S::~Photo_S()
{
    buffers().give(std::move(bytes));
}

PhotoWrite Locate(const QString &path, Photo_S *photo)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty())
        return PhotoWrite::CannotRead;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(encoded.constData(), nullptr), &std::free);
    if (!resolved)
        return PhotoWrite::CannotRead;
    photo->target = resolved.get();
    if (::stat(photo->target.c_str(), &photo->info) != 0 || !S_ISREG(photo->info.st_mode) ||
        photo->info.st_size > kMaxPhotoBytes)
        return PhotoWrite::CannotRead;
    return PhotoWrite::Ok;
}

PhotoWrite Load(const QString &path, Photo_S *photo)
{
    if (const PhotoWrite located = Locate(path, photo); located != PhotoWrite::Ok)
        return located;
    // Not blocking on a pipe put in the file's place since the check above.
    photo->file = Descriptor(::open(photo->target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (photo->bytes.capacity() == 0)
        photo->bytes = buffers().take();
    if (photo->file.get() < 0 || ::fstat(photo->file.get(), &photo->info) != 0 || !S_ISREG(photo->info.st_mode) ||
        !readAll(photo->file.get(), photo->info.st_size, &photo->bytes))
        return PhotoWrite::CannotRead;
    return PhotoWrite::Ok;
}

Pending::~Pending()
{
    if (!m_side.empty())
        ::unlink(m_side.c_str());
}

Pending::Pending(Pending &&other) noexcept
    : m_target(std::move(other.m_target)), m_side(std::exchange(other.m_side, {})), m_info(other.m_info),
      m_exists(other.m_exists), m_file(std::move(other.m_file))
{
}

Pending &Pending::operator=(Pending &&other) noexcept
{
    if (this != &other) {
        if (!m_side.empty())
            ::unlink(m_side.c_str());
        m_target = std::move(other.m_target);
        m_side = std::exchange(other.m_side, {});
        m_info = other.m_info;
        m_exists = other.m_exists;
        m_file = std::move(other.m_file);
    }
    return *this;
}

PhotoWrite Prepare(const Photo_S &photo, const char *suffix, const NewFile_S &contents, const Check &check,
                   Pending *pending)
{
    const std::string folder = folderOf(photo.target);
    const std::string side = photo.target + suffix;
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0 || !writable(folder, folderInfo, W_OK | X_OK))
        return PhotoWrite::CannotWrite;
    if (photo.exists && !writable(photo.target, photo.info, W_OK))
        return PhotoWrite::CannotReplace;

    // Left over from a crash: removed rather than opened, so a link of that name leads nowhere.
    struct stat stale {};
    if (::lstat(side.c_str(), &stale) == 0 && (S_ISDIR(stale.st_mode) || ::unlink(side.c_str()) != 0))
        return PhotoWrite::CannotWrite;

    Pending made;
    made.m_file = Descriptor(::open(side.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (made.m_file.get() < 0)
        return PhotoWrite::CannotWrite;
    made.m_side = side;
    made.m_target = photo.target;
    made.m_info = photo.info;
    made.m_exists = photo.exists;
    const int fd = made.m_file.get();
    // The owner first: changing it clears set-id bits that the mode would carry.
    const bool owned = ::geteuid() != 0 || ::fchown(fd, photo.info.st_uid, photo.info.st_gid) == 0;
    if (!writeAll(fd, contents.head) || !appendTail(photo, contents.tailFrom, fd) || !owned ||
        ::fchmod(fd, photo.info.st_mode & 07777) != 0)
        return PhotoWrite::CannotWrite;
#ifdef __linux__
    // Under way while the others of the batch are made: the flush at the commit then finds little left to do.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif

    const View tail = View(photo.bytes).subspan(contents.tailFrom);
    const std::size_t size = contents.head.size() + tail.size();
    struct stat written {};
    if (::fstat(fd, &written) != 0 || static_cast<std::size_t>(written.st_size) != size)
        return PhotoWrite::CannotWrite;
    const Mapping mapping(fd, size);
    const View back = mapping.view();
    if (!mapping.valid() || !equalBytes(back.first(contents.head.size()), contents.head) ||
        !equalBytes(back.subspan(contents.head.size()), tail) || !check(back))
        return PhotoWrite::CannotWrite;
    *pending = std::move(made);
    return PhotoWrite::Ok;
}

std::vector<PhotoWrite> Commit(std::vector<Pending> &pending)
{
    std::vector<PhotoWrite> results(pending.size(), PhotoWrite::Ok);
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (::fsync(pending[i].m_file.get()) != 0 || !pending[i].m_file.close())
            results[i] = PhotoWrite::CannotWrite;
    }
    std::set<std::string> folders;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (results[i] != PhotoWrite::Ok)
            continue;
        Pending &write = pending[i];
        // Another program may have changed the photo meanwhile; its change is not overwritten.
        struct stat now {};
        const bool renamed = write.m_exists ? ::stat(write.m_target.c_str(), &now) == 0 &&
                                                  sameFile(now, write.m_info) &&
                                                  ::rename(write.m_side.c_str(), write.m_target.c_str()) == 0
                                            : renameAsNew(write.m_side, write.m_target);
        if (!renamed) {
            results[i] = PhotoWrite::CannotReplace;
            continue;
        }
        write.m_side.clear();
        folders.insert(folderOf(write.m_target));
    }
    for (const std::string &folder : folders)
        syncFolder(folder);
    pending.clear();
    return results;
}

PhotoWrite CommitOne(PhotoWrite prepared, Pending &pending)
{
    if (prepared != PhotoWrite::Ok)
        return prepared;
    std::vector<Pending> one;
    one.push_back(std::move(pending));
    return Commit(one).front();
}

PhotoWrite Replace(const Photo_S &photo, const char *suffix, const Bytes &contents, const Check &check)
{
    Pending pending;
    return CommitOne(Prepare(photo, suffix, {contents, photo.bytes.size()}, check, &pending), pending);
}

} // namespace pictrail::replace
