// Drawing a long track: a project with one track of 131,072 timed points. The altitude chart repainted
// (as the mouse moves over it) and after a zoom (its points built anew), the area map repainted at the
// fitted zoom and at levels 12, 16 and 20, and hit tests of the pointer, beside Qt drawing the same
// number of points as one plain polyline.
//
// Goals: every repaint under 16 ms; a hit test under 1 ms.

#include "bench_support.h"
#include "charts/area_map.h"
#include "charts_ui/area_map_window.h"
#include "charts_ui/attribute_view.h"

#include "document/document.h"
#include "logger/serial_port.h"
#include "scripted_ui.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace pictrail;
using namespace pictrail::bench;

// Count of track points, 2^17. The Qt floor polyline below uses the same count, so the two figures
// compare like for like.
constexpr int kPoints = 131072;
// Samples behind each median. The hit-test loop also probes this many points along the track.
constexpr int kRepaints = 30;

// Renders the widget into an offscreen image kRepaints times and returns the median in
// milliseconds. The optional before callback runs ahead of each render, outside the timed lambda,
// so its own cost is not counted.
double medianRepaintMilliseconds(QWidget &widget, const std::function<void()> &before = {})
{
    // One canvas sized to the widget is reused across all runs, so allocating it stays out of the
    // timings.
    QImage canvas(widget.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> runs;
    for (int i = 0; i < kRepaints; ++i) {
        if (before)
            before();
        // The callable returns true because secondsOf takes a success result. Its figure is
        // treated as seconds and scaled to milliseconds.
        runs.push_back(1000.0 * secondsOf([&] {
            widget.render(&canvas);
            return true;
        }));
    }
    return MedianOf(runs);
}

} // namespace

