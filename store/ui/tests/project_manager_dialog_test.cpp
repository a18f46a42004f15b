/*
 * Drives the project manager dialog with real mouse and key events against a real workspace in a
 * temporary folder, then checks both the dialog's list and the files on disk.
 * RunProjectManagerDialog blocks in the dialog's event loop, so each test queues its actions with
 * whenDialogOpens before calling run(); nested handlers answer the name prompts the manager opens
 * in turn. ScriptedUi stands in for message boxes and file choosers: its queues give the answers
 * in order, and its messages list records every question asked. Helpers find widgets by object
 * name, so they depend on names such as "projectList" and "newButton".
 */
#include "store_ui/project_manager_dialog.h"

#include "testsupport/dialog_driver.h"
#include "scripted_ui.h"

#include "core/change_notifier.h"
#include "document/document.h"
#include "testsupport/testsupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTest>

#include <gtest/gtest.h>

// Readable failure messages.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace pictrail;
using pictrail::testing::saveShot;
using pictrail::testing::whenDialogOpens;

namespace {

// The document needs a port provider; this one lists no ports and makes none, so the document is
// built without serial ports.
class NoPorts final : public PortProvider_V {
public:
    std::unique_ptr<SerialPort_V> makePort() override { return nullptr; }
    std::vector<PortInfo_S> listPorts() override { return {}; }
};

// Goes through path::string(), the narrow native encoding.
QString q(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// Precondition: the dialog has a QListWidget named "projectList"; the result of findChild is
// dereferenced unchecked.
QListWidget &projectList(QDialog &manager)
{
    return *manager.findChild<QListWidget *>(QStringLiteral("projectList"));
}

// Row texts in display order, so tests comparing with lists such as {"Sea", "Trip"} also check the
// order the dialog shows.
QStringList listed(QDialog &manager)
{
    QStringList names;
    for (int row = 0; row < projectList(manager).count(); ++row)
        names << projectList(manager).item(row)->text();
    return names;
}

// An empty QString when nothing is selected, otherwise the first selected item's text.
QString selected(QDialog &manager)
{
    const QList<QListWidgetItem *> items = projectList(manager).selectedItems();
    return items.isEmpty() ? QString() : items.constFirst()->text();
}

// Clicks the centre of the item's rectangle as a user would; with twice set, a double click
// follows at the same point.
void pick(QDialog &manager, const QString &name, bool twice = false)
{
    QListWidget &list = projectList(manager);
    const QList<QListWidgetItem *> found = list.findItems(name, Qt::MatchExactly);
    // An ASSERT in a void helper only returns from the helper, so the test goes on after a failed
    // lookup.
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    const QPoint at = list.visualItemRect(found.constFirst()).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
}

// Same unchecked lookup as projectList, by the button's object name.
QPushButton &button(QDialog &manager, const char *name)
{
    return *manager.findChild<QPushButton *>(QLatin1String(name));
}

void click(QDialog &manager, const char *name)
{
    QTest::mouseClick(&button(manager, name), Qt::LeftButton);
}

// Selecting all first makes the typed name replace a proposed one (the rename and template prompts
// start with the current name) instead of being appended. A refused name can leave the prompt
// open, which the first test relies on.
void answerName(QDialog &ask, const QString &name)
{
    auto *edit = ask.findChild<QLineEdit *>();
    edit->selectAll();
    QTest::keyClicks(edit, name);
    QTest::mouseClick(ask.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

void cancel(QDialog &ask)
{
    QTest::mouseClick(ask.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
}

// The manager must have closed itself; a test that left it open would wait for ever.
void expectClosed(QDialog &manager)
{
    // Rejecting ends the modal loop, so run() still returns and the remaining checks run.
    if (manager.isVisible()) {
        ADD_FAILURE() << "the project manager stayed open";
        manager.reject();
    }
}

// Sorting makes the comparison independent of iteration order; Hidden makes hidden files count
// too.
QStringList treeOf(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    entries.sort();
    return entries;
}

class AProjectManagerDialog : public ::testing::Test {
protected:
    pictrail::testing::TempDir root;
    ProjectMgr projects;
    CPhotoManager photos;
    ScriptedUi ui;
    NoPorts ports;
    std::unique_ptr<CwayMarkDoc> doc;

    void SetUp() override
    {
        // Test mode and the redirected QSettings path keep the dialogs' remembered places out of
        // the user's real settings.
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, q(root.path() / "settings"));
        RegisterStoreUiTexts();
        ASSERT_EQ(projects.initialise(q(root.path() / "program"), q(root.path() / "icons")), kPrjOk);
        ASSERT_EQ(projects.setWorkspace(workspace()), kPrjOk);
        // The document is built after the workspace is set, and doc is declared last, so it is
        // destroyed before the objects it was given.
        doc = std::make_unique<CwayMarkDoc>(projects, photos, ui, ports);
    }

    QString workspace() const { return q(root.path() / "workspace"); }
    QString inWorkspace(const QString &path) const { return QDir(workspace()).filePath(path); }
    // A folder counts as a project only when it holds zvuser.poi.
    bool isProject(const QString &name) const { return QFileInfo(inWorkspace(name + "/zvuser.poi")).isFile(); }

    // newProject leaves the new project open; without keepOpen it is closed so the next one can be
    // made.
    void makeProject(const QString &name, bool keepOpen)
    {
        ASSERT_TRUE(doc->flows().newProject(name, QString()));
        if (!keepOpen) {
            ASSERT_EQ(projects.closeProject(), kPrjOk);
        }
    }

    void writeFile(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }

    // An archive of a project that is then removed from the workspace.
    QString archiveOf(const QString &name)
    {
        // The archive is written outside the workspace, under root/archives, before the project
        // itself is deleted.
        const QString archive = q(root.path() / "archives") + "/" + name + ".zvm";
        QDir().mkpath(QFileInfo(archive).path());
        makeProject(name, false);
        EXPECT_EQ(projects.exportProject(name, archive), kPrjOk);
        EXPECT_EQ(projects.deleteProject(name), kPrjOk);
        return archive;
    }

    // Blocks until the dialog closes, so queued handlers must close it.
    void run(ProjectDialogMode mode = ProjectDialogMode::Manage) { RunProjectManagerDialog(nullptr, *doc, mode); }
};

// The refused names are an existing project, a name with a path separator and the parent-folder
// name; for each, OK must keep the prompt open. The messages show that the taken name gets its own
// wording, and the byte comparison proves Trip was not overwritten.
TEST_F(AProjectManagerDialog, makesANewProjectButRefusesNamesThatAreTakenOrNotPlain)
{
    makeProject("Trip", false);
    const auto tripDatabase = pictrail::testing::readBytes(inWorkspace("Trip/zvuser.poi").toStdString());

    whenDialogOpens([&](QDialog &manager) {
        saveShot(manager, "project_manager");
        whenDialogOpens([&](QDialog &ask) {
            saveShot(ask, "new_project");
            for (const char *refused : {"Trip", "a/b", ".."}) {
                answerName(ask, refused);
                EXPECT_TRUE(ask.isVisible()) << refused;
            }
            answerName(ask, "Walk");
        });
        click(manager, "newButton");
        expectClosed(manager);
    });
    run();

    EXPECT_EQ(ui.messages, QStringList({"A project named 'Trip' exists already.",
                                        "Name exists or is invaild. Please give another new name.",
                                        "Name exists or is invaild. Please give another new name."}));
    EXPECT_EQ(pictrail::testing::readBytes(inWorkspace("Trip/zvuser.poi").toStdString()), tripDatabase);
    EXPECT_EQ(projects.projectName(), "Walk");
    EXPECT_EQ(doc->title(), "Walk");
    // A new project gets these entries in its folder.
    for (const char *entry : {"zvuser.zvx", "zvuser.poi", "imagegrid", "icon", "attachfile"})
        EXPECT_TRUE(QFileInfo::exists(inWorkspace(QStringLiteral("Walk/") + entry))) << entry;
}

TEST_F(AProjectManagerDialog, makesANewProjectFromATemplateSavedFromTheOpenOne)
{
    makeProject("Base", true);
    const QString templateFolder = QDir(projects.templateFolder()).filePath("Base");

    whenDialogOpens([&](QDialog &manager) {
        whenDialogOpens([&](QDialog &ask) {
            saveShot(ask, "save_as_template");
            // The template prompt proposes the open project's name.
            EXPECT_EQ(ask.findChild<QLineEdit *>()->text(), "Base");
            answerName(ask, "Base");
        });
        click(manager, "saveAsTemplateButton");
        ASSERT_TRUE(QFileInfo(templateFolder + "/zvuser.poi").isFile());
        // Something only the template has, to tell a project made from it.
        writeFile(templateFolder + "/attachfile/legend.txt");

        whenDialogOpens([&](QDialog &ask) {
            ask.findChild<QComboBox *>()->setCurrentText("Base");
            answerName(ask, "Walk");
        });
        click(manager, "newButton");
        expectClosed(manager);
    });
    run();

    EXPECT_EQ(projects.projectName(), "Walk");
    EXPECT_TRUE(QFileInfo::exists(inWorkspace("Walk/attachfile/legend.txt")));
    // Making Walk from the template leaves the Base project in place.
    EXPECT_TRUE(isProject("Base"));
}

TEST_F(AProjectManagerDialog, renamesAClosedProjectAndTheOpenOneWhichStaysOpen)
{
    makeProject("Trip", false);
    makeProject("Walk", true);

    whenDialogOpens([&](QDialog &manager) {
        // The open project starts out selected.
        EXPECT_EQ(selected(manager), "Walk");
        const std::pair<const char *, const char *> renames[] = {{"Trip", "Alps"}, {"Walk", "Coast"}};
        for (const auto &[from, to] : renames) {
            pick(manager, from);
            whenDialogOpens([&](QDialog &ask) {
                saveShot(ask, "rename_project");
                EXPECT_EQ(ask.findChild<QLineEdit *>()->text(), from);
                answerName(ask, to);
            });
            click(manager, "renameButton");
            // The selection follows the renamed row.
            EXPECT_EQ(selected(manager), to);
        }
        EXPECT_EQ(listed(manager), QStringList({"Alps", "Coast"}));
        click(manager, "closeButton");
    });
    run();

    EXPECT_TRUE(isProject("Alps"));
    EXPECT_TRUE(isProject("Coast"));
    EXPECT_FALSE(QFileInfo::exists(inWorkspace("Trip")));
    EXPECT_FALSE(QFileInfo::exists(inWorkspace("Walk")));
    // Renaming the open project keeps it open and retitles the document.
    EXPECT_TRUE(projects.isOpen());
    EXPECT_EQ(projects.projectName(), "Coast");
    EXPECT_EQ(doc->title(), "Coast");
}

TEST_F(AProjectManagerDialog, deletesAProjectOnlyWhenTheUserAgrees)
{
    makeProject("Trip", false);
    makeProject("Walk", true);
    // Six answers for six questions: Trip gets No (kept), then Yes (deleted). Walk is open, so
    // each delete asks twice: Yes then Cancel keeps it, and Yes then Ok deletes it.
    ui.answers = {MessageAnswer::No,     MessageAnswer::Yes, MessageAnswer::Yes,
                  MessageAnswer::Cancel, MessageAnswer::Yes, MessageAnswer::Ok};

    whenDialogOpens([&](QDialog &manager) {
        pick(manager, "Trip");
        click(manager, "deleteButton");
        EXPECT_TRUE(isProject("Trip"));
        click(manager, "deleteButton");
        EXPECT_FALSE(QFileInfo::exists(inWorkspace("Trip")));
        // After Trip is gone, the selection moves to the remaining row.
        EXPECT_EQ(selected(manager), "Walk");

        click(manager, "deleteButton");
        EXPECT_TRUE(projects.isOpen());
        click(manager, "deleteButton");
        EXPECT_FALSE(QFileInfo::exists(inWorkspace("Walk")));
        EXPECT_TRUE(listed(manager).isEmpty());
        // With the list empty, every button that acts on a project is disabled.
        for (const char *name : {"openButton", "renameButton", "deleteButton", "exportButton", "saveAsTemplateButton"})
            EXPECT_FALSE(button(manager, name).isEnabled()) << name;
        click(manager, "closeButton");
    });
    run();

    EXPECT_EQ(ui.messages,
              QStringList({"Are you sure you want to delete Trip?", "Are you sure you want to delete Trip?",
                           "Are you sure you want to delete Walk?", "Delete current active project - Walk?",
                           "Are you sure you want to delete Walk?", "Delete current active project - Walk?"}));
    EXPECT_FALSE(projects.isOpen());
    EXPECT_EQ(doc->title(), "Untitled");
}

TEST_F(AProjectManagerDialog, opensWithTheImportInImportModeAndSelectsTheLastImported)
{
    // In Import mode the first scripted archive is imported before the dialog shows, so Trip is
    // already listed and selected; the importButton click takes the second one.
    const QString trip = archiveOf("Trip");
    const QString sea = archiveOf("Sea");
    ui.openFiles = {QStringList{trip}, QStringList{sea}};

    whenDialogOpens([&](QDialog &manager) {
        EXPECT_EQ(listed(manager), QStringList{"Trip"});
        EXPECT_EQ(selected(manager), "Trip");
        click(manager, "importButton");
        EXPECT_EQ(listed(manager), QStringList({"Sea", "Trip"}));
        EXPECT_EQ(selected(manager), "Sea");
        click(manager, "closeButton");
    });
    run(ProjectDialogMode::Import);

    EXPECT_TRUE(isProject("Trip"));
    EXPECT_TRUE(isProject("Sea"));
    // The imported projects are not opened: the next save must not go to their archives.
    EXPECT_TRUE(doc->archivePath().isEmpty());
    EXPECT_FALSE(projects.isOpen());
}

TEST_F(AProjectManagerDialog, doesNotAppearInImportModeWhenNoArchiveIsChosen)
{
    makeProject("Trip", false);
    // A nullopt entry acts as the user cancelling the chooser.
    ui.openFiles = {std::nullopt};
    // Fires only inside a dialog's event loop: none may open.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "a dialog appeared";
            dialog->reject();
        }
    });
    guard.start(0);

    run(ProjectDialogMode::Import);

    // Nothing was imported; only Trip remains.
    EXPECT_EQ(projects.projectList().size(), 1U);
}

TEST_F(AProjectManagerDialog, asksBeforeAnImportReplacesTheOpenProject)
{
    const QString archive = archiveOf("Trip");
    makeProject("Trip", true);
    writeFile(inWorkspace("Trip/attachfile/mine.txt"));
    ui.openFiles = {QStringList{archive}, QStringList{archive}};
    // Cancel on the replace question keeps the open Trip and its extra file. Ok replaces it with
    // the archived copy, which lacks mine.txt, and no project stays open.
    ui.answers = {MessageAnswer::Cancel, MessageAnswer::Ok};

    whenDialogOpens([&](QDialog &manager) {
        click(manager, "importButton");
        EXPECT_TRUE(QFileInfo::exists(inWorkspace("Trip/attachfile/mine.txt")));
        EXPECT_EQ(projects.projectName(), "Trip");
        click(manager, "importButton");
        click(manager, "closeButton");
    });
    run();

    EXPECT_EQ(ui.messages,
              QStringList({"Delete current active project - Trip?", "Delete current active project - Trip?"}));
    EXPECT_TRUE(isProject("Trip"));
    EXPECT_FALSE(QFileInfo::exists(inWorkspace("Trip/attachfile/mine.txt")));
    EXPECT_FALSE(projects.isOpen());
    EXPECT_EQ(doc->title(), "Untitled");
}

TEST_F(AProjectManagerDialog, exportsTheSelectedProjectRatherThanTheOpenOne)
{
    makeProject("Trip", false);
    writeFile(inWorkspace("Trip/attachfile/route.txt"));
    makeProject("Walk", true);
    const QString archive = q(root.path() / "Trip copy.zvm");
    // The archive name contains a space. Walk stays open while Trip is selected, so the export
    // must follow the selection.
    ui.saveFiles = {archive};

    whenDialogOpens([&](QDialog &manager) {
        pick(manager, "Trip");
        click(manager, "exportButton");
        click(manager, "closeButton");
    });
    run();

    EXPECT_EQ(projects.projectName(), "Walk");
    EXPECT_TRUE(doc->archivePath().isEmpty());
    QString imported;
    // importProject reports the name it gave the import; that name is used rather than assuming
    // "Trip".
    ASSERT_EQ(projects.importProject(archive, &imported), kPrjOk);
    EXPECT_TRUE(QFileInfo::exists(inWorkspace(imported + "/attachfile/route.txt")));
}

TEST_F(AProjectManagerDialog, leavesEverythingAsItWasWhenTheUserCancels)
{
    makeProject("Trip", false);
    makeProject("Walk", true);
    // The projects, working copies and templates (the settings keep the dialogs' places).
    auto files = [&] { return treeOf(workspace()) + treeOf(q(root.path() / "program")); };
    const QStringList before = files();
    ui.openFiles = {std::nullopt};
    ui.saveFiles = {std::nullopt};
    ui.answers = {MessageAnswer::No};

    whenDialogOpens([&](QDialog &manager) {
        pick(manager, "Trip");
        for (const char *asking : {"newButton", "renameButton", "saveAsTemplateButton"}) {
            // Each prompt is cancelled by a handler queued just before its button is clicked.
            whenDialogOpens([](QDialog &ask) { cancel(ask); });
            click(manager, asking);
        }
        // Delete is answered No by the script, and the import and export choosers return nullopt.
        for (const char *choosing : {"deleteButton", "importButton", "exportButton"})
            click(manager, choosing);
        EXPECT_EQ(selected(manager), "Trip");
        click(manager, "closeButton");
    });
    run();

    EXPECT_EQ(files(), before);
    EXPECT_EQ(projects.projectName(), "Walk");
    // Only the delete question reached the user.
    EXPECT_EQ(ui.messages, QStringList{"Are you sure you want to delete Trip?"});
}

TEST_F(AProjectManagerDialog, opensTheDoubleClickedProjectThroughTheCommandLog)
{
    makeProject("Trip", false);
    makeProject("Walk", true);
    const QString logFolder = q(root.path() / "log");
    QDir().mkpath(logFolder);
    // Installs a global command object that logs into logFolder; it is removed right after run so
    // it does not outlive this test's document.
    prjCmdObj_C::g_SetPrjCmdObj(std::make_unique<prjCmdObj_C>(logFolder, doc->flows()));
    int projectsOpened = 0;
    // Counts project-opened notifications; exactly one is expected from the double click.
    ChangeListenerScope listener([&](int, int kind, const void *) { projectsOpened += kind == kChangeProjectOpened; });

    whenDialogOpens([&](QDialog &manager) {
        pick(manager, "Trip", true);
        expectClosed(manager);
    });
    run();
    prjCmdObj_C::g_SetPrjCmdObj(nullptr);

    EXPECT_EQ(projects.projectName(), "Trip");
    EXPECT_EQ(projectsOpened, 1);
    QFile log(logFolder + "/cmd.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The command log is UTF-16 LE, so it is decoded before searching.
    QStringDecoder utf16(QStringDecoder::Utf16LE);
    EXPECT_TRUE(QString(utf16(log.readAll())).contains(R"(->OpenPrj(L"Trip");)"));
}

} // namespace
