#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pictrail::testing {

inline QString qPath(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// Runs a shell command and returns what it printed on stdout; `status` gets its exit status.
std::string runCommand(const std::string &command, int *status = nullptr);
std::string quoted(const std::filesystem::path &path);

// Everything below `root`, by path relative to it: "dir", "link" or the file's content.
std::map<std::string, std::string> snapshot(const std::filesystem::path &root);

// An entry of an archive made for a test. libzip writes any name it is given, which is what the
// hostile archives need.
struct ZipEntrySpec {
    std::string name;
    std::string data;
    bool folder = false;
    bool setAttributes = false;
    std::uint8_t system = 0;
    std::uint32_t attributes = 0;
    bool stored = false;
};
void writeZip(const std::filesystem::path &path, const std::vector<ZipEntrySpec> &entries);

// The general-purpose flags of each central directory entry by name, read straight from the bytes.
std::map<std::string, std::uint16_t> centralDirectoryFlags(const std::filesystem::path &archive);

} // namespace pictrail::testing
