/*
 * Tests drive ProjectFlows and prjCmdObj_C against a real ProjectMgr in a temporary folder, with
 * FakeDocument standing in for the document and its ScriptedUi answering every dialog from queues.
 * A test first queues the files to open, the save paths and the answers to questions. It then
 * calls a flow or a logged command and checks the manager's state, the counters and fields the
 * fake document recorded, the messages shown and the command log. SetUp initialises the manager
 * and its workspace before it builds the command object on the flows. logText destroys that
 * object, so it is the last use of the commands in a test.
 */
#include "project/project_flows.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <deque>
#include <filesystem>

using namespace pictrail;

namespace {

// Converts a filesystem path to a QString through its narrow string form.
QString q(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// Answers the program's questions from a script and remembers what it was shown.
class ScriptedUi : public UserInteraction_V {
public:
    // Each queue is consumed front to back, one entry per dialog; an empty queue answers as a
    // cancelled chooser.
    std::deque<std::optional<QStringList>> openFiles;
    std::deque<std::optional<QString>> saveFiles;
    std::deque<MessageAnswer> answers;
    QStringList messages;
    // Counts every save dialog shown, including those answered with a cancel.
    int saveDialogs = 0;

    std::optional<QStringList> chooseOpenFiles(const QString &filter, const QString &, bool) override
    {
        // Every open dialog in these tests is expected to ask for project archives only.
        EXPECT_EQ(filter, "Pictrail Project (*.zvm)|*.zvm||");
        if (openFiles.empty())
            return std::nullopt;
        auto next = openFiles.front();
        openFiles.pop_front();
        return next;
    }
    std::optional<QString> chooseSaveFile(const QString &, const QString &extension, bool promptOverwrite) override
    {
        EXPECT_EQ(extension, "zvm");
        // Saving to an archive is expected to ask before overwriting an existing file.
        EXPECT_TRUE(promptOverwrite);
        ++saveDialogs;
        if (saveFiles.empty())
            return std::nullopt;
        auto next = saveFiles.front();
        saveFiles.pop_front();
        return next;
    }
    std::optional<QString> chooseFolder(const QString &) override { return std::nullopt; }
    MessageAnswer showMessage(const QString &text, MessageKind) override
    {
        messages << text;
        // Without a scripted answer every message is acknowledged with Ok, so tests queue an
        // answer only where a flow asks a question.
        if (answers.empty())
            return MessageAnswer::Ok;
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showReminder(const QString &, const QString &, int) override {}
};

class FakeDocument : public ProjectDocument_V {
public:
    ScriptedUi scriptedUi;
    // Starts true, so a test can see whether a flow cleared it after opening or saving.
    bool modified = true;
    // Returned by mayClose; false stands for a user who keeps unsaved changes and stops the flow.
    bool allowClose = true;
    QString title;
    QString archive;
    int emptied = 0;
    int refreshed = 0;
    int openedNotices = 0;

    bool isModified() const override { return modified; }
    void setModified(bool value) override { modified = value; }
    bool mayClose() override { return allowClose; }
    bool deleteContents() override
    {
        ++emptied;
        return true;
    }
    void setTitleAndPath(const QString &name) override { title = name; }
    void refreshViews() override { ++refreshed; }
    void notifyProjectOpened() override { ++openedNotices; }
    QString archivePath() const override { return archive; }
    void setArchivePath(const QString &path) override { archive = path; }
    UserInteraction_V &ui() override { return scriptedUi; }
};

class AProjectFlow : public ::testing::Test {
protected:
    pictrail::testing::TempDir root;
    QString archives = q(root.path() / "archives");
    ProjectMgr manager;
    FakeDocument document;
    // Declared after manager and document, so both references are bound to members that are
    // already constructed.
    ProjectFlows flows{manager, document};
    // Built in SetUp from the program folder and the flows, and held by pointer so logText can
    // destroy it to finish the log.
    std::unique_ptr<prjCmdObj_C> commands;

    void SetUp() override
    {
        QDir().mkpath(archives);
        QDir().mkpath(q(root.path() / "icons"));
        ASSERT_EQ(manager.initialise(q(root.path() / "program"), q(root.path() / "icons")), kPrjOk);
        ASSERT_EQ(manager.setWorkspace(q(root.path() / "workspace")), kPrjOk);
        commands = std::make_unique<prjCmdObj_C>(q(root.path() / "program"), flows);
    }

    // An archive of a project holding one place mark of the given name.
    QString makeArchive(const QString &archiveName, const QString &markName)
    {
        // Builds a throwaway project named "source" holding one mark, exports it and deletes it.
        // On import the archive's file name becomes the project's name, so "Spring.zvm" imports as
        // "Spring".
        EXPECT_EQ(manager.newProject(QStringLiteral("source")), kPrjOk);
        manager.store()->createPOI(markName, 0, 0, {}, nullptr, nullptr);
        const QString path = QDir(archives).filePath(archiveName);
        EXPECT_EQ(manager.exportProject(QStringLiteral("source"), path), kPrjOk);
        // Deleting the source leaves the workspace without it, so only the archive carries its
        // content.
        EXPECT_EQ(manager.deleteProject(QStringLiteral("source")), kPrjOk);
        return path;
    }

    QString logText()
    {
        const QString path = commands->logPath();
        commands.reset(); // writes the tail
        const auto bytes = pictrail::testing::readBytes(path.toStdString());
        // Skips the file's first two bytes and reads the rest as UTF-16 code units in the
        // machine's byte order; an odd trailing byte is dropped by the division.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.data() + 2),
                                  static_cast<qsizetype>((bytes.size() - 2) / 2));
    }
};

TEST_F(AProjectFlow, opensTheLastOfTheChosenArchivesAndTellsThePanes)
{
    const QString first = makeArchive("Spring.zvm", "spring mark");
    const QString second = makeArchive("Summer.zvm", "summer mark");
    // One chooser answer holding both archives, as a multiple selection.
    document.scriptedUi.openFiles.push_back(QStringList{first, second});
    flows.openProject();
    // The earlier archive stays imported as a project, although only the last one is opened.
    EXPECT_TRUE(manager.projectExists("Spring"));
    ASSERT_EQ(manager.projectName(), "Summer");
    EXPECT_EQ(manager.store()->liveObjects<POI>().front()->fName.str(), "summer mark");
    EXPECT_EQ(document.title, "Summer");
    EXPECT_EQ(document.archive, second);
    EXPECT_EQ(document.openedNotices, 1);
    EXPECT_FALSE(document.modified);
    const QString log = logText();
    EXPECT_TRUE(log.contains("ImportPrj(L\"" + first + "\");\n"));
    EXPECT_TRUE(log.contains("OpenPrj(L\"Summer\");\n"));
    // Every chosen archive is imported and logged before the single open is.
    EXPECT_LT(log.indexOf("ImportPrj(L\"" + second), log.indexOf("OpenPrj"));
}

TEST_F(AProjectFlow, opensNothingWhenTheUserCancels)
{
    // With mayClose refusing, the flow stops before the file chooser is shown.
    document.allowClose = false;
    flows.openProject();
    EXPECT_TRUE(document.modified); // the user kept the document
    document.allowClose = true;
    flows.openProject(); // the file chooser is cancelled
    EXPECT_FALSE(manager.isOpen());
    EXPECT_EQ(document.openedNotices, 0);
    // A cancel at either step shows no message.
    EXPECT_TRUE(document.scriptedUi.messages.isEmpty());
}

TEST_F(AProjectFlow, savesUnderTheArchivesNameWhenItDiffersFromTheProjects)
{
    // Created through the command object, so the step is also logged.
    ASSERT_TRUE(commands->NewPrj("Untitled", ""));
    manager.store()->createPOI("harbour", 0, 0, {}, nullptr, nullptr);
    // No archive path is known yet, so the flow asks; the empty saveFiles queue cancels it and the
    // save reports false.
    EXPECT_FALSE(flows.saveToArchive(false)); // no archive yet: asked, and cancelled
    EXPECT_EQ(document.scriptedUi.saveDialogs, 1);

    const QString archive = QDir(archives).filePath("Summer trip.zvm");
    document.scriptedUi.saveFiles.push_back(archive);
    const int refreshedBefore = document.refreshed;
    // The archive's name "Summer trip" differs from the project's name "Untitled", so the project
    // is saved under the archive's name and reopened under it.
    ASSERT_TRUE(flows.saveToArchive(false));
    EXPECT_GT(document.refreshed, refreshedBefore); // reopened under the new name: the views follow
    EXPECT_TRUE(QFileInfo::exists(archive));
    EXPECT_EQ(manager.projectName(), "Summer trip");
    EXPECT_EQ(document.title, "Summer trip");
    EXPECT_TRUE(manager.projectExists("Summer trip"));

    // The next save goes to the same archive without asking.
    manager.store()->createPOI("beach", 0, 0, {}, nullptr, nullptr);
    ASSERT_TRUE(flows.saveToArchive(false));
    // The archive path is now remembered by the document, so this save shows no dialog and the
    // count stays at 2.
    EXPECT_EQ(document.scriptedUi.saveDialogs, 2);
    // Reimporting the archive over the open project and opening it shows that the archive holds
    // both marks.
    ASSERT_EQ(manager.importProject(archive, nullptr), kPrjOk);
    ASSERT_EQ(manager.openProject("Summer trip"), kPrjOk);
    EXPECT_EQ(manager.store()->liveObjects<POI>().size(), 2u);
}

TEST_F(AProjectFlow, asksBeforeDeletingTheOpenProject)
{
    ASSERT_TRUE(commands->NewPrj("Trip", ""));
    document.scriptedUi.answers.push_back(MessageAnswer::Cancel);
    EXPECT_FALSE(commands->DeletePrj("Trip"));
    EXPECT_TRUE(manager.isOpen());
    EXPECT_EQ(document.scriptedUi.messages.back(), "Delete current active project - Trip?");
    document.scriptedUi.answers.push_back(MessageAnswer::Ok);
    EXPECT_TRUE(commands->DeletePrj("Trip"));
    EXPECT_FALSE(manager.isOpen());
    EXPECT_FALSE(manager.projectExists("Trip"));
    // At least once, since emptying the document may happen more than once in this flow.
    EXPECT_GE(document.emptied, 1);
}

TEST_F(AProjectFlow, asksBeforeReplacingATemplate)
{
    ASSERT_TRUE(commands->NewPrj("Trip", ""));
    ASSERT_TRUE(commands->SavePrjAsTemplate("Holiday"));
    // The first save finds no template of that name and asks nothing.
    EXPECT_TRUE(document.scriptedUi.messages.isEmpty());
    document.scriptedUi.answers.push_back(MessageAnswer::Cancel);
    EXPECT_FALSE(commands->SavePrjAsTemplate("Holiday"));
    EXPECT_EQ(document.scriptedUi.messages.back(),
              "Template project Holiday exists.\nReplace it with the current project?");
}

TEST_F(AProjectFlow, asksBeforeAnArchiveReplacesAProjectAndKeepsTheProjectWhenTold)
{
    const QString archive = makeArchive("Spring.zvm", "archived mark");
    ASSERT_EQ(manager.newProject(QStringLiteral("Spring")), kPrjOk);
    manager.store()->createPOI(QStringLiteral("own mark"), 0, 0, {}, nullptr, nullptr);
    ASSERT_EQ(manager.saveProject(true), kPrjOk);
    ASSERT_EQ(manager.closeProject(), kPrjOk);
    // Opens Spring, reads its first mark and closes it again, so the next import finds no project
    // open.
    const auto marksOfSpring = [&] {
        EXPECT_EQ(manager.openProject(QStringLiteral("Spring")), kPrjOk);
        const QString mark = manager.store()->liveObjects<POI>().front()->fName.str();
        EXPECT_EQ(manager.closeProject(), kPrjOk);
        return mark;
    };

    document.scriptedUi.answers.push_back(MessageAnswer::Cancel);
    // An empty name means nothing was imported.
    EXPECT_EQ(commands->ImportPrj(archive), "");
    EXPECT_EQ(document.scriptedUi.messages.back(),
              "Project Spring exists.\nReplace it with the project of the archive?");
    EXPECT_EQ(marksOfSpring(), "own mark");

    document.scriptedUi.answers.push_back(MessageAnswer::Ok);
    EXPECT_EQ(commands->ImportPrj(archive), "Spring");
    EXPECT_EQ(marksOfSpring(), "archived mark");
}

TEST_F(AProjectFlow, asksAsForDeletingItBeforeAnArchiveReplacesTheOpenProject)
{
    // Here the project of the archive's name is open, so the question asked is the one for
    // deleting the open project.
    const QString archive = makeArchive("Trip.zvm", "archived mark");
    ASSERT_TRUE(commands->NewPrj("Trip", ""));
    document.scriptedUi.answers.push_back(MessageAnswer::Cancel);
    EXPECT_EQ(commands->ImportPrj(archive), "");
    EXPECT_EQ(document.scriptedUi.messages.back(), "Delete current active project - Trip?");
    EXPECT_TRUE(manager.isOpen());

    document.scriptedUi.answers.push_back(MessageAnswer::Ok);
    EXPECT_EQ(commands->ImportPrj(archive), "Trip");
    EXPECT_FALSE(manager.isOpen()); // the document no longer shows the replaced project
    EXPECT_GE(document.emptied, 1);
}

TEST_F(AProjectFlow, showsTheMessageOfAFailure)
{
    ASSERT_TRUE(commands->NewPrj("Trip", ""));
    const QString broken = QDir(archives).filePath("Broken.zvm");
    // One hundred bytes of text, which are no ZIP archive.
    pictrail::testing::writeBytes(broken.toStdString(), std::string(100, 'z'));
    EXPECT_EQ(commands->ImportPrj(broken), ""); // no name: nothing was imported that could be opened
    EXPECT_EQ(document.scriptedUi.messages.back(),
              "Failed to copy file - " + broken +
                  "!\nThe file is no project archive: it is no ZIP archive, or its directory is damaged.");
    // Failures before the open project is closed leave it open...
    EXPECT_FALSE(commands->SaveAsPrj("Trip"));
    EXPECT_EQ(document.scriptedUi.messages.back(), "A project named 'Trip' exists already.");
    ASSERT_TRUE(manager.isOpen());
    // ...opening closes it first, so a failed open leaves none.
    EXPECT_FALSE(commands->OpenPrj("Nowhere"));
    EXPECT_EQ(document.scriptedUi.messages.back(), "Project - 'Nowhere' is not exist.");
    EXPECT_FALSE(manager.isOpen());
}

TEST_F(AProjectFlow, writesEveryOperationIntoTheCommandLog)
{
    // The number the next logged command receives; each logged call takes the next number, giving
    // first, first + 1 and first + 2 here.
    const int first = CurrentCommandNumber();
    commands->NewPrj("Trip", "");
    commands->SaveAsPrj("Trip 2");
    // Logged although the target folder does not exist, which shows that commands are written
    // whatever their outcome.
    commands->ExportPrj("/tmp/no/such/folder/Trip.zvm", "Trip 2");
    const QString log = logText();
    // A function header, one tab-indented line per command with its own numbered result variable,
    // then a blank line and the exit call that the command object writes when it is destroyed.
    const QString expected = QStringLiteral("void testFunc() {\n"
                                            "\tbool bRet%1 = prjCmdObj_C::g_GetPrjCmdObj()->NewPrj(L\"Trip\", \"\");\n"
                                            "\tbool bRet%2 = prjCmdObj_C::g_GetPrjCmdObj()->SaveAsPrj(L\"Trip 2\");\n"
                                            "\tbool bRet%3 = prjCmdObj_C::g_GetPrjCmdObj()->ExportPrj("
                                            "L\"/tmp/no/such/folder/Trip.zvm\", L\"Trip 2\");\n"
                                            "\n\ttheApp.DoAppExit();\n}\n")
                                 .arg(first)
                                 .arg(first + 1)
                                 .arg(first + 2);
    EXPECT_EQ(log, expected);
}

} // namespace
