/*
 * Charts one line's per-point values against time and lets the user zoom, pan and drag-select a
 * time window over them. Document changes reach onChange. Opening a project, edits and unit
 * changes only set m_reload, so reload runs at the next paint or refresh and finds the remembered
 * line again by name. selectLine turns the line's points into time-stamped samples and photo marks
 * and resets both windows to the line's full time span. Screen vertices, axis and ticks are
 * rebuilt lazily in paint whenever m_verticesDirty is set. Hovering shows the nearest point's
 * read-out and a photo thumbnail, a click on a point tells other views about it, and the title
 * arrows step through the store's lines.
 */
#include "charts_ui/attribute_view.h"
#include "store/live_object.h"

#include "chart_texts_p.h"
#include "style_colour_p.h"

#include "core/time_zone.h"
#include "core/ui_text.h"
#include "core/units.h"
#include "document/document.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace pictrail {

namespace {

const QColor kBackground(245, 245, 250);
const QColor kAxis(60, 60, 60);
const QColor kTickLine(180, 180, 180);
const QColor kTickText(120, 120, 120);
const QColor kDragBand(200, 200, 255);
const QColor kPlainLine(30, 30, 30);
const QColor kPhotoFill(180, 0, 0);
const QColor kHoverFill(0, 0, 180);
const QColor kHoverBack(240, 240, 245);
const QColor kTitle(0, 0, 180);
const QColor kArrowOutline(50, 50, 255);
const QColor kArrowFill(120, 120, 255);
const QColor kArrowHot(0, 0, 255);

constexpr int kButtonSize = 20;
// Horizontal pixel reach for hover. A vertex must also lie within kHoverDistanceSquared, so the
// hover circle has a radius of about 10.9 pixels.
constexpr int kHoverReach = 10;
constexpr int kHoverDistanceSquared = 120;
constexpr int kThumbnailSide = 100;

// Bold application font at the given size. The code uses 9 points for axis text and read-outs, and
// 11 for the title.
QFont chartFont(int points)
{
    QFont font = QApplication::font();
    font.setPointSize(points);
    font.setBold(true);
    return font;
}

// Draws an 8x8 rounded square, outlined in white and centred on (x, y), to mark a photo or the
// hovered point.
void roundedSquare(QPainter &painter, int x, int y, const QColor &fill)
{
    painter.setPen(Qt::white);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRect(x - 4, y - 4, 8, 8), 2, 2);
}

} // namespace

// The listener ignores its first argument and forwards the change kind and parameter to onChange.
CAttributeView::CAttributeView(CwayMarkDoc &doc, ChartKind kind, QWidget *parent)
    : QWidget(parent), m_doc(doc), m_kind(kind), m_unitSystem(CurrentDistanceUnit()),
      m_listener([this](int, int changeKind, const void *parameter) { onChange(changeKind, parameter); })
{
    setMouseTracking(true);
    setMinimumSize(200, 150);
    // themeNames and m_buttons are indexed by each ChartMove's numeric value, so themeNames must
    // follow the enum's order.
    const std::pair<ChartMove, std::pair<int, QStyle::StandardPixmap>> buttons[] = {
        {ChartMove::ZoomIn, {kChartTextZoomIn, QStyle::SP_ArrowUp}},
        {ChartMove::ZoomOut, {kChartTextZoomOut, QStyle::SP_ArrowDown}},
        {ChartMove::Earlier, {kChartTextEarlier, QStyle::SP_ArrowLeft}},
        {ChartMove::Later, {kChartTextLater, QStyle::SP_ArrowRight}},
    };
    const char *themeNames[] = {"zoom-in", "zoom-out", "go-previous", "go-next"};
    // Buttons sit 26 pixels apart at y 30, so their x positions are 10, 36, 62 and 88.
    int x = 10;
    for (const auto &[chartMove, look] : buttons) {
        auto *button = new QToolButton(this);
        const std::size_t slot = static_cast<std::size_t>(chartMove);
        button->setIcon(QIcon::fromTheme(QLatin1String(themeNames[slot]), style()->standardIcon(look.second)));
        button->setToolTip(UiText(look.first));
        button->setAutoRaise(true);
        button->setGeometry(x, 30, kButtonSize, kButtonSize);
        const ChartMove buttonMove = chartMove;
        connect(button, &QToolButton::clicked, this, [this, buttonMove] { move(buttonMove); });
        m_buttons[slot] = button;
        x += 26;
    }
    // No line is selected yet, so this disables every button.
    updateButtons();
}

