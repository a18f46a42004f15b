/*
 * Unpacks a project archive into a target folder, in one of two formats chosen by the file's
 * header: an older package of fixed-size header and entry records, or a ZIP archive read through
 * libzip. ExtractProjectArchive opens the file and a TargetFolder, picks the format, and calls
 * finish only if every entry succeeded. Both paths check each entry name with ParseEntryName and
 * feed the same TargetFolder calls: makeFolder for a folder, or beginFile, repeated write and
 * endFile for a file. ArchiveLimits supplies the cancel callback and the size limits, and the
 * first failing entry stops extraction with its outcome.
 */
#include "archive/project_archive.h"

#include "target_folder_p.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace pictrail {

using archive_detail::EntryPath;
using archive_detail::ParseEntryName;
using archive_detail::TargetFolder;

namespace {

// Layout of the older package: a 520-byte header with the entry count at byte 512 and the magic at
// 516, then one 780-byte record per entry. Each record holds the data offset and size as
// little-endian 32-bit integers at bytes 0 and 4, a path of up to 384 UTF-16LE units from byte 8,
// and a folder flag at byte 776.
constexpr std::uint32_t kLegacyMagic = 0x01AD8C12;
constexpr std::int64_t kLegacyHeaderSize = 520;
constexpr std::int64_t kLegacyCountOffset = 512;
constexpr std::int64_t kLegacyMagicOffset = 516;
constexpr std::int64_t kLegacyEntrySize = 780;
constexpr std::size_t kLegacyPathOffset = 8;
constexpr std::size_t kLegacyPathUnits = 384;
constexpr std::size_t kLegacyKindOffset = 776;
constexpr std::size_t kLegacyBlock = 8092;

// The end-of-central-directory record alone; anything shorter is no ZIP archive.
constexpr std::int64_t kMinimumZipSize = 22;
// 256 KiB, allocated once per archive and reused for every entry.
constexpr std::size_t kZipReadBlock = std::size_t{256} << 10;

// External attributes: Unix-like systems keep the st_mode bits in the upper half, DOS-like ones
// their attribute bits in the lowest byte.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixRegular = 0100000;
constexpr std::uint32_t kUnixFolder = 0040000;
constexpr std::uint32_t kDosFolder = 0x10;
constexpr std::uint32_t kDosDevice = 0x40;
constexpr std::uint32_t kDosReparsePoint = 0x400;

// Special covers anything that is neither a regular file nor a folder, such as links and devices;
// such entries are refused.
enum class EntryKind { File, Folder, Special };

// Only CannotReadArchive is marked as damage here; every other result carries ArchiveDamage::None.
ArchiveOutcome failed(ArchiveResult result, const QString &entry)
{
    return {result, entry, result == ArchiveResult::CannotReadArchive ? ArchiveDamage::Damaged : ArchiveDamage::None};
}

// For a read failure whose kind of damage is already known, such as a CRC mismatch or a file that
// is no ZIP archive.
ArchiveOutcome unreadable(ArchiveDamage damage, const QString &entry)
{
    return {ArchiveResult::CannotReadArchive, entry, damage};
}

// Assembled byte by byte, so the result does not depend on the host's byte order: bytes 01 02 00
// 00 give 0x201.
std::uint32_t littleEndian32(const unsigned char *bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// A stored value with the top bit set comes out negative here, which the callers' range checks
// reject.
std::int32_t littleEndianInt32(const unsigned char *bytes)
{
    return static_cast<std::int32_t>(littleEndian32(bytes));
}

// Fills exactly size bytes from the given offset, retrying on EINTR and continuing after short
// reads; end of file or any other error gives false. pread leaves the descriptor's position alone,
// so records and entry data can be read in any order.
bool readAt(int fd, void *buffer, std::size_t size, std::int64_t offset)
{
    auto *out = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t got = pread(fd, out, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

// Closes its descriptor on destruction unless release has handed it to another owner.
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
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Slashes only, so that a folder entry is told by its last character whatever separator it used.
std::string withSlashes(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// ---- legacy package ----

bool cancelled(const ArchiveLimits &limits)
{
    // Without a callback the extraction cannot be cancelled.
    return limits.cancelled && limits.cancelled();
}

// Extracts one record of the older package: decodes its path, refuses unsafe names, then creates a
// folder or copies the data range the record names into a new file, block by block. No
// modification time is passed on for these entries.
ArchiveOutcome extractLegacyEntry(int fd, std::int64_t fileSize, const unsigned char *record, TargetFolder &target,
                                  const QString &archivePath, const ArchiveLimits &limits)
{
    std::u16string units;
    bool terminated = false;
    // The path ends at the first zero unit; a path filling all 384 units without one is a damaged
    // record.
    for (std::size_t i = 0; i < kLegacyPathUnits && !terminated; ++i) {
        const unsigned char *unit = record + kLegacyPathOffset + 2 * i;
        const auto value = static_cast<char16_t>(unit[0] | (unit[1] << 8));
        if (value == 0)
            terminated = true;
        else
            units.push_back(value);
    }
    if (!terminated)
        return failed(ArchiveResult::CannotReadArchive, archivePath);
    const QString entry = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
    const bool folder = record[kLegacyKindOffset] != 0;
    std::string name = withSlashes(entry.toStdString());
    // A folder record gets a trailing slash so ParseEntryName marks it as a folder; the check
    // below then refuses a record whose flag and name disagree, such as a file record whose name
    // ends in a slash.
    if (folder && !name.empty() && name.back() != '/')
        name.push_back('/');
    const std::optional<EntryPath> path = ParseEntryName(name);
    if (!path || path->folder != folder)
        return failed(ArchiveResult::UnsafeEntry, entry);
    if (folder) {
        const ArchiveResult made = target.makeFolder(*path, std::nullopt);
        return made == ArchiveResult::Ok ? ArchiveOutcome{} : failed(made, entry);
    }

    // Checked against the file before any byte is written: in a 10000-byte file, offset 9000 with
    // size 2000 fails because only 1000 bytes are left.
    const std::int64_t offset = littleEndianInt32(record);
    std::int64_t remaining = littleEndianInt32(record + 4);
    if (offset < 0 || remaining < 0 || offset > fileSize || remaining > fileSize - offset)
        return failed(ArchiveResult::CannotReadArchive, entry);
    ArchiveResult result = target.beginFile(*path);
    if (result != ArchiveResult::Ok)
        return failed(result, entry);
    std::array<char, kLegacyBlock> block{};
    std::int64_t position = offset;
    while (remaining > 0) {
        // Checked before each block, so a cancel request takes effect within one block.
        if (cancelled(limits))
            return failed(ArchiveResult::Cancelled, entry);
        const std::size_t size = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kLegacyBlock));
        if (!readAt(fd, block.data(), size, position))
            return failed(ArchiveResult::CannotReadArchive, entry);
        result = target.write(block.data(), size);
        if (result != ArchiveResult::Ok)
            return failed(result, entry);
        position += static_cast<std::int64_t>(size);
        remaining -= static_cast<std::int64_t>(size);
    }
    result = target.endFile(std::nullopt);
    return result == ArchiveResult::Ok ? ArchiveOutcome{} : failed(result, entry);
}

// Reads the records one at a time from their fixed positions after the header and extracts them in
// order, stopping at the first failure. A count of 3 needs 2340 bytes of records, so a file under
// 2860 bytes is rejected as damaged.
ArchiveOutcome extractLegacy(int fd, std::int64_t fileSize, std::int32_t count, TargetFolder &target,
                             const QString &archivePath, const ArchiveLimits &limits)
{
    // Checked against the file before anything is read, so a made-up count costs nothing.
    if (count < 0 || static_cast<std::int64_t>(count) * kLegacyEntrySize > fileSize - kLegacyHeaderSize)
        return failed(ArchiveResult::CannotReadArchive, archivePath);
    std::array<unsigned char, kLegacyEntrySize> record{};
    for (std::int64_t i = 0; i < count; ++i) {
        if (!readAt(fd, record.data(), record.size(), kLegacyHeaderSize + i * kLegacyEntrySize))
            return failed(ArchiveResult::CannotReadArchive, archivePath);
        const ArchiveOutcome outcome = extractLegacyEntry(fd, fileSize, record.data(), target, archivePath, limits);
        if (outcome.result != ArchiveResult::Ok)
            return outcome;
    }
    return {};
}

// ---- ZIP ----

struct ZipCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// For Unix systems the file type sits in the upper 16 bits: a symbolic link's type gives Special,
// and no type bits at all counts as a file. For DOS-like systems device and reparse-point bits
// give Special. Entries from any other system count as files, and the name alone decides whether
// they are folders.
EntryKind entryKind(std::uint8_t system, std::uint32_t attributes)
{
    switch (system) {
    case ZIP_OPSYS_UNIX:
    case ZIP_OPSYS_OS_X: {
        const std::uint32_t type = (attributes >> 16) & kUnixTypeMask;
        if (type == kUnixFolder)
            return EntryKind::Folder;
        return type == 0 || type == kUnixRegular ? EntryKind::File : EntryKind::Special;
    }
    case ZIP_OPSYS_DOS:
    case ZIP_OPSYS_OS_2:
    case ZIP_OPSYS_WINDOWS_NTFS:
    case ZIP_OPSYS_VFAT:
        if ((attributes & (kDosDevice | kDosReparsePoint)) != 0)
            return EntryKind::Special;
        return (attributes & kDosFolder) != 0 ? EntryKind::Folder : EntryKind::File;
    default:
        return EntryKind::File;
    }
}

// What an entry or a whole archive may expand to, from its compressed size.
std::int64_t expansionAllowed(std::int64_t compressedBytes, const ArchiveLimits &limits)
{
    // A ratio below 1 counts as 1.
    const std::int64_t ratio = std::max<std::int64_t>(limits.maxExpansionRatio, 1);
    // Where compressedBytes times the ratio would push the sum past INT64_MAX, the sum is clamped
    // to INT64_MAX instead. Example: 1000 free bytes, ratio 10 and 50 compressed bytes allow 1500.
    const std::int64_t beyond = compressedBytes > (INT64_MAX - limits.freeExpansionBytes) / ratio
                                    ? INT64_MAX - limits.freeExpansionBytes
                                    : compressedBytes * ratio;
    return limits.freeExpansionBytes + beyond;
}

// Checks the entry's name and kind, then streams a file's data through the shared buffer into
// TargetFolder, capped by both its declared size and its compressed size. The stored modification
// time, when present, is passed on for files and folders alike.
ArchiveOutcome extractZipEntry(zip_t *archive, zip_uint64_t index, TargetFolder &target, std::vector<char> &buffer,
                               const ArchiveLimits &limits)
{
    // On failure the outcome names no entry; extractZip puts the archive path in its place.
    const char *rawName = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    if (rawName == nullptr)
        return failed(ArchiveResult::CannotReadArchive, {});
    const QString entry = QString::fromUtf8(rawName);
    std::uint8_t system = 0;
    std::uint32_t attributes = 0;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 ||
        zip_stat_index(archive, index, 0, &stat) != 0)
        return failed(ArchiveResult::CannotReadArchive, entry);
    const EntryKind kind = entryKind(system, attributes);
    if (kind == EntryKind::Special)
        return failed(ArchiveResult::UnsafeEntry, entry);
    std::string name = withSlashes(rawName);
    // A folder marked only by its attributes gets the trailing slash ParseEntryName needs to treat
    // it as a folder.
    if (kind == EntryKind::Folder && !name.empty() && name.back() != '/')
        name.push_back('/');
    const std::optional<EntryPath> path = ParseEntryName(name);
    if (!path)
        return failed(ArchiveResult::UnsafeEntry, entry);
    std::optional<std::time_t> modified;
    if ((stat.valid & ZIP_STAT_MTIME) != 0)
        modified = stat.mtime;
    if (path->folder) {
        const ArchiveResult made = target.makeFolder(*path, modified);
        return made == ArchiveResult::Ok ? ArchiveOutcome{} : failed(made, entry);
    }

    const std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file)
        return failed(ArchiveResult::CannotReadArchive, entry);
    ArchiveResult result = target.beginFile(*path);
    if (result != ArchiveResult::Ok)
        return failed(result, entry);
    // Never more than the entry declares, nor more than its compressed bytes may expand to.
    const std::int64_t declared = (stat.valid & ZIP_STAT_SIZE) != 0 ? static_cast<std::int64_t>(stat.size) : 0;
    const std::int64_t compressed =
        (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? static_cast<std::int64_t>(stat.comp_size) : 0;
    // An entry that declares no size is allowed no bytes at all.
    const std::int64_t allowed = std::min(declared, expansionAllowed(compressed, limits));
    std::int64_t extracted = 0;
    for (;;) {
        if (cancelled(limits))
            return failed(ArchiveResult::Cancelled, entry);
        // libzip checks the CRC and the size at the end of the data; a lie about the size before
        // that is caught by the count of written bytes.
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0)
            return unreadable(zip_error_code_zip(zip_file_get_error(file.get())) == ZIP_ER_CRC
                                  ? ArchiveDamage::FailsCheck
                                  : ArchiveDamage::Damaged,
                              entry);
        if (got == 0)
            break;
        extracted += got;
        // TooLarge when the declared size already exceeded the expansion allowance; otherwise the
        // entry gave more than it declared and counts as damaged. Example: declared 5000 with 3000
        // allowed fails as TooLarge after 3001 bytes; declared 2000 with 3000 allowed fails as
        // damaged after 2001 bytes.
        if (extracted > allowed)
            return failed(declared > allowed ? ArchiveResult::TooLarge : ArchiveResult::CannotReadArchive, entry);
        result = target.write(buffer.data(), static_cast<std::size_t>(got));
        if (result != ArchiveResult::Ok)
            return failed(result, entry);
    }
    result = target.endFile(modified);
    return result == ArchiveResult::Ok ? ArchiveOutcome{} : failed(result, entry);
}

// Opens the archive on the descriptor, sums the declared sizes of all entries against what the
// whole file may expand to, and only then extracts the entries in index order with one shared
// buffer.
ArchiveOutcome extractZip(Descriptor &fd, std::int64_t fileSize, TargetFolder &target, const QString &archivePath,
                          const ArchiveLimits &limits)
{
    // libzip takes an empty file for an empty archive; a project archive is never empty.
    if (fileSize < kMinimumZipSize)
        return unreadable(ArchiveDamage::NotAnArchive, archivePath);
    int error = 0;
    // zip_fdopen opens read-only and owns the descriptor once it succeeds.
    const std::unique_ptr<zip_t, ZipCloser> archive(zip_fdopen(fd.get(), 0, &error));
    if (!archive)
        return unreadable(error == ZIP_ER_NOZIP ? ArchiveDamage::NotAnArchive : ArchiveDamage::Damaged, archivePath);
    // libzip now owns the descriptor, so Descriptor must not close it too; when zip_fdopen fails
    // it was not taken, and Descriptor still closes it.
    fd.release();
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // The sizes the archive declares, against what an archive of its size may expand to, before a byte is
    // written.
    std::int64_t declaredTotal = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            return failed(ArchiveResult::CannotReadArchive, archivePath);
        if ((stat.valid & ZIP_STAT_SIZE) != 0)
            declaredTotal += static_cast<std::int64_t>(std::min<zip_uint64_t>(stat.size, INT64_MAX / 2));
        if (declaredTotal > expansionAllowed(fileSize, limits))
            return failed(ArchiveResult::TooLarge, archivePath);
    }
    std::vector<char> buffer(kZipReadBlock);
    for (zip_int64_t i = 0; i < count; ++i) {
        ArchiveOutcome outcome = extractZipEntry(archive.get(), static_cast<zip_uint64_t>(i), target, buffer, limits);
        if (outcome.result != ArchiveResult::Ok) {
            if (outcome.entry.isEmpty())
                outcome.entry = archivePath;
            return outcome;
        }
    }
    return {};
}

} // namespace

