/*
 * Shows the open project's tracks in a grid and writes renames, colours and line widths back to
 * the project. TrackListModel keeps each row's track id and values, and TrackCellDelegate paints
 * the rename button, swatch and width arrow and reports clicks on them. TrackTableView turns F2
 * and Enter into the same actions, and all of these call Private, which looks each track up again
 * by id before editing it. Private rebuilds or reselects rows on project changes, but a hidden
 * pane only marks itself stale until it is next shown or focused.
 */
#include "logger_texts_p.h"
#include "logger_ui/logger_windows.h"
#include "track_grid_p.h"

#include "core/change_notifier.h"
#include "core/time_zone.h"
#include "core/ui_text.h"
#include "core_ui/dialog_position.h"
#include "document/document.h"
#include "logger/track_rows.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <functional>

namespace pictrail {

namespace {

using namespace logger_ui;

enum ListColumn : int {
    kNameColumn,
    kStartColumn,
    kEndColumn,
    kDurationColumn,
    kDistanceColumn,
    kColorColumn,
    kWidthColumn,
    kListColumns,
};

// Starting widths in pixels for each column, raised by SetColumnWidths where a title needs more
// room.
constexpr std::array<int, kListColumns> kListWidths = {100, 130, 130, 100, 100, 60, 60};
// Widths run from 1 to kMaxLineWidth; the editor's list holds exactly those values, with list
// index plus one giving the width.
constexpr int kMaxLineWidth = 8;
// Caps the first-fill widening, so a long name cannot push the other columns off screen.
constexpr int kWidestFittedColumn = 260;

// The project's tracks as the grid shows them. Rows keep the track's id, never a pointer into a
// store that may have been closed since.
class TrackListModel final : public QAbstractTableModel {
public:
    struct Row {
        std::int32_t id = 0;
        TrackRow_S values;
    };

    // Width edits from the grid's drop-down go to the pane, which writes them to the project.
    std::function<void(int row, int width)> onWidthChosen;

