/*
 * Tests for the two icon pools. SystemPoolIconMgr works directly on one folder of picture files.
 * ProjectIconMgr lists a project folder but copies icons taken over from the system pool into a
 * working folder until save writes them back. Each fixture builds real files in a TempDir and
 * checks the pools through list, fileOf, the files on disk and the integer codes the methods
 * return, where 0 is success and the failure codes are pinned down case by case. Seeding fills a
 * system pool folder from a shipped folder only when the pool folder does not exist yet.
 */
#include "icons/icon_pools.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>

using namespace pictrail;
namespace fs = std::filesystem;
using pictrail::testing::readBytes;
using pictrail::testing::TempDir;
using pictrail::testing::writeBytes;

namespace {

// Turns a std::filesystem path into the QString form the pool methods take, through its narrow
// string.
QString qpath(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

// Reads a whole file as text, so tests can compare it with the short strings the fixtures write.
std::string contentOf(const fs::path &path)
{
    const auto bytes = readBytes(path);
    return {bytes.begin(), bytes.end()};
}

// A folder that cannot be deleted by a file removal, whoever runs the test.
void makeNonEmptyFolder(const fs::path &path)
{
    // create_directories also makes missing parents, so callers may pass a path several levels
    // under the temp folder.
    fs::create_directories(path);
    writeBytes(path / "keep", std::string("x"));
}

QStringList entriesOf(const fs::path &folder)
{
    // Every entry, hidden ones included, sorted by name and without . and ..; tests use it to show
    // that no stray file is left behind.
    return QDir(qpath(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Fixture whose pool folder holds two pictures with different extension case, a text file, a
// hidden picture and a folder named like a picture, so tests can see which entries the pool
// ignores.
class ASystemPool : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(poolDir);
        writeBytes(poolDir / "b.png", std::string("B"));
        writeBytes(poolDir / "a.JPG", std::string("A"));
        writeBytes(poolDir / "notes.txt", std::string("not an icon"));
        // The list test expects only a and b, so a file whose name starts with a dot is not an
        // icon.
        writeBytes(poolDir / ".hidden.png", std::string("H"));
        // A folder named like an icon, which list, fileOf, importFile and remove must all treat as
        // no icon.
        makeNonEmptyFolder(poolDir / "sub.png");
    }

    TempDir dir;
    // Members initialise in declaration order, so dir exists before poolDir is built from it; the
    // pool is constructed before SetUp creates its folder.
    fs::path poolDir = dir.path() / "icon";
    SystemPoolIconMgr pool{qpath(poolDir)};
};

TEST_F(ASystemPool, listsPictureFilesByNameAndGivesTheirPaths)
{
    // Names are file names without extension, sorted; a.JPG counts despite its upper-case
    // extension.
    EXPECT_EQ(pool.list(), QStringList({"a", "b"}));
    EXPECT_EQ(pool.fileOf("a"), qpath(poolDir / "a.JPG"));
    EXPECT_EQ(pool.fileOf("b"), qpath(poolDir / "b.png"));
    EXPECT_TRUE(pool.fileOf("notes").isEmpty());
    EXPECT_TRUE(pool.fileOf("sub").isEmpty());
    // Name lookup is case-sensitive: "B" does not find b.png.
    EXPECT_TRUE(pool.fileOf("B").isEmpty());
}

TEST_F(ASystemPool, importReplacesTheIconOfTheSameNameWhateverItsType)
{
    const fs::path source = dir.path() / "source";
    fs::create_directories(source);
    writeBytes(source / "b.png", std::string("new B"));
    writeBytes(source / "a.gif", std::string("new A"));
    writeBytes(source / "c.ico", std::string("C"));

    // All three imports return 0; a.gif replaces a.JPG although the extensions differ, so the pool
    // keeps one file per name.
    EXPECT_EQ(pool.importFile(qpath(source / "b.png")), 0);
    EXPECT_EQ(pool.importFile(qpath(source / "a.gif")), 0);
    EXPECT_EQ(pool.importFile(qpath(source / "c.ico")), 0);

    EXPECT_EQ(pool.list(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(contentOf(poolDir / "b.png"), "new B");
    EXPECT_EQ(contentOf(poolDir / "a.gif"), "new A");
    // The replaced icon's old file is deleted, not kept beside the new one.
    EXPECT_FALSE(fs::exists(poolDir / "a.JPG"));
    EXPECT_EQ(pool.fileOf("c"), qpath(poolDir / "c.ico"));
}

TEST_F(ASystemPool, importRefusesMissingAndNonPictureFiles)
{
    writeBytes(dir.path() / "d.txt", std::string("D"));
    // A missing source, a non-picture extension and a folder each return 1 and leave the pool
    // unchanged.
    EXPECT_EQ(pool.importFile(qpath(dir.path() / "missing.png")), 1);
    EXPECT_EQ(pool.importFile(qpath(dir.path() / "d.txt")), 1);
    EXPECT_EQ(pool.importFile(qpath(poolDir / "sub.png")), 1);
    EXPECT_EQ(pool.list(), QStringList({"a", "b"}));
}

TEST_F(ASystemPool, renameKeepsTheExtensionAndRefusesTakenOrBadNames)
{
    // Renaming moves a.JPG to c.JPG, keeping the extension and its case.
    EXPECT_EQ(pool.rename("a", "c"), 0);
    EXPECT_EQ(contentOf(poolDir / "c.JPG"), "A");
    EXPECT_EQ(pool.list(), QStringList({"b", "c"}));

    struct Case {
        const char *oldName;
        const char *newName;
        int expected;
    };
    // A taken name, the icon's own name, a folder's name, an empty name, a separator or a parent
    // reference each give 9; an unknown old name gives 3.
    const Case cases[] = {
        {"c", "b", 9},       // an icon of that name exists
        {"c", "c", 9},       // its own name
        {"c", "sub", 9},     // the name of a folder that looks like an icon
        {"c", "", 9},        //
        {"c", "x/y", 9},     //
        {"c", "..", 9},      //
        {"missing", "d", 3}, // nothing to rename
    };
    for (const Case &c : cases)
        EXPECT_EQ(pool.rename(c.oldName, c.newName), c.expected) << c.oldName << " -> " << c.newName;
    // Refused renames leave the pool as it was.
    EXPECT_EQ(pool.list(), QStringList({"b", "c"}));
}

TEST_F(ASystemPool, removeDeletesTheFileOrReportsFive)
{
    EXPECT_EQ(pool.remove("b"), 0);
    EXPECT_FALSE(fs::exists(poolDir / "b.png"));
    EXPECT_EQ(pool.list(), QStringList({"a"}));

    // Removing an icon that is already gone, or a folder named like one, returns 5.
    EXPECT_EQ(pool.remove("b"), 5);
    EXPECT_EQ(pool.remove("sub"), 5);
    // The folder and its content survive the refused removal.
    EXPECT_TRUE(fs::exists(poolDir / "sub.png" / "keep"));
}

TEST_F(ASystemPool, refusesNamesThatLeaveTheFolder)
{
    // A file outside the pool and one in a subfolder are what a path-like name could reach.
    writeBytes(dir.path() / "escape.png", std::string("outside"));
    fs::create_directories(poolDir / "inner");
    writeBytes(poolDir / "inner" / "deep.png", std::string("inside a subfolder"));

    // Empty and dot names, relative paths with either separator, and a name with an embedded NUL.
    const QStringList hostile = {
        "", ".", "..", "../escape", "inner/deep", "inner\\deep", QStringLiteral("a") + QChar(u'\0')};
    for (const QString &name : hostile) {
        EXPECT_TRUE(pool.fileOf(name).isEmpty()) << name.toStdString();
        EXPECT_EQ(pool.remove(name), 5) << name.toStdString();
        // As a new name each one is refused with 9; as an old name each is unknown and gives 3.
        EXPECT_EQ(pool.rename("a", name), 9) << name.toStdString();
        EXPECT_EQ(pool.rename(name, "z"), 3) << name.toStdString();
    }
    // Neither the outside file nor the nested one was touched.
    EXPECT_TRUE(fs::exists(dir.path() / "escape.png"));
    EXPECT_TRUE(fs::exists(poolDir / "inner" / "deep.png"));
    EXPECT_EQ(pool.list(), QStringList({"a", "b"}));
}

// Seeding copies only picture files from the shipped folder into a pool folder that does not exist
// yet, creating its parents.
TEST(SystemPoolSeed, copiesTheShippedIconsOnFirstUseOnly)
{
    TempDir dir;
    const fs::path shipped = dir.path() / "share" / "icon";
    fs::create_directories(shipped);
    writeBytes(shipped / "scenic_area1.png", std::string("S"));
    writeBytes(shipped / "Place Mark.png", std::string("P"));
    writeBytes(shipped / "README", std::string("not an icon"));
    const fs::path user = dir.path() / "user";
    const fs::path poolDir = user / "icon";

    ASSERT_TRUE(SystemPoolIconMgr::seed(qpath(poolDir), qpath(shipped)));
    // README is skipped; a name with a space keeps its exact form.
    EXPECT_EQ(entriesOf(poolDir), QStringList({"Place Mark.png", "scenic_area1.png"}));
    EXPECT_EQ(contentOf(poolDir / "scenic_area1.png"), "S");
    EXPECT_EQ(entriesOf(user), QStringList({"icon"})); // no staging folder left behind

    // The user's changes survive later starts, even when the shipped set grows.
    fs::remove(poolDir / "Place Mark.png");
    writeBytes(shipped / "flag.png", std::string("F"));
    // seed still returns true once the pool folder exists, but flag.png is not added and the
    // deleted file is not restored.
    EXPECT_TRUE(SystemPoolIconMgr::seed(qpath(poolDir), qpath(shipped)));
    EXPECT_EQ(entriesOf(poolDir), QStringList({"scenic_area1.png"}));
}

TEST(SystemPoolSeed, leavesNoPoolWhenTheShippedFolderIsMissing)
{
    TempDir dir;
    const fs::path poolDir = dir.path() / "icon";
    // A missing shipped folder makes seed return false and creates no pool folder.
    EXPECT_FALSE(SystemPoolIconMgr::seed(qpath(poolDir), qpath(dir.path() / "nowhere")));
    EXPECT_FALSE(fs::exists(poolDir));
}

// Fixture with a system pool and a project pool. The project folder already holds scenic_area1 and
// star; the system pool has its own scenic_area1 and a star of another type.
class AProjectPool : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const fs::path &folder : {systemDir, workingDir, projectDir})
            fs::create_directories(folder);
        writeBytes(systemDir / "scenic_area1.png", std::string("system scenic"));
        writeBytes(systemDir / "flag.gif", std::string("system flag"));
        writeBytes(systemDir / "star.bmp", std::string("system star"));
        writeBytes(projectDir / "scenic_area1.png", std::string("project scenic"));
        writeBytes(projectDir / "star.png", std::string("project star"));
        // open lists the project folder; icons taken over later go to the working folder, and the
        // project folder is only written by save.
        pool.open(qpath(workingDir), qpath(projectDir));
    }

    TempDir dir;
    fs::path systemDir = dir.path() / "system" / "icon";
    fs::path workingDir = dir.path() / "ActiveProject" / "Trip" / "icon";
    fs::path projectDir = dir.path() / "workspace" / "Trip" / "icon";
    SystemPoolIconMgr system{qpath(systemDir)};
    ProjectIconMgr pool;
};

TEST_F(AProjectPool, opensWithTheProjectFolderIconsAndNothingToSave)
{
    // The names come from the project folder; the working folder is still empty.
    EXPECT_EQ(pool.list(), QStringList({"scenic_area1", "star"}));
    EXPECT_EQ(pool.fileOf("star"), qpath(projectDir / "star.png"));
    EXPECT_TRUE(pool.fileOf("Star").isEmpty());
    EXPECT_FALSE(pool.isDirty());
}

TEST_F(AProjectPool, takeOverOfATakenNameAppendsTheFirstFreeNumber)
{
    // A taken name gets the first free number appended: scenic_area1 plus 1 gives scenic_area11,
    // then scenic_area12. flag is free and keeps its name.
    EXPECT_EQ(pool.takeOver(system, "scenic_area1"), "scenic_area11");
    EXPECT_EQ(pool.takeOver(system, "scenic_area1"), "scenic_area12");
    EXPECT_EQ(pool.takeOver(system, "flag"), "flag");

    EXPECT_TRUE(pool.isDirty());
    // Taken-over names follow the opened ones in the order they were taken over, not sorted.
    EXPECT_EQ(pool.list(), QStringList({"scenic_area1", "star", "scenic_area11", "scenic_area12", "flag"}));
    // Opened icons still resolve to the project folder; taken-over ones resolve to the working
    // folder with the system file's extension.
    EXPECT_EQ(pool.fileOf("scenic_area1"), qpath(projectDir / "scenic_area1.png"));
    EXPECT_EQ(pool.fileOf("scenic_area12"), qpath(workingDir / "scenic_area12.png"));
    EXPECT_EQ(pool.fileOf("flag"), qpath(workingDir / "flag.gif"));
    EXPECT_EQ(contentOf(workingDir / "scenic_area11.png"), "system scenic");
    EXPECT_EQ(contentOf(workingDir / "flag.gif"), "system flag");
}

TEST_F(AProjectPool, takeOverOfAnIconTheSystemPoolLacksChangesNothing)
{
    // Unknown or path-like names return an empty string, leave the pool clean and copy nothing.
    EXPECT_TRUE(pool.takeOver(system, "missing").isEmpty());
    for (const QString name : {"", "..", "../icon/flag", "x/y"})
        EXPECT_TRUE(pool.takeOver(system, name).isEmpty()) << name.toStdString();
    EXPECT_FALSE(pool.isDirty());
    EXPECT_EQ(pool.list(), QStringList({"scenic_area1", "star"}));
    EXPECT_TRUE(entriesOf(workingDir).isEmpty());
}

TEST_F(AProjectPool, saveCopiesTakenOverIconsAndDeletesRemovedOnes)
{
    ASSERT_EQ(pool.takeOver(system, "flag"), "flag");
    // Removing an opened icon returns 0 and hides it from list and fileOf at once.
    EXPECT_EQ(pool.remove("star"), 0);
    EXPECT_EQ(pool.list(), QStringList({"scenic_area1", "flag"}));
    EXPECT_TRUE(pool.fileOf("star").isEmpty());
    EXPECT_TRUE(fs::exists(projectDir / "star.png")); // only saving touches the project folder

    // save copies the taken-over files into the project folder, deletes removed ones and clears
    // the dirty flag.
    EXPECT_EQ(pool.save(), 0);
    EXPECT_FALSE(pool.isDirty());
    EXPECT_EQ(entriesOf(projectDir), QStringList({"flag.gif", "scenic_area1.png"}));
    EXPECT_EQ(contentOf(projectDir / "flag.gif"), "system flag");

    ProjectIconMgr reopened;
    // A new pool opened on the saved project folder sees the result, sorted.
    reopened.open(qpath(dir.path() / "other-working"), qpath(projectDir));
    EXPECT_EQ(reopened.list(), QStringList({"flag", "scenic_area1"}));
}

TEST_F(AProjectPool, aRemovedIconTakenOverAgainReplacesItsOldFile)
{
    pool.remove("star");
    // The removed name is free again, so it comes back unnumbered, now as star.bmp in the working
    // folder.
    EXPECT_EQ(pool.takeOver(system, "star"), "star");
    EXPECT_EQ(pool.fileOf("star"), qpath(workingDir / "star.bmp"));
    EXPECT_EQ(pool.list(), QStringList({"scenic_area1", "star"}));

    EXPECT_EQ(pool.save(), 0);
    // Saving deletes star.png and writes star.bmp, so the project keeps one file for the name.
    EXPECT_EQ(entriesOf(projectDir), QStringList({"scenic_area1.png", "star.bmp"}));
}

TEST_F(AProjectPool, copyToTakesAddedIconsFromTheWorkingFolderAndLeavesRemovedOnesOut)
{
    pool.takeOver(system, "flag");
    pool.remove("star");
    const fs::path target = dir.path() / "workspace" / "Copy" / "icon";

    // copyTo writes the current set: unchanged icons from the project folder, taken-over ones from
    // the working folder, and no removed ones.
    EXPECT_EQ(pool.copyTo(qpath(target)), 0);
    EXPECT_EQ(entriesOf(target), QStringList({"flag.gif", "scenic_area1.png"}));
    EXPECT_EQ(contentOf(target / "scenic_area1.png"), "project scenic");
    EXPECT_EQ(contentOf(target / "flag.gif"), "system flag");
    EXPECT_TRUE(pool.isDirty()); // copying is not saving
}

TEST_F(AProjectPool, aFailedSaveNamesTheFileGoesOnAndStaysDirty)
{
    pool.takeOver(system, "flag");
    pool.takeOver(system, "scenic_area1");
    // A non-empty folder at flag.gif's project path makes copying that icon fail.
    makeNonEmptyFolder(projectDir / "flag.gif");

    QString failed;
    // save returns 1 and names the failing source path, but still copies the other icon and stays
    // dirty.
    EXPECT_EQ(pool.save(&failed), 1);
    EXPECT_EQ(failed, qpath(workingDir / "flag.gif"));
    EXPECT_TRUE(fs::exists(projectDir / "scenic_area11.png"));
    EXPECT_TRUE(pool.isDirty());
    // No temporary file is left behind.
    EXPECT_EQ(entriesOf(projectDir), QStringList({"flag.gif", "scenic_area1.png", "scenic_area11.png", "star.png"}));

    // With the obstacle gone, a second save succeeds and clears the dirty flag.
    fs::remove_all(projectDir / "flag.gif");
    EXPECT_EQ(pool.save(&failed), 0);
    EXPECT_FALSE(pool.isDirty());
}

TEST_F(AProjectPool, aRemovedIconThatCannotBeDeletedFailsWithFive)
{
    // Replaces star.png with a non-empty folder of the same name, so deleting it during save
    // fails.
    fs::remove(projectDir / "star.png");
    makeNonEmptyFolder(projectDir / "star.png");
    pool.remove("star");

    QString failed;
    // The failed deletion returns 5 and names the project path.
    EXPECT_EQ(pool.save(&failed), 5);
    EXPECT_EQ(failed, qpath(projectDir / "star.png"));
}

TEST_F(AProjectPool, copyToReportsAFileThatCannotBeCopied)
{
    pool.takeOver(system, "flag");
    // The taken-over file is deleted from the working folder without the pool knowing.
    fs::remove(workingDir / "flag.gif");
    const fs::path target = dir.path() / "Copy" / "icon";

    QString failed;
    // copyTo returns 1 and names the missing source, but still copies the other icons.
    EXPECT_EQ(pool.copyTo(qpath(target), &failed), 1);
    EXPECT_EQ(failed, qpath(workingDir / "flag.gif"));
    EXPECT_EQ(entriesOf(target), QStringList({"scenic_area1.png", "star.png"}));
}

TEST_F(AProjectPool, closeForgetsTheProject)
{
    pool.takeOver(system, "flag");
    // After close the pool lists nothing and is clean; takeOver gives an empty name and save has
    // nothing to do, returning 0.
    pool.close();
    EXPECT_TRUE(pool.list().isEmpty());
    EXPECT_TRUE(pool.fileOf("scenic_area1").isEmpty());
    EXPECT_FALSE(pool.isDirty());
    EXPECT_TRUE(pool.takeOver(system, "flag").isEmpty());
    EXPECT_EQ(pool.save(), 0);
}

} // namespace
