/*
 * Builds the icon manager and the icon selector as one QDialog class that shows the system pool as
 * a grid of named pictures. Both entry functions construct the dialog, call reload to fill it and
 * run it modally; the selector then reads back the selected name. Every import, removal and rename
 * goes through SystemPoolIconMgr and is followed by a rebuild of the shared IconImageCache, which
 * also supplies the list's pictures, so pool, cache and list stay in step. Each item keeps its
 * pool name in a data role apart from its label, because the label is what the user edits.
 */
#include "icons_ui/icon_dialogs.h"

#include "icons_texts_p.h"

#include "core/ui_text.h"
#include "core/user_interaction.h"
#include "core_ui/dialog_position.h"
#include "icons/icon_pools.h"
#include "project/project_mgr.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace pictrail {

namespace {

// A filter in the description|patterns form, handed to the file chooser. The first group accepts
// every supported extension; each later group covers one format.
constexpr const char *kIconFileFilter =
    "Icon File (BMP;JPEG;GIF;TIFF;PNG;ICO)|*.BMP;*.DIB;*.RLE;*.JPG;*.JPEG;*.JPE;*.JFIF;*.GIF;*.TIF;*.TIFF;*.PNG;*.ICO|"
    "BMP (*.BMP;*.DIB;*.RLE)|*.BMP;*.DIB;*.RLE|JPEG (*.JPG;*.JPEG;*.JPE;*.JFIF)|*.JPG;*.JPEG;*.JPE;*.JFIF|"
    "GIF (*.GIF)|*.GIF|TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|PNG (*.PNG)|*.PNG|ICO (*.ICO)|*.ICO||";

// Role that holds an item's pool name. The visible text can differ while the user edits it, so
// every lookup of the name uses this role.
constexpr int kNameRole = Qt::UserRole;

// The icon manager (`CIconMgrDlg`) and the icon selector (`CIconSelectorDlg`): the system pool
// as a grid of pictures with their names, with import, removal and renaming.
class CIconPoolDlg final : public QDialog {
public:
    // The selector picks one icon with OK or a double-click; the manager allows several selected
    // icons and has only Close.
    enum class Kind { Manager, Selector };

    // Builds the widgets only; the list stays empty until reload is called.
    CIconPoolDlg(QWidget *parent, Kind kind, SystemPoolIconMgr &pool, IconImageCache &cache, UserInteraction_V &ui);

    // Rebuilds the image cache from the pool and refills the list, selecting `names`.
    void reload(const QStringList &names);
    // The first selected icon; empty without a selection.
    QString selectedIcon() const;

private:
    QIcon pictureOf(const QString &name) const;
    void importIcons();
    void removeSelected();
    void renameEdited(QListWidgetItem *item);
    void showFailure(int result, const QString &subject);