    void reset(std::vector<Row> rows)
    {
        // Replacing the whole vector between the begin and end reset calls tells the view that
        // every index it held is gone, which drops its current index and selection as well.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

    void replaceRow(int row, const TrackRow_S &values)
    {
        // The row must exist; every column is marked changed, since any of the values may differ.
        m_rows[static_cast<std::size_t>(row)].values = values;
        emit dataChanged(index(row, 0), index(row, kListColumns - 1));
    }

    std::int32_t idAt(int row) const { return m_rows[static_cast<std::size_t>(row)].id; }
    const TrackRow_S &valuesAt(int row) const { return m_rows[static_cast<std::size_t>(row)].values; }
    // Linear search that returns -1 when the id is not listed, which selectRow treats as clearing
    // the selection.
    int rowOf(std::int32_t id) const
    {
        for (std::size_t row = 0; row < m_rows.size(); ++row) {
            if (m_rows[row].id == id)
                return static_cast<int>(row);
        }
        return -1;
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : kListColumns; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const TrackRow_S &track = valuesAt(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return text(track, index.column());
        case Qt::EditRole:
            // EditRole gives the raw values: a QColor for the swatch, the integer width for the
            // editor, and text for the rest.
            if (index.column() == kColorColumn)
                return ColorOfStyle(track.color);
            if (index.column() == kWidthColumn)
                return track.width;
            return text(track, index.column());
        case Qt::ToolTipRole:
            if (index.column() == kNameColumn)
                return UiText(kTextRenameTip);
            if (index.column() == kColorColumn)
                return UiText(kTextColorTip);
            if (index.column() == kWidthColumn)
                return UiText(kTextWidthTip);
            return text(track, index.column());
        case Qt::TextAlignmentRole:
            if (index.column() == kDurationColumn || index.column() == kDistanceColumn)
                return QVariant(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
        }
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // Only width edits are accepted, and they are only forwarded. The row itself is changed
        // later, by edited(), once the project takes the value.
        if (!index.isValid() || index.column() != kWidthColumn || role != Qt::EditRole || !onWidthChosen)
            return false;
        onWidthChosen(index.row(), value.toInt());
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        if (index.column() == kWidthColumn)
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static constexpr std::array<int, kListColumns> titles = {
            kTextColumnTrackName,     kTextColumnStartTime, kTextColumnEndTime,  kTextColumnDuration,
            kTextColumnTotalDistance, kTextColumnColor,     kTextColumnLineWidth};
        if (section < 0 || section >= kListColumns)
            return {};
        const QString title = UiText(titles[static_cast<std::size_t>(section)]);
        // The times carry their zone in their column's title, which keeps the cells narrow.
        if (section == kStartColumn || section == kEndColumn)
            return QStringLiteral("%1 (%2)").arg(title, UtcOffsetText(DisplayZoneBias()));
        return title;
    }

private:
    static QVariant text(const TrackRow_S &track, int column)
    {
        switch (column) {
        case kNameColumn:
            return track.name;
        case kStartColumn:
            return track.startTime;
        case kEndColumn:
            return track.endTime;
        case kDurationColumn:
            return DurationText(track.durationSeconds);
        case kDistanceColumn:
            return track.totalDistance;
        case kWidthColumn:
            return QString::number(track.width);
        // The colour column falls here and has no text; TrackCellDelegate paints its swatch from
        // the EditRole colour.
        default:
            return {};
        }
    }

    std::vector<Row> m_rows;
};

// Draws the name cell's rename button, the colour swatch and the width drop-down, and turns
// clicks on them into the pane's actions.
class TrackCellDelegate final : public QStyledItemDelegate {
public:
    std::function<void(int row)> onRename;
    std::function<void(int row)> onChooseColor;
    // The drop-down of the width cell being edited, so a click can open its list.
    mutable QPointer<QComboBox> lastWidthEditor;

    explicit TrackCellDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

    static QRect buttonRect(const QRect &cell)
    {
        // A square as tall as the cell less 2 pixels above and below, set 1 pixel in from the
        // right edge. For example, a 24-pixel row gives a 20-pixel button starting at right minus
        // 21.
        const int side = cell.height() - 4;
        return QRect(cell.right() - side - 1, cell.top() + 2, side, side);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // With no widget in the option, the application's style is used.
        const QStyle *style = option.widget != nullptr ? option.widget->style() : QApplication::style();
        switch (index.column()) {
        case kNameColumn: {
            QStyleOptionViewItem cell = option;
            initStyleOption(&cell, index);
            const QString name = cell.text;
            // The text is cleared so the base item paint draws only the background and selection.
            // The name is then drawn by hand in a narrower rect.
            cell.text.clear();
            style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
            // The name stops short of the button.
            const QRect button = buttonRect(option.rect);
            QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, option.widget);
            textRect.setRight(button.left() - 4);
            const bool selected = (option.state & QStyle::State_Selected) != 0;
            painter->save();
            painter->setFont(cell.font);
            // The pen follows the selection, so the hand-drawn name matches the colours of the
            // other cells.
            painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                              cell.fontMetrics.elidedText(name, Qt::ElideRight, textRect.width()));
            painter->restore();
            QStyleOptionButton push;
            push.initFrom(option.widget);
            push.rect = button;
            push.text = QStringLiteral("…");
            // Only drawn: the button is not a widget, and editorEvent finds its clicks by testing
            // buttonRect.
            push.state = QStyle::State_Enabled | QStyle::State_Raised;
            style->drawControl(QStyle::CE_PushButton, &push, painter, option.widget);
            break;
        }
        case kColorColumn: {
            QStyleOptionViewItem cell = option;
            initStyleOption(&cell, index);
            cell.text.clear();
            style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
            // The swatch is inset 4 pixels, and its outline is drawn one pixel smaller so the
            // right and bottom edges stay inside.
            const QRect swatch = option.rect.adjusted(4, 4, -4, -4);
            painter->save();
            painter->setPen(option.palette.color(QPalette::Mid));
            painter->setBrush(index.data(Qt::EditRole).value<QColor>());
            painter->drawRect(swatch.adjusted(0, 0, -1, -1));
            painter->restore();
            break;
        }
        case kWidthColumn: {
            QStyledItemDelegate::paint(painter, option, index);
            QStyleOption arrow;
            arrow.initFrom(option.widget);
            const int side = std::min(option.rect.height() / 2, 10);
            // The arrow is at most 10 pixels, or half the row height on short rows. It sits 4
            // pixels from the right edge and is centred vertically.
            arrow.rect = QRect(option.rect.right() - side - 4, option.rect.center().y() - side / 2, side, side);
            arrow.palette = option.palette;
            style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, option.widget);
            break;
        }
        default:
            QStyledItemDelegate::paint(painter, option, index);
        }
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Handled on release. The name column reacts only inside the button, but the colour column
        // reacts anywhere in the cell; returning true keeps the base delegate from handling the
        // release.
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                if (index.column() == kNameColumn && buttonRect(option.rect).contains(mouse->position().toPoint()) &&
                    onRename) {
                    onRename(index.row());
                    return true;
                }
                if (index.column() == kColorColumn && onChooseColor) {
                    onChooseColor(index.row());
                    return true;
                }
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() != kWidthColumn)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *combo = new QComboBox(parent);
        // Items "1" to "8" in order, so item index i stands for width i + 1.
        for (int width = 1; width <= kMaxLineWidth; ++width)
            combo->addItem(QString::number(width));
        // A choice from the list ends the edit at once, as the grid's drop-down cells do.
        auto *self = const_cast<TrackCellDelegate *>(this);
        // commitData comes before closeEditor, so setModelData runs on the chosen item before the
        // editor is destroyed.
        connect(combo, &QComboBox::activated, self, [self, combo] {
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        // Held in a QPointer, which turns null once the view destroys the editor, so the pane's
        // click handler never reaches a deleted combo.
        lastWidthEditor = combo;
        return combo;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor); combo != nullptr && index.column() == kWidthColumn) {
            // Out-of-range widths are clamped into the list, so 0 shows as 1 and 12 shows as 8.
            combo->setCurrentIndex(std::clamp(index.data(Qt::EditRole).toInt(), 1, kMaxLineWidth) - 1);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor); combo != nullptr && index.column() == kWidthColumn) {
            // Only a width the user picked: an editor closed untouched writes nothing.
            if (combo->currentIndex() + 1 != index.data(Qt::EditRole).toInt())
                model->setData(index, combo->currentIndex() + 1, Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.column() == kNameColumn) {
            // The rename button is as high as the row the table gives it.
            const auto *table = qobject_cast<const QTableView *>(option.widget);
            const int rowHeight = table != nullptr ? table->verticalHeader()->defaultSectionSize() : size.height();
            // Leaves room for a square button one row high plus the gap before the name, so
            // widening to contents leaves the name uncovered.
            size.rwidth() += rowHeight + 4;
        }
        return size;
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The editor covers the whole cell, including where the painted arrow was.
        editor->setGeometry(option.rect);
    }
};

