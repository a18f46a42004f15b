/*
 * GUI tests for three logger windows: the track selection dialog, the track list pane and the GPS
 * logger configuration dialog. The Run... functions block inside a modal dialog, so each test
 * first builds one or more ModalDriver objects whose timers fire inside that dialog's event loop
 * and play the user's part. The shared fixture points QSettings and standard paths at a temporary
 * folder and fixes the display zone and units, so each test starts from the same empty settings.
 * Track list tests record every change notification through a ChangeListenerScope. Configuration
 * tests talk to a logger simulator process over the port it reports.
 */
#include "logger_ui/logger_windows.h"

#include "document_ui/progress_dialog.h"
#include "logsim/simulator_process.h"

#include "core/change_notifier.h"
#include "core/time_ticks.h"
#include "core/units.h"
#include "document/document.h"
#include "logger/logger_config.h"
#include "store/settings.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace pictrail;

namespace {

// Converts through std::string, the narrow native encoding, so paths holding characters outside it
// may not survive.
QString q(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// Plays the user's part in a modal dialog that a Run... function opens: once the active modal
// window has the given object name and `ready` agrees, `act` runs on it. A dialog that never
// comes up (or never gets ready) fails the test and is closed, so the run cannot hang.
class ModalDriver {
public:
    using Ready = std::function<bool(QWidget *)>;
    using Act = std::function<void(QWidget *)>;

    // The timer starts here, so a driver must be built before the blocking Run... call; its polls
    // then run inside that call's modal event loop.
    ModalDriver(const QString &name, Act act, Ready ready = {}) : m_name(name), m_act(std::move(act)), m_ready(ready)
    {
        m_clock.start();
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    // Stays true until the driver has acted or given up; another driver's `ready` can test it to
    // act only after this one is done.
    bool waiting() const { return m_timer.isActive(); }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // After 60 seconds every modal QDialog is rejected in turn, innermost first, so nested
        // dialogs unwind and the blocked Run... call returns; the loop stops at the first modal
        // widget that is not a QDialog.
        if (m_clock.elapsed() > 60000) {
            m_timer.stop();
            ADD_FAILURE() << "no dialog " << m_name.toStdString() << " to act on";
            while (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->done(QDialog::Rejected);
            return;
        }
        // An empty name matches only a modal whose object name is empty. An empty `ready` counts
        // as agreeing.
        if (modal == nullptr || modal->objectName() != m_name || (m_ready && !m_ready(modal)))
            return;
        // Stopped before `act` runs, because `act` may open its own nested event loop, where a
        // still-running timer would poll again and act a second time.
        m_timer.stop();
        m_act(modal);
    }

    QString m_name;
    Act m_act;
    Ready m_ready;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// Uses the first button box found in the dialog. ASSERT_NE returns only from this helper, so the
// calling lambda goes on after a missing button.
void clickButton(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    QPushButton *button = dialog->findChild<QDialogButtonBox *>()->button(which);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Reads the display role, the text the grid shows.
QString cellText(const QTableView *view, int row, int column)
{
    return view->model()->index(row, column).data().toString();
}

// What the local formats make of a date and time: the grids show times this way.
QString localText(const QDate &date, const QTime &time)
{
    return QLocale::system().toString(date, QLocale::ShortFormat) + " " +
           QLocale::system().toString(time, QLocale::ShortFormat);
}

class ALoggerWindow : public ::testing::Test {
protected:
    // Every per-test file, settings included, lives under this folder.
    pictrail::testing::TempDir root;

    void SetUp() override
    {
        // Test mode keeps QStandardPaths away from the real user folders, and clear() drops
        // settings left by an earlier test in the same folder.
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, q(root.path() / "settings"));
        QSettings().clear();
        RegisterLoggerUiTexts();
        RegisterDocumentUiTexts();
        // UTC and metric units are the baseline; a test that wants other values sets them itself
        // after this.
        SetPresetDispTimeZone(QStringLiteral("UTC"));
        SetDistanceUnit(Metric);
    }

    // A track along the equator, `km` long, starting at `start` (0: no start time) and ending
    // at `end` (0: its last point has no record).
    static Line *addTrack(ObjStore &store, const QString &name, double km, TimeTicks start, TimeTicks end,
                          int width = 5)
    {
        Line *line = store.createLine(name, store.lineCategory(), store.globalMap());
        // A start of 0 leaves the track with no start time at all.
        if (start != 0)
            store.setTrackStartTime(line, start);
        store.appendPoint(line, GeoPos_S{121.0, 0.0, 0.0});
        // One degree of longitude at the equator spans about 111.19 km, so dividing by it turns
        // `km` into degrees; 1.5 km ends the track about 0.0135 degrees east of 121.
        WP *last = store.appendPoint(line, GeoPos_S{121.0 + km / 111.19492664455873, 0.0, 0.0});
        // The end time is carried by a GPS log record tied to the track's last point.
        if (end != 0)
            store.setField(last, &WP::fGPSLogID, store.createGPSLog(end, 4.0)->fID);
        VStyle *style = store.makeStyleFor(line);
        store.setField(style, &VStyle::fVSWidth, width);
        // Colours are stored as 0xAABBGGRR, so this is opaque pure red, which the pane shows as
        // QColor(0xFF, 0, 0).
        store.setField(style, &VStyle::fVSFColor, static_cast<std::int32_t>(0xFF0000FFu));
        return line;
    }
};

// ---- track selection ----

class ATrackSelectionDialog : public ALoggerWindow {
protected:
    // Default member initialisers run after the base class is built, so `root` already exists when
    // the store is opened in it.
    std::unique_ptr<ObjStore> store = ObjStore::open(q(root.path() / "zvuser.poi"));
    std::vector<Line *> tracks;

    void SetUp() override
    {
        ALoggerWindow::SetUp();
        // Three timeless 1.5 km tracks; the grids show them in this order.
        for (const char *name : {"Morning", "Noon", "Evening"})
            tracks.push_back(addTrack(*store, QString::fromLatin1(name), 1.5, 0, 0));
    }

    static QTableView *grid(QWidget *dialog) { return dialog->findChild<QTableView *>(QStringLiteral("tracks")); }

    static void clickHeaderBox(QTableView *view)
    {
        QHeaderView *header = view->horizontalHeader();
        // Aims at the middle of the first header section, where the header's tick box sits.
        const QPoint box(header->sectionPosition(0) + header->sectionSize(0) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box);
    }

    // A click on a row's own tick box, where the grid draws it.
    static void clickRowBox(QTableView *view, int row)
    {
        // Asks the view's own style where it draws a row's check indicator, so the click hits the
        // box under any style.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(view->model()->index(row, 0));
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    }
};

TEST_F(ATrackSelectionDialog, returnsTheTicksTheUserSet)
{
    ModalDriver user(QStringLiteral("CSelectTrackDlg"), [](QWidget *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Select Track");
        QTableView *view = grid(dialog);
        ASSERT_EQ(view->model()->rowCount(), 3);
        EXPECT_EQ(cellText(view, 1, 1), "Noon");
        EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "Track Name");
        EXPECT_EQ(view->model()->headerData(4, Qt::Horizontal).toString(), "Total Distance");
        clickHeaderBox(view); // all were ticked: now none is
        clickHeaderBox(view); // and all again
        // Unticks row 0, and Space on the current cell then unticks row 2, leaving only "Noon"
        // ticked.
        clickRowBox(view, 0);
        view->setCurrentIndex(view->model()->index(2, 1));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Space);
        clickButton(dialog, QDialogButtonBox::Ok);
    });
    // Blocks until the driver presses OK; the vector has one entry per track, in the order given.
    const std::optional<std::vector<bool>> ticks =
        RunTrackSelectionDialog(nullptr, QStringLiteral("Please select tracks to export:"), *store, tracks);
    ASSERT_TRUE(ticks.has_value());
    EXPECT_EQ(*ticks, (std::vector<bool>{false, true, false}));
}

TEST_F(ATrackSelectionDialog, returnsNothingWhenCancelledAndCanClearEveryTrack)
{
    {
        ModalDriver user(QStringLiteral("CSelectTrackDlg"), [](QWidget *dialog) {
            clickRowBox(grid(dialog), 1);
            clickButton(dialog, QDialogButtonBox::Cancel);
        });
        // Cancel gives no vector at all, even though a box was changed first.
        EXPECT_FALSE(RunTrackSelectionDialog(nullptr, QStringLiteral("prompt"), *store, tracks).has_value());
    }
    // A header box in the mixed state ticks every row first; a second click clears them all.
    ModalDriver user(QStringLiteral("CSelectTrackDlg"), [](QWidget *dialog) {
        QTableView *view = grid(dialog);
        // Unticking one row leaves the header box in the mixed state.
        clickRowBox(view, 1);
        clickHeaderBox(view);
        clickHeaderBox(view);
        clickButton(dialog, QDialogButtonBox::Ok);
    });
    const std::optional<std::vector<bool>> ticks =
        RunTrackSelectionDialog(nullptr, QStringLiteral("prompt"), *store, tracks);
    ASSERT_TRUE(ticks.has_value());
    EXPECT_EQ(*ticks, (std::vector<bool>{false, false, false}));
}

// ---- track list ----

class NoUi final : public DocumentUi_V {
public:
    // Answers every document prompt without showing anything: choosers return nothing, messages
    // answer Ok, GPS writes are confirmed and no progress window is made.
    std::optional<QStringList> chooseOpenFiles(const QString &, const QString &, bool) override { return {}; }
    std::optional<QString> chooseSaveFile(const QString &, const QString &, bool) override { return {}; }
    std::optional<QString> chooseFolder(const QString &) override { return {}; }
    MessageAnswer showMessage(const QString &, MessageKind) override { return MessageAnswer::Ok; }
    void showReminder(const QString &, const QString &, int) override {}
    std::unique_ptr<ProgressWindow_V> startProgress(const QString &) override { return nullptr; }
    void setBusy(bool) override {}
    std::optional<std::vector<bool>> selectTracks(const QString &, ObjStore &, const std::vector<Line *> &) override
    {
        return {};
    }
    std::optional<PhotoTimeShift_S> askPhotoTimeShift(const std::vector<CameraChoice_S> &) override { return {}; }
    std::optional<TimeTicks> askClockReading(const QString &, TimeTicks) override { return {}; }
    bool confirmGpsWrite(const std::vector<GpsWritePlan_S> &, GpsPrecision) override { return true; }
    void configureLogger() override {}
    void runProjectManager(ProjectDialogMode) override {}
    void showResult(const QString &) override {}
};

// One notification as the listener heard it; `subKind` is filled only for object edits and stays
// -1 otherwise.
struct Heard_S {
    int sender = 0;
    int kind = 0;
    int subKind = -1;
    const void *parameter = nullptr;
};

class ATrackListPane : public ALoggerWindow {
protected:
    ProjectMgr projects;
    CPhotoManager photos;
    NoUi ui;
    SystemPorts_C ports;
    // Declared after the members it is built from, so they are constructed first and destroyed
    // after it.
    std::unique_ptr<CwayMarkDoc> doc;
    std::vector<Heard_S> heard;
    std::unique_ptr<ChangeListenerScope> listener;

    void SetUp() override
    {
        ALoggerWindow::SetUp();
        const QString icons = q(root.path() / "icons");
        // Copies the icon set from the source tree's data folder into the temporary icons folder
        // that the project manager is given.
        ASSERT_TRUE(SystemPoolIconMgr::seed(icons, q(pictrail::testing::sourceDir() / "data" / "icon")));
        ASSERT_EQ(projects.initialise(q(root.path() / "program"), icons), kPrjOk);
        ASSERT_EQ(projects.setWorkspace(q(root.path() / "workspace")), kPrjOk);
        doc = std::make_unique<CwayMarkDoc>(projects, photos, ui, ports);
        // A new project gives the document the store the tests fill.
        ASSERT_TRUE(doc->flows().newProject(QStringLiteral("Trip"), QString()));
        listener = std::make_unique<ChangeListenerScope>([this](int sender, int kind, const void *parameter) {
            // ChangeSubKind is applied to the parameter only for object edits.
            heard.push_back({sender, kind, kind == kChangeObjectsEdited ? ChangeSubKind(parameter) : -1, parameter});
        });
    }

    // The listener goes first, so no notification sent while the fixture is torn down lands in
    // `heard`.
    void TearDown() override { listener.reset(); }

    ObjStore &store() { return *doc->store(); }

    // Counts only object-changed edits sent by this pane; each matching note adds the bool's 1.
    int editsHeardFrom(const TrackListPane &pane) const
    {
        int edits = 0;
        for (const Heard_S &note : heard)
            edits +=
                note.sender == pane.listenerId() && note.kind == kChangeObjectsEdited && note.subKind == kObjectChanged;
        return edits;
    }
};

TEST_F(ATrackListPane, showsEachTracksValuesInItsColumns)
{
    // Imperial units and a zone of UTC+8 make the pane convert both distance and time.
    SetDistanceUnit(Imperial);
    SetPresetDispTimeZone(QStringLiteral("Taipei Standard Time")); // UTC+8
    // 23:40 and 00:03 UTC become 07:40 and 08:03 on 3 May in the display zone, 23 minutes apart;
    // this track is drawn 3 wide.
    addTrack(store(), QStringLiteral("Night walk"), 0.5, TicksFromCalendar(2025, 5, 2, 23, 40, 0),
             TicksFromCalendar(2025, 5, 3, 0, 3, 0), 3);
    // No start time: its start cell is empty and its duration reads zero.
    addTrack(store(), QStringLiteral("Untimed"), 2.0, 0, TicksFromCalendar(2025, 5, 3, 10, 0, 0));
    TrackListPane pane(*doc);
    pane.show();
    const QTableView *view = pane.view();
    // The times' zone is in their titles.
    const QStringList titles = {"Track Name", "Start Time (UTC+08:00)", "End Time (UTC+08:00)", "Duration",
                                "Total Distance", "Color", "Line Width"};
    ASSERT_EQ(view->model()->columnCount(), titles.size());
    for (int column = 0; column < titles.size(); ++column)
        EXPECT_EQ(view->model()->headerData(column, Qt::Horizontal).toString(), titles[column]);

    ASSERT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(cellText(view, 0, 0), "Night walk");
    EXPECT_EQ(cellText(view, 0, 1), localText(QDate(2025, 5, 3), QTime(7, 40)));
    EXPECT_EQ(cellText(view, 0, 2), localText(QDate(2025, 5, 3), QTime(8, 3)));
    EXPECT_EQ(cellText(view, 0, 3), "0:23:00");
    EXPECT_EQ(cellText(view, 0, 4), "1640 ft"); // 0.5 x 0.621504 x 5280 = 1640.8
    // The colour cell holds a QColor in its edit role rather than text.
    EXPECT_EQ(view->model()->index(0, 5).data(Qt::EditRole).value<QColor>(), QColor(0xFF, 0, 0));
    EXPECT_EQ(cellText(view, 0, 6), "3");
    EXPECT_EQ(cellText(view, 1, 1), "");
    EXPECT_EQ(cellText(view, 1, 3), "0:00:00");
}

TEST_F(ATrackListPane, writesRenamesColoursAndWidthsAndTellsTheOtherPanes)
{
    Line *track = addTrack(store(), QStringLiteral("Walk"), 1.0, 0, 0);
    TrackListPane pane(*doc);
    pane.resize(900, 300);
    pane.show();
    QTableView *view = pane.view();
    ASSERT_EQ(view->model()->rowCount(), 1);

    // The name cell's button opens the rename dialog.
    ModalDriver renamer(QStringLiteral("CRenameDlg"), [](QWidget *dialog) {
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("newName"));
        field->clear();
        QTest::keyClicks(field, QStringLiteral("Morning walk"));
        clickButton(dialog, QDialogButtonBox::Ok);
    });
    // The click lands half a row height in from the cell's right edge, on the name cell's button;
    // the renamer driver is already waiting for the dialog it opens.
    const QRect nameCell = view->visualRect(view->model()->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(nameCell.right() - nameCell.height() / 2, nameCell.center().y()));
    EXPECT_EQ(track->fName.str(), "Morning walk");
    EXPECT_EQ(cellText(view, 0, 0), "Morning walk");
    // The rename alone sends one object-changed note from the pane.
    EXPECT_EQ(editsHeardFrom(pane), 1);

    // A click on the colour cell opens the colour chooser.
    ModalDriver painter(QString(), [](QWidget *dialog) {
        auto *chooser = qobject_cast<QColorDialog *>(dialog);
        ASSERT_NE(chooser, nullptr);
        chooser->setCurrentColor(QColor(0x12, 0x34, 0x56));
        chooser->accept();
    });
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 5)).center());
    EXPECT_EQ(static_cast<std::uint32_t>(store().styleOf(track)->fVSFColor), 0xFF563412u); // 0xAABBGGRR
    EXPECT_EQ(view->model()->index(0, 5).data(Qt::EditRole).value<QColor>(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(editsHeardFrom(pane), 2);

    // A click on the width cell drops its list down; its last entry is "8".
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 6)).center());
    // The width list is the cell's editor, made as a child of the grid's viewport.
    auto *widths = view->viewport()->findChild<QComboBox *>();
    ASSERT_NE(widths, nullptr);
    ASSERT_EQ(widths->count(), 8);
    // End moves to the last entry and Return commits it, writing the width at once.
    QTest::keyClick(widths->view(), Qt::Key_End);
    QTest::keyClick(widths->view(), Qt::Key_Return);
    EXPECT_EQ(store().styleOf(track)->fVSWidth, 8);
    EXPECT_EQ(cellText(view, 0, 6), "8");
    EXPECT_EQ(editsHeardFrom(pane), 3);
}