    SystemPoolIconMgr &m_pool;
    IconImageCache &m_cache;
    UserInteraction_V &m_ui;
    QListWidget *m_list = nullptr;
    QPushButton *m_remove = nullptr;
    QSize m_cellSize;
};

CIconPoolDlg::CIconPoolDlg(QWidget *parent, Kind kind, SystemPoolIconMgr &pool, IconImageCache &cache,
                           UserInteraction_V &ui)
    : QDialog(parent), m_pool(pool), m_cache(cache), m_ui(ui)
{
    const bool selector = kind == Kind::Selector;
    setWindowTitle(UiText(selector ? kTextIconSelectorCaption : kTextIconMgrCaption));

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("iconList"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    // Pictures are drawn at the cache's cell size; each item's cell is larger to leave room for
    // the name below.
    m_list->setIconSize(QSize(IconImageCache::kCellSize, IconImageCache::kCellSize));
    // Wide enough for the names of the shipped icons on one line; longer ones are shortened in
    // the middle and shown whole in their tooltips.
    m_cellSize = QSize(std::max(fontMetrics().averageCharWidth() * 18, IconImageCache::kCellSize * 2),
                       IconImageCache::kCellSize + fontMetrics().height() + 14);
    // Every item gets m_cellSize in reload, so uniform sizes hold and the view need not measure
    // each item.
    m_list->setUniformItemSizes(true);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setSpacing(4);
    m_list->setSelectionMode(selector ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    // In the selector a double-click chooses the icon; renaming is still at hand with F2.
    m_list->setEditTriggers(selector ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                     : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::SelectedClicked);
    // Room for four cells plus 8 pixels of spacing each, a scroll bar and two rows.
    m_list->setMinimumSize((m_cellSize.width() + 8) * 4 + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8,
                           (m_cellSize.height() + 8) * 2 + 8);
    auto *label = new QLabel(UiText(kTextIconPoolLabel));
    label->setBuddy(m_list);

    auto *import = new QPushButton(UiText(kTextIconImport));
    import->setObjectName(QStringLiteral("importButton"));
    import->setToolTip(UiText(kTextIconImportTip));
    import->setAutoDefault(false);
    // The remove button shows only a picture, so its tooltip text is also given as its accessible
    // name.
    m_remove = new QPushButton;
    m_remove->setObjectName(QStringLiteral("removeButton"));
    m_remove->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete"), style()->standardIcon(QStyle::SP_TrashIcon)));
    m_remove->setToolTip(UiText(kTextIconRemoveTip));
    m_remove->setAccessibleName(UiText(kTextIconRemoveTip));
    m_remove->setAutoDefault(false);

    auto *buttons = new QDialogButtonBox;
    if (selector) {
        buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        buttons->button(QDialogButtonBox::Ok)->setText(UiText(kTextIconOk));
        buttons->button(QDialogButtonBox::Cancel)->setText(UiText(kTextIconCancel));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // In the selector a double-click accepts at once, since double-click is not one of its
        // edit triggers.
        connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    } else {
        buttons->setStandardButtons(QDialogButtonBox::Close);
        buttons->button(QDialogButtonBox::Close)->setText(UiText(kTextIconClose));
        buttons->button(QDialogButtonBox::Close)->setDefault(true);
        // Close emits rejected, mapped here to accept; RunIconManagerDialog does not use the
        // result either way.
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    }

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(import);
    bottom->addWidget(m_remove);
    bottom->addStretch();
    bottom->addWidget(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);

    // Remove is enabled only while at least one icon is selected.
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_list->selectedItems().isEmpty()); });
    // itemChanged also fires for changes made in code, so reload and renameEdited block the list's
    // signals while they change items; only the user's edits arrive here.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { renameEdited(item); });
    connect(import, &QPushButton::clicked, this, [this] { importIcons(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeSelected(); });

    m_remove->setEnabled(false);
    // At least five cells wide and 380 pixels high, or larger if the layout asks for more.
    resize(sizeHint().expandedTo(QSize((m_cellSize.width() + 8) * 5 + 48, 380)));
    // The two kinds keep their positions under separate keys.
    KeepDialogPosition(this, selector ? QStringLiteral("CIconSelectorDlg-Saved-Position")
                                      : QStringLiteral("CIconMgrDlg-Saved-Position"));
}

QIcon CIconPoolDlg::pictureOf(const QString &name) const
{
    // Looks the picture up by name, so the cache must have been rebuilt after any pool change for
    // a new name to be found.
    return QIcon(QPixmap::fromImage(m_cache.image(m_cache.indexOf(name))));
}

void CIconPoolDlg::reload(const QStringList &names)
{
    // Rebuilt first, so pictureOf finds every name now in the pool.
    m_cache.rebuild(m_pool);
    QStringList icons = m_pool.list();
    // Sorted for display without regard to case, so "Flag" comes between "cafe" and "hotel".
    std::sort(icons.begin(), icons.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });

    // Keeps the items created below from reaching renameEdited through itemChanged.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const QString &name : icons) {
        auto *item = new QListWidgetItem(pictureOf(name), name, m_list);
        item->setData(kNameRole, name);
        item->setToolTip(name);
        item->setSizeHint(m_cellSize);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    // A list that takes one selection gets the last of the names.
    const bool single = m_list->selectionMode() == QAbstractItemView::SingleSelection;
    QListWidgetItem *current = nullptr;
    // Walks the names from the end. In single selection it stops at the first match, so the last
    // existing name wins; otherwise every found name is selected and current is the last of them
    // that exists.
    for (qsizetype i = names.size() - 1; i >= 0 && !(single && current != nullptr); --i) {
        const QList<QListWidgetItem *> found = m_list->findItems(names[i], Qt::MatchExactly);
        // findItems matches visible text; the role check confirms that this item really holds that
        // pool name.
        if (found.isEmpty() || found.constFirst()->data(kNameRole).toString() != names[i])
            continue;
        found.constFirst()->setSelected(true);
        if (current == nullptr)
            current = found.constFirst();
    }
    if (current != nullptr) {
        // NoUpdate makes the item current without disturbing the selection just built.
        m_list->setCurrentItem(current, QItemSelectionModel::NoUpdate);
        m_list->scrollToItem(current);
    }
    // The selection changed while signals were blocked, so the remove button is updated here by
    // hand.
    m_remove->setEnabled(!m_list->selectedItems().isEmpty());
}

