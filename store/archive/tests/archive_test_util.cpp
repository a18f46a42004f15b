/*
 * Helpers shared by the archive tests: running shell commands and quoting paths for them, listing
 * a folder tree together with file contents, writing ZIP files with libzip from entry specs, and
 * reading the general-purpose flags straight from an archive's central directory bytes. runCommand
 * and writeZip throw std::runtime_error when the system or libzip refuses, so a test fails loudly
 * instead of going on with a half-made fixture.
 */
#include "archive_test_util.h"

#include "testsupport/testsupport.h"

#include <zip.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>

namespace pictrail::testing {

namespace fs = std::filesystem;

std::string runCommand(const std::string &command, int *status)
{
    std::string output;
    // popen captures only standard output; callers append 2>&1 when they need the error text.
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run " + command);
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    // pclose returns a wait status; a command that did not exit normally, for instance one killed
    // by a signal, reports -1 instead of an exit code.
    const int result = pclose(pipe);
    if (status != nullptr)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

std::string quoted(const fs::path &path)
{
    // Single quotes turn off all shell expansion; an embedded quote closes the string, adds an
    // escaped quote and reopens it, so it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : path.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::map<std::string, std::string> snapshot(const fs::path &root)
{
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(root).generic_string();
        // The link test must come first because is_directory follows links and would report a
        // folder link as "dir"; the iterator itself does not descend into linked folders.
        if (it->is_symlink())
            tree[name] = "link";
        else if (it->is_directory())
            tree[name] = "dir";
        else {
            const std::vector<std::uint8_t> bytes = readBytes(it->path());
            tree[name] = std::string(bytes.begin(), bytes.end());
        }
    }
    return tree;
}

void writeZip(const fs::path &path, const std::vector<ZipEntrySpec> &entries)
{
    int error = 0;
    // ZIP_TRUNCATE replaces any archive already at the path.
    zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        throw std::runtime_error("cannot create " + path.string());
    for (const ZipEntrySpec &entry : entries) {
        zip_int64_t index = -1;
        if (entry.folder) {
            index = zip_dir_add(archive, entry.name.c_str(), 0);
        } else {
            // With a free flag of 0 libzip does not free the data; it is read at zip_close, while
            // `entries` is still alive.
            zip_source_t *source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, 0);
            if (index < 0)
                zip_source_free(source);
            else if (entry.stored)
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        if (index < 0)
            throw std::runtime_error("libzip refused the entry " + entry.name);
        if (entry.setAttributes)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, entry.system,
                                             entry.attributes);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write " + path.string());
}

std::map<std::string, std::uint16_t> centralDirectoryFlags(const fs::path &archive)
{
    const std::vector<std::uint8_t> bytes = readBytes(archive);
    auto le16 = [&](std::size_t at) { return static_cast<std::uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8)); };
    std::map<std::string, std::uint16_t> flags;
    // Every offset is tried for the central directory header signature "PK\1\2"; 46 bytes is the
    // fixed part of that header, with the flags at offset 8, the name length at 28 and the name
    // right after.
    for (std::size_t at = 0; at + 46 <= bytes.size(); ++at) {
        if (bytes[at] != 'P' || bytes[at + 1] != 'K' || bytes[at + 2] != 1 || bytes[at + 3] != 2)
            continue;
        const std::size_t nameLength = le16(at + 28);
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at + 46);
        flags[std::string(first, first + static_cast<std::ptrdiff_t>(nameLength))] = le16(at + 8);
    }
    return flags;
}

} // namespace pictrail::testing
