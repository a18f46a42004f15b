/*
 * Tests the main window through a fully started program: the menu commands and their enabling, the
 * conversion of file filters, recovery from a broken project, opening an archive named on the
 * command line, dropping a photo folder, and removing picked tracks and place marks. The AProgram
 * fixture's timer answers modal dialogs from queued answers, so each answer must be queued before
 * the action that opens its dialog. The helpers find widgets by walking the menu bar and the
 * window's tab widgets.
 */
#include "app_texts.h"
#include "document/app_setup.h"
#include "document/commands.h"
#include "gui_interaction.h"
#include "logger_ui/logger_windows.h"
#include "photo_fixture.h"
#include "program_fixture.h"

#include <QAbstractItemModel>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

using namespace pictrail;
using pictrail::testing::AProgram;

namespace {

// Every action reachable from the menu bar, sub-menus included.
QList<QAction *> menuActions(QMenuBar *bar)
{
    QList<QAction *> found;
    // A std::function lets the lambda call itself on sub-menus, however deeply they nest.
    std::function<void(const QList<QAction *> &)> collect = [&](const QList<QAction *> &actions) {
        for (QAction *action : actions) {
            // A sub-menu's own action is not collected; only its entries are, and separators are
            // skipped.
            if (action->menu() != nullptr)
                collect(action->menu()->actions());
            else if (!action->isSeparator())
                found << action;
        }
    };
    collect(bar->actions());
    return found;
}

TEST(AFileFilter, becomesQtsFormWithThePatternsOnce)
{
    // Description and pattern pairs are separated by "|" and the list ends with "||". The patterns
    // are lowercased and joined by spaces. A description that already holds its patterns keeps
    // them once, one without them gets them appended, and an empty filter stays empty.
    EXPECT_EQ(QtFileFilter("Google Earth KMZ File (*.kmz)|*.kmz||"), "Google Earth KMZ File (*.kmz)");
    EXPECT_EQ(QtFileFilter("JPEG (*.JPG;*.JPEG)|*.JPG;*.JPEG|GIF (*.GIF)|*.GIF||"), "JPEG (*.jpg *.jpeg);;GIF (*.gif)");
    EXPECT_EQ(QtFileFilter("GPX File|*.gpx|NMEA File|*.nmea;*.txt||"), "GPX File (*.gpx);;NMEA File (*.nmea *.txt)");
    EXPECT_EQ(QtFileFilter(""), "");
}

// The Track List page of the window's tabbed pane, brought to the front; nullptr when there is none.
TrackListPane *showTrackList(MainWindow &window)
{
    // Pages are matched by their English tab title, so the page is found only while the texts are
    // in English.
    for (auto *tabs : window.findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == "Track List") {
                tabs->setCurrentIndex(i);
                // The cast checks nothing: the page with this title is taken to be the track list.
                return static_cast<TrackListPane *>(tabs->widget(i));
            }
        }
    }
    return nullptr;
}

TEST_F(AProgram, carriesEveryMenuCommandWithItsTextShortcutAndEnabling)
{
    ASSERT_TRUE(program->start({}));
    MainWindow &window = program->window();
    EXPECT_EQ(window.windowTitle(), "Untitled - Pictrail");
    const QList<QAction *> inMenus = menuActions(window.menuBar());

    for (const DocCommand_S &command : DocumentCommands()) {
        // Commands with an empty menu text have no menu entry and are skipped.
        if (*command.menuText == '\0')
            continue;
        const QString english = QString::fromUtf8(command.menuText);
        QAction *action = window.action(command.ids[0]);
        ASSERT_NE(action, nullptr) << command.menuText;
        EXPECT_TRUE(inMenus.contains(action)) << command.menuText;
        // The menu text before the tab is the label. A tab means a shortcut follows, so the action
        // must carry one.
        EXPECT_EQ(action->text(), english.section('\t', 0, 0));
        if (english.contains('\t')) {
            EXPECT_FALSE(action->shortcut().isEmpty()) << command.menuText;
        }
        // A second id must map to the same action.
        if (command.ids[1] != 0) {
            EXPECT_EQ(window.action(command.ids[1]), action) << command.menuText;
        }
    }
    // These commands are not checked in the loop above, yet each must still be reachable from the
    // menus.
    for (const int id :
         {kCmdAbout, kCmdUsersManual, kCmdOnlineSupport, kCmdSoftwareUpdate, kCmdIconManager, kCmdOptions})
        EXPECT_TRUE(inMenus.contains(window.action(id))) << id;

    // A new project: open, without tracks or photos.
    window.updateCommands();
    // This is the enabling expected for a fresh project with no tracks or photos.
    const struct {
        int id;
        bool enabled;
    } expected[] = {
        {kCmdOpenProject, true},     {kCmdSaveProject, true},           {kCmdReadLog, true},
        {kCmdExportTracks, false},   {kCmdRemovePhoto, false},          {kCmdWriteGps, false},
        {kCmdShiftPhotoTime, false}, {kCmdRemoveSelectedObject, false}, {kCmdExit, true},
    };
    for (const auto &[id, enabled] : expected)
        EXPECT_EQ(window.action(id)->isEnabled(), enabled) << id;

    // Once the project is closed, Save is disabled while Open stays available.
    program->projects().closeProject();
    window.updateCommands();
    EXPECT_FALSE(window.action(kCmdSaveProject)->isEnabled());
    EXPECT_TRUE(window.action(kCmdOpenProject)->isEnabled());
}

} // namespace