// "Rename": the old name for reference and the new one to type.
class CRenameDlg final : public QDialog {
public:
    CRenameDlg(QWidget *parent, const QString &oldName) : QDialog(parent)
    {
        setObjectName(QStringLiteral("CRenameDlg"));
        setWindowTitle(UiText(kTextRenameCaption));
        auto *oldField = new QLineEdit(oldName);
        oldField->setReadOnly(true);
        // Starts with the old name selected, so typing replaces it.
        m_newName = new QLineEdit(oldName);
        m_newName->setObjectName(QStringLiteral("newName"));
        m_newName->selectAll();
        auto *form = new QFormLayout;
        form->addRow(UiText(kTextOldName), oldField);
        form->addRow(UiText(kTextNewName), m_newName);
        QDialogButtonBox *buttons = OkCancelButtons(this);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addStretch(1);
        layout->addWidget(buttons);
        setMinimumWidth(360);
        m_newName->setFocus();
        KeepDialogPosition(this, QStringLiteral("CRenameDlg-Saved-Position"));
    }

    // Read by rename after exec; an empty result is ignored there.
    QString newName() const { return m_newName->text(); }

private:
    QLineEdit *m_newName;
};

// F2 or Enter acts on the current cell as a click does.
class TrackTableView final : public QTableView {
public:
    std::function<void(const QModelIndex &)> onActivateCell;
    std::function<void()> onFocus;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QTableView::focusInEvent(event);
        if (onFocus)
            onFocus();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const bool activates =
            event->key() == Qt::Key_F2 || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // While an editor is open, these keys go to the base view unchanged.
        if (activates && state() != EditingState && currentIndex().isValid() && onActivateCell) {
            onActivateCell(currentIndex());
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

} // namespace

class TrackListPane::Private {
public:
    // The listener's callback calls onChange on this object. The listener is the last member
    // declared, so it is built after every member it reads.
    Private(TrackListPane &pane, CwayMarkDoc &document)
        : q(pane), doc(document),
          listener([this](int senderId, int kind, const void *parameter) { onChange(senderId, kind, parameter); })
    {
    }