TEST_F(ATrackListPane, followsTracksAddedWhileShownAndWhileHidden)
{
    addTrack(store(), QStringLiteral("First"), 1.0, 0, 0);
    TrackListPane pane(*doc);
    pane.show();
    ASSERT_EQ(pane.view()->model()->rowCount(), 1);

    addTrack(store(), QStringLiteral("Second"), 1.0, 0, 0);
    // The notice claims the document as its sender; the shown pane rebuilds its rows from the
    // store straight away.
    ChangeNotifier::Instance().Notify(doc->listenerId(), kChangeTracksAdded);
    ASSERT_EQ(pane.view()->model()->rowCount(), 2);
    EXPECT_EQ(cellText(pane.view(), 1, 0), "Second");

    // A hidden pane catches up when it is shown again.
    pane.hide();
    addTrack(store(), QStringLiteral("Third"), 1.0, 0, 0);
    ChangeNotifier::Instance().Notify(doc->listenerId(), kChangeTracksAdded);
    // A hidden pane does not rebuild on the notice.
    EXPECT_EQ(pane.view()->model()->rowCount(), 2);
    pane.show();
    EXPECT_EQ(pane.view()->model()->rowCount(), 3);
}

TEST_F(ATrackListPane, tellsWhichTrackTheUserPickedAndFollowsPicksElsewhere)
{
    Line *first = addTrack(store(), QStringLiteral("First"), 1.0, 0, 0);
    Line *second = addTrack(store(), QStringLiteral("Second"), 1.0, 0, 0);
    TrackListPane pane(*doc);
    pane.show();
    QTableView *view = pane.view();

    // Selecting row 1 sends a track-picked note whose parameter is that row's Line pointer.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 1)).center());
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().kind, kChangeTrackPicked);
    EXPECT_EQ(heard.back().parameter, second);

    heard.clear();
    // A pick sent by the document moves the pane's current row to that track.
    ChangeNotifier::Instance().Notify(doc->listenerId(), kChangeTrackPicked, first);
    EXPECT_EQ(view->currentIndex().row(), 0);
    for (const Heard_S &note : heard) // a pick that came from elsewhere is not sent back out
        EXPECT_NE(note.sender, pane.listenerId());
}