// One descriptor serves the type check, the header read and the extraction. Anything but a regular
// file is refused before the target folder is touched.
ArchiveOutcome ExtractProjectArchive(const QString &archivePath, const QString &targetFolder,
                                     const ArchiveLimits &limits)
{
    const QByteArray path = QFile::encodeName(archivePath);
    Descriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return unreadable(ArchiveDamage::Unreadable, archivePath);
    const std::int64_t fileSize = info.st_size;

    TargetFolder target(targetFolder, limits);
    const ArchiveResult opened = target.open();
    if (opened != ArchiveResult::Ok)
        return failed(opened, targetFolder);

    std::array<unsigned char, kLegacyHeaderSize> header{};
    ArchiveOutcome outcome;
    // The older package is recognised only by its magic at byte 516 of a file at least as long as
    // its header; a shorter file or a failed header read goes to the ZIP path, which decides
    // whether it is an archive at all.
    if (fileSize >= kLegacyHeaderSize && readAt(fd.get(), header.data(), header.size(), 0) &&
        littleEndian32(header.data() + kLegacyMagicOffset) == kLegacyMagic)
        outcome = extractLegacy(fd.get(), fileSize, littleEndianInt32(header.data() + kLegacyCountOffset), target,
                                archivePath, limits);
    else
        outcome = extractZip(fd, fileSize, target, archivePath, limits);
    // Folder times are applied only after full success, never after a failed or cancelled
    // extraction.
    if (outcome.result == ArchiveResult::Ok)
        target.finish();
    return outcome;
}

} // namespace pictrail
