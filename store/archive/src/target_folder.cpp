/*
 * Checks entry names and writes extracted entries below a root folder through directory
 * descriptors. A TargetFolder is opened first, then takes makeFolder calls or beginFile, write and
 * endFile in turn, and finish at the end. Each folder is reached by creating and opening every
 * component relative to its parent without following links, and the last opened folder is kept for
 * the entries that follow in it. Each write is charged against the total byte limit and against
 * free space, which is asked again every few MiB; folder times are collected and applied by
 * finish.
 */
#include "target_folder_p.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace pictrail::archive_detail {

namespace {

// The free space is asked again after this many bytes, so a disk that other programs fill at
// the same time is noticed before we have written much more than this.
constexpr std::int64_t kSpaceCheckInterval = std::int64_t{4} << 20;

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Tells why an openat with O_NOFOLLOW failed: a link in that place makes the entry unsafe,
// anything else is a write failure.
bool isLink(int folderFd, const std::string &name)
{
    struct stat info {};
    return fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Resets to -1 so a later call or the destructor does not close the same number twice.
void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void setTimes(int fd, std::time_t modified)
{
    // Times are a courtesy to the user; a file system that cannot keep them still holds the data.
    const struct timespec times[2] = {{0, UTIME_NOW}, {modified, 0}};
    futimens(fd, times);
}

} // namespace

// Splits a slash-separated name into parts; a trailing slash marks a folder. "a/b/" gives a folder
// with parts a and b, while "/x", "a//b", "../x", a part with a control byte, and a first part
// such as "C:" are refused.
std::optional<EntryPath> ParseEntryName(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    EntryPath path;
    if (!name.empty() && name.back() == '/') {
        path.folder = true;
        name.pop_back();
    }
    if (name.empty() || name.front() == '/')
        return std::nullopt;
    std::size_t start = 0;
    // Ends once start passes the end; a second trailing slash leaves an empty last part, which is
    // refused.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
        for (const char c : part) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F)
                return std::nullopt;
        }
        path.parts.push_back(std::move(part));
        start = end + 1;
    }
    const std::string &first = path.parts.front();
    if (first.size() >= 2 && isAsciiLetter(first[0]) && first[1] == ':')
        return std::nullopt;
    return path;
}

TargetFolder::TargetFolder(const QString &folder, const ArchiveLimits &limits)
    : m_path(QFile::encodeName(folder).toStdString()), m_limits(limits)
{
}

TargetFolder::~TargetFolder()
{
    closeDescriptor(m_fileFd);
    closeDescriptor(m_folderFd);
    closeDescriptor(m_rootFd);
}

ArchiveResult TargetFolder::open()
{
    m_rootFd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return m_rootFd >= 0 ? ArchiveResult::Ok : ArchiveResult::CannotWriteTarget;
}

// Makes the first count parts the current folder, creating missing ones. If those parts are
// already open nothing happens, so files in one folder reuse its descriptor. Otherwise the walk
// restarts from the root, with the cached parts cleared first so a failure leaves no folder
// cached.
ArchiveResult TargetFolder::enterFolder(const std::vector<std::string> &parts, std::size_t count)
{
    if (m_folderParts.size() == count && std::equal(m_folderParts.begin(), m_folderParts.end(), parts.begin()))
        return ArchiveResult::Ok;
    closeDescriptor(m_folderFd);
    m_folderParts.clear();
    int current = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const int parent = current >= 0 ? current : m_rootFd;
        const std::string &name = parts[i];
        ArchiveResult failure = ArchiveResult::Ok;
        // An existing folder is accepted; a link or file of that name is caught by the openat
        // below.
        if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
            failure = ArchiveResult::CannotWriteTarget;
        int next = -1;
        if (failure == ArchiveResult::Ok) {
            next = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0)
                failure = isLink(parent, name) ? ArchiveResult::UnsafeEntry : ArchiveResult::CannotWriteTarget;
        }
        // Each parent is closed as soon as its child is open or the walk fails; the root
        // descriptor is never closed here.
        closeDescriptor(current);
        if (failure != ArchiveResult::Ok)
            return failure;
        current = next;
    }
    m_folderFd = current;
    m_folderParts.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(count));
    return ArchiveResult::Ok;
}

