/*
 * Drives a MapBridge between two recording fakes: a browser that logs navigations and script
 * calls, and a host that serves a project, folder and settings and logs edits, area-map moves and
 * file errors. Each test feeds the bridge navigation addresses, change notifications or direct
 * calls, then checks what reached the browser, the host and the change listener. Before each test
 * the fixture builds a store with one two-point track and one place mark between its points. It
 * also sets the host's working folder to the fixture's directory, so page files land where the
 * tests can list and read them.
 */
#include "mapview/map_bridge.h"

#include "store_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace pictrail {
namespace {

// A browser that records what it is asked to do.
class RecordingBrowser : public MapBrowser_V {
public:
    bool hidden = false;
    // When set, callScript fills the error text and returns false without recording the call; the
    // last test uses this to check the bridge's error message.
    bool scriptFails = false;
    QStringList navigations;
    QStringList calls; // "Function(arg,arg)"

    void navigate(const QString &address) override { navigations << address; }
    bool callScript(const QString &function, const QStringList &arguments, QString &error) override
    {
        if (scriptFails) {
            error = QStringLiteral("no page");
            return false;
        }
        // Arguments are joined by commas with no spaces, so expectations such as
        // ZoomTo(47.10000000,8.50000000,12) compare the exact text the bridge formatted.
        calls << function + u'(' + arguments.join(u',') + u')';
        return true;
    }
    // While true, change notifications leave the browser untouched until shown() is called, yet
    // reports coming from the page itself still regenerate it; the waiting and regeneration tests
    // cover both sides.
    bool isHiddenTab() const override { return hidden; }
};

class RecordingHost : public MapHost_V {
public:
    // Null makes the bridge navigate to startPage() instead of writing a map page.
    ObjStore *openProject = nullptr;
    QString folder;
    const POI *photoPlaceMark = nullptr;
    const POI *selected = nullptr;
    MapService chosenService = MapService::Leaflet;
    // probeConnection answers with this; with the Legacy service, false makes the bridge write the
    // failure page.
    bool reachable = true;
    // What editPlaceMark reports back; only true leads the bridge to call RefreshLog() on the
    // page.
    bool editChanges = false;
    QStringList edited;
    QStringList fileErrors;
    // Filled only by moveAreaMap, so it stays empty until a complete ZoomTo command arrives.
    std::optional<std::pair<GeoPos_S, int>> areaMap;

    ObjStore *project() override { return openProject; }
    QString workingFolder() override { return folder; }
    QString thumbnailFolder() override { return folder + QStringLiteral("/thumbs"); }
    const POI *currentPhotoPlaceMark() override { return photoPlaceMark; }
    const POI *selectedPlaceMark() override { return selected; }
    MapService service() override { return chosenService; }
    MapPageInput_S pageSettings() override
    {
        MapPageInput_S input;
        input.programFolder = QStringLiteral("file:///opt/pictrail/");
        return input;
    }
    bool editPlaceMark(POI *placeMark) override
    {
        // Records the place mark's name so tests can count edits and confirm that an unknown id
        // never reaches the host.
        edited << placeMark->fName.str();
        return editChanges;
    }
    void moveAreaMap(const GeoPos_S &centre, int zoom) override { areaMap = {centre, zoom}; }
    bool probeConnection() override { return reachable; }
    QString startPage() override { return QStringLiteral("about:blank"); }
    QString failurePageTexts(int id) override
    {
        // Only id 171 returns the heading that the failure-page test searches for in the written
        // file; every other id yields "Reload".
        return id == 171 ? QStringLiteral("Failed to load Google Map!") : QStringLiteral("Reload");
    }
    void reportFileError(const QString &path) override { fileErrors << path; }
    void setBusy(bool) override {}
    bool isProjectFile(const QString &) override { return false; }
};

class AMapBridge : public AStore {
protected:
    RecordingBrowser browser;
    RecordingHost host;
    // Declared after browser and host because members initialise in declaration order, so both
    // exist when the bridge is built from them.
    MapBridge bridge{browser, host};
    POI *placeMark = nullptr;
    Line *track = nullptr;

    void SetUp() override
    {
        AStore::SetUp();
        host.openProject = store.get();
        // Page files are written into the fixture's directory, which the page-rotation test lists
        // afterwards.
        host.folder = QString::fromStdString(dir.path().string());
        track = trackWithPoints(QStringLiteral("Walk"), {{8.5, 47.1, 0}, {8.6, 47.2, 0}});
        placeMark = store->createPOI(QStringLiteral("Lake"), 0, 0, {8.55, 47.15, 0}, store->placeMarkCategory(), nullptr);
    }

    // The page files written so far, by their names.
    QStringList pageNames() const
    {
        QStringList names;
        for (const QString &address : browser.navigations)
            names << QFileInfo(QUrl(address).toLocalFile()).fileName();
        return names;
    }

    QString lastPageText() const
    {
        // Reads the most recently navigated page, so at least one navigation must have been
        // recorded first.
        QFile page(QUrl(browser.navigations.last()).toLocalFile());
        EXPECT_TRUE(page.open(QIODevice::ReadOnly));
        return QString::fromUtf8(page.readAll());
    }

