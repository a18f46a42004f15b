/*
 * Tests ProjectMgr directly on a temporary program folder, icons folder and workspace, without a
 * document or dialogs. The cases cover creating projects and their working copies under
 * program/ActiveProject, locking between two managers that share one workspace, and saving with
 * and without changes. They also cover map grids, templates, deleting, name checks, export and
 * import through archives, cleanup of stale working copies and import staging folders, and
 * conversion of an old image layout. Each test gets a fresh manager initialised with the program
 * and icons folders and then pointed at the workspace. Archive contents are checked with the
 * external zipinfo and unzip tools.
 */
#include "project/project_mgr.h"

#include "archive/project_archive.h"
#include "core/file_lock.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <filesystem>

using namespace pictrail;
namespace fs = std::filesystem;

namespace {

// Converts a filesystem path to a QString through its narrow string form.
QString q(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

// Joins a name under a folder with QDir's path rules.
QString at(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

// The names in a ZIP archive, as an independent reader lists them.
QStringList archiveNames(const QString &archive)
{
    // zipinfo -1 prints one entry name per line. If the tool cannot start, the output is empty and
    // so is the list.
    QProcess zipinfo;
    zipinfo.start(QStringLiteral("zipinfo"), {QStringLiteral("-1"), archive});
    zipinfo.waitForFinished();
    QStringList names = QString::fromUtf8(zipinfo.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorted so that comparisons do not depend on the order of the archive's entries.
    names.sort();
    return names;
}

class AProjectManager : public ::testing::Test {
protected:
    // Declared first, so the folder paths below can be derived from it during construction.
    pictrail::testing::TempDir root;
    QString program = q(root.path() / "program");
    QString workspace = q(root.path() / "workspace");
    QString icons = q(root.path() / "icons");
    ProjectMgr manager;

    void SetUp() override
    {
        // Only the icons folder is made here; the program and workspace folders are passed to the
        // manager as paths that do not exist yet.
        QDir().mkpath(icons);
        ASSERT_EQ(manager.initialise(program, icons), kPrjOk);
        ASSERT_EQ(manager.setWorkspace(workspace), kPrjOk);
    }

    // A small picture to use as a map image.
    QString makeImage(const QString &name, int width = 300, int height = 200)
    {
        // A solid colour picture, 300 by 200 pixels unless given otherwise, saved as JPEG under
        // the temporary root.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(qRgb(40, 120, 200));
        const QString path = q(root.path() / name.toStdString());
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    }

    // The saved form of a project is the folder of its name in the workspace, apart from its
    // working copy.
    QString projectFolder(const QString &name) { return at(workspace, name); }
};

TEST_F(AProjectManager, createsANewProjectWithItsFolderTreeAndCategories)
{
    QString name;
    // The out-parameter receives the name actually used, which may differ from the one requested,
    // as the Trip_1 case below shows.
    ASSERT_EQ(manager.newProject("Trip", &name), kPrjOk);
    EXPECT_EQ(name, "Trip");
    // The description, the database and the three folders that every new project is expected to
    // hold.
    for (const char *entry : {"zvuser.zvx", "zvuser.poi", "imagegrid", "icon", "attachfile"})
        EXPECT_TRUE(exists(at(projectFolder("Trip"), entry))) << entry;
    ASSERT_TRUE(manager.isOpen());
    EXPECT_EQ(manager.projectName(), "Trip");
    // The working copy lives under program/ActiveProject, not in the workspace.
    EXPECT_EQ(manager.workingFolder(), at(at(program, "ActiveProject"), "Trip"));
    EXPECT_TRUE(exists(at(manager.workingFolder(), "zvuser.poi")));
    EXPECT_EQ(manager.store()->placeMarkCategory()->fName.str(), "Place Mark");
    EXPECT_EQ(manager.store()->lineCategory()->fName.str(), "Route");
    EXPECT_TRUE(manager.project()->log.contains("Open successfully. \n"));
    EXPECT_EQ(manager.closeProject(), kPrjOk);
    // Closing removes the working copy.
    EXPECT_FALSE(exists(at(at(program, "ActiveProject"), "Trip")));
}

TEST_F(AProjectManager, replacesAnExistingProjectOfTheSameNameWhenCreating)
{
    ASSERT_EQ(manager.newProject("Untitled"), kPrjOk);
    manager.store()->createPOI("old", 0, 0, {}, nullptr, nullptr);
    ASSERT_EQ(manager.saveProject(true), kPrjOk);
    // A second new project of the same name replaces the saved one: no marks, and still one
    // project listed.
    ASSERT_EQ(manager.newProject("Untitled"), kPrjOk);
    EXPECT_TRUE(manager.store()->liveObjects<POI>().empty());
    EXPECT_EQ(manager.projectList().size(), 1u);
}

TEST_F(AProjectManager, opensIntoTheNextFreeWorkingCopyName)
{
    ASSERT_EQ(manager.newProject("Trip"), kPrjOk);
    ASSERT_EQ(manager.closeProject(), kPrjOk);
    // Another running copy has the project open under the plain name.
    QDir().mkpath(at(at(program, "ActiveProject"), "Trip"));
    ASSERT_EQ(manager.openProject("Trip"), kPrjOk);
    EXPECT_EQ(manager.workingFolder(), at(at(program, "ActiveProject"), "Trip2"));
}

TEST_F(AProjectManager, removesStaleWorkingCopiesButKeepsOnesAnotherCopyHolds)
{
    const QString active = at(program, "ActiveProject");
    // Stale has a database that no one locks, Held has one locked below, and Empty holds no files.
    QDir().mkpath(at(active, "Stale"));
    QDir().mkpath(at(active, "Held"));
    QDir().mkpath(at(active, "Empty"));
    pictrail::testing::writeBytes(at(active, "Stale/zvuser.poi").toStdString(), std::string("x"));
    pictrail::testing::writeBytes(at(active, "Held/zvuser.poi").toStdString(), std::string("x"));
    FileLock_C otherInstance;
    ASSERT_TRUE(otherInstance.tryLock(at(active, "Held/zvuser.poi")));
    // A second manager on the same program folder clears the working copies at initialise.
    ProjectMgr again;
    ASSERT_EQ(again.initialise(program, icons), kPrjOk);
    EXPECT_FALSE(exists(at(active, "Stale")));
    EXPECT_FALSE(exists(at(active, "Empty")));
    EXPECT_TRUE(exists(at(active, "Held")));
}

TEST_F(AProjectManager, isUsedByOneRunningCopyAtATimeAndWaitsForItWhenAskedTo)
{
    ASSERT_EQ(manager.newProject("Trip"), kPrjOk);
    manager.store()->createPOI("mine", 0, 0, {}, nullptr, nullptr);
    ASSERT_EQ(manager.saveProject(true), kPrjOk);
    // Another running copy of the program, on the same workspace.
    ProjectMgr other;
    ASSERT_EQ(other.initialise(q(root.path() / "program2"), icons), kPrjOk);
    ASSERT_EQ(other.setWorkspace(workspace), kPrjOk);
    ASSERT_EQ(other.newProject("Walk"), kPrjOk);

    EXPECT_EQ(other.openProject("Trip"), kPrjInUse);
    EXPECT_EQ(PrjResultMessage(kPrjInUse, other.failureSubject()), "Project 'Trip' is in use by another Pictrail.");
    // The refusal comes before Walk is closed, so the other copy keeps its own project.
    EXPECT_EQ(other.projectName(), "Walk"); // refused before anything was closed
    EXPECT_EQ(other.deleteProject("Trip"), kPrjInUse);
    const QString archive = q(root.path() / "Trip.zvm");
    ASSERT_EQ(other.exportProject("Walk", archive), kPrjOk);
    // The archive holds Walk, but its file name makes it "Trip", which is in use, so the import is
    // refused.
    EXPECT_EQ(other.importProject(archive, nullptr), kPrjInUse);
    EXPECT_EQ(other.exportProject("Trip", q(root.path() / "copy.zvm")), kPrjInUse);
    QString made;
    // A new project uses the suffix form "_1", unlike the working-copy folders.
    ASSERT_EQ(other.newProject("Trip", &made), kPrjOk);
    EXPECT_EQ(made, "Trip_1"); // a new project never replaces one in use
    // Reopening in the first manager shows that the saved mark survived the other copy's attempts.
    ASSERT_EQ(manager.closeProject(), kPrjOk);
    ASSERT_EQ(manager.openProject("Trip"), kPrjOk);
    EXPECT_EQ(manager.store()->liveObjects<POI>().size(), 1u);

    // Told to wait, the other copy gets the project as soon as it is let go of.
    other.setLockWait(10000);
    // Releases the project after 300 milliseconds, while the other manager is waiting.
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        manager.closeProject();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(other.openProject("Trip"), kPrjOk);
    closer.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    // The other copy now holds the project, so the first one is refused in turn.
    EXPECT_EQ(manager.openProject("Trip"), kPrjInUse);
}

TEST_F(AProjectManager, savesTheWorkingCopyOnlyWhenTheDocumentChanged)
{
    ASSERT_EQ(manager.newProject("Trip"), kPrjOk);
    const auto before = pictrail::testing::readBytes((projectFolder("Trip") + "/zvuser.poi").toStdString());
    manager.store()->createPOI("Harbour", 0, 0, {121.7, 25.1, 0}, nullptr, nullptr);
    // The argument tells whether the document changed; with false the saved database stays byte
    // for byte as it was.
    ASSERT_EQ(manager.saveProject(false), kPrjOk);
    EXPECT_EQ(pictrail::testing::readBytes((projectFolder("Trip") + "/zvuser.poi").toStdString()), before);
    ASSERT_EQ(manager.saveProject(true), kPrjOk);
    ASSERT_EQ(manager.closeProject(), kPrjOk);
    ASSERT_EQ(manager.openProject("Trip"), kPrjOk);
    ASSERT_EQ(manager.store()->liveObjects<POI>().size(), 1u);
    EXPECT_EQ(manager.store()->liveObjects<POI>().front()->fName.str(), "Harbour");
    // No temporary files are left in the project folder.
    EXPECT_EQ(QDir(projectFolder("Trip")).entryList(QDir::Files).size(), 2);
}

TEST_F(AProjectManager, namesMapGridsAfterTheImageAndCarriesThemByState)
{
    ASSERT_EQ(manager.newProject("Trip"), kPrjOk);
    const QString image = makeImage("Map.jpg");
    int result = -1;
    Map *first = manager.insertMap(image, &result);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(result, kPrjOk);
    Map *second = manager.insertMap(image, &result);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->fName.str(), "Map");
    // A second map of the same image gets the suffix 1, and its grid folder takes the same name.
    EXPECT_EQ(second->fName.str(), "Map1");
    EXPECT_EQ(second->fFile.str(), "Map1");
    EXPECT_EQ(first->fOrder, 2); // the global map is a top-level map too
    EXPECT_EQ(second->fOrder, 3);
    // Until saved, the grids live in the working copy only.
    EXPECT_TRUE(exists(at(manager.workingGridFolder(), "Map1/index")));
    EXPECT_FALSE(exists(at(projectFolder("Trip"), "imagegrid/Map")));
    // gridEntryPath gives where the named grid lives at present: the working copy before a save,
    // the project folder after it.
    EXPECT_EQ(manager.gridEntryPath("Map"), at(manager.workingGridFolder(), "Map"));
    ASSERT_EQ(manager.saveProject(true), kPrjOk);
    EXPECT_TRUE(exists(at(projectFolder("Trip"), "imagegrid/Map/index")));
    EXPECT_TRUE(exists(at(projectFolder("Trip"), "imagegrid/Map1/index")));
    EXPECT_EQ(manager.gridEntryPath("Map"), at(projectFolder("Trip"), "imagegrid/Map"));

    // Replacing an image drops the old grid at the next save.
    ASSERT_EQ(manager.replaceMapImage(first, makeImage("Harbour.png", 500, 300)), kPrjOk);
    EXPECT_EQ(first->fFile.str(), "Harbour");
    EXPECT_EQ(manager.gridEntryPath("Map"), QString());
    ASSERT_EQ(manager.saveProject(true), kPrjOk);
    // The replaced grid is deleted from the saved project only at this save.
    EXPECT_FALSE(exists(at(projectFolder("Trip"), "imagegrid/Map")));
    EXPECT_TRUE(exists(at(projectFolder("Trip"), "imagegrid/Harbour/index")));
}

TEST_F(AProjectManager, refusesAMapImageThatCannotBeDecoded)
{
    ASSERT_EQ(manager.newProject("Trip"), kPrjOk);
    const QString broken = q(root.path() / "Broken.jpg");
    // Text bytes that no image reader can decode.
    pictrail::testing::writeBytes(broken.toStdString(), std::string("not a picture"));
    int result = -1;
    EXPECT_EQ(manager.insertMap(broken, &result), nullptr);
    EXPECT_EQ(result, kPrjMapFailed);
    // The global map exists in every new project, so one map remains.
    EXPECT_EQ(manager.store()->liveObjects<Map>().size(), 1u); // the global map only
    EXPECT_EQ(PrjResultMessage(result, broken), "Failed to create map - " + broken + "!");
}

TEST_F(AProjectManager, savesUnderANewNameAndOpensTheCopy)
{
    ASSERT_EQ(manager.newProject("Trip"), kPrjOk);
    manager.store()->createPOI("Harbour", 0, 0, {}, nullptr, nullptr);
    ASSERT_NE(manager.insertMap(makeImage("Map.jpg"), nullptr), nullptr);
    // The photos' original tags are kept in the saved project at once, and go with it.
    const std::string originals = "{\"file\":\"/photos/a.jpg\",\"original\":\"{}\"}\n";
    pictrail::testing::writeBytes(at(projectFolder("Trip"), kPhotoOriginalsFileName).toStdString(), originals);
    const QString oldWorking = manager.workingFolder();
    ASSERT_EQ(manager.saveAs("Trip copy"), kPrjOk);
    EXPECT_EQ(manager.projectName(), "Trip copy");
    // The old working copy is removed once the copy is open.
    EXPECT_FALSE(exists(oldWorking));
    EXPECT_EQ(manager.store()->liveObjects<POI>().size(), 1u);
    EXPECT_TRUE(exists(at(projectFolder("Trip copy"), "imagegrid/Map/index")));
    const auto copied = pictrail::testing::readBytes(at(projectFolder("Trip copy"), kPhotoOriginalsFileName).toStdString());
    EXPECT_EQ(std::string(copied.begin(), copied.end()), originals);
    // A name that exists is refused, and with no project open saving as anything fails.
    EXPECT_EQ(manager.saveAs("Trip"), kPrjNameExists);
    ASSERT_EQ(manager.closeProject(), kPrjOk);
    EXPECT_EQ(manager.saveAs("Other"), kPrjNoProject);
}

TEST_F(AProjectManager, keepsTemplatesAndMakesProjectsFromThem)
{
    ASSERT_EQ(manager.newProject("Trip"), kPrjOk);
    manager.store()->createPOI("Template mark", 0, 0, {}, nullptr, nullptr);
    ASSERT_EQ(manager.saveAsTemplate("Holiday"), kPrjOk);
    EXPECT_TRUE(manager.templateExists("Holiday"));
    // At this level an existing template is replaced without a question; the question is asked by
    // the flows.
    ASSERT_EQ(manager.saveAsTemplate("Holiday"), kPrjOk); // replaced
    // The target project name exists, so the template is not used.
    EXPECT_EQ(manager.newFromTemplate("Holiday", "Trip"), kPrjNameExists);
    EXPECT_EQ(manager.newFromTemplate("Nothing", "New"), kPrjTemplateMissing);
    ASSERT_EQ(manager.newFromTemplate("Holiday", "From template"), kPrjOk);
    EXPECT_EQ(manager.projectName(), "From template");
    ASSERT_EQ(manager.store()->liveObjects<POI>().size(), 1u);
    EXPECT_EQ(manager.store()->liveObjects<POI>().front()->fName.str(), "Template mark");
}

TEST_F(AProjectManager, deletesOnlyInsideTheWorkspace)
{
    ASSERT_EQ(manager.newProject("Trip"), kPrjOk);
    // Deleting the open project closes it first.
    ASSERT_EQ(manager.deleteProject("Trip"), kPrjOk);
    EXPECT_FALSE(manager.isOpen());
    EXPECT_FALSE(exists(projectFolder("Trip")));
    EXPECT_EQ(manager.deleteProject("Trip"), kPrjMissing);
    // A project folder that is a link to a folder elsewhere: the link goes, the folder stays.
    const fs::path outside = root.path() / "outside";
    fs::create_directories(outside / "precious");
    pictrail::testing::writeBytes(outside / "precious" / "photo.jpg", std::string("keep me"));
    // The workspace entry "Linked" is a symbolic link to a folder outside the workspace.
    fs::create_directory_symlink(outside, fs::path(workspace.toStdString()) / "Linked");
    ASSERT_EQ(manager.deleteProject("Linked"), kPrjOk);
    // Deleting removes the link only; the files behind it stay.
    EXPECT_TRUE(fs::exists(outside / "precious" / "photo.jpg"));
}

TEST_F(AProjectManager, refusesNamesThatAreNotPlainFolderNames)
{
    // The empty name, the two dot names, names with a slash, a backslash or a tab: each is refused
    // by new, open and delete alike.
    for (const char *name : {"", ".", "..", "a/b", "..\\up", "tab\there"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(manager.newProject(name), kPrjNameInvalid);
        EXPECT_EQ(manager.openProject(name), kPrjNameInvalid);
        EXPECT_EQ(manager.deleteProject(name), kPrjNameInvalid);
    }
    const QString badTitle = q(root.path() / "..zvm");
    pictrail::testing::writeBytes(badTitle.toStdString(), std::string("x"));
    QString imported;
    // An archive whose title gives no valid project name is refused for the name, not as a failed
    // copy, even though its one byte is no archive.
    EXPECT_EQ(manager.importProject(badTitle, &imported), kPrjNameInvalid);
    EXPECT_EQ(PrjResultMessage(kPrjNameInvalid, ""), "Name exists or is invaild. Please give another new name.");
}

TEST_F(AProjectManager, exportsTheOpenProjectWithItsGridsByStateAndNoStagingLeft)
{
    ASSERT_EQ(manager.newProject("Trip"), kPrjOk);
    ASSERT_NE(manager.insertMap(makeImage("Kept.jpg"), nullptr), nullptr);
    // Kept and Dropped are saved; Dropped then gets a new image, Added, that is not saved.
    Map *dropped = manager.insertMap(makeImage("Dropped.jpg"), nullptr);
    ASSERT_NE(dropped, nullptr);
    ASSERT_EQ(manager.saveProject(true), kPrjOk);
    ASSERT_EQ(manager.replaceMapImage(dropped, makeImage("Added.jpg")), kPrjOk);
    const QString archive = q(root.path() / "Trip.zvm");
    // The export follows the working state: Added is packed, and the saved Dropped grid is left
    // out.
    ASSERT_EQ(manager.exportProject("Trip", archive), kPrjOk);
    const QStringList names = archiveNames(archive);
    EXPECT_TRUE(names.contains("imagegrid/Kept/index"));
    EXPECT_TRUE(names.contains("imagegrid/Added/index"));
    EXPECT_FALSE(names.contains("imagegrid/Dropped/"));
    EXPECT_TRUE(names.contains("zvuser.poi"));
    EXPECT_TRUE(names.contains("zvuser.zvx"));
    // Only the working copy stays in the program's folder.
    EXPECT_EQ(QDir(at(program, "ActiveProject")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Trip"});
    // unzip -tq returns 0 when every entry of the archive tests sound.
    EXPECT_EQ(QProcess::execute("unzip", {"-tq", archive}), 0);
}

TEST_F(AProjectManager, importsAnArchiveReplacingTheProjectOfItsName)
{
    ASSERT_EQ(manager.newProject("Trip"), kPrjOk);
    manager.store()->createPOI("From the archive", 0, 0, {}, nullptr, nullptr);
    ASSERT_EQ(manager.saveProject(true), kPrjOk);
    const QString archive = q(root.path() / "Trip.zvm");
    // The archive holds only the first mark; the second is saved to the workspace afterwards.
    ASSERT_EQ(manager.exportProject("Trip", archive), kPrjOk);
    manager.store()->createPOI("Only in the workspace", 0, 0, {}, nullptr, nullptr);
    ASSERT_EQ(manager.saveProject(true), kPrjOk);

    QString name;
    ASSERT_EQ(manager.importProject(archive, &name), kPrjOk);
    EXPECT_EQ(name, "Trip");
    EXPECT_FALSE(manager.isOpen()); // the open project was the one replaced
    ASSERT_EQ(manager.openProject("Trip"), kPrjOk);
    ASSERT_EQ(manager.store()->liveObjects<POI>().size(), 1u);
    EXPECT_EQ(manager.store()->liveObjects<POI>().front()->fName.str(), "From the archive");
}

TEST_F(AProjectManager, leavesNothingOfAnArchiveItCannotImportAndKeepsTheProjectOfItsName)
{
    ASSERT_EQ(manager.newProject("Kept"), kPrjOk);
    manager.store()->createPOI("Saved work", 0, 0, {}, nullptr, nullptr);
    ASSERT_EQ(manager.saveProject(true), kPrjOk);
    ASSERT_EQ(manager.closeProject(), kPrjOk);

    QString name;
    // Two 4096-byte files that are no archives; the second has the name of the existing project
    // Kept.
    for (const char *title : {"Broken.zvm", "Kept.zvm"}) {
        const QString archive = q(root.path() / title);
        pictrail::testing::writeBytes(archive.toStdString(), std::string(4096, 'x'));
        EXPECT_EQ(manager.importProject(archive, &name), kPrjCopyFailed) << title;
    }
    EXPECT_FALSE(manager.projectExists("Broken"));
    ASSERT_EQ(manager.projectList().size(), 1u);
    ASSERT_EQ(manager.openProject("Kept"), kPrjOk);
    ASSERT_EQ(manager.store()->liveObjects<POI>().size(), 1u);
    // A file that does not exist fails the same way as one that is no archive.
    EXPECT_EQ(manager.importProject(q(root.path() / "Missing.zvm"), &name), kPrjCopyFailed);
}

TEST_F(AProjectManager, importsOnlyAProjectThatOpensAndSaysWhyNot)
{
    ASSERT_EQ(manager.newProject("Good"), kPrjOk);
    const QString good = q(root.path() / "Good.zvm");
    ASSERT_EQ(manager.exportProject("Good", good), kPrjOk);
    ASSERT_EQ(manager.closeProject(), kPrjOk);
    // Copies Good's saved folder, overwrites one file and packs it again, so only that file is
    // damaged.
    const auto archiveWith = [&](const char *title, const char *file, const std::string &content) {
        // The good project's folder with one file replaced, packed again.
        const std::filesystem::path folder = root.path() / "repack" / title;
        std::filesystem::create_directories(folder.parent_path());
        std::filesystem::copy(projectFolder("Good").toStdString(), folder, std::filesystem::copy_options::recursive);
        pictrail::testing::writeBytes(folder / file, content);
        const QString archive = q(root.path() / (std::string(title) + ".zvm"));
        EXPECT_EQ(WriteProjectArchive(q(folder), archive).result, ArchiveResult::Ok);
        return archive;
    };
    struct Case {
        QString archive;
        int result;
        const char *reason;
    } const cases[] = {
        {archiveWith("Foreign", "zvuser.poi", std::string(8192, 'x')), kPrjOpenFailed,
         "The archive's project database cannot be opened: the project database cannot be opened."},
        {archiveWith("Undescribed", "zvuser.zvx", "<not a description"), kPrjOpenFailed,
         "The archive holds no project description that can be read."},
        {[&] {
             const QString text = q(root.path() / "Text.zvm");
             pictrail::testing::writeBytes(text.toStdString(), std::string(4096, 'x'));
             return text;
         }(),
         kPrjCopyFailed, "The file is no project archive: it is no ZIP archive, or its directory is damaged."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        QString name;
        EXPECT_EQ(manager.importProject(c.archive, &name), c.result);
        // The failure message ends with a newline and the specific reason for its case.
        EXPECT_TRUE(manager.failureMessage(c.result).endsWith(QLatin1Char('\n') + QString::fromUtf8(c.reason)))
            << manager.failureMessage(c.result).toStdString();
        EXPECT_FALSE(manager.projectExists(name));
    }
    // filter matches any entry containing ".import", so no staging folder or lock file may remain.
    EXPECT_EQ(QDir(workspace).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(".import"),
              QStringList())
        << "no staging folder is left";

    // An import stopped midway imports nothing.
    manager.setCancelCheck([] { return true; });
    // A cancel check that always answers true stops the import, and the cancel has no message.
    EXPECT_EQ(manager.importProject(good, nullptr), kPrjCancelled);
    EXPECT_EQ(manager.failureMessage(kPrjCancelled), "");
}

TEST_F(AProjectManager, removesTheStagingFoldersOfImportsThatDiedButNotOneUnderWay)
{
    // Staging folders are named ".import-" plus a suffix, each with a sibling ".lock" file.
    const QString died = at(workspace, ".import-died1");
    const QString underWay = at(workspace, ".import-going");
    for (const QString &folder : {died, underWay}) {
        QDir().mkpath(folder);
        pictrail::testing::writeBytes((folder + "/zvuser.poi").toStdString(), std::string("half"));
        pictrail::testing::writeBytes((folder + ".lock").toStdString(), std::string());
        // Older than a freshly made one.
        std::filesystem::last_write_time(folder.toStdString(),
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
    FileLock_C otherImport;
    // Holding the lock file marks this import as still under way.
    ASSERT_TRUE(otherImport.tryLock(underWay + ".lock"));
    ProjectMgr again;
    ASSERT_EQ(again.initialise(program, icons), kPrjOk);
    // Both folders are judged by setWorkspace at the latest: the unlocked one is removed with its
    // lock file.
    ASSERT_EQ(again.setWorkspace(workspace), kPrjOk);
    EXPECT_FALSE(exists(died));
    EXPECT_FALSE(exists(died + ".lock"));
    EXPECT_TRUE(exists(underWay));
}

TEST_F(AProjectManager, convertsAnOldProjectsImagesIntoGridsBeforeOpeningOrExporting)
{
    ASSERT_EQ(manager.newProject("Old"), kPrjOk);
    ASSERT_EQ(manager.closeProject(), kPrjOk);
    const QString folder = projectFolder("Old");
    // Brings the project to the old layout: an "image" folder with a picture and no "imagegrid".
    fs::remove_all(fs::path(folder.toStdString()) / "imagegrid");
    QDir().mkpath(at(folder, "image"));
    QFile::copy(makeImage("Valley.jpg"), at(folder, "image/Valley.jpg"));
    const QString archive = q(root.path() / "Old.zvm");
    // The export converts the images into grids first, in the saved project itself.
    ASSERT_EQ(manager.exportProject("Old", archive), kPrjOk);
    EXPECT_FALSE(exists(at(folder, "image")));
    // Converted grids keep the image's full file name, extension included, unlike maps that are
    // inserted.
    EXPECT_TRUE(exists(at(folder, "imagegrid/Valley.jpg/index")));
    const QStringList names = archiveNames(archive);
    EXPECT_TRUE(names.contains("imagegrid/Valley.jpg/index"));
    for (const QString &entry : names)
        EXPECT_FALSE(entry.startsWith("image/")) << entry.toStdString();
}

TEST_F(AProjectManager, refusesAWorkspaceThatIsAFile)
{
    const QString file = q(root.path() / "afile");
    pictrail::testing::writeBytes(file.toStdString(), std::string("x"));
    // A file as workspace is refused, and the workspace set in SetUp stays.
    EXPECT_EQ(manager.setWorkspace(file), kPrjWorkspaceIsFile);
    EXPECT_EQ(PrjResultMessage(kPrjWorkspaceIsFile, file), "'" + file + "' is not a directory!");
    EXPECT_EQ(manager.workspace(), workspace);
}

} // namespace