int main(int argc, char **argv)
{
    BenchCommandLine commandLine(
        "bench-area-map",
        "Drawing a track of 131,072 timed points: the altitude chart repainted as the mouse moves and after a "
        "zoom, the area map repainted at the fitted zoom and at levels 12, 16 and 20, and hit tests of the "
        "pointer, beside Qt drawing the same number of points as one plain polyline (median of 30).\n"
        "Goals: every repaint under 16 ms; a hit test under 1 ms. Takes about half a minute.");
    if (const std::optional<int> exitCode = commandLine.parse(argc, argv))
        return *exitCode;
    // Offscreen is set only when no platform was chosen, so the bench runs without a display but
    // can still be pointed at a real one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application is built only after the platform variable is set, because Qt picks its
    // platform plugin when QApplication is constructed.
    QApplication app(argc, argv);
    const fs::path root = commandLine.makeWorkFolder();
    if (root.empty())
        return 1;
    // Settings and user data are pointed into the work folder, so the run neither reads nor
    // changes the user's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qPath(root / "settings"));
    qputenv("PICTRAIL_USER_DATA_DIR", QByteArray::fromStdString((root / "user").string()));

    std::printf("Setting up: a track of %d points...\n", kPoints);
    std::fflush(stdout);
    ProjectMgr projects;
    const QString icons = qPath(root / "icons");
    SystemPoolIconMgr::seed(icons, QStringLiteral(PICTRAIL_SOURCE_DIR "/data/icon"));
    if (projects.initialise(qPath(root / "program"), icons) != kPrjOk || projects.setWorkspace(qPath(root / "workspace")) != kPrjOk)
        return 1;
    CPhotoManager photos;
    ScriptedUi ui; // nobody is asked anything
    SystemPorts_C ports;
    CwayMarkDoc doc(projects, photos, ui, ports);
    if (!doc.flows().newProject(QStringLiteral("Long"), QString()))
        return 1;
    ObjStore &store = *projects.store();
    Line *track = store.createLine(QStringLiteral("Long day"), store.lineCategory(), nullptr);
    const TimeTicks start = TicksFromCalendar(2018, 5, 3, 6, 0, 0);
    // Each point drifts east with small wiggles. Altitude swings by 150 over long stretches plus
    // ripples of 5 with a period of about 44 points (2π·7), so the chart has coarse and fine
    // detail. At i = 0 the point is 121.3, 25.001, 200.
    for (int i = 0; i < kPoints; ++i) {
        const GeoPos_S position{121.3 + i * 0.000004 + 0.002 * std::sin(i / 300.0),
                                25.0 + 0.05 * std::sin(i / 20000.0) + 0.001 * std::cos(i / 150.0),
                                200.0 + 150.0 * std::sin(i / 5000.0) + 5.0 * std::sin(i / 7.0)};
        WP *point = store.appendPoint(track, position);
        // Records are one second apart, so the track spans 131,072 s, about 36.4 hours.
        GPSLog *record = store.createGPSLog(start + static_cast<TimeTicks>(i) * kTicksPerSecond, 5.0);
        store.setField(point, &WP::fGPSLogID, record->fID);
    }
    store.setTrackStartTime(track, start);
    store.buildShapes();
    ChangeNotifier::Instance().Notify(0, kChangeProjectOpened);

    CAltView chart(doc);
    chart.resize(1000, 320);
    chart.refresh();
    // No callback here: each run repaints the chart as it already is, as happens while the mouse
    // moves over it.
    const double chartHover = medianRepaintMilliseconds(chart);
    // Zooming out and straight back in leaves the view at the same zoom, but each timed repaint
    // then follows a fresh zoom.
    const double chartZoom = medianRepaintMilliseconds(chart, [&] {
        chart.button(ChartMove::ZoomOut)->click();
        chart.button(ChartMove::ZoomIn)->click();
    });

    // The floor: Qt drawing as many points as one polyline into the same kind of image.
    QImage canvas(1000, 700, QImage::Format_ARGB32_Premultiplied);
    // x = i mod 1000 sweeps the 1000-pixel width about 131 times. y is a sine of amplitude 300
    // around 350, which stays inside the 700-pixel height.
    QPolygon polyline;
    for (int i = 0; i < kPoints; ++i)
        polyline << QPoint(i % 1000, static_cast<int>(350 + 300 * std::sin(i / 500.0)));
    std::vector<double> floorRuns;
    for (int i = 0; i < kRepaints; ++i)
        floorRuns.push_back(1000.0 * secondsOf([&] {
            // Creating the painter and setting it up are timed along with the drawing.
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Qt::blue, 3));
            painter.drawPolyline(polyline);
            return true;
        }));
    const double floor = MedianOf(floorRuns);

    CMainAreaMapWnd map(doc, {});
    map.resize(1000, 700);
    map.fitToWindow();
    std::vector<std::pair<std::string, double>> mapRepaints;
    // The label records whatever zoom fitToWindow chose.
    mapRepaints.emplace_back("fitted (zoom " + std::to_string(map.projection().zoom()) + ")", medianRepaintMilliseconds(map));
    // The middle point, index 65,536, centres the fixed zoom levels, so each view covers part of
    // the track rather than empty map.
    const WP *middle = store.points(track)[kPoints / 2];
    for (const int zoom : {12, 16, 20}) {
        map.setCentreAndZoom(middle->fLongitude, middle->fLatitude, zoom);
        mapRepaints.emplace_back("zoom " + std::to_string(zoom), medianRepaintMilliseconds(map));
    }
    // Back to the fitted view, so every probed point lies inside the window.
    map.fitToWindow();
    std::vector<double> hits;
    for (int i = 0; i < kRepaints; ++i) {
        // kPoints / kRepaints is 4369 in integer division, so the probes are indices 0, 4369, …
        // 126,701, spread along the track.
        const WP *point = store.points(track)[static_cast<std::size_t>(i) * (kPoints / kRepaints)];
        // The pointer sits exactly on a track point's pixel, and the projection is done outside
        // the timed call, so only HitTest itself is measured.
        const PixelPoint pixel = map.projection().toPixel(point->fLongitude, point->fLatitude);
        hits.push_back(1000.0 * secondsOf([&] { return HitTest(store, map.projection(), pixel, track).object != nullptr; }));
    }
    const double hit = MedianOf(hits);

    // The comparison is strict, so a time equal to the goal counts as MISSED.
    const auto verdict = [](double ms, double goal) { return std::string(ms < goal ? "met" : "MISSED"); };
    commandLine.summarise("altitude chart repaint (mouse over it)", chartHover, "ms", "Qt: one 131,072-point polyline",
                          floor, "< 16 ms: " + verdict(chartHover, 16.0));
    commandLine.summarise("altitude chart repaint after a zoom", chartZoom, "ms", {}, 0.0,
                          "< 16 ms: " + verdict(chartZoom, 16.0));
    for (const auto &[what, ms] : mapRepaints)
        commandLine.summarise("area map repaint, " + what, ms, "ms", {}, 0.0, "< 16 ms: " + verdict(ms, 16.0));
    commandLine.summarise("hit test on the track", hit, "ms", {}, 0.0, "< 1 ms: " + verdict(hit, 1.0));
    return 0;
}