    void onChange(int senderId, int kind, const void *parameter)
    {
        // Changes this pane sent itself, through edited() or a row pick, are skipped, so an edit
        // does not rebuild the grid it came from.
        if (senderId == listener.id())
            return;
        switch (kind) {
        case kChangeProjectOpened:
        case kChangeTracksAdded:
        case kChangeObjectsEdited:
        case kChangeUnits: // the distances are shown in the display units
            // false lets a hidden pane defer the rebuild until it is shown.
            q.refresh(false);
            break;
        case kChangeTrackPicked:
            // The parameter is the picked track; selectTrack checks it against this project's
            // store.
            q.selectTrack(static_cast<const Line *>(parameter));
            break;
        default:
            break;
        }
    }

    void rebuild()
    {
        stale = false;
        // A pick queued while the pane was hidden wins over the old current row. Both are kept as
        // ids, because the reset below drops every index.
        const std::int32_t current = pendingPick != 0 ? pendingPick : currentId();
        pendingPick = 0;
        std::vector<TrackListModel::Row> rows;
        if (ObjStore *store = doc.store()) {
            const int bias = DisplayZoneBias();
            const int units = DisplayUnitSystem();
            // Only live tracks are listed, in the order liveObjects gives them; with no project
            // open, the grid empties.
            for (const Line *track : store->liveObjects<Line>())
                rows.push_back({track->fID, TrackRowOf(*store, track, bias, units)});
        }
        // The widening runs once, on the first fill that has rows, so later rebuilds keep the
        // user's column widths.
        const bool firstFill = !filled && !rows.empty();
        model.reset(std::move(rows));
        if (firstFill) {
            filled = true;
            // The times' width depends on the locale's formats, the names' on the user: make the
            // first rows fit, within reason.
            static constexpr int fitted[] = {kNameColumn, kStartColumn, kEndColumn, kDurationColumn, kDistanceColumn};
            WidenToContents(view, fitted, kWidestFittedColumn);
        }
        // A track that is no longer listed gives -1, which clears the selection.
        selectRow(model.rowOf(current));
    }

    std::int32_t currentId() const
    {
        const QModelIndex index = view->currentIndex();
        return index.isValid() ? model.idAt(index.row()) : 0;
    }

    void selectRow(int row)
    {
        // Set around the programmatic change so the currentRowChanged handler does not announce it
        // as the user's pick.
        quietSelection = true;
        if (row >= 0)
            view->selectRow(row);
        else
            view->selectionModel()->clear();
        quietSelection = false;
    }

    // A listed track of the open project; nullptr when it is gone.
    Line *trackById(std::int32_t id) const
    {
        ObjStore *store = doc.store();
        // A zero or negative id finds nothing; currentId and selectTrack use 0 to mean no track.
        Line *track = store != nullptr && id > 0 ? store->find<Line>(id) : nullptr;
        // A deleted track may still be found by id, so its liveness is checked as well.
        return track != nullptr && track->isLive() ? track : nullptr;
    }
    Line *trackAt(int row) const { return row >= 0 && row < model.rowCount() ? trackById(model.idAt(row)) : nullptr; }

    // After an edit: the row shows what the project holds now, and the map and charts redraw.
    void edited(Line *track)
    {
        const int row = model.rowOf(track->fID);
        if (row >= 0)
            model.replaceRow(row, TrackRowOf(*doc.store(), track, DisplayZoneBias(), DisplayUnitSystem()));
        // Sent with the pane's own id, so other listeners redraw but this pane's onChange skips
        // it.
        ChangeNotifier::Instance().Notify(listener.id(), kChangeObjectsEdited, kObjectChanged);
    }