namespace {

TEST_F(AProgram, staysUsableWithItsMessageWhenAProjectFailsToOpen)
{
    ASSERT_TRUE(program->start({}));
    // A project whose database is no database at all.
    const std::filesystem::path broken = dir.path() / "workspace" / "Broken";
    std::filesystem::create_directories(broken);
    pictrail::testing::writeBytes((broken / kDescriptionFileName).string(), "<not a description");
    // The description is not valid markup and the database is 4096 bytes of 'x', so opening fails.
    pictrail::testing::writeBytes((broken / kDatabaseFileName).string(), std::string(4096, 'x'));

    // The failure is a false return plus a message shown to the user; the window must stay usable
    // afterwards.
    EXPECT_FALSE(program->document().flows().openByName(QStringLiteral("Broken")));
    EXPECT_FALSE(messagesShown().isEmpty());
    MainWindow &window = program->window();
    window.updateCommands();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.action(kCmdOpenProject)->isEnabled());
    EXPECT_TRUE(window.action(kCmdReadLog)->isEnabled());
    // The program goes on: a new project can be made and is shown.
    ASSERT_TRUE(program->document().flows().newProject(QStringLiteral("Next"), QString()));
    EXPECT_EQ(window.windowTitle(), "Next - Pictrail");
}

} // namespace

namespace {

TEST_F(AProgram, opensTheArchiveNamedOnItsCommandLineWithItsTracksShown)
{
    const QString archive = pictrail::testing::q(dir.path() / "Trip.zvm");
    {
        // The archive, made the way a user's earlier run would have made it.
        ProjectMgr &projects = program->projects();
        // The archive is built in another workspace, so the program's own workspace has no Trip
        // and the import raises no question.
        ASSERT_EQ(SetUpProjects(projects, pictrail::testing::q(dir.path() / "elsewhere")), kPrjOk);
        ASSERT_EQ(projects.newProject(QStringLiteral("Trip")), kPrjOk);
        ASSERT_NE(projects.store()->createLine(QStringLiteral("Morning walk"), nullptr, nullptr), nullptr);
        ASSERT_EQ(projects.saveProject(true), kPrjOk);
        ASSERT_EQ(projects.exportProject(QStringLiteral("Trip"), archive), kPrjOk);
        ASSERT_EQ(projects.closeProject(), kPrjOk);
    }
    // Starting with the archive's path imports it and opens it.
    ASSERT_TRUE(program->start({archive}));
    EXPECT_EQ(program->window().windowTitle(), "Trip - Pictrail");
    TrackListPane *tracks = showTrackList(program->window());
    ASSERT_NE(tracks, nullptr);
    // The one track saved into the archive appears as one row.
    EXPECT_EQ(tracks->view()->model()->rowCount(), 1);
}

} // namespace

