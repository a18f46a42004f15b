#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace pictrail {

enum class ArchiveResult {
    Ok = 0,
    CannotReadArchive,  // missing or unreadable file, not a ZIP and not the legacy form, damaged
    CannotWriteArchive, // the archive file cannot be written
    CannotReadSource,   // a file of the project folder cannot be read
    UnsafeEntry, // an entry would land outside the target folder (absolute path, "..", drive letter, link, device...)
    TooLarge,    // extracting would exceed the size cap, the free space or the expansion an archive may claim
    CannotWriteTarget, // a folder or file of the target cannot be created or written
    Cancelled,         // the caller asked to stop
};

struct ArchiveLimits {
    std::int64_t maxTotalBytes = std::int64_t{16} << 30;  // all extracted bytes together
    std::int64_t keepFreeBytes = std::int64_t{256} << 20; // never fill the disk beyond this
    // An archive may expand to this much plus `maxExpansionRatio` times its own size, and each entry to
    // this much plus the ratio times its compressed size: project data (databases, JPEG tiles) stays far
    // below, a crafted archive that unpacks a few megabytes into gigabytes stops at once.
    std::int64_t freeExpansionBytes = std::int64_t{16} << 20;
    std::int64_t maxExpansionRatio = 200;
    // Asked between blocks; true stops the extraction with Cancelled.
    std::function<bool()> cancelled;
};

// Why an archive could not be read (CannotReadArchive), for the user.
enum class ArchiveDamage {
    None,
    Unreadable,   // the file is missing, no regular file, or cannot be read
    NotAnArchive, // neither a ZIP archive nor the legacy package
    Damaged,      // cut short, or its directory and its data disagree
    FailsCheck,   // an entry's data fail their check (CRC)
};

struct ArchiveOutcome {
    ArchiveResult result = ArchiveResult::Ok;
    QString entry; // the entry or file concerned, for the message
    ArchiveDamage damage = ArchiveDamage::None;
};

// Writes `projectFolder`'s tree as a ZIP (deflate) to `archivePath`: entries in the order the file
// system enumerates them, named relative with "/", folder entries ending in "/", UTF-8 names (the
// UTF-8 flag is set on every name that is not plain ASCII), modification times; a folder named
// "image" directly in the project folder is left out; symbolic links and other special files are
// not followed (left out). The archive is written beside the target as a temporary file, flushed
// to disk and renamed into place, so an existing archive is replaced only by a complete one and a
// failure leaves neither a temporary file nor a half archive behind.
ArchiveOutcome WriteProjectArchive(const QString &projectFolder, const QString &archivePath);

// Extracts a ZIP archive or the legacy package (recognised by the magic 0x01AD8C12 at bytes
// 516..519) into `targetFolder`, which exists and is empty. Never writes outside `targetFolder`
// and never through a link inside it. Entries that name a place outside the folder, links and
// special files are refused (UnsafeEntry); the extracted bytes are counted as they are written,
// whatever the archive claims, against `limits`: the sizes the archive declares, the expansion
// they may reach, the cap and the free space. On any failure what was written so far stays in
// `targetFolder`: the caller deletes the folder.
ArchiveOutcome ExtractProjectArchive(const QString &archivePath, const QString &targetFolder,
                                     const ArchiveLimits &limits = {});

} // namespace pictrail