CAttributeView::~CAttributeView() = default;

// The plot is the widget inset 10 pixels at each side, 60 at the top and 20 at the bottom. For a
// 400x300 widget this gives left 10, width 380, top 60 and bottom 279. Width never goes below 0.
ChartPlot_S CAttributeView::plot() const
{
    const QRect area = rect().adjusted(10, 60, -10, -20);
    return {area.left(), std::max(0, area.width()), area.top(), area.bottom()};
}

// Height of a four-digit label in the 9-point font, used by the axis to keep room for its text.
int CAttributeView::textHeight() const
{
    return QFontMetrics(chartFont(9)).boundingRect(QStringLiteral("1000")).height();
}

// Kinds not listed return without a repaint. A track pick with a null parameter is ignored but
// still repaints.
void CAttributeView::onChange(int kind, const void *parameter)
{
    switch (kind) {
    case kChangeProjectOpened:
    case kChangeObjectsEdited:
        m_reload = true;
        break;
    case kChangeTrackPicked:
        if (parameter != nullptr)
            selectLine(static_cast<const Line *>(parameter));
        break;
    case kChangeUnits:
        m_unitSystem = ChangeSubKind(parameter);
        m_reload = true;
        break;
    default:
        return;
    }
    update();
}

// Brings cached state up to date without painting. Vertices are rebuilt only when a line exists
// and the window has a span.
void CAttributeView::refresh()
{
    if (m_reload)
        reload();
    if (m_line != nullptr && m_verticesDirty && m_window.span() > 0)
        rebuildVertices();
    layoutTitle();
}

// Counts the lines and finds the first one whose name matches the remembered m_lineName. If none
// matches, selectLine gets null and falls back to the first line.
void CAttributeView::reload()
{
    m_reload = false;
    ObjStore *store = m_doc.store();
    const Line *named = nullptr;
    m_lineCount = 0;
    if (store != nullptr && m_doc.projects().isOpen()) {
        for (ObjHeader *object : store->objectsInBox(GeoBox{}, {.lines = true}, 0)) {
            ++m_lineCount;
            if (named == nullptr && static_cast<Line *>(object)->fName.str() == m_lineName)
                named = static_cast<Line *>(object);
        }
    }
    selectLine(named);
}

// Clears all derived data before anything else, so every early return leaves an empty chart. A
// null line means the first line in the store's list, and a line missing from that list becomes
// null. m_index is the line's position in the list.
void CAttributeView::selectLine(const Line *line)
{
    m_verticesDirty = true;
    m_samples.clear();
    m_photos.clear();
    m_greatest = 0.0;
    m_full = {};
    m_window = {};
    ObjStore *store = m_doc.projects().isOpen() ? m_doc.store() : nullptr;
    std::vector<ObjHeader *> lines;
    if (store != nullptr)
        lines = store->objectsInBox(GeoBox{}, {.lines = true}, 0);
    m_lineCount = static_cast<int>(lines.size());
    if (line == nullptr && !lines.empty())
        line = static_cast<const Line *>(lines.front());
    const auto found = std::find(lines.begin(), lines.end(), static_cast<const ObjHeader *>(line));
    if (found == lines.end())
        line = nullptr;
    m_line = line;
    m_index = line != nullptr ? static_cast<int>(found - lines.begin()) : 0;
    m_lineName = line != nullptr ? line->fName.str() : QString();
    // store is non-null here whenever line is, because line was found in a list that is only
    // filled when store exists.
    const std::optional<TimeTicks> start = line != nullptr ? store->trackStartTime(line) : std::nullopt;
    if (!start) {
        updateButtons();
        update();
        return;
    }
    // The window runs from the line's start time to its latest point time. A point without a live
    // GPS record gets time 0 and never extends the window.
    TimeTicks last = *start;
    std::unordered_map<std::int32_t, std::size_t> sampleOfPoint;
    for (const WP *point : store->points(line)) {
        const GPSLog *record = store->gpsRecordOf(point);
        const TimeTicks time = IsLiveObject(record) ? ticksFromHalves(static_cast<std::uint32_t>(record->fGPSTime1),
                                                                static_cast<std::uint32_t>(record->fGPSTime2))
                                              : 0;
        const double value =
            ChartValue(m_kind, point->fAltitude, IsLiveObject(record) ? record->fGPSSpeed : 0.0, m_unitSystem);
        // Values at or below kNoChartValue take no part in the axis maximum.
        if (value > kNoChartValue)
            m_greatest = std::max(m_greatest, value);
        if (time != 0)
            last = std::max(last, time);
        // Maps a point ID to its sample index so that via points can find their sample. emplace
        // keeps the first sample if an ID repeats.
        sampleOfPoint.emplace(point->fID, m_samples.size());
        m_samples.push_back({time, value, point});
    }
    // The photos pinned to the line: its via points' place marks.
    for (const VP *viaPoint : store->liveObjects<VP>()) {
        // Skips via points of other lines and via points that have no place mark.
        if (viaPoint->fParentID != line->fID || viaPoint->fPOIID == 0)
            continue;
        const auto sample = sampleOfPoint.find(viaPoint->fWPID);
        const POI *placeMark = store->find<POI>(viaPoint->fPOIID);
        if (sample == sampleOfPoint.end() || !IsLiveObject(placeMark))
            continue;
        const ChartSample_S &at = m_samples[sample->second];
        // A photo is marked only if its point has both a time and a chartable value.
        if (at.time != 0 && at.value > kNoChartValue)
            m_photos.push_back({at.time, at.value, placeMark});
    }
    m_full = {*start, last};
    m_window = m_full;
    updateButtons();
    update();
}

