/*
 * Shows a modal list of tracks with a tick box on each row and returns the ticks when the user
 * confirms. SelectTrackModel holds one formatted row and one tick per track, and every tick starts
 * ticked. TickHeader draws a tri-state box over the tick column from the model's tickState and
 * ticks or clears every row on a click, while TickTableView lets Space flip the current row. Every
 * tick change emits dataChanged for the cell and headerDataChanged for the tick column, so the
 * header box repaints along with the rows.
 */
#include "logger_texts_p.h"
#include "logger_ui/logger_windows.h"
#include "track_grid_p.h"

#include "core/ui_text.h"
#include "core_ui/dialog_position.h"
#include "logger/track_rows.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace pictrail {

namespace {

using namespace logger_ui;

enum SelectColumn : int { kTickColumn, kNameColumn, kStartColumn, kEndColumn, kDistanceColumn, kSelectColumns };

// The tick column's zero is replaced by the header's size hint during layout. The other widths are
// minimums, because SetColumnWidths keeps the larger of each width and the title's hint.
constexpr std::array<int, kSelectColumns> kSelectWidths = {0, 200, 120, 120, 60};

// The listed tracks and their ticks.
class SelectTrackModel final : public QAbstractTableModel {
public:
    SelectTrackModel(ObjStore &store, const std::vector<Line *> &tracks)
    {
        // Zone and units are read once, so every row is formatted alike even if the options change
        // while the dialog is open.
        const int bias = DisplayZoneBias();
        const int units = DisplayUnitSystem();
        m_rows.reserve(tracks.size());
        for (const Line *track : tracks)
            m_rows.push_back(TrackRowOf(store, track, bias, units));
        // One tick per track, in the order the tracks are given, which is also the order of the
        // vector the dialog returns.
        m_ticks.assign(tracks.size(), true);
    }

    const std::vector<bool> &ticks() const { return m_ticks; }

    // Checked when every row is ticked, unchecked when none is, partly checked otherwise.
    Qt::CheckState tickState() const
    {
        const auto ticked = std::count(m_ticks.begin(), m_ticks.end(), true);
        // With no rows, the count and the size are both zero, so the state reads as Checked.
        if (ticked == 0 && !m_ticks.empty())
            return Qt::Unchecked;
        return ticked == static_cast<std::ptrdiff_t>(m_ticks.size()) ? Qt::Checked : Qt::PartiallyChecked;
    }

    void setAll(bool ticked)
    {
        std::fill(m_ticks.begin(), m_ticks.end(), ticked);
        // With no rows, index(-1, ...) would be invalid, so the range signal is skipped. The
        // header signal is still sent so the header box repaints.
        if (!m_ticks.empty())
            emit dataChanged(index(0, kTickColumn), index(rowCount() - 1, kTickColumn), {Qt::CheckStateRole});
        emit headerDataChanged(Qt::Horizontal, kTickColumn, kTickColumn);
    }

    void toggle(int row)
    {
        // Out-of-range rows are ignored.
        if (row >= 0 && row < rowCount())
            setTick(row, !m_ticks[static_cast<std::size_t>(row)]);
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : kSelectColumns; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const auto row = static_cast<std::size_t>(index.row());
        if (index.column() == kTickColumn)
            return role == Qt::CheckStateRole ? QVariant(m_ticks[row] ? Qt::Checked : Qt::Unchecked) : QVariant();
        if (role == Qt::TextAlignmentRole && index.column() == kDistanceColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        // Tool tips return the same text as the cell, so a clipped value can be read in full.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        const TrackRow_S &track = m_rows[row];
        switch (index.column()) {
        case kNameColumn:
            return track.name;
        case kStartColumn:
            return track.startTime;
        case kEndColumn:
            return track.endTime;
        case kDistanceColumn:
            return track.totalDistance;
        default:
            return {};
        }
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || index.column() != kTickColumn || role != Qt::CheckStateRole)
            return false;
        // Any value other than Qt::Checked clears the tick, including PartiallyChecked.
        setTick(index.row(), value.toInt() == Qt::Checked);
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        if (index.column() == kTickColumn)
            flags |= Qt::ItemIsUserCheckable;
        return flags;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (section == kTickColumn)
            return role == Qt::ToolTipRole ? QVariant(UiText(kTextTickAllTip)) : QVariant();
        if (role != Qt::DisplayRole)
            return {};
        switch (section) {
        case kNameColumn:
            return UiText(kTextColumnTrackName);
        case kStartColumn:
            return UiText(kTextColumnStartTime);
        case kEndColumn:
            return UiText(kTextColumnEndTime);
        case kDistanceColumn:
            return UiText(kTextColumnTotalDistance);
        default:
            return {};
        }
    }

private:
    // Both signals are needed: the first repaints the row's box, and the second repaints the
    // header's tri-state box, which depends on every tick.
    void setTick(int row, bool ticked)
    {
        m_ticks[static_cast<std::size_t>(row)] = ticked;
        const QModelIndex cell = index(row, kTickColumn);
        emit dataChanged(cell, cell, {Qt::CheckStateRole});
        emit headerDataChanged(Qt::Horizontal, kTickColumn, kTickColumn);
    }

    std::vector<TrackRow_S> m_rows;
    std::vector<bool> m_ticks;
};

// The header whose first section carries the box that ticks or clears every row.
class TickHeader final : public QHeaderView {
public:
    TickHeader(SelectTrackModel &model, QTableView *view)
        : QHeaderView(Qt::Horizontal, view), m_model(model), m_view(view)
    {
        setSectionsClickable(true);
    }

