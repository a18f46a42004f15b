/*
 * Tests extraction of project archives, both ZIP and the legacy package, into a target folder.
 * Each case builds an archive, with libzip or byte by byte through legacyPackage, in a fresh
 * temporary folder that holds the archive beside the target, calls ExtractProjectArchive, then
 * checks the returned result, the entry it names and what landed on disk. Hostile names, links,
 * special files, damaged bytes, size caps, expansion ratios and cancellation must each stop
 * extraction with the expected result, and writtenOutside proves that nothing appeared beside the
 * target.
 */
#include "archive/project_archive.h"

#include "archive_test_util.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>

namespace pictrail {
namespace {

namespace fs = std::filesystem;
using testing::qPath;
using testing::readBytes;
using testing::snapshot;
using testing::TempDir;
using testing::writeBytes;
using testing::writeZip;
using testing::ZipEntrySpec;

// Unix mode bits go into the high 16 bits of a ZIP entry's external attributes; 0120000 is the
// symlink type, 0010000 a FIFO and 0100000 a regular file, each with permission bits below.
constexpr std::uint32_t kUnixLink = 0120777u << 16;
constexpr std::uint32_t kUnixFifo = 0010644u << 16;
constexpr std::uint32_t kUnixRegular = 0100644u << 16;

// A folder holding the archive and the extraction target side by side, so that anything written
// outside the target shows up beside them.
class AnExtraction {
public:
    // The target must exist before extraction; the archive itself is written later by each test.
    AnExtraction() { fs::create_directory(target()); }
    fs::path archive() const { return m_temp.path() / "archive.zvm"; }
    fs::path target() const { return m_temp.path() / "target"; }
    fs::path root() const { return m_temp.path(); }

    ArchiveOutcome extract(const ArchiveLimits &limits = {}) const
    {
        return ExtractProjectArchive(qPath(archive()), qPath(target()), limits);
    }

