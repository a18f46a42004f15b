#pragma once

#include "charts/chart_logic.h"
#include "core/change_notifier.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QToolButton;

namespace pictrail {

class CwayMarkDoc;
struct Line;
struct POI;

// One track of the project as a chart over time: the value axis with its bands, clock-time ticks, the
// line in its colour, the photos along it, and what lies under the mouse. The arrows beside the title
// step through the tracks; four buttons and a dragged span choose the time shown; a click on the line
// shows its point on the maps.
class CAttributeView : public QWidget {
public:
    CAttributeView(CwayMarkDoc &doc, ChartKind kind, QWidget *parent = nullptr);
    ~CAttributeView() override;

    const Line *currentLine() const { return m_line; }
    int lineIndex() const { return m_index; }
    int lineCount() const { return m_lineCount; }
    const ChartWindow_S &window() const { return m_window; }
    const ChartWindow_S &fullRange() const { return m_full; }
    const ChartAxis_S &axis() const { return m_axis; }
    const std::vector<ChartVertex_S> &vertices() const { return m_vertices; }
    ChartPlot_S plot() const;
    QToolButton *button(ChartMove move) const { return m_buttons[static_cast<std::size_t>(move)]; }
    // Where the title's arrows react (empty when the arrow is not shown).
    QRect previousArrow() const { return m_previousHot; }
    QRect nextArrow() const { return m_nextHot; }

    // Makes the chart current with the project now (the next paint would).
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct PhotoMark {
        TimeTicks time = 0;
        double value = 0.0;
        const POI *placeMark = nullptr;
    };
    enum class Drag { None, Pressed, Dragging };

    void onChange(int kind, const void *parameter);
    void reload();
    void selectLine(const Line *line);
    void stepLine(int step);
    void move(ChartMove move);
    void rebuildVertices();
    void updateButtons();
    int textHeight() const;
    const ChartVertex_S *hoveredVertex() const;
    const PhotoMark *hoveredPhoto(int *x) const;
    QImage thumbnailOf(const POI *placeMark) const;
    void layoutTitle();
    void drawTitle(class QPainter &painter);
    static QFont titleFont();

    CwayMarkDoc &m_doc;
    ChartKind m_kind;
    int m_unitSystem;
    const Line *m_line = nullptr;
    QString m_lineName;
    int m_lineCount = 0;
    int m_index = 0;
    ChartWindow_S m_full;
    ChartWindow_S m_window;
    double m_greatest = 0.0;
    ChartAxis_S m_axis;
    std::vector<ChartSample_S> m_samples;
    std::vector<PhotoMark> m_photos;
    std::vector<ChartVertex_S> m_vertices;
    std::vector<ChartTick_S> m_ticks;
    std::optional<QPoint> m_mouse;
    Drag m_drag = Drag::None;
    QPoint m_pressed;
    QString m_title;
    QRect m_titleBox;
    QRect m_previousHot;
    QRect m_nextHot;
    bool m_reload = true;
    bool m_verticesDirty = true;
    std::array<QToolButton *, 4> m_buttons{};
    ChangeListenerScope m_listener;
};

// "Altitude View": the altitude of the track points, in metres or feet.
class CAltView final : public CAttributeView {
public:
    explicit CAltView(CwayMarkDoc &doc, QWidget *parent = nullptr) : CAttributeView(doc, ChartKind::Altitude, parent) {}
};

// "Speed View": the speed at the track points, in km/h or mi/h.
class CSpeedView final : public CAttributeView {
public:
    explicit CSpeedView(CwayMarkDoc &doc, QWidget *parent = nullptr) : CAttributeView(doc, ChartKind::Speed, parent) {}
};

// The English texts of the charts and the area map; the program calls this once at start.
void RegisterChartUiTexts();
// The area map's tab title in the current language.
QString AreaMapTabText();

} // namespace pictrail