// Steps to the neighbouring line in the store's order. The index is checked both against the
// cached count and against the freshly fetched list. Other listeners are told only when the
// selection actually changed.
void CAttributeView::stepLine(int step)
{
    const int index = m_index + step;
    if (index < 0 || index >= m_lineCount || m_doc.store() == nullptr)
        return;
    const std::vector<ObjHeader *> lines = m_doc.store()->objectsInBox(GeoBox{}, {.lines = true}, 0);
    if (index >= static_cast<int>(lines.size()))
        return;
    const Line *before = m_line;
    selectLine(static_cast<const Line *>(lines[static_cast<std::size_t>(index)]));
    if (m_line != before)
        ChangeNotifier::Instance().Notify(m_listener.id(), kChangeTrackPicked, m_line);
}

// MoveChartWindow keeps the window inside m_full. Vertex positions follow at the next paint.
void CAttributeView::move(ChartMove chartMove)
{
    m_window = MoveChartWindow(chartMove, m_window, m_full);
    m_verticesDirty = true;
    updateButtons();
    update();
}

// A button is enabled only with a line, a nonzero full span, and a move that ChartMovePossible
// allows from the current window.
void CAttributeView::updateButtons()
{
    for (const ChartMove chartMove : {ChartMove::ZoomIn, ChartMove::ZoomOut, ChartMove::Earlier, ChartMove::Later})
        m_buttons[static_cast<std::size_t>(chartMove)]->setEnabled(m_line != nullptr && m_full.span() > 0 &&
                                                                    ChartMovePossible(chartMove, m_window, m_full));
}

// Rebuilds the axis, vertices and ticks for the current plot size and window. The ticks use the
// photos' display zone bias so their labels match local display time.
void CAttributeView::rebuildVertices()
{
    m_verticesDirty = false;
    const ChartPlot_S area = plot();
    m_axis = ComputeChartAxis(m_kind, m_greatest, area.top, area.bottom, textHeight());
    m_vertices = m_window.span() > 0 ? BuildChartVertices(m_samples, m_window, m_axis, area) : std::vector<ChartVertex_S>{};
    m_ticks = ChartTicks(m_window, area, m_doc.photos().displayZoneBias());
    updateButtons();
}

// A new size moves every vertex, so the next paint rebuilds them.
void CAttributeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_verticesDirty = true;
}

// Returns the vertex nearest the mouse within |dx| < 10 and dx²+dy² < 120. With the mouse at
// (100,50), a vertex at (105,58) scores 89 and qualifies, while one at (108,40) scores 164 and is
// rejected. The pointer is into m_vertices and only stays valid until the next rebuild.
const ChartVertex_S *CAttributeView::hoveredVertex() const
{
    const ChartPlot_S area = plot();
    if (!m_mouse || m_mouse->x() < area.left || m_mouse->x() > area.left + area.width)
        return nullptr;
    const ChartVertex_S *best = nullptr;
    int bestDistance = kHoverDistanceSquared;
    for (const ChartVertex_S &vertex : m_vertices) {
        const int dx = vertex.x - m_mouse->x();
        const int dy = vertex.y - m_mouse->y();
        if (std::abs(dx) >= kHoverReach)
            continue;
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = &vertex;
        }
    }
    return best;
}