    // Paths outside the target other than the archive and what the test put there itself.
    std::vector<std::string> writtenOutside(const std::set<std::string> &expected = {}) const
    {
        std::vector<std::string> stray;
        // snapshot names paths relative to the temporary folder with '/' separators, so the target
        // and its contents are recognized by the name "target" or the prefix "target/".
        for (const auto &[name, content] : snapshot(root())) {
            const bool inTarget = name == "target" || name.rfind("target/", 0) == 0;
            if (name != "archive.zvm" && !inTarget && expected.count(name) == 0)
                stray.push_back(name);
            // A link inside the target counts as stray too, since extraction must never create
            // one; links a test placed there itself are exempted through `expected`.
            if (inTarget && content == "link" && expected.count(name) == 0)
                stray.push_back(name + " (a link)");
        }
        return stray;
    }

private:
    TempDir m_temp;
};

// Every other limit keeps its default value.
ArchiveLimits capped(std::int64_t maxTotalBytes, std::int64_t keepFreeBytes)
{
    ArchiveLimits limits;
    limits.maxTotalBytes = maxTotalBytes;
    limits.keepFreeBytes = keepFreeBytes;
    return limits;
}

ZipEntrySpec file(const std::string &name, const std::string &data)
{
    return {name, data};
}

// `system` is the host recorded in the ZIP entry, which decides how `attributes` is read: Unix
// mode bits or Windows attribute flags.
ZipEntrySpec special(const std::string &name, const std::string &data, std::uint8_t system, std::uint32_t attributes)
{
    ZipEntrySpec entry{name, data};
    entry.setAttributes = true;
    entry.system = system;
    entry.attributes = attributes;
    return entry;
}

TEST(ArchiveReader, refusesEntriesThatClimbOutOfTheFolderOrAreNoPlainFiles)
{
    AnExtraction probe;
    const std::string absolute = (probe.root() / "absolute").string();
    const std::string outside = (probe.root() / "outside").string();
    // Each case's entries are appended after two harmless ones, so the extractor has already
    // written something when it meets the hostile entry.
    const struct {
        std::vector<ZipEntrySpec> hostile; // the last one is refused
    } cases[] = {
        {{file("../x", "up")}},
        {{file(absolute, "absolute")}},
        {{file("/etc/x", "absolute")}},
        {{file("C:/x", "drive")}},
        {{file("c:x", "drive relative")}},
        {{file("a/../../x", "up twice")}},
        {{file("a\\..\\..\\x", "up twice with backslashes")}},
        {{file("a/./x", "dot")}},
        {{file("a//x", "empty component")}},
        {{file("tab\tname", "control character")}},
        {{special("lnk", outside, ZIP_OPSYS_UNIX, kUnixLink)}},
        {{special("lnk", outside, ZIP_OPSYS_UNIX, kUnixLink), file("lnk/x", "through the link")}},
        {{special("fifo", "", ZIP_OPSYS_UNIX, kUnixFifo)}},
        {{special("reparse", outside, ZIP_OPSYS_WINDOWS_NTFS, 0x400 | 0x20)}},
    };
    // Each case gets a fresh folder so that a stray write from an earlier case can neither hide
    // nor fake a failure.
    for (const auto &test : cases) {
        // The outcome must name the first of the case's entries.
        const std::string &name = test.hostile.front().name;
        SCOPED_TRACE(name);
        AnExtraction extraction;
        // The regular file carries explicit Unix attributes to show that attributes alone do not
        // make an entry unsafe; ok.txt must survive the refusal that comes after it.
        std::vector<ZipEntrySpec> entries = {file("ok.txt", "fine"),
                                             special("plain", "", ZIP_OPSYS_UNIX, kUnixRegular)};
        entries.insert(entries.end(), test.hostile.begin(), test.hostile.end());
        writeZip(extraction.archive(), entries);

        const ArchiveOutcome outcome = extraction.extract();
        EXPECT_EQ(outcome.result, ArchiveResult::UnsafeEntry);
        EXPECT_EQ(outcome.entry, QString::fromStdString(name));
        EXPECT_EQ(extraction.writtenOutside(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(absolute));
        EXPECT_EQ(snapshot(extraction.target()).count("ok.txt"), 1U) << "entries before the hostile one are kept";
    }
    // /etc/x lies outside the temporary folder that writtenOutside scans, so it is checked
    // separately once all cases have run.
    EXPECT_FALSE(fs::exists("/etc/x"));
}

TEST(ArchiveReader, neverWritesThroughALinkPlacedInTheTarget)
{
    AnExtraction extraction;
    fs::create_directory(extraction.root() / "outside");
    // A folder link and a file link inside the target both lead to the outside folder; entries
    // that name them must be refused rather than followed.
    fs::create_directory_symlink(extraction.root() / "outside", extraction.target() / "a");
    fs::create_symlink(extraction.root() / "outside" / "file", extraction.target() / "f");
    const std::set<std::string> placed = {"outside", "target/a", "target/f"};

    // "a/deeper/x" would also need a folder created beyond the link, and "f" would overwrite the
    // link's target.
    for (const char *name : {"a/x", "a/deeper/x", "f"}) {
        // The same archive path is rewritten each round; writeZip truncates it.
        writeZip(extraction.archive(), {file(name, "would land outside")});
        const ArchiveOutcome outcome = extraction.extract();
        EXPECT_EQ(outcome.result, ArchiveResult::UnsafeEntry) << name;
        EXPECT_EQ(outcome.entry, QString::fromLatin1(name));
        EXPECT_EQ(extraction.writtenOutside(placed), std::vector<std::string>{}) << name;
        EXPECT_TRUE(fs::is_empty(extraction.root() / "outside")) << name;
    }
}

TEST(ArchiveReader, takesBackslashesAsSeparatorsAndCreatesMissingFolders)
{
    AnExtraction extraction;
    // "icon\\" ends with a separator, so it becomes an empty folder rather than a file.
    writeZip(extraction.archive(),
             {file("imagegrid\\Map\\index", "1\n"), file("icon\\", ""), file("attachfile/a/b.txt", "b")});
    ASSERT_EQ(extraction.extract().result, ArchiveResult::Ok);
    const std::map<std::string, std::string> expected = {
        {"imagegrid", "dir"},  {"imagegrid/Map", "dir"}, {"imagegrid/Map/index", "1\n"}, {"icon", "dir"},
        {"attachfile", "dir"}, {"attachfile/a", "dir"},  {"attachfile/a/b.txt", "b"}};
    EXPECT_EQ(snapshot(extraction.target()), expected);
}

std::vector<std::uint8_t> validZip(const fs::path &path)
{
    // stored.txt is written uncompressed so that its text appears verbatim in the archive bytes,
    // which a damage case below relies on.
    writeZip(path, {file("zvuser.zvx", "description"), file("zvuser.poi", std::string(5000, 'p')), [] {
                        ZipEntrySpec stored = file("stored.txt", "0123456789abcdefghijklmnopqrstuvwxyz");
                        stored.stored = true;
                        return stored;
                    }()});
    return readBytes(path);
}

std::size_t find(const std::vector<std::uint8_t> &bytes, const std::string &text)
{
    const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    // A missing pattern fails the test here; the returned offset is then the size of the whole
    // buffer.
    EXPECT_NE(at, bytes.end()) << text;
    return static_cast<std::size_t>(at - bytes.begin());
}

TEST(ArchiveReader, failsCleanlyOnMissingOrDamagedArchives)
{
    TempDir scratch;
    const std::vector<std::uint8_t> zip = validZip(scratch.path() / "valid.zip");
    const struct {
        const char *what;
        // A value that is present but empty stands for an empty archive file.
        std::optional<std::vector<std::uint8_t>> bytes; // none: no archive file at all
        ArchiveDamage damage;
    } cases[] = {
        {"missing file", std::nullopt, ArchiveDamage::Unreadable},
        {"empty file", std::vector<std::uint8_t>{}, ArchiveDamage::NotAnArchive},
        {"text", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'}, ArchiveDamage::NotAnArchive},
        {"cut in half",
         std::vector<std::uint8_t>(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(zip.size() / 2)),
         ArchiveDamage::NotAnArchive},
        {"central directory signature broken",
         [&] {
             auto bytes = zip;
             // Overwrites the first byte of the central directory file header signature.
             bytes[find(bytes, "PK\x01\x02")] = 'X';
             return bytes;
         }(),
         ArchiveDamage::NotAnArchive}, // libzip finds no directory at all
        {"central directory counts more entries",
         [&] {
             auto bytes = zip;
             // In the end of central directory record, bytes 8 and 10 hold the entry counts on
             // this disk and in total; setting both to 200 claims far more entries than the three
             // written.
             const std::size_t end = find(bytes, "PK\x05\x06");
             bytes[end + 8] = 200;
             bytes[end + 10] = 200;
             return bytes;
         }(),
         ArchiveDamage::Damaged},
        {"central directory offset beyond the file",
         [&] {
             auto bytes = zip;
             // Bytes 16 to 19 of that record hold the central directory's offset, little-endian; a
             // top byte of 0x7F puts it far past the end of this small file.
             bytes[find(bytes, "PK\x05\x06") + 19] = 0x7F;
             return bytes;
         }(),
         ArchiveDamage::Damaged},
        {"stored data changed",
         [&] {
             auto bytes = zip;
             // Changing one byte of the stored text leaves every structure intact, so only the
             // entry's checksum can reveal the change.
             bytes[find(bytes, "0123456789")] = '!';
             return bytes;
         }(),
         ArchiveDamage::FailsCheck},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        AnExtraction extraction;
        // The "missing file" case writes nothing, so the archive path does not exist.
        if (test.bytes)
            writeBytes(extraction.archive(), *test.bytes);
        const ArchiveOutcome outcome = extraction.extract();
        EXPECT_EQ(outcome.result, ArchiveResult::CannotReadArchive);
        EXPECT_EQ(outcome.damage, test.damage);
        EXPECT_EQ(extraction.writtenOutside(), std::vector<std::string>{});
    }

    AnExtraction folderAsArchive;
    // The archive path exists but is a folder, which cannot be read as an archive.
    fs::create_directory(folderAsArchive.archive());
    EXPECT_EQ(folderAsArchive.extract().result, ArchiveResult::CannotReadArchive);
}

TEST(ArchiveReader, stopsAtTheSizeCapWhateverTheArchiveClaims)
{
    constexpr std::int64_t kCap = 1 << 20;
    // A keep-free value of 0 keeps free disk space out of these first two cases.
    const ArchiveLimits limits = capped(kCap, 0);
    {
        AnExtraction extraction;
        // 10 MiB of zeros deflates to a few KiB, so the cap can only be enforced by counting bytes
        // as they are written, not by the archive's size.
        writeZip(extraction.archive(), {file("zeros.bin", std::string(10 << 20, '\0'))});
        ASSERT_LT(fs::file_size(extraction.archive()), 100U << 10) << "the test needs a small archive";
        const ArchiveOutcome outcome = extraction.extract(limits);
        EXPECT_EQ(outcome.result, ArchiveResult::TooLarge);
        EXPECT_EQ(outcome.entry, QStringLiteral("zeros.bin"));
        const auto written = static_cast<std::int64_t>(fs::file_size(extraction.target() / "zeros.bin"));
        EXPECT_LE(written, kCap);
        // The partially written file stays in the target, and its size shows where extraction
        // stopped.
        EXPECT_GE(written, kCap / 2) << "stops near the cap, not long before";
    }
    {
        AnExtraction extraction;
        // Each file is 600 KiB and fits under the 1 MiB cap alone, but together they make 1200
        // KiB, so the cap is crossed inside b and the count must run across entries.
        writeZip(extraction.archive(),
                 {file("a", std::string(600 << 10, 'a')), file("b", std::string(600 << 10, 'b'))});
        const ArchiveOutcome outcome = extraction.extract(limits);
        EXPECT_EQ(outcome.result, ArchiveResult::TooLarge);
        EXPECT_EQ(outcome.entry, QStringLiteral("b"));
        EXPECT_LE(static_cast<std::int64_t>(fs::file_size(extraction.target() / "a") +
                                            fs::file_size(extraction.target() / "b")),
                  kCap);
    }
    {
        AnExtraction extraction;
        writeZip(extraction.archive(), {file("small", "tiny")});
        const std::int64_t available = static_cast<std::int64_t>(fs::space(extraction.target()).available);
        // Asking to keep 1 GiB more free than the disk has makes even four bytes too many, and the
        // target must stay empty, not even holding an empty file.
        const ArchiveOutcome outcome = extraction.extract(capped(kCap, available + (std::int64_t{1} << 30)));
        EXPECT_EQ(outcome.result, ArchiveResult::TooLarge) << "the disk would be fuller than allowed";
        EXPECT_TRUE(fs::is_empty(extraction.target()));
    }
}

TEST(ArchiveReader, stopsAtOnceWhenAnArchiveOrAnEntryWouldExpandBeyondItsRatio)
{
    // 1 MiB of output that may expand freely and a ratio of 200 between output and compressed
    // size.
    ArchiveLimits limits;
    limits.freeExpansionBytes = 1 << 20;
    limits.maxExpansionRatio = 200;
    std::string random(512 << 10, '\0');
    // A linear congruential generator with a fixed seed gives reproducible bytes that deflate
    // cannot shrink, so an entry of them has a ratio near 1.
    std::generate(random.begin(), random.end(), [n = 12345u]() mutable {
        n = n * 1103515245u + 12345u;
        return static_cast<char>(n >> 16);
    });
    {
        SCOPED_TRACE("the whole archive");
        AnExtraction extraction;
        // 8 MiB of zeros deflates to a few KiB, so the whole archive exceeds the ratio, and the
        // outcome names the archive file rather than an entry.
        writeZip(extraction.archive(), {file("zeros.bin", std::string(8 << 20, '\0'))});
        const ArchiveOutcome outcome = extraction.extract(limits);
        EXPECT_EQ(outcome.result, ArchiveResult::TooLarge);
        EXPECT_EQ(outcome.entry, qPath(extraction.archive()));
        EXPECT_TRUE(fs::is_empty(extraction.target())) << "refused before a byte was written";
    }
    {
        SCOPED_TRACE("one entry of an archive made large by another");
        AnExtraction extraction;
        // The 512 KiB of incompressible data makes the archive large enough that its overall ratio
        // stays low, about 8.5 MiB out of a little over 0.5 MiB, so the limit must be caught
        // inside zeros.bin alone.
        writeZip(extraction.archive(), {file("photo.jpg", random), file("zeros.bin", std::string(8 << 20, '\0'))});
        const ArchiveOutcome outcome = extraction.extract(limits);
        EXPECT_EQ(outcome.result, ArchiveResult::TooLarge);
        EXPECT_EQ(outcome.entry, QStringLiteral("zeros.bin"));
        EXPECT_LT(fs::file_size(extraction.target() / "zeros.bin"), 4U << 20) << "stops at the entry's ratio";
    }
    {
        SCOPED_TRACE("a stop asked for between blocks");
        AnExtraction extraction;
        writeZip(extraction.archive(), {file("photo.jpg", random)});
        // `limits` is changed only here, after the blocks above have used it; a callback that
        // always asks to stop must yield Cancelled rather than an error.
        limits.cancelled = [] { return true; };
        EXPECT_EQ(extraction.extract(limits).result, ArchiveResult::Cancelled);
    }
}

// ---- the legacy package ----

struct LegacyEntry {
    // UTF-16 units, stored little-endian in the record's 384-unit path field.
    std::u16string path;
    std::string data;
    bool folder = false;
};

// Writes `value` little-endian over four bytes that must already exist at `at`.
void putLe32(std::string &bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The layout: 512 uninterpreted header bytes, the entry count and the magic, then 780 bytes per
// entry (data offset, data length, the path as 384 UTF-16 LE units, the kind, padding), then
// the data of the files.
std::string legacyPackage(const std::vector<LegacyEntry> &entries)
{
    // All records are sized up front and data is appended after them, so each record's offset is
    // the string's size at that moment: with two entries, the first data starts at 520 + 2 × 780 =
    // 2080 and the second at 2080 plus the first entry's length.
    std::string bytes(520 + 780 * entries.size(), '\0');
    // Filler the reader must skip without interpreting it.
    for (std::size_t i = 0; i < 512; ++i)
        bytes[i] = static_cast<char>('A' + i % 26);
    putLe32(bytes, 512, static_cast<std::uint32_t>(entries.size()));
    putLe32(bytes, 516, 0x01AD8C12);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t record = 520 + 780 * i;
        putLe32(bytes, record, static_cast<std::uint32_t>(bytes.size()));
        putLe32(bytes, record + 4, static_cast<std::uint32_t>(entries[i].data.size()));
        // Longer paths are cut at 384 units; shorter ones are followed by the zero units the
        // string was filled with.
        for (std::size_t k = 0; k < entries[i].path.size() && k < 384; ++k) {
            bytes[record + 8 + 2 * k] = static_cast<char>(entries[i].path[k] & 0xFF);
            bytes[record + 9 + 2 * k] = static_cast<char>(entries[i].path[k] >> 8);
        }
        // Byte 776 of the record is the kind: 1 for a folder, 0 for a file.
        bytes[record + 776] = entries[i].folder ? 1 : 0;
        bytes += entries[i].data;
    }
    return bytes;
}

TEST(LegacyPackage, extractsItsFilesAndFolders)
{
    AnExtraction extraction;
    std::string big;
    for (int i = 0; i < 3000; ++i)
        big += static_cast<char>(i * 7 % 251); // spans several 8092-byte blocks
    big += std::string(20000, 'z');
    // One folder is recorded without a trailing separator and one with it; both must become
    // folders.
    writeBytes(extraction.archive(), legacyPackage({{u"imagegrid", "", true},
                                                    {u"imagegrid\\Map\\", "", true},
                                                    {u"zvuser.zvx", "description"},
                                                    {u"zvuser.poi", big},
                                                    {u"imagegrid\\Map\\index", "1\n5 1 240 480 480"},
                                                    {u"attachfile\\Stra\u00DFe.txt", "attached"},
                                                    {u"attachfile\\empty", ""}}));
    ASSERT_EQ(extraction.extract().result, ArchiveResult::Ok);
    const std::map<std::string, std::string> expected = {{"imagegrid", "dir"},
                                                         {"imagegrid/Map", "dir"},
                                                         {"imagegrid/Map/index", "1\n5 1 240 480 480"},
                                                         {"zvuser.zvx", "description"},
                                                         {"zvuser.poi", big},
                                                         {"attachfile", "dir"},
                                                         {"attachfile/Stra\xC3\x9F"
                                                          "e.txt",
                                                          "attached"},
                                                         {"attachfile/empty", ""}};
    EXPECT_EQ(snapshot(extraction.target()), expected);
}

TEST(LegacyPackage, failsCleanlyOnDamagedHeadersAndEntries)
{
    const std::string good = legacyPackage({{u"zvuser.zvx", "description"}, {u"zvuser.poi", "database"}});
    // Offset of the second entry's record.
    const std::size_t second = 520 + 780;
    auto changed = [&](std::size_t at, std::uint32_t value) {
        std::string bytes = good;
        putLe32(bytes, at, value);
        return bytes;
    };
    std::string unterminated = good;
    // Each of the 384 units becomes 'a' with a zero high byte, leaving no zero unit to end the
    // path.
    for (std::size_t k = 0; k < 384; ++k)
        unterminated[second + 8 + 2 * k] = 'a';
    const struct {
        const char *what;
        std::string bytes;
        ArchiveResult expected;
    } cases[] = {
        {"absurd count", changed(512, 0x7FFFFFFF), ArchiveResult::CannotReadArchive},
        {"negative count", changed(512, 0xFFFFFFFF), ArchiveResult::CannotReadArchive},
        {"one entry more than the file holds", changed(512, 3), ArchiveResult::CannotReadArchive},
        {"offset beyond the file", changed(second, static_cast<std::uint32_t>(good.size()) + 1),
         ArchiveResult::CannotReadArchive},
        {"negative offset", changed(second, 0x80000000), ArchiveResult::CannotReadArchive},
        {"length beyond the file", changed(second + 4, 9), ArchiveResult::CannotReadArchive},
        {"huge length", changed(second + 4, 0x7FFFFFFF), ArchiveResult::CannotReadArchive},
        {"unterminated path", unterminated, ArchiveResult::CannotReadArchive},
        {"header cut short", good.substr(0, 520 + 780 + 100), ArchiveResult::CannotReadArchive},
        {"climbs out", legacyPackage({{u"..\\x", "up"}}), ArchiveResult::UnsafeEntry},
        {"climbs out as a folder", legacyPackage({{u"a\\..\\..\\x", "", true}}), ArchiveResult::UnsafeEntry},
        {"absolute", legacyPackage({{u"\\x", "absolute"}}), ArchiveResult::UnsafeEntry},
        {"drive", legacyPackage({{u"C:\\x", "drive"}}), ArchiveResult::UnsafeEntry},
        {"file named like a folder", legacyPackage({{u"x\\", "data"}}), ArchiveResult::UnsafeEntry},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        AnExtraction extraction;
        writeBytes(extraction.archive(), test.bytes);
        EXPECT_EQ(extraction.extract().result, test.expected);
        EXPECT_EQ(extraction.writtenOutside(), std::vector<std::string>{});
    }
}

TEST(LegacyPackage, stopsAtTheSizeCap)
{
    AnExtraction extraction;
    writeBytes(extraction.archive(), legacyPackage({{u"big", std::string(300000, 'b')}}));
    // A cap of 100000 against 300000 bytes of data, with no free-space margin.
    const ArchiveOutcome outcome = extraction.extract(capped(100000, 0));
    EXPECT_EQ(outcome.result, ArchiveResult::TooLarge);
    EXPECT_EQ(outcome.entry, QStringLiteral("big"));
    EXPECT_LE(fs::file_size(extraction.target() / "big"), 100000U);
}

} // namespace
} // namespace pictrail
