/*
 * Tests WriteProjectArchive by archiving a fixture project folder and checking the result with the
 * unzip and zipinfo tools, with the library's own extractor, and with the raw central directory
 * bytes. The fixture gives every entry the same odd-second time, so entry times may be off by at
 * most two seconds. Other tests force a failed write through a file size limit, aim the output at
 * links, a FIFO, a folder or a locked folder, and make a source file unreadable, checking each
 * time the returned result, the named entry and that no partial output remains.
 */
#include "archive/project_archive.h"

#include "archive_test_util.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <random>
#include <set>
#include <sstream>

namespace pictrail {
namespace {

namespace fs = std::filesystem;
using testing::qPath;
using testing::quoted;
using testing::runCommand;
using testing::snapshot;
using testing::TempDir;
using testing::writeBytes;

const std::string kUtf8Name = "attachfile/Stra\xC3\x9F"
                              "e_\xE6\x97\xA5\xE6\x9C\xAC.txt"; // Straße_日本.txt

// An odd second, which the two-second resolution of ZIP times cannot hold exactly.
std::time_t fixtureTime()
{
    // tm_mon counts from zero, and tm_isdst -1 lets mktime decide whether daylight time applies;
    // the time is local because ZIP entry times are local times.
    std::tm local{};
    local.tm_year = 2019 - 1900;
    local.tm_mon = 5;
    local.tm_mday = 1;
    local.tm_hour = 12;
    local.tm_min = 0;
    local.tm_sec = 1;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

std::string randomBytes(std::size_t size, unsigned seed)
{
    // A fixed seed keeps the bytes, and with them the archive's size, the same on every run.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

struct ListedEntry {
    std::string permissions;
    std::string method;
    std::time_t modified = 0;
    std::string name;
};

// The archive as zipinfo, a reader independent of ours, lists it.
std::vector<ListedEntry> zipinfoListing(const fs::path &archive)
{
    int status = -1;
    // -T prints each time as yyyymmdd.hhmmss, which get_time parses below.
    std::istringstream lines(runCommand("zipinfo -T " + quoted(archive), &status));
    EXPECT_EQ(status, 0);
    std::vector<ListedEntry> entries;
    std::string line;
    while (std::getline(lines, line)) {
        // Entry lines start with a Unix permission string beginning with '-' or 'd'; header and
        // summary lines are skipped.
        if (line.empty() || (line[0] != '-' && line[0] != 'd'))
            continue;
        std::istringstream fields(line);
        ListedEntry entry;
        std::string version, system, size, kind, stamp;
        fields >> entry.permissions >> version >> system >> size >> kind >> entry.method >> stamp;
        fields >> std::ws;
        // The name is the rest of the line, so a name with spaces stays whole.
        std::getline(fields, entry.name);
        std::tm local{};
        local.tm_isdst = -1;
        std::istringstream(stamp) >> std::get_time(&local, "%Y%m%d.%H%M%S");
        entry.modified = std::mktime(&local);
        entries.push_back(entry);
    }
    return entries;
}

class AProjectFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        project = temp.path() / "Trip";
        // imagegrid/image and x/image are nested image folders and must be archived; only the
        // top-level image folder is left out.
        for (const char *folder : {"imagegrid/Map", "imagegrid/image", "x/image", "image", "icon", "attachfile"})
            fs::create_directories(project / folder);
        writeBytes(project / "zvuser.zvx", std::string("<zvPROJECT\r\n    name=\"zvuser\"\r\n>\r\n"));
        std::string database;
        for (int i = 0; i < 4000; ++i)
            database += "point " + std::to_string(i) + " 121.5 25.0 12.0\n";
        writeBytes(project / "zvuser.poi", database);
        writeBytes(project / "imagegrid/Map/image_1.jpg", randomBytes(5000, 1));
        writeBytes(project / "imagegrid/Map/index", std::string("1\n2 1 240 100 100"));
        writeBytes(project / "imagegrid/image/tile.jpg", std::string("deeper image folder"));
        writeBytes(project / "x/image/y", std::string("kept"));
        writeBytes(project / "image/old.jpg", std::string("old layout"));
        writeBytes(project / kUtf8Name, std::string("attachment"));
        // A file link, a folder link and a dangling link, none of which may appear in the archive.
        fs::create_symlink("zvuser.poi", project / "link");
        fs::create_directory_symlink("imagegrid", project / "linkdir");
        fs::create_symlink(temp.path() / "nowhere", project / "dangling");
        // Sets both access and modification times; AT_SYMLINK_NOFOLLOW stamps the links
        // themselves, and the iterator does not enter linkdir.
        const struct timespec times[2] = {{fixtureTime(), 0}, {fixtureTime(), 0}};
        for (const auto &entry : fs::recursive_directory_iterator(project))
            utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    fs::path archive() const { return temp.path() / "Trip.zvm"; }

    TempDir temp;
    fs::path project;
};

const std::set<std::string> kExpectedNames = {"zvuser.zvx",
                                              "zvuser.poi",
                                              "imagegrid/",
                                              "imagegrid/Map/",
                                              "imagegrid/Map/image_1.jpg",
                                              "imagegrid/Map/index",
                                              "imagegrid/image/",
                                              "imagegrid/image/tile.jpg",
                                              "x/",
                                              "x/image/",
                                              "x/image/y",
                                              "icon/",
                                              "attachfile/",
                                              kUtf8Name};

TEST_F(AProjectFolder, archivesEveryFileAndFolderByRelativeNameButNotTheOldImageFolderNorLinks)
{
    ASSERT_EQ(WriteProjectArchive(qPath(project), qPath(archive())).result, ArchiveResult::Ok);

    int status = -1;
    const std::string tested = runCommand("unzip -t " + quoted(archive()), &status);
    EXPECT_EQ(status, 0) << tested;
    EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;

    const std::vector<ListedEntry> listed = zipinfoListing(archive());
    std::set<std::string> names;
    for (const ListedEntry &entry : listed)
        names.insert(entry.name);
    EXPECT_EQ(names, kExpectedNames);
    EXPECT_EQ(listed.size(), kExpectedNames.size());
    // Enumeration order: a folder comes before what it holds.
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // The parent is the name up to its last '/' once a trailing '/' or final character is
        // dropped: "imagegrid/Map/index" gives "imagegrid/Map/", "imagegrid/Map/" gives
        // "imagegrid/", and a top-level name gives "" and is skipped.
        std::string parent = listed[i].name;
        parent.pop_back();
        parent = parent.substr(0, parent.rfind('/') + 1);
        for (std::size_t j = i + 1; !parent.empty() && j < listed.size(); ++j)
            EXPECT_NE(listed[j].name, parent) << listed[i].name << " comes before its folder";
    }
}

TEST_F(AProjectFolder, storesFoldersAsSlashEntriesFilesDeflatedWithTheirTimesAndUtf8Names)
{
    ASSERT_EQ(WriteProjectArchive(qPath(project), qPath(archive())).result, ArchiveResult::Ok);

    for (const ListedEntry &entry : zipinfoListing(archive())) {
        const bool folder = entry.name.back() == '/';
        EXPECT_EQ(entry.permissions[0] == 'd', folder) << entry.name;
        if (!folder) {
            // zipinfo writes deflated entries as "def" followed by the compression level.
            EXPECT_EQ(entry.method.substr(0, 3), "def") << entry.name;
        }
        // ZIP times have two-second resolution, so the odd fixture second may shift by at most
        // two.
        EXPECT_LE(std::abs(entry.modified - fixtureTime()), 2) << entry.name;
    }
    const auto flags = testing::centralDirectoryFlags(archive());
    ASSERT_EQ(flags.count(kUtf8Name), 1U);
    // Bit 11 of the general-purpose flags marks a name as UTF-8.
    EXPECT_NE(flags.at(kUtf8Name) & 0x800, 0) << "the UTF-8 flag is not set";
}

TEST_F(AProjectFolder, extractsWhatItWroteToTheSameTree)
{
    ASSERT_EQ(WriteProjectArchive(qPath(project), qPath(archive())).result, ArchiveResult::Ok);
    const fs::path target = temp.path() / "extracted";
    fs::create_directory(target);
    ASSERT_EQ(ExtractProjectArchive(qPath(archive()), qPath(target)).result, ArchiveResult::Ok);

    auto expected = snapshot(project);
    // The items the archive leaves out must all be present in the source, or erase would return 0.
    for (const char *left : {"image", "image/old.jpg", "link", "linkdir", "dangling"})
        ASSERT_EQ(expected.erase(left), 1U) << left;
    EXPECT_EQ(snapshot(target), expected);
    // Folder times are checked too, although creating their contents changes them during
    // extraction.
    for (const auto &entry : fs::recursive_directory_iterator(target)) {
        struct stat info {};
        ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
        EXPECT_LE(std::abs(info.st_mtime - fixtureTime()), 2) << entry.path();
    }
}

TEST(ArchiveWriter, writesAnEmptyFolderAsAnEmptyArchiveAndRefusesAMissingOne)
{
    TempDir temp;
    fs::create_directory(temp.path() / "empty");
    ASSERT_EQ(WriteProjectArchive(qPath(temp.path() / "empty"), qPath(temp.path() / "empty.zvm")).result,
              ArchiveResult::Ok);
    // unzip reports an empty archive on standard error, hence the 2>&1.
    EXPECT_NE(runCommand("unzip -t " + quoted(temp.path() / "empty.zvm") + " 2>&1").find("zipfile is empty"),
              std::string::npos);

    const ArchiveOutcome missing =
        WriteProjectArchive(qPath(temp.path() / "missing"), qPath(temp.path() / "missing.zvm"));
    EXPECT_EQ(missing.result, ArchiveResult::CannotReadSource);
    EXPECT_EQ(missing.entry, qPath(temp.path() / "missing"));
    // A missing source must not leave even an empty archive behind.
    EXPECT_FALSE(fs::exists(temp.path() / "missing.zvm"));
}

// Makes writes beyond `bytes` fail with EFBIG, as a full disk would, even for root.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        // The old limits and handler are kept so the destructor can restore them for the tests
        // that follow.
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of killing
        // the test process.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {bytes, m_previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

private:
    struct rlimit m_previous {};
    void (*m_previousHandler)(int) = nullptr;
};

TEST_F(AProjectFolder, replacesAnExistingArchiveOnlyWithACompleteOne)
{
    // 1 MiB of random bytes cannot deflate below the 256 KiB limit, so the write must fail partway
    // through.
    writeBytes(project / "big.bin", randomBytes(std::size_t{1} << 20, 2));
    writeBytes(archive(), std::string("the archive of last week"));
    const auto before = snapshot(temp.path());
    {
        ScopedFileSizeLimit limit(256 << 10);
        EXPECT_EQ(WriteProjectArchive(qPath(project), qPath(archive())).result, ArchiveResult::CannotWriteArchive);
    }
    // The snapshot includes the old archive's content, so it must survive byte for byte and no
    // temporary file may remain.
    EXPECT_EQ(snapshot(temp.path()), before) << "the old archive changed or a temporary file was left";

    fs::create_directory(temp.path() / "folder.zvm");
    writeBytes(temp.path() / "folder.zvm" / "inside", std::string("x"));
    const auto withFolder = snapshot(temp.path());
    // A folder standing at the archive path and a parent folder that does not exist.
    for (const fs::path &unwritable : {temp.path() / "folder.zvm", temp.path() / "no such folder" / "Trip.zvm"}) {
        const ArchiveOutcome outcome = WriteProjectArchive(qPath(project), qPath(unwritable));
        EXPECT_EQ(outcome.result, ArchiveResult::CannotWriteArchive) << unwritable;
        EXPECT_EQ(outcome.entry, qPath(unwritable));
        EXPECT_EQ(snapshot(temp.path()), withFolder) << unwritable;
    }
}

TEST_F(AProjectFolder, writesThroughALinkOnlyToAnEarlierArchiveAndNeverReplacesWhatItPointsTo)
{
    writeBytes(archive(), std::string("the archive of last week"));
    const fs::path link = temp.path() / "latest.zvm";
    fs::create_symlink(archive(), link);
    ASSERT_EQ(WriteProjectArchive(qPath(project), qPath(link)).result, ArchiveResult::Ok);
    EXPECT_TRUE(fs::is_symlink(link));
    // The old archive holds 24 bytes, so a larger size shows that the new archive went to the
    // link's target.
    EXPECT_GT(fs::file_size(archive()), 100u); // the link's target holds the new archive

    const fs::path pipe = temp.path() / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const fs::path toPipe = temp.path() / "piped.zvm";
    fs::create_symlink(pipe, toPipe);
    // The link leads to a FIFO rather than a regular file, so writing through it must fail and
    // leave the pipe in place.
    EXPECT_EQ(WriteProjectArchive(qPath(project), qPath(toPipe)).result, ArchiveResult::CannotWriteArchive);
    EXPECT_TRUE(fs::is_fifo(pipe)) << "the pipe was replaced";
}

TEST_F(AProjectFolder, leavesNothingInAFolderItMayNotWriteAndNamesAFileItCannotRead)
{
    // Root ignores permission bits, so the locked folder would not stop it.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    const fs::path locked = temp.path() / "locked";
    fs::create_directory(locked);
    // Read and search access but no write, so no file can be created in the folder.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(WriteProjectArchive(qPath(project), qPath(locked / "Trip.zvm")).result,
              ArchiveResult::CannotWriteArchive);
    EXPECT_TRUE(fs::is_empty(locked));
    // Write access is restored so that the folder can be removed with the rest of the temporary
    // folder.
    fs::permissions(locked, fs::perms::owner_all);

    // The source file can no longer be read; the outcome must name it relative to the project.
    fs::permissions(project / "zvuser.poi", fs::perms::none);
    const ArchiveOutcome unreadable = WriteProjectArchive(qPath(project), qPath(archive()));
    EXPECT_EQ(unreadable.result, ArchiveResult::CannotReadSource);
    EXPECT_EQ(unreadable.entry, QStringLiteral("zvuser.poi"));
    EXPECT_FALSE(fs::exists(archive()));
}

} // namespace
} // namespace pictrail