    // Watches what the bridge tells the other views.
    std::vector<std::pair<int, const void *>> told;
    // Reduces every change notification to the two pick kinds, keeping the object pointer each one
    // carried, so tests can check which object the bridge announced.
    ChangeListenerScope watcher{[this](int, int kind, const void *parameter) {
        if (kind == kChangePlaceMarkPicked || kind == kChangeTrackPicked)
            told.emplace_back(kind, parameter);
    }};
};

// Every cmd: address is taken from the browser whether or not it is valid; only malformed or
// unknown commands set lastError to "Ignored map command: " followed by the address, and other
// schemes are left to the browser.
TEST_F(AMapBridge, carriesOutThePagesReportsOnlyWithTheirFieldCountsAndKeepsThemFromTheBrowser)
{
    struct Case {
        QString address;
        bool takenFromBrowser;
        bool ignored;
    };
    // Traced: "SelectPOI:9" lacks the id field, "9:abc" has a non-numeric id, and ZoomTo needs
    // latitude, longitude and zoom, so "47.1:8.5" is ignored while adding ":12" moves the area
    // map; "CMD:" shows the prefix matches regardless of case.
    const Case cases[] = {
        {QStringLiteral("cmd:SelectPOI:9:%1").arg(placeMark->fID), true, false},
        {QStringLiteral("CMD:SelectPOI:11:%1").arg(track->fID), true, false},
        {QStringLiteral("cmd:SelectPOI:9"), true, true},
        {QStringLiteral("cmd:SelectPOI:9:abc"), true, true},
        {QStringLiteral("cmd:ZoomTo:47.1:8.5"), true, true},
        {QStringLiteral("cmd:ZoomTo:47.1:8.5:12"), true, false},
        {QStringLiteral("cmd:DeleteEverything:now"), true, true},
        {QStringLiteral("cmd:"), true, true},
        {QStringLiteral("file:///photos/IMG_1.JPG"), false, false},
        {QStringLiteral("https://www.openstreetmap.org/copyright"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const QString errorBefore = bridge.lastError();
        EXPECT_EQ(bridge.beforeNavigation(c.address), c.takenFromBrowser);
        EXPECT_EQ(bridge.lastAddress(), c.address);
        // Comparing against each case's own address keeps the cases independent, because an
        // earlier ignored command's message would otherwise still be sitting in lastError.
        EXPECT_EQ(bridge.lastError() == QStringLiteral("Ignored map command: ") + c.address, c.ignored);
    }
    // Only the two well-formed SelectPOI addresses announce picks: kind 9 carries the place mark
    // and kind 11 the track.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], std::make_pair(int{kChangePlaceMarkPicked}, static_cast<const void *>(placeMark)));
    EXPECT_EQ(told[1], std::make_pair(int{kChangeTrackPicked}, static_cast<const void *>(track)));
    ASSERT_TRUE(host.areaMap.has_value());
    // ZoomTo fields come latitude first, so 47.1 lands in latitude and 8.5 in longitude.
    EXPECT_DOUBLE_EQ(host.areaMap->first.latitude, 47.1);
    EXPECT_DOUBLE_EQ(host.areaMap->first.longitude, 8.5);
    EXPECT_EQ(host.areaMap->second, 12);
    // Cancelled commands never turn into navigations, and the last two addresses were left to the
    // browser rather than navigated by the bridge.
    EXPECT_TRUE(browser.navigations.isEmpty());
}

TEST_F(AMapBridge, regeneratesWithTheReportedViewAndAfterAnEditThatChangedSomething)
{
    browser.hidden = true; // the failure page's Reload and the page's reports work all the same
    // The report's six fields (type, zoom, latitude, longitude, place mark id, balloon) go into
    // the regenerated page as its viewState object.
    EXPECT_TRUE(bridge.beforeNavigation(QStringLiteral("cmd:RefreshStatus:Map:12:47.1:8.5:0:false")));
    ASSERT_EQ(browser.navigations.size(), 1);
    EXPECT_TRUE(lastPageText().contains(QStringLiteral("var viewState = {mapType: \"Map\", zoom: 12, lat: 47.1, lng: 8.5, poi: 0, balloon: false};")));
    // A reload carries no view, so the next page is written with a null viewState.
    EXPECT_TRUE(bridge.beforeNavigation(QStringLiteral("CMD:ReloadGoogleMapPage")));
    EXPECT_EQ(browser.navigations.size(), 2);
    EXPECT_TRUE(lastPageText().contains(QStringLiteral("var viewState = null;")));

    browser.hidden = false;
    const QString edit = QStringLiteral("cmd:POIProperyEdit:%1").arg(placeMark->fID);
    // With editChanges false the host is asked to edit, but the page is not refreshed.
    bridge.beforeNavigation(edit);
    EXPECT_TRUE(browser.calls.isEmpty());
    host.editChanges = true;
    bridge.beforeNavigation(edit);
    EXPECT_EQ(browser.calls, QStringList{QStringLiteral("RefreshLog()")});
    EXPECT_EQ(host.edited, (QStringList{QStringLiteral("Lake"), QStringLiteral("Lake")}));
    // No place mark has id 999, so the host is never asked to edit it.
    bridge.beforeNavigation(QStringLiteral("cmd:POIProperyEdit:999"));
    EXPECT_EQ(host.edited.size(), 2);
}

TEST_F(AMapBridge, takesFivePageFilesInTurn)
{
    // Six regenerations over five file names force one name to be reused.
    for (int i = 0; i < 6; ++i)
        bridge.regenerate(true);
    ASSERT_EQ(browser.navigations.size(), 6);
    const QStringList names = pageNames();
    // The first index is not fixed, so it is read from the character after the 17-letter
    // "GoogleMapTempFile" prefix.
    const int first = names[0].mid(17, 1).toInt();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(names[i], QStringLiteral("GoogleMapTempFile%1.htm").arg((first + i) % 5));
    // Because the sixth page overwrote the first name, exactly five files exist.
    EXPECT_EQ(QDir(host.folder).entryList({QStringLiteral("GoogleMapTempFile*")}).size(), 5);
}

TEST_F(AMapBridge, waitsWhileHiddenAndThenRegeneratesZoomsAndSelectsInThatOrder)
{
    browser.hidden = true;
    ChangeNotifier::Instance().Notify(0, kChangeProjectOpened);
    ChangeNotifier::Instance().Notify(0, kChangeTracksAdded);
    ChangeNotifier::Instance().Notify(0, kChangeObjectsEdited, kTrackDeleted);
    bridge.zoomMap({8.5, 47.1, 0}, 12, false);
    ChangeNotifier::Instance().Notify(0, kChangePlaceMarkPicked, placeMark);
    EXPECT_TRUE(browser.navigations.isEmpty());
    EXPECT_TRUE(browser.calls.isEmpty());
    // Nothing reached the browser, yet the bridge remembers that the page is stale.
    EXPECT_TRUE(bridge.needsRegeneration());

    browser.hidden = false;
    // Five pending notifications produce a single regeneration, after which the stored zoom is
    // replayed and then the selection, in that order.
    bridge.shown();
    EXPECT_EQ(browser.navigations.size(), 1);
    EXPECT_EQ(browser.calls, (QStringList{QStringLiteral("ZoomTo(47.10000000,8.50000000,12)"),
                                          QStringLiteral("SelectPOI(9,%1)").arg(placeMark->fID)}));
    // Once nothing is pending, a second shown() neither regenerates the page nor repeats the
    // calls.
    bridge.shown();
    EXPECT_EQ(browser.navigations.size(), 1);
    EXPECT_EQ(browser.calls.size(), 2);
}

TEST_F(AMapBridge, showsTheStartPageWithoutAProjectAndTheFailurePageWhenThePageCannotBeHad)
{
    host.openProject = nullptr;
    bridge.regenerate(true);
    EXPECT_EQ(browser.navigations.last(), QStringLiteral("about:blank"));

    // A project whose only place mark has no position still gets its page.
    host.openProject = store.get();
    store->deleteLine(track);
    store->deletePlaceMark(placeMark);
    bridge.regenerate(true);
    // With neither track nor place mark left, the project still gets the start page.
    EXPECT_EQ(browser.navigations.last(), QStringLiteral("about:blank"));
    store->createPOI(QStringLiteral("Nowhere"), 0, 0, {0, 0, 0}, store->placeMarkCategory(), nullptr);
    // A place mark at 0,0 counts as having no position, yet its presence alone is enough for a map
    // page.
    bridge.regenerate(true);
    EXPECT_TRUE(pageNames().last().startsWith(QStringLiteral("GoogleMapTempFile")));

    host.chosenService = MapService::Legacy;
    host.reachable = false;
    // With the Legacy service and no connection, the failure page is written instead of the map
    // page.
    bridge.regenerate(true);
    EXPECT_TRUE(pageNames().last().startsWith(QStringLiteral("FailConnectGoogleMapTemp")));
    const QString failure = QUrl(browser.navigations.last()).toLocalFile();
    QFile file(failure);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    // Skips the two byte-order-mark bytes and reads the rest as UTF-16 code units, two bytes each.
    EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2)
                    .contains(QStringLiteral("<h2>Failed to load Google Map!</h2>")));

    // A page that cannot be written: the failure page instead, and the file error told when that fails too.
    host.chosenService = MapService::Leaflet;
    // A folder under /proc cannot be created, so writing the map page fails here.
    host.folder = QStringLiteral("/proc/no-such-folder");
    bridge.regenerate(true);
    EXPECT_TRUE(pageNames().last().startsWith(QStringLiteral("FailConnectGoogleMapTemp")));
    // The failure page cannot be written there either, so the host is told of one file error.
    EXPECT_EQ(host.fileErrors.size(), 1);
}

TEST_F(AMapBridge, recordsAScriptCallThatFails)
{
    browser.scriptFails = true;
    // The error text is "JSCall Error:" and a newline, followed by the message the browser
    // returned.
    bridge.focusLocation(8.5, 47.1);
    EXPECT_EQ(bridge.lastError(), QStringLiteral("JSCall Error:\nno page"));
}

} // namespace
} // namespace pictrail