// ---- logger configuration ----

class AGpsConfigDialog : public ALoggerWindow {
protected:
    logsim::SimulatorProcess simulator;
    SystemPorts_C ports;

    void startSimulator(const QStringList &options)
    {
        // The simulator reports the port it listens on; an empty name means it did not start. The
        // line speedup is added to every run.
        const QString port =
            simulator.start(QString::fromStdString(pictrail::testing::programPath("pictrail-logger-sim")),
                            options + QStringList{"--line-speedup", "20"});
        ASSERT_FALSE(port.isEmpty());
        // The dialog and any later LoggerLink find the logger through this setting.
        SetGPSPortName(port);
    }

    static QLineEdit *field(QWidget *dialog, const char *name)
    {
        return dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
    }
};

TEST_F(AGpsConfigDialog, showsTheLoggersCriteriaAndSendsTheNewInterval)
{
    // The dialog is expected to show 7 as the period and 35 as the distance from these criteria.
    startSimulator({"--criteria", "0,7,0,35,0,0"});
    ModalDriver user(
        QStringLiteral("CGPSConfigDlg"),
        [](QWidget *dialog) {
            QLineEdit *period = field(dialog, "period");
            EXPECT_EQ(period->text(), "7");
            EXPECT_EQ(field(dialog, "distance")->text(), "35");
            period->selectAll();
            QTest::keyClicks(period, QStringLiteral("1x2")); // letters are refused
            EXPECT_EQ(period->text(), "12");
            clickButton(dialog, QDialogButtonBox::Ok);
        },
        [](QWidget *dialog) { return field(dialog, "period")->isEnabled(); });
    RunGpsConfigDialog(nullptr, ports);

    EXPECT_EQ(GetGPSLogPeriod(), 12);
    EXPECT_EQ(GetGPSLogDistance(), 35);
    EXPECT_TRUE(GetGPSAutoScan());
    // A fresh link built from the saved settings reads back what OK sent to the logger.
    LoggerLink link(LinkSettingsFromOptions(), ports);
    LogCriteria_S criteria;
    ASSERT_EQ(ReadLogStatus(link, criteria), kLinkOk);
    EXPECT_EQ(criteria.minTime, 12u);
    EXPECT_EQ(criteria.minDistance, 35u);
    EXPECT_EQ(criteria.maxTime, 3600u); // a maximum time of 0 goes out as an hour
}

