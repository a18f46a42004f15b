/*
 * The photo list pane puts a table grid over the photo manager's list above a viewer and a
 * property list for the current photo, arranged in splitters. Change notifications arrive in
 * onChange and pass through whenSeen. whenSeen either rebuilds the rows and details (refill) or
 * only redraws the cells; while the pane is hidden it just sets refillPending or cellsPending, and
 * showEvent acts on them. Choosing a row sets the current photo and notifies the other panes; the
 * selecting flag marks the pane's own selection moves so they are not taken for a choice. A
 * thumbnail not yet at hand draws as a blank, and the thumbnails' callback repaints the grid.
 */
#include "image_viewer_p.h"
#include "photo_cells_p.h"
#include "photo_texts_p.h"
#include "photo_thumbnails_p.h"
#include "photo_ui/photo_windows.h"

#include "core/change_notifier.h"
#include "core/ui_text.h"
#include "document/document.h"
#include "store/settings.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPalette>
#include <QPixmap>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>

namespace pictrail {

namespace {

// The grid's column layout is kept between runs under this name.
const QString kGridLayoutName = QStringLiteral("CPhotoGridListWnd_V1");
// The grid's picture size. Its height also sets the thumbnail size and the least row height.
constexpr QSize kGridPicture(48, 36);

// The rows of the grid are the photo manager's list, read as they are drawn: the model holds
// no photo of its own, so a photo removed meanwhile is never touched, and thousands of rows
// cost nothing until they are scrolled into view.
class PhotoGridModel_C final : public QAbstractTableModel {
public:
    PhotoGridModel_C(const CPhotoManager &photos, PhotoThumbnails_C &thumbnails)
        : m_photos(photos), m_thumbnails(thumbnails), m_blank(kGridPicture)
    {
        // Transparent, so the placeholder reserves the picture's width without drawing anything.
        m_blank.fill(Qt::transparent);
        // The titles are read from the string table once, when the model is built.
        for (int column = 0; column < kPhotoGridColumns; ++column)
            m_titles[static_cast<std::size_t>(column)] = UiText(PhotoGridColumnTitle(column));
    }

    void refill()
    {
        // m_rows is the model's only copy of the count and changes only here, inside a reset, so
        // the view never sees a row count the model has not announced.
        beginResetModel();
        m_rows = m_photos.count();
        endResetModel();
    }

    // Place marks and coordinate formats change without the list changing.
    void cellsChanged()
    {
        // With no rows there is no range to report, so nothing is sent.
        if (m_rows > 0)
            emit dataChanged(index(0, 0), index(m_rows - 1, kPhotoGridColumns - 1), {Qt::DisplayRole});
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : kPhotoGridColumns; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // A row the manager gives no photo for draws empty until the next refill resets the count.
        const CPhoto *photo = m_photos.photo(index.row());
        if (photo == nullptr)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return PhotoGridCell(*photo, index.column());
        case Qt::DecorationRole:
            if (index.column() == kColumnName) {
                // A null image means the thumbnail is not ready yet, and the blank takes its
                // place.
                const QImage picture = m_thumbnails.get(*photo);
                return picture.isNull() ? QVariant(m_blank) : QVariant(picture);
            }
            return {};
        case Qt::ToolTipRole:
            // A missing file's tooltip, naming its path, shows on every column; otherwise only the
            // name column has a tooltip.
            if (photo->missing)
                return UiTextWith(kPhotoTextFileMissingTip, photo->path);
            return index.column() == kColumnName ? QVariant(photo->path) : QVariant();
        case Qt::ForegroundRole:
            // Rows of missing files are drawn in the disabled text colour.
            return photo->missing ? QVariant(QPalette().brush(QPalette::Disabled, QPalette::Text)) : QVariant();
        case Qt::TextAlignmentRole:
            return index.column() == kColumnGeoTagged ? QVariant(Qt::AlignCenter)
                                                      : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only horizontal display titles come from the table; row numbers and other roles keep the
        // base class behaviour.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kPhotoGridColumns)
            return m_titles[static_cast<std::size_t>(section)];
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    const CPhotoManager &m_photos;
    PhotoThumbnails_C &m_thumbnails;
    QPixmap m_blank; // keeps the names in line while their pictures are read
    std::array<QString, kPhotoGridColumns> m_titles;
    int m_rows = 0;
};

} // namespace

struct PhotoListPane::Parts {
    // Members are built in declaration order, so thumbnails exists before model takes it. The
    // repaint callback reads grid, which stays null until build() runs right after construction.
    Parts(PhotoListPane *owner, CwayMarkDoc &document)
        : pane(owner), doc(document), photos(document.photos()),
          thumbnails(kGridPicture.height(), [this] { grid->viewport()->update(); }), model(photos, thumbnails)
    {
    }