QString CIconPoolDlg::selectedIcon() const
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    // The selector allows one selection, so the first is the chosen icon.
    return selected.isEmpty() ? QString() : selected.constFirst()->data(kNameRole).toString();
}

void CIconPoolDlg::showFailure(int result, const QString &subject)
{
    // A result code with no message text is not reported.
    const QString message = PrjResultMessage(result, subject);
    if (!message.isEmpty())
        m_ui.showMessage(message, MessageKind::Error);
}

void CIconPoolDlg::importIcons()
{
    const std::optional<QStringList> chosen =
        m_ui.chooseOpenFiles(QString::fromLatin1(kIconFileFilter), QString(), true);
    // A cancelled chooser leaves the pool and the list untouched.
    if (!chosen)
        return;
    QStringList imported;
    for (const QString &file : *chosen) {
        // The name is the file name before its last dot, e.g. "my.kite.png" gives "my.kite".
        const QString name = QFileInfo(file).completeBaseName();
        // Only an existing name triggers the question; any answer other than OK skips that file.
        if (!m_pool.fileOf(name).isEmpty() &&
            m_ui.showMessage(UiTextWith(kTextIconExists, name), MessageKind::QuestionOkCancel) != MessageAnswer::Ok)
            continue;
        if (const int result = m_pool.importFile(file); result != 0) {
            showFailure(result, file);
            continue;
        }
        // Only imported names are collected, and the reload below selects just those.
        imported << name;
    }
    reload(imported);
}

void CIconPoolDlg::removeSelected()
{
    // Each selected icon is removed in turn; a failure is reported and the rest are still removed.
    for (const QListWidgetItem *item : m_list->selectedItems()) {
        const QString name = item->data(kNameRole).toString();
        if (const int result = m_pool.remove(name); result != 0)
            showFailure(result, name);
    }
    // Nothing remains selected after removal.
    reload({});
}

void CIconPoolDlg::renameEdited(QListWidgetItem *item)
{
    const QString name = item->data(kNameRole).toString();
    // Leading and trailing spaces are dropped from the typed name.
    const QString newName = item->text().trimmed();
    // The setText calls below would emit itemChanged and re-enter this method without the blocker.
    const QSignalBlocker blocker(m_list);
    // A blank or unchanged label just gets the pool name back, without asking the pool.
    if (newName == name || newName.isEmpty()) {
        item->setText(name);
        return;
    }
    // On refusal the old label is restored and the message names the attempted name.
    if (const int result = m_pool.rename(name, newName); result != 0) {
        item->setText(name);
        showFailure(result, newName);
        return;
    }
    item->setText(newName);
    item->setData(kNameRole, newName);
    item->setToolTip(newName);
    // The cache is looked up by name, so it is rebuilt before the renamed icon's picture is
    // fetched.
    m_cache.rebuild(m_pool);
    item->setIcon(pictureOf(newName));
}

} // namespace

void RunIconManagerDialog(QWidget *parent, SystemPoolIconMgr &pool, IconImageCache &cache, UserInteraction_V &ui)
{
    // The manager's result is unused; its changes reach the pool as they are made.
    CIconPoolDlg dialog(parent, CIconPoolDlg::Kind::Manager, pool, cache, ui);
    dialog.reload({});
    dialog.exec();
}

std::optional<QString> RunIconSelectorDialog(QWidget *parent, SystemPoolIconMgr &pool, IconImageCache &cache,
                                             UserInteraction_V &ui, const QString &currentIcon)
{
    CIconPoolDlg dialog(parent, CIconPoolDlg::Kind::Selector, pool, cache, ui);
    // The current icon is preselected when it exists; an unknown name selects nothing.
    dialog.reload({currentIcon});
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString chosen = dialog.selectedIcon();
    // OK with nothing selected counts as no choice.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

} // namespace pictrail
