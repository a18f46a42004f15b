// The map of a big project: 100,000 track points in ten tracks and 2,000 photo place marks on them.
// Writing the Leaflet page and the legacy page, beside GPSBabel turning the same points (as GPX) into a
// KML map document; then the Leaflet page in the embedded browser until its markers are drawn, beside
// headless Chromium loading the same page to a screenshot.
//
// Goals: each page written in under 300 ms; the Leaflet page interactive within 2 s.

#include "bench_support.h"
#include "mapview/map_page.h"
#include "mapview_ui/map_schemes.h"

#include "core/time_ticks.h"
#include "store/obj_store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace pictrail;
using namespace pictrail::bench;

// Ten tracks of 10,000 points give the 100,000 track points.
constexpr int kTracks = 10;
constexpr int kPointsPerTrack = 10000;
// One place mark for every 50 points, spread over all tracks.
constexpr int kPlaceMarks = 2000;
// Each page is written this many times, and the median is reported.
constexpr int kRuns = 5;

// A winding day out: ten tracks one after another, a point a second, a photo every fiftieth point.
void buildProject(ObjStore &store, const fs::path &gpx)
{
    // The GPX file is written in the same loop that fills the store, so gpsbabel converts exactly
    // the coordinates the map pages show.
    QFile out(qPath(gpx));
    out.open(QIODevice::WriteOnly);
    out.write("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n");
    TimeTicks time = TicksFromCalendar(2018, 5, 3, 6, 0, 0);
    int placeMarks = 0;
    for (int t = 0; t < kTracks; ++t) {
        Line *line = store.createLine(QStringLiteral("Track %1").arg(t + 1), store.lineCategory(), nullptr);
        store.setTrackStartTime(line, time);
        out.write("<trk><trkseg>\n");
        for (int i = 0; i < kPointsPerTrack; ++i) {
            // The step counts points across all tracks, so each track continues where the last one
            // ended. Longitude drifts 0.000004 degrees a point, 0.4 degrees over 100,000 points,
            // with small sine wiggles on both axes.
            const double step = t * kPointsPerTrack + i;
            const GeoPos_S position{121.3 + step * 0.000004 + 0.002 * std::sin(step / 300.0),
                                    25.0 + 0.05 * std::sin(step / 20000.0) + 0.001 * std::cos(step / 150.0), 20.0};
            WP *point = store.appendPoint(line, position);
            GPSLog *record = store.createGPSLog(time, 4.0);
            store.setField(point, &WP::fGPSLogID, record->fID);
            // Coordinates are written with seven decimals; every point carries the same time text.
            out.write(QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>20</ele><time>2018-05-03T06:00:00Z</time></trkpt>\n")
                          .arg(position.latitude, 0, 'f', 7)
                          .arg(position.longitude, 0, 'f', 7)
                          .toUtf8());
            // Every 50th point of each track (10 × 10,000 / 2,000) gets a place mark, 200 per
            // track. The counter caps the total at kPlaceMarks, and names run IMG_0000 to
            // IMG_1999.
            if (i % (kTracks * kPointsPerTrack / kPlaceMarks) == 0 && placeMarks < kPlaceMarks) {
                POI *mark = store.createPOI(QStringLiteral("IMG_%1").arg(placeMarks, 4, 10, QLatin1Char('0')), 0, 0, position,
                                            store.placeMarkCategory(), nullptr);
                // The mark becomes a via point of the line at this track point, and a photo file
                // record named after the mark is attached to it.
                store.insertViaPoint(mark->fName.str(), store.placeMarkCategory(), mark, point, line);
                FileD *photo = store.createFileD(kFileD, mark->fName.str() + QStringLiteral(".JPG"),
                                                 QStringLiteral("/photos/%1.JPG").arg(mark->fName.str()), kPhotoFileType);
                store.attachPhoto(photo, mark);
                ++placeMarks;
            }
            // The store's time moves 10,000,000 ticks a point, the one second the comment above
            // speaks of.
            time += TimeTicks{10'000'000};
        }
        out.write("</trkseg></trk>\n");
    }
    out.write("</gpx>\n");
    // Shapes are built once, after every point exists.
    store.buildShapes();
}

// Each run makes a fresh MapPageWriter and rewrites the same file; the median of the five runs in
// milliseconds damps one slow run.
double pageMilliseconds(ObjStore &store, MapService service, const MapPageInput_S &input, const fs::path &file)
{
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i)
        runs.push_back(1000.0 * secondsOf([&] { return MapPageWriter(service).generate(&store, qPath(file), input); }));
    return MedianOf(runs);
}