    void rename(int row)
    {
        const Line *shown = trackAt(row);
        if (shown == nullptr)
            return;
        const std::int32_t id = shown->fID;
        // Id and name are copied before the modal dialog, whose event loop may let the rows or the
        // store change.
        const QString oldName = shown->fName.str();
        CRenameDlg dialog(&q, oldName);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const QString newName = dialog.newName();
        // The rows may have been rebuilt while the dialog was open: look the track up again.
        Line *track = trackById(id);
        // An empty name or an unchanged one writes nothing.
        if (track == nullptr || newName.isEmpty() || newName == oldName)
            return;
        // edited() runs only if the store accepted the rename.
        if (doc.store()->rename(track, newName))
            edited(track);
    }

    // The track's style, made when it has none yet with the colour and width the row showed.
    VStyle *styleFor(Line *track, const TrackRow_S &shown)
    {
        ObjStore &store = *doc.store();
        if (VStyle *style = store.styleOf(track))
            return style;
        // A new style is seeded with both shown values, so setting one field leaves the other as
        // the user saw it.
        VStyle *style = store.makeStyleFor(track);
        if (style != nullptr) {
            store.setField(style, &VStyle::fVSFColor, static_cast<std::int32_t>(shown.color));
            store.setField(style, &VStyle::fVSWidth, shown.width);
        }
        return style;
    }

    void chooseColor(int row)
    {
        if (trackAt(row) == nullptr)
            return;
        // Id and values are taken before the dialog, as in rename, since the rows may be replaced
        // while it runs.
        const std::int32_t id = model.idAt(row);
        const TrackRow_S shown = model.valuesAt(row);
        QColorDialog dialog(ColorOfStyle(shown.color), &q);
        dialog.setWindowTitle(UiText(kTextChooseColor));
        if (dialog.exec() != QDialog::Accepted)
            return;
        Line *track = trackById(id);
        VStyle *style = track != nullptr ? styleFor(track, shown) : nullptr;
        // The chosen colour is stored opaque, because StyleColorOf sets the top byte.
        const auto color = static_cast<std::int32_t>(StyleColorOf(dialog.selectedColor()));
        if (style != nullptr && doc.store()->setField(style, &VStyle::fVSFColor, color))
            edited(track);
    }

    void chooseWidth(int row, int width)
    {
        Line *track = trackAt(row);
        VStyle *style = track != nullptr ? styleFor(track, model.valuesAt(row)) : nullptr;
        // The range check repeats the editor's limits, since setData may be called with any
        // integer.
        if (style != nullptr && width >= 1 && width <= kMaxLineWidth &&
            doc.store()->setField(style, &VStyle::fVSWidth, width))
            edited(track);
    }

    void activate(const QModelIndex &index)
    {
        switch (index.column()) {
        case kNameColumn:
            rename(index.row());
            break;
        case kColorColumn:
            chooseColor(index.row());
            break;
        case kWidthColumn:
            // Opens the width combo in place; its list opens on its own only after a mouse click,
            // through the clicked handler.
            view->edit(index);
            break;
        default:
            break;
        }
    }