TEST_F(AGpsConfigDialog, offersAPseudoTerminalAmongThePortsAndKeepsItWhenOkSendsNewSettings)
{
    startSimulator({});
    // With auto scan off the dialog uses the saved port, the simulator's pseudo terminal.
    SetGPSAutoScan(false);
    const QString pty = GetGPSPortName();
    ModalDriver user(
        QStringLiteral("CGPSConfigDlg"),
        [&pty](QWidget *dialog) {
            auto *list = dialog->findChild<QComboBox *>(QStringLiteral("ports"));
            EXPECT_TRUE(list->isEditable()); // any port may be typed
            EXPECT_EQ(list->currentText(), pty);
            // The port list must be wide enough to show the whole port name.
            EXPECT_GE(list->width(), list->fontMetrics().horizontalAdvance(pty)); // not cut short
            EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("connectionState"))->text(),
                      "The logger answers on " + pty + ".");
            QLineEdit *period = field(dialog, "period");
            period->selectAll();
            QTest::keyClicks(period, QStringLiteral("10"));
            clickButton(dialog, QDialogButtonBox::Ok);
        },
        [](QWidget *dialog) { return field(dialog, "period")->isEnabled(); });
    RunGpsConfigDialog(nullptr, ports);
    EXPECT_EQ(GetGPSPortName(), pty);
    EXPECT_EQ(GetGPSLogPeriod(), 10);
    LoggerLink link(LinkSettingsFromOptions(), ports);
    LogCriteria_S criteria;
    ASSERT_EQ(ReadLogStatus(link, criteria), kLinkOk);
    EXPECT_EQ(criteria.minTime, 10u);
}