    void build();
    void sizeColumns();
    void onChange(int kind, const void *parameter);
    void whenSeen(bool refill);
    void refill();
    void selectCurrentRow();
    void showDetails();
    void rowChosen(int row);
    // Zero while there is no listener yet, as during construction.
    int senderId() const { return listener ? listener->id() : 0; }

    PhotoListPane *pane;
    CwayMarkDoc &doc;
    CPhotoManager &photos;
    PhotoThumbnails_C thumbnails;
    PhotoGridModel_C model;
    QTableView *grid = nullptr;
    CImgViewer *viewer = nullptr;
    QTreeWidget *properties = nullptr;
    // Set while the pane is hidden. refill clears both flags, since a refill redraws every cell
    // too.
    bool refillPending = false;
    bool cellsPending = false;
    bool selecting = false; // the pane moves the selection itself: no row was chosen
    // Reset first in the destructor, so no notification reaches parts that are being torn down.
    std::unique_ptr<ChangeListenerScope> listener;
};

void PhotoListPane::Parts::build()
{
    grid = new QTableView;
    grid->setObjectName(QStringLiteral("photoGrid"));
    grid->setModel(&model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->setShowGrid(false);
    grid->setWordWrap(false);
    grid->setIconSize(kGridPicture);
    grid->setTextElideMode(Qt::ElideRight);
    grid->verticalHeader()->hide();
    // Fixed row heights keep a grid of thousands of photos from measuring every row.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Worked height: a 16-pixel font gives max(40, 24) = 40 pixels per row.
    grid->verticalHeader()->setDefaultSectionSize(
        std::max(kGridPicture.height() + 4, grid->fontMetrics().height() + 8));
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setSectionsMovable(true);
    grid->horizontalHeader()->setStretchLastSection(true);
    sizeColumns();
    // Restored after sizeColumns, so saved widths and order win over the computed ones; with
    // nothing valid saved, the computed widths remain.
    grid->horizontalHeader()->restoreState(GetSavedDialogPosition(kGridLayoutName));
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, pane,
                     [this](const QModelIndex &current) {
                         // Only moves the user makes reach rowChosen. An invalid index, as with an
                         // emptied selection, is ignored.
                         if (!selecting && current.isValid())
                             rowChosen(current.row());
                     });

    viewer = new CImgViewer;
    viewer->setObjectName(QStringLiteral("photoViewer"));

    properties = new QTreeWidget;
    properties->setObjectName(QStringLiteral("photoProperties"));
    properties->setColumnCount(2);
    properties->setHeaderHidden(true);
    properties->setRootIsDecorated(false);
    properties->setAlternatingRowColors(true);
    properties->setSelectionMode(QAbstractItemView::NoSelection);
    properties->setFocusPolicy(Qt::NoFocus);
    properties->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    properties->header()->setStretchLastSection(true);

    auto *details = new QSplitter(Qt::Horizontal);
    details->addWidget(viewer);
    details->addWidget(properties);
    // The viewer and the properties share the width 3:2, and the grid and the details share the
    // height 3:2.
    details->setStretchFactor(0, 3);
    details->setStretchFactor(1, 2);
    details->setChildrenCollapsible(false);

    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(grid);
    split->addWidget(details);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
}

// Wide enough for the title and a typical value; the user's own widths come back from the
// settings afterwards.
void PhotoListPane::Parts::sizeColumns()
{
    const QFontMetrics metrics = grid->fontMetrics();
    const QString samples[kPhotoGridColumns] = {
        QStringLiteral("DSC_00001234.jpg"),  QStringLiteral("31 Dec 2018 23:59:59 UTC+08:00"), QStringLiteral("Place 000"),
        QStringLiteral("125\u00B059'59\"N"), QStringLiteral("125\u00B059'59\"W"),   QStringLiteral("V"),
        QStringLiteral("Interpolated (12 s earlier, 18 s later)")};
    const QFontMetrics headerMetrics = grid->horizontalHeader()->fontMetrics();
    for (int column = 0; column < kPhotoGridColumns; ++column) {
        int width = std::max(
            metrics.horizontalAdvance(samples[column]),
            headerMetrics.horizontalAdvance(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
        // 20 pixels of padding. The name column also fits its 48-pixel picture plus 8: a sample
        // 110 pixels wide gives 130, or 186 for the name column.
        width += 20;
        if (column == kColumnName)
            width += kGridPicture.width() + 8;
        grid->setColumnWidth(column, width);
    }
}

void PhotoListPane::Parts::onChange(int kind, const void *parameter)
{
    switch (kind) {
    case kChangeProjectOpened:
    case kChangePhotos:
        // On a rotation, the current photo's thumbnail and decoded image are dropped so the turned
        // file is read again.
        if (kind == kChangePhotos && ChangeSubKind(parameter) == kPhotoRotated && photos.current() != nullptr) {
            // Only the current photo is ever turned.
            thumbnails.drop(photos.current()->path);
            if (viewer->photoPath() == photos.current()->path)
                viewer->releaseImage();
        }
        whenSeen(true);
        break;
    case kChangeObjectsEdited:
        // Shifted times change the dates and the matching; other edits may move or rename the
        // place marks the grid shows.
        whenSeen(ChangeSubKind(parameter) == kPhotoTimesShifted);
        break;
    case kChangeTracksAdded:
    case kChangeUnits:
        // New tracks and unit changes alter match and coordinate texts, not the rows.
        whenSeen(false);
        break;
    case kChangeCurrentPhoto:
        whenSeen(true);
        break;
    case kChangePlaceMarkPicked:
        // A place mark with a photo makes that photo current here, without notifying other panes;
        // a mark with no photo changes nothing.
        if (CPhoto *photo = PhotoOfPlaceMark(photos, parameter)) {
            photos.setCurrent(photo);
            whenSeen(true);
        }
        break;
    default:
        break;
    }
}

// A refill rebuilds the rows and shows the current photo; otherwise only the cells are drawn
// again. A pane that is not seen does either when it is next shown.
void PhotoListPane::Parts::whenSeen(bool refillRows)
{
    // While hidden, the work is only recorded. Each kind has its own flag, so a pending refill is
    // never downgraded to a redraw.
    if (!pane->isVisible()) {
        (refillRows ? refillPending : cellsPending) = true;
        return;
    }
    if (refillRows)
        refill();
    else
        model.cellsChanged();
}

void PhotoListPane::Parts::refill()
{
    refillPending = false;
    cellsPending = false;
    // Done before the reset, so any sort it does is what the rows show.
    EnsureCurrentPhoto(photos);
    // A model reset can move the view's current index; selecting keeps that from counting as a
    // user's choice.
    selecting = true;
    model.refill();
    selecting = false;
    selectCurrentRow();
    showDetails();
}

void PhotoListPane::Parts::selectCurrentRow()
{
    // When there is no current photo, or it is not in the list, the selection is cleared.
    const int row = PhotoIndex(photos, photos.current());
    selecting = true;
    if (row < 0) {
        grid->selectionModel()->clear();
    } else {
        const QModelIndex index = model.index(row, 0);
        // setCurrentIndex sends currentRowChanged, and selecting keeps that from calling rowChosen
        // and notifying again.
        grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        grid->scrollTo(index);
    }
    selecting = false;
}

void PhotoListPane::Parts::showDetails()
{
    const CPhoto *photo = photos.current();
    // An empty path leaves the viewer showing only its background.
    viewer->showPhoto(photo != nullptr ? photo->path : QString());
    properties->clear();
    if (photo == nullptr)
        return;
    QList<QTreeWidgetItem *> rows;
    // The rows are gathered first and added in one call.
    for (const auto &[title, value] : PhotoProperties(*photo)) {
        auto *item = new QTreeWidgetItem(QStringList{title, value});
        item->setToolTip(1, value); // a narrow pane cuts long makes and names
        rows << item;
    }
    properties->addTopLevelItems(rows);
}

void PhotoListPane::Parts::rowChosen(int row)
{
    CPhoto *photo = photos.photo(row);
    if (photo == nullptr)
        return;
    // Other panes are notified only when the current photo really changes; the details are shown
    // either way.
    if (photo != photos.current()) {
        photos.setCurrent(photo);
        ChangeNotifier::Instance().Notify(senderId(), kChangeCurrentPhoto, photo);
    }
    showDetails();
}

PhotoListPane::PhotoListPane(CwayMarkDoc &doc, QWidget *parent) : QWidget(parent), m(std::make_unique<Parts>(this, doc))
{
    // build has to come before refill, which uses grid, viewer and properties. The listener is
    // made after build, so no notification finds them unset.
    m->build();
    m->listener = std::make_unique<ChangeListenerScope>(
        [parts = m.get()](int, int kind, const void *parameter) { parts->onChange(kind, parameter); });
    // Filled at once, visible or not, so the first showing already has rows.
    m->refill();
}

PhotoListPane::~PhotoListPane()
{
    // The header state is saved while the grid still exists.
    SetSavedDialogPosition(kGridLayoutName, m->grid->horizontalHeader()->saveState());
    m->listener.reset();
    // The widgets call into the parts: they go first.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

void PhotoListPane::refresh()
{
    // Always asks for a full refill.
    m->whenSeen(true);
}

void PhotoListPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A pending refill covers pending cells and clears both flags. The last line clears
    // cellsPending for the cells-only path.
    if (m->refillPending)
        m->refill();
    else if (m->cellsPending)
        m->model.cellsChanged();
    m->cellsPending = false;
}

} // namespace pictrail