namespace {

TEST_F(AProgram, addsPhotosDroppedOnItsWindowAndRemovesTheTrackSelectedInTheList)
{
    ASSERT_TRUE(program->start({}));
    MainWindow &window = program->window();
    ObjStore &store = *program->projects().store();
    ASSERT_NE(store.createLine(QStringLiteral("Morning walk"), nullptr, nullptr), nullptr);
    // The track is created straight in the store, so this notice is what lets the panes learn of
    // it.
    ChangeNotifier::Instance().Notify(0, kChangeTracksAdded);

    // A folder of photos dropped from the file manager.
    const std::filesystem::path folder = dir.path() / "dropped";
    // The sub-folder checks that photos inside nested folders are found too, so two photos are
    // expected.
    std::filesystem::create_directories(folder / "inner");
    makePhoto(folder / "a.jpg", PhotoTags{"2018:05:03 10:00:00"});
    makePhoto(folder / "inner" / "b.jpg", PhotoTags{"2018:05:03 10:05:00"});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(pictrail::testing::q(folder))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // The drag must be accepted on entering the window, or a real drop would not be delivered.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    EXPECT_EQ(program->photos().count(), 2);

    // What a command did stays in the status bar after it ends.
    window.action(kCmdWriteGps)->trigger();
    // The message is read after trigger returns, so it shows the status text outlives the command.
    EXPECT_EQ(window.statusBar()->currentMessage(), "GPS written into 0 of 0 photos.");

    // Remove Selected Object works on the track chosen in Track List, after asking.
    TrackListPane *tracks = showTrackList(window);
    ASSERT_NE(tracks, nullptr);
    window.updateCommands();
    // With no row selected, there is nothing to remove.
    EXPECT_FALSE(window.action(kCmdRemoveSelectedObject)->isEnabled());
    tracks->view()->selectRow(0);
    window.updateCommands();
    EXPECT_TRUE(window.action(kCmdRemoveSelectedObject)->isEnabled());
    EXPECT_TRUE(window.action(kCmdProperties)->isEnabled());
    // The first removal is answered No and must leave the track; the second, answered Yes, removes
    // it and empties the list.
    answerMessage(QMessageBox::No);
    window.action(kCmdRemoveSelectedObject)->trigger();
    EXPECT_EQ(store.liveObjects<Line>().size(), 1u);
    answerMessage(QMessageBox::Yes);
    window.action(kCmdRemoveSelectedObject)->trigger();
    EXPECT_TRUE(store.liveObjects<Line>().empty());
    EXPECT_EQ(tracks->view()->model()->rowCount(), 0);
    // The confirming question names the track.
    EXPECT_TRUE(messagesShown().last().startsWith("Delete the track \"Morning walk\""));
}

TEST_F(AProgram, opensThePropertiesOfThePlaceMarkPickedLastAndRemovesItAfterAsking)
{
    ASSERT_TRUE(program->start({}));
    MainWindow &window = program->window();
    ObjStore &store = *program->projects().store();
    POI *lake = store.createPOI(QStringLiteral("Lake"), 0, 0, {8.55, 47.15, 0}, store.placeMarkCategory(), nullptr);
    window.updateCommands();
    // A place mark created straight in the store is not picked, so Properties stays disabled.
    EXPECT_FALSE(window.action(kCmdProperties)->isEnabled());

    // Picked on the map (or with its photo): Properties opens its dialog, Remove asks and removes it.
    ChangeNotifier::Instance().Notify(0, kChangePlaceMarkPicked, lake);
    window.updateCommands();
    EXPECT_TRUE(window.action(kCmdProperties)->isEnabled());
    EXPECT_TRUE(window.action(kCmdRemoveSelectedObject)->isEnabled());
    QString shown;
    // The answer records the dialog's title and rejects it, so nothing is changed.
    answerDialog([&](QDialog *dialog) {
        shown = dialog->windowTitle();
        dialog->reject();
    });
    window.action(kCmdProperties)->trigger();
    EXPECT_EQ(shown, "Place Mark Property");
    answerMessage(QMessageBox::No);
    window.action(kCmdRemoveSelectedObject)->trigger();
    EXPECT_TRUE(lake->isLive());
    EXPECT_EQ(messagesShown().last(), "Are you sure you want to delete Lake?");
    answerMessage(QMessageBox::Yes);
    window.action(kCmdRemoveSelectedObject)->trigger();
    EXPECT_FALSE(lake->isLive());
    // Removing a place mark marks the document as modified.
    EXPECT_TRUE(program->document().IsModified());
    lake = store.createPOI(QStringLiteral("Pond"), 0, 0, {8.5, 47.1, 0}, store.placeMarkCategory(), nullptr);
    ChangeNotifier::Instance().Notify(0, kChangePlaceMarkPicked, lake);

    // A track picked afterwards is the selected object again.
    ChangeNotifier::Instance().Notify(0, kChangeTrackPicked, nullptr);
    window.updateCommands();
    EXPECT_FALSE(window.action(kCmdProperties)->isEnabled());
}

TEST_F(AProgram, asksBeforeTheArchiveOnItsCommandLineReplacesAProjectAndOpensTheOneKept)
{
    const QString archive = pictrail::testing::q(dir.path() / "Trip.zvm");
    ProjectMgr &projects = program->projects();
    // Sets up a workspace, makes the Trip project with one named track, and saves it.
    const auto makeTrip = [&](const char *workspace, const char *track) {
        ASSERT_EQ(SetUpProjects(projects, pictrail::testing::q(dir.path() / workspace)), kPrjOk);
        ASSERT_EQ(projects.newProject(QStringLiteral("Trip")), kPrjOk);
        ASSERT_NE(projects.store()->createLine(QString::fromLatin1(track), nullptr, nullptr), nullptr);
        ASSERT_EQ(projects.saveProject(true), kPrjOk);
    };
    makeTrip("elsewhere", "Morning walk");
    ASSERT_EQ(projects.exportProject(QStringLiteral("Trip"), archive), kPrjOk);
    ASSERT_EQ(projects.closeProject(), kPrjOk);
    // Both projects are named Trip: the archive holds "Morning walk" and the workspace holds
    // "Evening walk", so the start meets a clash.
    makeTrip("workspace", "Evening walk");
    ASSERT_EQ(projects.closeProject(), kPrjOk);

    // Cancel to the replace question keeps the workspace's project, which is then opened with its
    // "Evening walk".
    answerMessage(QMessageBox::Cancel);
    ASSERT_TRUE(program->start({archive}));
    EXPECT_TRUE(messagesShown().contains("Project Trip exists.\nReplace it with the project of the archive?"));
    EXPECT_EQ(program->window().windowTitle(), "Trip - Pictrail");
    ASSERT_TRUE(projects.isOpen());
    const std::vector<Line *> tracks = projects.store()->liveObjects<Line>();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks.front()->fName.str(), "Evening walk");
}

} // namespace
