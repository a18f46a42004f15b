#pragma once

// Replacing a photo file without ever leaving it damaged or missing.

#include "imaging/photo_files.h"

#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pictrail::replace {

using Bytes = std::vector<std::uint8_t>;

struct Photo_S {
    std::string target; // the file itself, every symbolic link on the way resolved
    struct stat info {};
    Bytes bytes;
};

// Reads the photo behind `path`: CannotRead when it is missing, not a regular file or larger than any photo.
PhotoWrite Load(const QString &path, Photo_S *photo);

// Judges the side file as it was read back from the disk.
using Check = std::function<bool(const Bytes &written)>;

// Writes `contents` as the photo's path + `suffix` (a stale file of that name is removed, never followed),
// syncs it, gives it the photo's mode (and owner when run as root), reads it back for `check`, makes sure
// the photo is still the file that was loaded, and renames the side file over it. The side file never
// outlives a failure. A photo without any write permission bit, or one this process may not write, counts
// as read-only even for root; so does its folder.
PhotoWrite Replace(const Photo_S &photo, const char *suffix, const Bytes &contents, const Check &check);

} // namespace pictrail::replace
