#pragma once

// Replacing photo files without ever leaving one damaged or missing, many at a time with one wait for the disk.

#include "imaging/photo_files.h"

#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pictrail::replace {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

// An open file, closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(Descriptor &&other) noexcept;
    Descriptor &operator=(Descriptor &&other) noexcept;
    int get() const { return m_fd; }
    bool close(); // false when closing reported an error (a write that never reached the disk)

private:
    int m_fd;
};

struct Photo_S {
    Photo_S() = default;
    ~Photo_S(); // hands the buffer on to the next photo read
    Photo_S(Photo_S &&) = default;
    Photo_S &operator=(Photo_S &&) = default;

    std::string target; // the file itself, every symbolic link on the way resolved
    struct stat info {};
    Bytes bytes;
    Descriptor file; // open for reading: the kernel copies the parts a rewrite keeps from here
    // False for a file about to be made (a new sidecar): `info` then holds the mode and owner it gets, and
    // the commit never puts it over a file of that name made meanwhile.
    bool exists = true;
};

// Finds the photo behind `path` and its state, reading nothing of it: CannotRead when it is missing, not a
// regular file or larger than any photo.
PhotoWrite Locate(const QString &path, Photo_S *photo);
// Locates and reads the photo.
PhotoWrite Load(const QString &path, Photo_S *photo);

// Judges the side file as it was read back from the disk.
using Check = std::function<bool(View written)>;

// A new photo file: `head`, then the photo's own bytes from `tailFrom` to its end (none when `tailFrom` is
// the photo's size). The tail is copied by the kernel from the photo's file, never through this process.
struct NewFile_S {
    View head;
    std::size_t tailFrom = 0;
};

// A side file written beside its photo and checked, waiting to be made durable and to take the photo's place.
// One that is never committed is removed.
class Pending {
public:
    Pending() = default;
    ~Pending();
    Pending(Pending &&other) noexcept;
    Pending &operator=(Pending &&other) noexcept;

private:
    friend PhotoWrite Prepare(const Photo_S &, const char *, const NewFile_S &, const Check &, Pending *);
    friend std::vector<PhotoWrite> Commit(std::vector<Pending> &);

    std::string m_target;
    std::string m_side;
    struct stat m_info {};
    bool m_exists = true;
    Descriptor m_file;
};

// Writes the new file as the photo's path + `suffix` (a stale file of that name is removed, never followed),
// gives it the photo's mode (and owner when run as root), starts writing it to the disk, reads it back and
// has `check` judge it. Anything but Ok leaves nothing behind. A photo without any write permission bit, or
// one this process may not write, counts as read-only even for root; so does its folder.
PhotoWrite Prepare(const Photo_S &photo, const char *suffix, const NewFile_S &contents, const Check &check,
                   Pending *pending);

// Makes every side file durable (each flushed after all were written, so the disk is waited for about once),
// then renames each over its photo unless the photo changed since it was read (its change is not overwritten),
// and makes the renames durable with one flush of each folder. A crash at any moment leaves every photo its
// old or its new self. The results are in the order of `pending`, which is left empty.
std::vector<PhotoWrite> Commit(std::vector<Pending> &pending);

// Commit of one write, when `prepared` (what Prepare gave it) is Ok; otherwise `prepared`.
PhotoWrite CommitOne(PhotoWrite prepared, Pending &pending);

// Prepare and Commit of one photo whose new contents are all in `contents`.
PhotoWrite Replace(const Photo_S &photo, const char *suffix, const Bytes &contents, const Check &check);

} // namespace pictrail::replace