ArchiveResult TargetFolder::makeFolder(const EntryPath &path, std::optional<std::time_t> modified)
{
    const ArchiveResult entered = enterFolder(path.parts, path.parts.size());
    if (entered == ArchiveResult::Ok && modified)
        m_folderTimes.emplace_back(path, *modified);
    return entered;
}

ArchiveResult TargetFolder::beginFile(const EntryPath &path)
{
    // A disk already at or below the free-space reserve refuses the file before it is created.
    if (!refreshSpace())
        return ArchiveResult::TooLarge;
    const ArchiveResult entered = enterFolder(path.parts, path.parts.size() - 1);
    if (entered != ArchiveResult::Ok)
        return entered;
    const std::string &name = path.parts.back();
    // O_EXCL never follows a link in the last component and never reuses what is there.
    m_fileFd = openat(folderDescriptor(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fileFd >= 0)
        return ArchiveResult::Ok;
    return isLink(folderDescriptor(), name) ? ArchiveResult::UnsafeEntry : ArchiveResult::CannotWriteTarget;
}

// The budget is the free space above keepFreeBytes, at most 4 MiB: 10 MiB free with 8 MiB to keep
// gives 2 MiB, while 5 MiB free gives 0 and false.
bool TargetFolder::refreshSpace()
{
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(m_path, error);
    if (error) {
        // A file system that cannot tell its free space still reports a full disk on write.
        m_unchecked = kSpaceCheckInterval;
        return true;
    }
    const auto available = static_cast<std::int64_t>(std::min<std::uintmax_t>(space.available, INT64_MAX));
    m_unchecked = std::min(kSpaceCheckInterval, std::max<std::int64_t>(available - m_limits.keepFreeBytes, 0));
    return available > m_limits.keepFreeBytes;
}

// A request above the budget asks for the free space once more. Example: 100 KiB left and a 256
// KiB block trigger a refresh; a new 4 MiB budget then leaves 3.75 MiB.
ArchiveResult TargetFolder::reserve(std::size_t size)
{
    const auto wanted = static_cast<std::int64_t>(size);
    if (wanted > m_limits.maxTotalBytes - m_written)
        return ArchiveResult::TooLarge;
    if (wanted > m_unchecked) {
        refreshSpace();
        if (wanted > m_unchecked)
            return ArchiveResult::TooLarge;
    }
    m_unchecked -= wanted;
    m_written += wanted;
    return ArchiveResult::Ok;
}

ArchiveResult TargetFolder::write(const char *data, std::size_t size)
{
    const ArchiveResult reserved = reserve(size);
    if (reserved != ArchiveResult::Ok)
        return reserved;
    while (size > 0) {
        const ssize_t written = ::write(m_fileFd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // A full disk, quota or file-size limit counts as TooLarge, like the checks in
            // reserve.
            return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? ArchiveResult::TooLarge
                                                                        : ArchiveResult::CannotWriteTarget;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return ArchiveResult::Ok;
}

ArchiveResult TargetFolder::endFile(std::optional<std::time_t> modified)
{
    // The descriptor is dropped even when close fails.
    if (modified)
        setTimes(m_fileFd, *modified);
    const int closed = ::close(m_fileFd);
    m_fileFd = -1;
    return closed == 0 ? ArchiveResult::Ok : ArchiveResult::CannotWriteTarget;
}

// Folder times come last, after every file was created in them; with the cached folder closed,
// each enterFolder walks from the root again, and failures are skipped.
void TargetFolder::finish()
{
    closeDescriptor(m_folderFd);
    m_folderParts.clear();
    for (const auto &[path, modified] : m_folderTimes) {
        if (enterFolder(path.parts, path.parts.size()) == ArchiveResult::Ok)
            setTimes(folderDescriptor(), modified);
    }
}

} // namespace pictrail::archive_detail