// Picks the photo mark closest to the mouse by x alone, within 10 pixels. On a tie the earlier
// mark wins. *x is written only when a mark is found.
const CAttributeView::PhotoMark *CAttributeView::hoveredPhoto(int *x) const
{
    if (!m_mouse || m_window.seconds() <= 0)
        return nullptr;
    const ChartPlot_S area = plot();
    const PhotoMark *best = nullptr;
    int bestDx = kHoverReach + 1;
    for (const PhotoMark &photo : m_photos) {
        const int markX = TimeToX(m_window, area, photo.time);
        if (std::abs(markX - m_mouse->x()) <= kHoverReach && std::abs(markX - m_mouse->x()) < bestDx) {
            bestDx = std::abs(markX - m_mouse->x());
            best = &photo;
            *x = markX;
        }
    }
    return best;
}

// Uses the first document photo tied to the place mark and scales it to fit 100x100 with its
// aspect kept. If there is no such photo or no thumbnail, the image is empty.
QImage CAttributeView::thumbnailOf(const POI *placeMark) const
{
    for (const auto &photo : m_doc.photos().photos()) {
        if (photo->placeMark == placeMark) {
            const QImage &thumbnail = photo->GetThumbnail();
            return thumbnail.isNull() ? QImage()
                                      : thumbnail.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation);
        }
    }
    return {};
}

