/*
 * Tests a map view that runs in a web engine against a small project: one three-point track, plus
 * two place marks at its first and last points. The host serves the build's data folder and points
 * tiles at a host name that never resolves. SetUp waits for the start page, asks the bridge to
 * regenerate the map page, and then waits until a local file has loaded. Scripts run through
 * evaluate, which spins the event loop until the page answers. Marks picked on the page reach the
 * test through a change listener that records each picked notice's parameter.
 */
#include "mapview_ui/map_view.h"

#include "store_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>

namespace pictrail {
namespace {

// The program around a map of a test project: the build's data, tiles from a host that is not there.
class TestMapHost : public MapHost_V {
public:
    // Not owned; SetUp points it at the fixture's store.
    ObjStore *store = nullptr;
    QString folder;

    ObjStore *project() override { return store; }
    QString workingFolder() override { return folder; }
    // Thumbnails and working files share the fixture's temporary folder.
    QString thumbnailFolder() override { return folder; }
    const POI *currentPhotoPlaceMark() override { return nullptr; }
    const POI *selectedPlaceMark() override { return nullptr; }
    MapService service() override { return MapService::Leaflet; }
    MapPageInput_S pageSettings() override
    {
        MapPageInput_S input;
        // Resolved against the test executable's folder, so a binary in build/bin finds its data
        // in build/share/pictrail.
        const QString data = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/pictrail")).absolutePath();
        // Passed as a file URL ending in a slash, so paths relative to it stay inside the data
        // folder.
        input.programFolder = QUrl::fromLocalFile(data + u'/').toString();
        // The .invalid top-level domain never resolves, so every tile request fails; the first
        // test relies on this to see the notice.
        input.tileUrl = QStringLiteral("https://tiles.invalid/{z}/{x}/{y}.png");
        input.tileAttribution = QStringLiteral("test tiles");
        return input;
    }
    bool editPlaceMark(POI *) override { return false; }
    void moveAreaMap(const GeoPos_S &, int) override {}
    // Reports a connection even though tiles fail, so the page is still built.
    bool probeConnection() override { return true; }
    QString startPage() override { return QStringLiteral("about:blank"); }
    QString failurePageTexts(int) override { return {}; }
    void reportFileError(const QString &) override {}
    void setBusy(bool) override {}
    bool isProjectFile(const QString &) override { return false; }
};

class AMapView : public AStore {
protected:
    // The view takes the host through its constructor; this pointer only gives the test access to
    // it.
    TestMapHost *host = nullptr;
    std::unique_ptr<CGoogleMapView> view;
    POI *harbour = nullptr;
    POI *summit = nullptr;
    std::vector<const void *> picked;
    // Only picked notices are kept; their parameter is the picked place mark.
    ChangeListenerScope watcher{[this](int, int kind, const void *parameter) {
        if (kind == kChangePlaceMarkPicked)
            picked.push_back(parameter);
    }};

    void SetUp() override
    {
        AStore::SetUp();
        trackWithPoints(QStringLiteral("Ferry"), {{121.40, 25.10, 0}, {121.80, 25.30, 0}, {122.10, 25.00, 0}});
        store->buildShapes();
        // The markup in the name checks that the balloon escapes it.
        harbour = store->createPOI(QStringLiteral("Harbour <b>"), 0, 0, {121.40, 25.10, 0}, store->placeMarkCategory(), nullptr);
        summit = store->createPOI(QStringLiteral("Summit"), 0, 0, {122.10, 25.00, 0}, store->placeMarkCategory(), nullptr);
        auto made = std::make_unique<TestMapHost>();
        host = made.get();
        host->store = store.get();
        host->folder = QString::fromStdString(dir.path().string());
        view = std::make_unique<CGoogleMapView>(std::move(made));
        view->resize(800, 600);
        view->show();
        // The first wait covers the about:blank start page.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !view->isLoading(); }, 30000));
        view->bridge().regenerate(true);
        // Requiring a local file keeps the start page's load from satisfying this second wait.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !view->isLoading() && view->loadedPage().isLocalFile(); }, 30000));
    }

    // Runs the script asynchronously and pumps events for up to 10 s. On timeout it records a
    // failure naming the script and returns an invalid QVariant.
    QVariant evaluate(const QString &script)
    {
        QVariant value;
        bool done = false;
        view->runScript(script, [&](const QVariant &result) {
            value = result;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << script.toStdString();
        return value;
    }

    bool waitForScript(const QString &condition)
    {
        // Re-evaluates the condition until it is true; an invalid result converts to false, so a
        // script that never answers counts as not yet true.
        return QTest::qWaitFor([&] { return evaluate(condition).toBool(); }, 15000);
    }
};

TEST_F(AMapView, reportsAMarkerClickedOnThePageAsThePickedPlaceMark)
{
    ASSERT_TRUE(waitForScript(QStringLiteral("typeof map === 'object' && map !== null && Object.keys(markerHash).length == 2")));
    // The trailing true gives the script a plain value to return instead of the marker object.
    evaluate(QStringLiteral("markerHash[%1].fire('click'); true").arg(harbour->fID));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !picked.empty(); }, 15000));
    EXPECT_EQ(picked.front(), harbour);
    // The address the page last sent carries the harbour's id.
    EXPECT_EQ(view->bridge().lastAddress(), QStringLiteral("cmd:SelectPOI:9:%1").arg(harbour->fID));
    // The balloon shows the name as written, not as markup.
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelector('.leaflet-popup-content b').textContent")).toString(),
              QStringLiteral("Harbour <b>"));
    // The tiles' host cannot be reached: the project is drawn all the same, with a notice.
    EXPECT_TRUE(waitForScript(QStringLiteral("!document.getElementById('notice').hidden")));
}

TEST_F(AMapView, opensTheBalloonOfAPlaceMarkTheProgramSelectsWhileABalloonIsOpen)
{
    ASSERT_TRUE(waitForScript(QStringLiteral("typeof map === 'object' && map !== null && Object.keys(markerHash).length == 2")));
    evaluate(QStringLiteral("markerHash[%1].fire('click'); true").arg(harbour->fID));
    // The page sets bullonOn while a balloon is open.
    ASSERT_TRUE(waitForScript(QStringLiteral("bullonOn === true")));
    // Cleared so that only notices caused by the selection below are counted.
    picked.clear();

    view->bridge().selectOnMap(summit, false);
    ASSERT_TRUE(waitForScript(QStringLiteral("curPOIID == %1").arg(summit->fID)));
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelector('.leaflet-popup-content b').textContent")).toString(),
              QStringLiteral("Summit"));
    // What the program selected is not reported back to it.
    QTest::qWait(200);
    // The 200 ms wait above gives a late notice time to arrive before this check.
    EXPECT_TRUE(picked.empty());
    EXPECT_TRUE(view->bridge().lastError().isEmpty()) << view->bridge().lastError().toStdString();
}

} // namespace
} // namespace pictrail