    // Where the rows draw their boxes, so that the header's sits straight above them.
    QRect boxRect(const QRect &section) const
    {
        QStyleOptionViewItem option;
        option.initFrom(m_view);
        option.rect = section;
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        return m_view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, m_view);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // The base paint may leave the pen, brush or clip changed; saving and restoring keeps
        // those changes away from the box drawn next.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (logicalIndex != kTickColumn)
            return;
        QStyleOptionButton box;
        box.initFrom(this);
        box.rect = boxRect(rect);
        box.state |= QStyle::State_Enabled;
        // The three states map to on, no-change and off, which the style draws as ticked, mixed
        // and empty.
        switch (m_model.tickState()) {
        case Qt::Checked:
            box.state |= QStyle::State_On;
            break;
        case Qt::PartiallyChecked:
            box.state |= QStyle::State_NoChange;
            break;
        case Qt::Unchecked:
            box.state |= QStyle::State_Off;
            break;
        }
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
    }

    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        if (logicalIndex == kTickColumn) {
            // A 100-pixel probe rect gives the box's left inset, and doubling that inset balances
            // the margins. For example, an inset of 4 and a box of 13 make a 21-pixel section.
            const QRect box = boxRect(QRect(0, 0, 100, size.height()));
            size.setWidth(2 * box.left() + box.width());
        }
        return size;
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && logicalIndexAt(event->position().toPoint()) == kTickColumn) {
            // A mixed state ticks every row, as a fully ticked one clears them.
            m_model.setAll(m_model.tickState() != Qt::Checked);
            event->accept();
            return;
        }
        // Clicks on other sections, and other buttons, fall through so the header keeps its normal
        // behaviour.
        QHeaderView::mousePressEvent(event);
    }

private:
    SelectTrackModel &m_model;
    QTableView *m_view;
};

// Space ticks or clears the current row, whichever column holds the focus.
class TickTableView final : public QTableView {
public:
    explicit TickTableView(SelectTrackModel &model) : m_model(model) {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Other keys, and Space with modifiers, go to the base view unchanged.
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
            m_model.toggle(currentIndex().row());
            return;
        }
        QTableView::keyPressEvent(event);
    }

private:
    SelectTrackModel &m_model;
};

class CSelectTrackDlg final : public QDialog {
public:
    CSelectTrackDlg(QWidget *parent, const QString &prompt, ObjStore &store, const std::vector<Line *> &tracks)
        : QDialog(parent), m_model(store, tracks)
    {
        setObjectName(QStringLiteral("CSelectTrackDlg"));
        setWindowTitle(UiText(kTextSelectTrack));
        setSizeGripEnabled(true);

        auto *promptLabel = new QLabel(prompt);
        promptLabel->setWordWrap(true);
        auto *view = new TickTableView(m_model);
        view->setObjectName(QStringLiteral("tracks"));
        view->setModel(&m_model);
        // The header is installed after the model is set, and it reads the tick state from the
        // same model the rows use.
        view->setHorizontalHeader(new TickHeader(m_model, view));
        SetUpTrackGrid(view);
        // Set after SetUpTrackGrid so it overrides that single-row selection. The selection is
        // independent of the ticks and never changes them.
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        std::array<int, kSelectColumns> widths = kSelectWidths;
        // The tick column takes the width its header box needs, which comes from TickHeader's
        // sectionSizeFromContents.
        widths[kTickColumn] = view->horizontalHeader()->sectionSizeHint(kTickColumn);
        SetColumnWidths(view, widths);
        static constexpr int fitted[] = {kNameColumn, kStartColumn, kEndColumn, kDistanceColumn};
        // The text columns grow to fit their contents, but each stops at 260 pixels.
        WidenToContents(view, fitted, 260);
        // The keyboard starts on the first row without selecting it.
        if (m_model.rowCount() > 0)
            view->selectionModel()->setCurrentIndex(m_model.index(0, kNameColumn), QItemSelectionModel::NoUpdate);

        auto *separator = new QFrame;
        separator->setFrameShape(QFrame::HLine);
        separator->setFrameShadow(QFrame::Sunken);
        QDialogButtonBox *buttons = OkCancelButtons(this);

        auto *layout = new QVBoxLayout(this);
        layout->addWidget(promptLabel);
        layout->addWidget(view, 1);
        layout->addWidget(separator);
        layout->addWidget(buttons);

        // Wide enough for every column at first; the user may make it smaller or larger.
        int columns = 0;
        for (int column = 0; column < kSelectColumns; ++column)
            columns += view->columnWidth(column);
        // Both frame edges and a vertical scroll bar's width are added, so a long list's scroll
        // bar does not cover the last column.
        const int frame = 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
        const QMargins margins = layout->contentsMargins();
        resize(columns + frame + margins.left() + margins.right(), 360);
        setMinimumSize(320, 220);
        KeepDialogPosition(this, QStringLiteral("CSelectTrackDlg-Saved-Position"));
    }

    const std::vector<bool> &ticks() const { return m_model.ticks(); }

private:
    SelectTrackModel m_model;
};

} // namespace

std::optional<std::vector<bool>> RunTrackSelectionDialog(QWidget *parent, const QString &prompt, ObjStore &store,
                                                         const std::vector<Line *> &tracks)
{
    CSelectTrackDlg dialog(parent, prompt, store, tracks);
    // Cancel or closing the window returns no value. OK returns one tick per track given, whether
    // ticked or not.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.ticks();
}

} // namespace pictrail