// The order matters: a pending reload runs first, and a line that is no longer live is dropped. An
// empty window draws only the title, and the vertices are rebuilt before anything uses them.
void CAttributeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    if (m_reload)
        reload();
    if (m_line == nullptr || !IsLiveObject(m_line)) {
        m_line = nullptr;
        return;
    }
    if (m_window.span() <= 0) {
        drawTitle(painter);
        return;
    }
    if (m_verticesDirty)
        rebuildVertices();
    const ChartPlot_S area = plot();
    const int right = area.left + area.width;
    const int textTop = area.top + textHeight();
    painter.setFont(chartFont(9));

    // Bands, from the bottom up, lighter as they rise.
    const int d = std::clamp(40 / m_axis.stepCount, 1, 10);
    for (int i = 0; i < m_axis.stepCount; ++i) {
        const int e = std::min(245, 240 - d * (m_axis.stepCount - 1) + i * d);
        painter.fillRect(QRect(QPoint(area.left, area.bottom - (i + 1) * m_axis.pixelsPerStep),
                               QPoint(right, area.bottom - i * m_axis.pixelsPerStep)),
                         QColor(e, e, std::min(255, e + 5)));
    }
    // The drag band spans from the press x to the current mouse x, below the top row of tick
    // labels.
    if (m_drag == Drag::Dragging && m_mouse)
        painter.fillRect(QRect(QPoint(std::min(m_pressed.x(), m_mouse->x()), textTop),
                               QPoint(std::max(m_pressed.x(), m_mouse->x()), area.bottom)),
                         kDragBand);
    painter.setPen(kTickText);
    const QString unit = QLatin1String(ChartUnitText(m_kind, m_unitSystem));
    // Each band's top edge gets its value, i·step + minimum, followed by the unit text.
    for (int i = 1; i <= m_axis.stepCount; ++i)
        painter.drawText(QPoint(area.left + 5, area.bottom - i * m_axis.pixelsPerStep),
                         QStringLiteral("%1%2").arg(i * m_axis.step + m_axis.minimum).arg(unit));
    painter.setPen(kAxis);
    painter.drawLine(area.left, area.bottom, right, area.bottom);
    painter.drawLine(area.left, area.bottom, area.left, area.top);

    const QFontMetrics metrics(painter.font());
    // Each tick gets a dashed line, a bottom label kept on-screen at x ≥ 0, and a top label. The
    // top label is drawn only past 80 pixels from the left, clear of the value labels at left + 5.
    for (const ChartTick_S &tick : m_ticks) {
        painter.setPen(QPen(kTickLine, 1, Qt::DashLine));
        painter.drawLine(tick.x, textTop, tick.x, area.bottom);
        painter.setPen(kTickText);
        const QString label = ChartTickLabel(tick.local);
        const int half = metrics.horizontalAdvance(label) / 2;
        if (tick.x > area.left + 80)
            painter.drawText(QPoint(tick.x - half, area.top + metrics.ascent()), label);
        painter.drawText(QPoint(std::max(0, tick.x - half), area.bottom + metrics.ascent() + 2), label);
    }

    // The line, cut at the plot's sides.
    QColor lineColour = kPlainLine;
    // Uses the line's style colour when the style is live, otherwise a near-black.
    if (const VStyle *lineStyle = m_doc.store()->styleOf(m_line); IsLiveObject(lineStyle))
        lineColour = StyleColour(lineStyle->fVSFColor);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(lineColour, 3));
    QPolygon polyline;
    polyline.reserve(static_cast<int>(m_vertices.size()));
    for (const ChartVertex_S &vertex : m_vertices)
        polyline << QPoint(vertex.x, vertex.y);
    painter.drawPolyline(polyline);
    // Overpaints the strips beside the plot to clip vertices outside the window. The left strip
    // ends just before the axis, and the title is drawn afterwards so it stays on top.
    painter.fillRect(QRect(0, 0, area.left, height()), kBackground);
    painter.fillRect(QRect(right + 1, 0, width() - right, height()), kBackground);
    drawTitle(painter);
    painter.setFont(chartFont(9));

    for (const PhotoMark &photo : m_photos) {
        // Whole seconds since the window start, scaled to the plot width. For a 1000-second
        // window, a 380-pixel plot at left 10 and a photo 250 seconds in, x = 10 + 95 = 105. The
        // divisor is at least 1.
        const int x = area.left + static_cast<int>((static_cast<std::int64_t>(photo.time - m_window.start) /
                                                     static_cast<std::int64_t>(kTicksPerSecond)) *
                                                    area.width / std::max<std::int64_t>(1, m_window.seconds()));
        if (photo.time >= m_window.start && photo.time <= m_window.end)
            roundedSquare(painter, x, ValueToY(m_axis, area, std::max(0.0, photo.value)), kPhotoFill);
    }

    // What lies under the mouse: the photo's thumbnail, the point and its read-out.
    if (!m_mouse || m_mouse->x() < area.left || m_mouse->x() > right)
        return;
    // Only written by hoveredPhoto when a mark is found.
    int photoX = 0;
    if (const PhotoMark *photo = hoveredPhoto(&photoX)) {
        const QImage thumbnail = thumbnailOf(photo->placeMark);
        // Centres the thumbnail on the mark at y 10 and clamps it between x 10 and the plot's
        // right edge.
        if (!thumbnail.isNull())
            painter.drawImage(std::clamp(photoX - thumbnail.width() / 2, 10, std::max(10, right - thumbnail.width())), 10,
                              thumbnail);
    }
    const ChartVertex_S *vertex = hoveredVertex();
    if (vertex == nullptr)
        return;
    roundedSquare(painter, vertex->x, vertex->y, kHoverFill);
    // Looks up the sample behind the vertex to get its time and unrounded value.
    const auto sample = std::find_if(m_samples.begin(), m_samples.end(),
                                     [vertex](const ChartSample_S &each) { return each.point == vertex->point; });
    if (vertex->point == nullptr || sample == m_samples.end())
        return;
    // A timed sample shows its value with the unit and its local time. An untimed one shows only
    // the value with a literal m. Values are truncated to whole numbers.
    const QString readOut =
        sample->time != 0
            ? QStringLiteral("(%1%2) %3")
                  .arg(static_cast<int>(sample->value))
                  .arg(unit, FormatDisplayTime(sample->time, m_doc.photos().displayZoneBias()).time)
            : QStringLiteral("(%1m)").arg(static_cast<int>(sample->value));
    // The box sits 20 pixels right of the point and flips to 20 pixels left when it would cross
    // the plot's right edge.
    QRect box = metrics.boundingRect(readOut).adjusted(-3, -2, 3, 2);
    box.moveTopLeft(QPoint(vertex->x + 20, vertex->y - box.height() / 2));
    if (box.right() > right)
        box.moveRight(vertex->x - 20);
    painter.fillRect(box, kHoverBack);
    painter.setPen(kHoverFill);
    painter.drawText(box, Qt::AlignCenter, readOut);
}

QFont CAttributeView::titleFont()
{
    return chartFont(11);
}