// From asking the browser for the page until its markers are on the map.
double interactiveMilliseconds(const fs::path &page)
{
    // The view is shown at the size the headless Chromium run also uses, 1200 × 800, so both
    // render the same area.
    QWebEngineView view;
    view.resize(1200, 800);
    view.show();
    QElapsedTimer clock;
    double ready = -1.0;
    QTimer probe;
    probe.setInterval(10);
    // Every 10 ms a script checks that the clusters object exists and that at least one marker
    // icon is in the page. The answer arrives asynchronously.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        view.page()->runJavaScript(
            QStringLiteral("typeof clusters === 'object' && clusters !== null && "
                           "document.querySelectorAll('.leaflet-marker-icon').length > 0"),
            [&](const QVariant &drawn) {
                // Several probes can be in flight at once; the ready < 0 test keeps the first true
                // answer and ignores the later ones.
                if (drawn.toBool() && ready < 0) {
                    ready = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                    QApplication::quit();
                }
            });
    });
    // Quits the event loop after 30 s whether or not markers appeared; ready then stays -1.
    QTimer::singleShot(30000, [] { QApplication::quit(); });
    // The clock starts just before the load, so the time includes loading the page, its scripts
    // and drawing the markers.
    clock.start();
    view.load(QUrl::fromLocalFile(qPath(page)));
    probe.start();
    QApplication::exec();
    return ready;
}

} // namespace

int main(int argc, char **argv)
{
    BenchCommandLine commandLine(
        "bench-map",
        "The map of a big project: 100,000 track points in ten tracks and 2,000 photo place marks. Writing the "
        "Leaflet page and the legacy page (median of five), beside GPSBabel turning the same points as GPX into a "
        "KML map document; the Leaflet page in the embedded browser until its markers are drawn, beside headless "
        "Chromium loading the same page to a screenshot.\n"
        "Goals: each page under 300 ms; the Leaflet page interactive within 2 s. Takes about a minute.");
    if (const std::optional<int> exitCode = commandLine.parse(argc, argv))
        return *exitCode;
    // Custom URL schemes must be registered, and AA_ShareOpenGLContexts set, before the
    // QApplication exists for Qt WebEngine to accept them.
    RegisterMapUrlSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The offscreen platform is used unless the environment already names one, so the run needs no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    const fs::path root = commandLine.makeWorkFolder();
    if (root.empty())
        return 1;

    std::printf("Setting up: %d tracks of %d points, %d photo place marks...\n", kTracks, kPointsPerTrack, kPlaceMarks);
    std::fflush(stdout);
    std::unique_ptr<ObjStore> store = ObjStore::open(qPath(root / "zvuser.poi"));
    if (store == nullptr)
        return 1;
    buildProject(*store, root / "track.gpx");

    MapPageInput_S input;
    // A file URL ending in a slash, pointing two levels from the binary's folder into
    // share/pictrail.
    input.programFolder = QUrl::fromLocalFile(QDir(QCoreApplication::applicationDirPath() + "/../share/pictrail").absolutePath() + u'/').toString();
    input.photoWorkFolder = qPath(root / "thumbs");
    // The reserved .invalid domain never resolves, so no tile request reaches the network.
    input.tileUrl = QStringLiteral("https://tiles.invalid/{z}/{x}/{y}.png");
    const double leaflet = pageMilliseconds(*store, MapService::Leaflet, input, root / "leaflet.htm");
    const double legacy = pageMilliseconds(*store, MapService::Legacy, input, root / "legacy.htm");
    bool babelOk = false;
    // gpsbabel is timed once. If it cannot run, babelOk stays false and the summary shows it as
    // not run, with a time of 0.
    const double babel = 1000.0 * secondsOf(
                                      [&] {
                                          return runPeer("gpsbabel -i gpx -f " + quoted(root / "track.gpx") + " -o kml -F " +
                                                         quoted(root / "track.kml"));
                                      },
                                      &babelOk);
    // One verdict for both pages: met only when each is under 300 ms.
    const std::string verdictPage = leaflet < 300.0 && legacy < 300.0 ? "met" : "MISSED";
    commandLine.summarise("Leaflet page, 100k points + 2,000 place marks", leaflet, "ms",
                          babelOk ? "gpsbabel GPX to KML" : "gpsbabel (not run)", babelOk ? babel : 0.0,
                          "< 300 ms: " + verdictPage);
    commandLine.summarise("legacy page, the same project", legacy, "ms", {}, 0.0, "< 300 ms: " + verdictPage);

    // Runs after the pages are written, since it loads leaflet.htm. A time of -1 from a timeout
    // counts as MISSED below.
    const double interactive = interactiveMilliseconds(root / "leaflet.htm");
    bool chromiumOk = false;
    const double chromium = 1000.0 * secondsOf(
                                         [&] {
                                             return runPeer("chromium --headless --no-sandbox --disable-gpu "
                                                            "--window-size=1200,800 --screenshot=" +
                                                            quoted(root / "shot.png") + " " +
                                                            quoted(root / "leaflet.htm") + " >/dev/null 2>&1");
                                         },
                                         &chromiumOk);
    commandLine.summarise("Leaflet page interactive in the embedded browser", interactive, "ms",
                          chromiumOk ? "headless Chromium to a screenshot" : "chromium (not run)",
                          chromiumOk ? chromium : 0.0,
                          "< 2000 ms: " + std::string(interactive >= 0 && interactive < 2000.0 ? "met" : "MISSED"));
    return 0;
}