TEST_F(AGpsConfigDialog, stopsLookingForTheLoggerWhenTheUserCancels)
{
    // A silent logger on a chosen port: each of its two rates waits three seconds for data.
    startSimulator({"--fault", "silent"});
    SetGPSAutoScan(false);
    QStringList messages;
    // Matches any modal with an empty object name, such as a message box, keeps its text and
    // accepts it; it acts only once, on the first such box.
    ModalDriver messageBoxes(QString(), [&messages](QWidget *box) {
        messages << box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
        static_cast<QDialog *>(box)->accept();
    });
    // Cancel is pressed while the link waits on the line for the first rate.
    QElapsedTimer clock;
    // The canceller waits until a progress label reads "Scan " and more than a second has passed,
    // so Cancel falls inside the first rate's three-second wait.
    ModalDriver canceller(
        QStringLiteral("ProgressWindow"),
        [](QWidget *progress) {
            auto *cancel = progress->findChild<QPushButton *>();
            QTest::mouseClick(cancel, Qt::LeftButton);
            // The Cancel button is disabled as soon as it is pressed.
            EXPECT_FALSE(cancel->isEnabled());
        },
        [&clock](QWidget *progress) {
            bool scanning = false;
            for (const QLabel *label : progress->findChildren<QLabel *>())
                scanning = scanning || label->text().startsWith("Scan ");
            return scanning && clock.elapsed() > 1000;
        });
    // The dialog is closed only after the canceller has acted, and must by then have stopped
    // scanning well before both rates would have run out.
    ModalDriver user(
        QStringLiteral("CGPSConfigDlg"),
        [&clock](QWidget *dialog) {
            EXPECT_LT(clock.elapsed(), 5000); // not the six seconds of both rates
            EXPECT_FALSE(field(dialog, "period")->isEnabled());
            clickButton(dialog, QDialogButtonBox::Cancel);
        },
        [&canceller](QWidget *) { return !canceller.waiting(); });
    // Started just before the blocking call; the predicates read this clock only while their
    // timers poll inside that call.
    clock.start();
    RunGpsConfigDialog(nullptr, ports);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString(); // a cancel is no failure
}

} // namespace