// The title reads "(position/count) name", centred 6 pixels from the top. Arrow hot squares are
// cleared first and set only when there is more than one line and a neighbour exists on that side.
// For a title box starting at x 150, the previous square starts at 99.
void CAttributeView::layoutTitle()
{
    m_title = QStringLiteral("(%1/%2) %3").arg(m_index + 1).arg(m_lineCount).arg(m_lineName);
    m_titleBox = QFontMetrics(titleFont()).boundingRect(m_title);
    m_titleBox.moveTopLeft(QPoint((width() - m_titleBox.width()) / 2, 6));
    m_previousHot = {};
    m_nextHot = {};
    if (m_line == nullptr || m_lineCount <= 1)
        return;
    // Each arrow stands 21 pixels from the title, inside the window; its hot square is 30 pixels.
    if (m_index > 0)
        m_previousHot = QRect(std::max(0, m_titleBox.left() - 21 - 30), m_titleBox.top(), 30, 30);
    if (m_index < m_lineCount - 1)
        m_nextHot = QRect(std::min(width() - 30, m_titleBox.right() + 21), m_titleBox.top(), 30, 30);
}

// The title is laid out again on every paint so the arrows follow the widget's width. Each
// triangle's tip sits 8 pixels inside the outer edge of its square, pointing outwards, and grows
// by 1 pixel under the mouse.
void CAttributeView::drawTitle(QPainter &painter)
{
    layoutTitle();
    painter.setFont(titleFont());
    painter.setPen(kTitle);
    painter.drawText(m_titleBox, Qt::AlignCenter, m_title);
    const int midY = m_titleBox.center().y();
    const auto arrow = [&](const QRect &hot, bool left) {
        if (hot.isEmpty())
            return;
        const bool underMouse = m_mouse && hot.contains(*m_mouse);
        const int grow = underMouse ? 1 : 0;
        const int tipX = left ? hot.left() + 8 : hot.right() - 8;
        const int direction = left ? 1 : -1;
        QPainterPath path;
        path.moveTo(tipX, midY);
        path.lineTo(tipX + direction * (12 + grow), midY - 7 - grow);
        path.lineTo(tipX + direction * (12 + grow), midY + 7 + grow);
        path.closeSubpath();
        painter.setPen(kArrowOutline);
        painter.setBrush(underMouse ? kArrowHot : kArrowFill);
        painter.drawPath(path);
    };
    arrow(m_previousHot, true);
    arrow(m_nextHot, false);
}

// Title arrows take priority and end the press. Otherwise a hit on a vertex announces the point
// and its longitude and latitude. A press inside the plot also arms a drag, even after such a hit.
void CAttributeView::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    m_mouse = at;
    if (m_previousHot.contains(at)) {
        stepLine(-1);
        return;
    }
    if (m_nextHot.contains(at)) {
        stepLine(1);
        return;
    }
    if (const ChartVertex_S *vertex = hoveredVertex(); vertex != nullptr && vertex->point != nullptr) {
        ChangeNotifier::Instance().Notify(m_listener.id(), kChangeTrackPointPicked, vertex->point);
        const FocusLocation_S location{vertex->point, vertex->point->fLongitude, vertex->point->fLatitude};
        ChangeNotifier::Instance().Notify(m_listener.id(), kChangeFocusLocation, &location);
    }
    const ChartPlot_S area = plot();
    if (at.x() >= area.left && at.x() <= area.left + area.width && at.y() >= area.top && at.y() <= area.bottom) {
        m_drag = Drag::Pressed;
        m_pressed = at;
    }
}

// A press becomes a drag on the first move. Every move repaints so the hover marks follow the
// mouse.
void CAttributeView::mouseMoveEvent(QMouseEvent *event)
{
    m_mouse = event->position().toPoint();
    if (m_drag == Drag::Pressed)
        m_drag = Drag::Dragging;
    update();
}

// The window narrows only if DragSelectsWindow accepts the span from the press x to the release x.
// The drag state is reset either way.
void CAttributeView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_drag == Drag::Dragging && DragSelectsWindow(m_window, m_pressed.x(), at.x())) {
        m_window = DraggedWindow(m_window, plot(), m_pressed.x(), at.x());
        m_verticesDirty = true;
        updateButtons();
    }
    m_drag = Drag::None;
    update();
}

// Forgetting the mouse removes the hover marks, the thumbnail and the arrow highlight at the next
// paint.
void CAttributeView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_mouse.reset();
    update();
}

} // namespace pictrail
