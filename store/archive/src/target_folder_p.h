#pragma once

#include "archive/project_archive.h"

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pictrail::archive_detail {

// An entry name taken apart into its components.
struct EntryPath {
    std::vector<std::string> parts;
    bool folder = false; // the name ended with a separator
};

// Both "/" and "\" separate components. None when the name could reach outside the folder it is
// extracted into or is no plain relative name: empty, absolute, a "." or ".." component, an
// empty component, a drive letter ("C:"), a control character.
std::optional<EntryPath> ParseEntryName(std::string name);

// The extraction target. Every folder and file is created relative to a descriptor of its parent
// with links refused at each step, so neither a hostile name nor a link that something placed
// in the folder can lead a write outside it. Extracted bytes are counted as they are written.
class TargetFolder {
public:
    TargetFolder(const QString &folder, const ArchiveLimits &limits);
    ~TargetFolder();
    TargetFolder(const TargetFolder &) = delete;
    TargetFolder &operator=(const TargetFolder &) = delete;

    ArchiveResult open();
    ArchiveResult makeFolder(const EntryPath &path, std::optional<std::time_t> modified);
    ArchiveResult beginFile(const EntryPath &path);
    ArchiveResult write(const char *data, std::size_t size);
    ArchiveResult endFile(std::optional<std::time_t> modified);
    // Gives the folders their recorded times, which creating their contents has changed since.
    void finish();

private:
    ArchiveResult enterFolder(const std::vector<std::string> &parts, std::size_t count);
    int folderDescriptor() const { return m_folderFd >= 0 ? m_folderFd : m_rootFd; }
    bool refreshSpace();
    ArchiveResult reserve(std::size_t size);

    std::filesystem::path m_path;
    ArchiveLimits m_limits;
    int m_rootFd = -1;
    // The folder entered last, kept open because the entries of one folder usually follow each
    // other; -1 stands for the target folder itself.
    int m_folderFd = -1;
    std::vector<std::string> m_folderParts;
    int m_fileFd = -1;
    std::int64_t m_written = 0;
    std::int64_t m_unchecked = 0; // bytes that may still be written before the free space is asked again
    std::vector<std::pair<EntryPath, std::time_t>> m_folderTimes;
};

} // namespace pictrail::archive_detail