    TrackListPane &q;
    CwayMarkDoc &doc;
    TrackListModel model;
    TrackTableView *view = nullptr;
    TrackCellDelegate *delegate = nullptr;
    // Cleared by every rebuild, and set by refresh(false) while the pane is hidden.
    bool stale = true;
    // Whether the first fill with rows has happened and the columns were widened.
    bool filled = false;
    bool quietSelection = false;
    // Zero when there is no pick waiting.
    std::int32_t pendingPick = 0; // a track picked elsewhere while the rows were out of date
    ChangeListenerScope listener;
};

TrackListPane::TrackListPane(CwayMarkDoc &doc, QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>(*this, doc))
{
    setObjectName(QStringLiteral("CTrackObjGridListWnd"));
    setWindowTitle(UiText(kTextTrackListTitle));

    d->view = new TrackTableView;
    d->view->setObjectName(QStringLiteral("tracks"));
    d->view->setModel(&d->model);
    SetUpTrackGrid(d->view);
    // Double click and the edit key open an editor only in the width column, the only editable
    // one.
    d->view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Parented to the view, so it is deleted with the grid in the destructor.
    d->delegate = new TrackCellDelegate(d->view);
    d->view->setItemDelegate(d->delegate);
    SetColumnWidths(d->view, kListWidths);
    // Turned off after SetUpTrackGrid turned it on, so the width column keeps its preset size.
    d->view->horizontalHeader()->setStretchLastSection(false);
    setFocusProxy(d->view);

    // Each callback goes through d, which lives until after the destructor has deleted the view.
    d->model.onWidthChosen = [this](int row, int width) { d->chooseWidth(row, width); };
    d->delegate->onRename = [this](int row) { d->rename(row); };
    d->delegate->onChooseColor = [this](int row) { d->chooseColor(row); };
    d->view->onActivateCell = [this](const QModelIndex &index) { d->activate(index); };
    // A stale grid is rebuilt when it takes focus, as well as when it is shown.
    d->view->onFocus = [this] {
        if (d->stale)
            d->rebuild();
    };
    // A double click anywhere on the name renames the track, while the button alone needs just one
    // click.
    connect(d->view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.column() == kNameColumn)
            d->rename(index.row());
    });
    // One click opens the width list, as on the grid's drop-down cells.
    connect(d->view, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() != kWidthColumn)
            return;
        d->view->edit(index);
        // edit() may not open a new editor, for example when one is already open; the QPointer
        // then holds the open editor, or null if there is none.
        if (d->delegate->lastWidthEditor != nullptr)
            d->delegate->lastWidthEditor->showPopup();
    });
    connect(d->view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Moves made by selectRow are quiet, and a cleared current index announces
                // nothing.
                if (d->quietSelection || !current.isValid())
                    return;
                if (Line *track = d->trackAt(current.row()))
                    ChangeNotifier::Instance().Notify(d->listener.id(), kChangeTrackPicked, track);
            });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->view);
    // Fills the grid at once, whether or not the pane is visible, which also clears stale.
    d->rebuild();
}

TrackListPane::~TrackListPane()
{
    // The grid goes first: nothing it sends on its way out may reach the rows or the listener.
    delete d->view;
}

void TrackListPane::refresh(bool force)
{
    // A hidden pane only marks itself stale, while force rebuilds at once regardless.
    if (!force && !isVisible()) {
        d->stale = true;
        return;
    }
    d->rebuild();
}

Line *TrackListPane::selectedTrack() const
{
    const QModelIndex current = d->view->currentIndex();
    // The current row must also be selected; a current cell alone returns no track.
    return current.isValid() && d->view->selectionModel()->isRowSelected(current.row(), QModelIndex())
               ? d->trackAt(current.row())
               : nullptr;
}

void TrackListPane::renameSelectedTrack()
{
    // Acts on the current cell's row even when that row is not selected.
    if (const QModelIndex current = d->view->currentIndex(); current.isValid())
        d->rename(current.row());
}

void TrackListPane::selectTrack(const Line *track)
{
    // A track of another store, or none, becomes id 0, which clears the selection.
    const std::int32_t id = track != nullptr && ObjStore::of(track) == d->doc.store() ? track->fID : 0;
    if (d->stale && !isVisible()) {
        // Hidden and stale: the pick waits for the next rebuild, which selects it.
        d->pendingPick = id;
        return;
    }
    // Visible but stale: rebuild first so rowOf searches current rows.
    if (d->stale)
        d->rebuild();
    const int row = id != 0 ? d->model.rowOf(id) : -1;
    d->selectRow(row);
    if (row >= 0)
        d->view->scrollTo(d->model.index(row, kNameColumn));
}

int TrackListPane::listenerId() const
{
    return d->listener.id();
}

QTableView *TrackListPane::view() const
{
    return d->view;
}

void TrackListPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Changes that arrived while the pane was hidden are applied as it appears.
    if (d->stale)
        d->rebuild();
}

} // namespace pictrail
