/*
 * Shows the upload wizard's three pages over the project's photos and runs the upload command. The
 * pages share the wizard's state through friendship: page 1 builds m_items from the ticked photos,
 * page 2 writes titles, descriptions and tags into those items, and page 3 settles the account,
 * the privacy applied to every item and the greatest side. Each page reads what the page before
 * left, so the order of pages matters. RunFlickrUpload authorises until an account can upload,
 * runs the wizard and passes its result to RunUploadJob.
 */
#include "flickr_ui/flickr_windows.h"

#include "flickr/flickr_texts.h"

#include "core/ui_text.h"
#include "document/document.h"
#include "document/flickr_upload_run.h"
#include "photo/photo_manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWizardPage>

#include <algorithm>

namespace pictrail {

namespace {

constexpr QSize kThumbnailSize(120, 90);

// The photo drawn centred on a white picture of the list's thumbnail size.
QIcon listThumbnail(CPhoto &photo)
{
    // The picture always has the full thumbnail size, so every entry in the icon grid takes the
    // same space whatever the photo's shape.
    QImage picture(kThumbnailSize, QImage::Format_RGB888);
    picture.fill(Qt::white);
    const QImage &image = photo.GetThumbnail();
    if (!image.isNull()) {
        const QImage scaled = image.scaled(kThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&picture);
        // Centring: a 120×60 scaled image is drawn at x 0 and y (90 − 60) / 2 = 15.
        painter.drawImage((kThumbnailSize.width() - scaled.width()) / 2, (kThumbnailSize.height() - scaled.height()) / 2,
                          scaled);
    }
    return QIcon(QPixmap::fromImage(picture));
}

// Both photo lists share this setup: a static icon grid with multiple selection, under the given
// object name.
QListWidget *photoList(QWidget *parent, const char *name)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setViewMode(QListView::IconMode);
    list->setIconSize(kThumbnailSize);
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    list->setSpacing(6);
    list->setWordWrap(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

// Fills `list` with an entry per photo under the progress window of the photo list; false when the
// window cannot be shown (the list then stays empty).
bool fillPhotoList(CwayMarkDoc &doc, QListWidget *list, const std::vector<CPhoto *> &photos,
                   const std::function<void(QListWidgetItem *, CPhoto &)> &dressEntry)
{
    list->clear();
    // A null window means no progress window could be shown; the list is then left empty after the
    // message.
    std::unique_ptr<ProgressWindow_V> window = doc.documentUi().startProgress(UiText(kFlickrTextPreparingList));
    if (window == nullptr) {
        doc.ui().showMessage(UiText(kTextNoProgressWindow), MessageKind::Error);
        return false;
    }
    const int total = static_cast<int>(photos.size());
    // Cancelling the progress window stops filling, so the list can hold fewer entries than
    // photos, but its rows always match the first photos in order.
    for (int i = 0; i < total && !window->cancelled(); ++i) {
        CPhoto &photo = *photos[static_cast<std::size_t>(i)];
        window->setStepText(photo.name);
        // The position runs from 100 / total up to 100; with 3 photos it shows 33, 66 and 100. The
        // max with 1 only guards an empty list, where the loop does not run.
        window->setPosition(100 * (i + 1) / std::max(total, 1));
        auto *entry = new QListWidgetItem(listThumbnail(photo), photo.name, list);
        dressEntry(entry, photo);
    }
    return true;
}

} // namespace

// Page 1: which photos go.
class CUploadSelPhotoDlg final : public QWizardPage {
public:
    // The list entries are checkable and their ticks, not the highlight, decide what goes.
    explicit CUploadSelPhotoDlg(CUploadPhotoWizard &wizard) : m_wizard(wizard)
    {
        setTitle(UiText(kFlickrTextSelectPhotos));
        setSubTitle(UiText(kFlickrTextSelectPrompt));
        m_list = photoList(this, "photos");
        auto *selectAll = new QPushButton(UiText(kFlickrTextSelectAll), this);
        selectAll->setObjectName(QStringLiteral("selectAll"));
        auto *clear = new QPushButton(UiText(kFlickrTextClearSelection), this);
        clear->setObjectName(QStringLiteral("clearSelection"));
        m_count = new QLabel(this);
        m_count->setObjectName(QStringLiteral("selectedCount"));
        auto *row = new QHBoxLayout;
        row->addWidget(m_count, 1);
        row->addWidget(selectAll);
        row->addWidget(clear);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_list, 1);
        layout->addLayout(row);

        connect(selectAll, &QPushButton::clicked, this, [this] { checkAll(Qt::Checked); });
        connect(clear, &QPushButton::clicked, this, [this] { checkAll(Qt::Unchecked); });
        // Highlighting entries ticks them.
        connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
            // Only adds ticks: un-highlighting leaves an entry ticked.
            for (QListWidgetItem *entry : m_list->selectedItems())
                entry->setCheckState(Qt::Checked);
        });
        // Every tick change, including those from the two buttons, updates the count.
        connect(m_list, &QListWidget::itemChanged, this, [this] { showCount(); });
    }

    void initializePage() override
    {
        // m_photos keeps the order of the project's photos, which is also the order of the list's
        // rows.
        m_photos.clear();
        for (const auto &photo : m_wizard.m_doc.photos().photos())
            m_photos.push_back(photo.get());
        ObjStore *store = m_wizard.m_doc.photos().store();
        // The blocker keeps itemChanged and itemSelectionChanged quiet while the entries are made
        // and ticked, so the count is shown once afterwards.
        const QSignalBlocker quiet(m_list);
        // A photo already uploaded starts unticked, so trying again after a failure sends only the rest.
        fillPhotoList(m_wizard.m_doc, m_list, m_photos, [store](QListWidgetItem *entry, CPhoto &photo) {
            // A photo counts as uploaded when the store holds an id for it; its entry then says so
            // in its text.
            const bool uploaded = UploadedPhotoId(store, photo).has_value();
            if (uploaded)
                entry->setText(UiTextWith(kFlickrTextAlreadyUploaded, photo.name));
            entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
            entry->setCheckState(uploaded ? Qt::Unchecked : Qt::Checked);
        });
        showCount();
    }

    bool validatePage() override
    {
        // Texts already given to a photo still ticked stay with it.
        std::vector<CUploadPhotoItem> items;
        // The list's rows are indices into m_photos, since both were filled in the same order.
        for (int i = 0; i < m_list->count(); ++i) {
            if (m_list->item(i)->checkState() != Qt::Checked)
                continue;
            CPhoto *photo = m_photos[static_cast<std::size_t>(i)];
            const auto earlier = std::find_if(m_wizard.m_items.begin(), m_wizard.m_items.end(),
                                              [photo](const CUploadPhotoItem &item) { return item.photo == photo; });
            // An item is looked up by photo in the items from an earlier pass through the page, so
            // going back, changing ticks and going forward keeps the texts of photos still ticked
            // and drops those of photos no longer ticked.
            items.push_back(earlier != m_wizard.m_items.end() ? *earlier : CUploadPhotoItem{photo, {}});
        }
        m_wizard.m_items = std::move(items);
        return true;
    }

private:
    void checkAll(Qt::CheckState state)
    {
        for (int i = 0; i < m_list->count(); ++i)
            m_list->item(i)->setCheckState(state);
    }

    void showCount()
    {
        int checked = 0;
        for (int i = 0; i < m_list->count(); ++i)
            checked += m_list->item(i)->checkState() == Qt::Checked ? 1 : 0;
        // Shows ticked against all entries, e.g. "2 / 3 selected".
        m_count->setText(FillCounts(UiText(kFlickrTextSelectedCount), {checked, m_list->count()}));
    }

    CUploadPhotoWizard &m_wizard;
    std::vector<CPhoto *> m_photos;
    QListWidget *m_list = nullptr;
    QLabel *m_count = nullptr;
};

// Page 2: titles, descriptions and tags, for several photos at once.
class CUploadPhotoSettingDlg final : public QWizardPage {
public:
    explicit CUploadPhotoSettingDlg(CUploadPhotoWizard &wizard) : m_wizard(wizard)
    {
        setTitle(UiText(kFlickrTextPhotoSettings));
        setSubTitle(UiText(kFlickrTextEditPrompt));
        // The list shows only the photos ticked on page 1, in the same order as the wizard's
        // items.
        m_list = photoList(this, "items");
        m_count = new QLabel(this);
        auto *form = new QFormLayout;
        const std::pair<int, const char *> fields[] = {
            {kFlickrTextTitle, "title"}, {kFlickrTextDescription, "description"}, {kFlickrTextTags, "tags"}};
        for (std::size_t f = 0; f < 3; ++f) {
            Field &field = m_fields[f];
            field.same = new QCheckBox(UiText(fields[f].first), this);
            // Each field has a "Same" box, shown when several photos are selected, and a plain
            // label, shown otherwise.
            field.same->setObjectName(QLatin1String(fields[f].second) + QStringLiteral("Same"));
            field.label = new QLabel(UiText(fields[f].first), this);
            field.edit = new QLineEdit(this);
            field.edit->setObjectName(QLatin1String(fields[f].second));
            field.label->setBuddy(field.edit);
            auto *caption = new QWidget(this);
            auto *captionRow = new QHBoxLayout(caption);
            captionRow->setContentsMargins(0, 0, 0, 0);
            captionRow->addWidget(field.same);
            captionRow->addWidget(field.label);
            form->addRow(caption, field.edit);
            // Ticking "Same" enables the edit, so a field whose selected photos disagree can be
            // overwritten on purpose.
            connect(field.same, &QCheckBox::toggled, field.edit, &QWidget::setEnabled);
            // Text is written when editing finishes; validatePage writes all fields again in case
            // the last edit never finished.
            connect(field.edit, &QLineEdit::editingFinished, this, [this, f] { writeField(f); });
        }
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_list, 1);
        layout->addWidget(m_count);
        layout->addLayout(form);
        connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { showSelection(); });
    }

    void initializePage() override
    {
        std::vector<CPhoto *> photos;
        for (const CUploadPhotoItem &item : m_wizard.m_items)
            photos.push_back(item.photo);
        // Selection signals stay quiet while the list is filled and selected, so showSelection
        // runs once on a complete list.
        const QSignalBlocker quiet(m_list);
        fillPhotoList(m_wizard.m_doc, m_list, photos, [](QListWidgetItem *, CPhoto &) {});
        // Everything starts selected: what is typed goes to every photo unless some are picked.
        m_list->selectAll();
        showSelection();
        // After the wizard has placed the focus on the page: what is typed first is the title.
        QTimer::singleShot(0, m_fields[0].edit, [edit = m_fields[0].edit] { edit->setFocus(); });
    }

    bool validatePage() override
    {
        for (std::size_t f = 0; f < 3; ++f)
            writeField(f);
        return true;
    }

private:
    struct Field {
        QCheckBox *same = nullptr;
        QLabel *label = nullptr;
        QLineEdit *edit = nullptr;
    };

    static QString &fieldOf(CUploadPhotoItem &item, std::size_t f)
    {
        // Field indices: 0 is the title, 1 the description, 2 the tags.
        return f == 0 ? item.settings.title : f == 1 ? item.settings.description : item.settings.tags;
    }

    std::vector<CUploadPhotoItem *> selectedItems()
    {
        std::vector<CUploadPhotoItem *> selected;
        // Row i is the wizard's item i; the loop stops at whichever of the two is shorter.
        for (int i = 0; i < m_list->count() && i < static_cast<int>(m_wizard.m_items.size()); ++i) {
            if (m_list->item(i)->isSelected())
                selected.push_back(&m_wizard.m_items[static_cast<std::size_t>(i)]);
        }
        return selected;
    }

    void showSelection()
    {
        const std::vector<CUploadPhotoItem *> selected = selectedItems();
        m_count->setText(FillCounts(UiText(kFlickrTextSelectedCount), {static_cast<int>(selected.size()), m_list->count()}));
        const bool several = selected.size() > 1;
        for (std::size_t f = 0; f < 3; ++f) {
            std::vector<QString> values;
            for (CUploadPhotoItem *item : selected)
                values.push_back(fieldOf(*item, f));
            // CommonText gives the text shown for the selected values and whether they agree.
            const CommonText_S common = CommonText(values);
            Field &field = m_fields[f];
            field.edit->setText(common.text);
            field.same->setVisible(several);
            field.label->setVisible(!several);
            field.same->setChecked(common.agrees);
            // One photo can always be edited; several only when they agree or "Same" is ticked.
            // Setting the tick above already enables or disables through its connection, and this
            // line settles the final state, including an empty selection.
            field.edit->setEnabled(!selected.empty() && (!several || common.agrees));
        }
    }

    void writeField(std::size_t f)
    {
        Field &field = m_fields[f];
        // A disabled edit means the selected photos disagree or none is selected; nothing is
        // written then, so differing titles survive.
        if (!field.edit->isEnabled())
            return;
        for (CUploadPhotoItem *item : selectedItems())
            fieldOf(*item, f) = field.edit->text();
    }

    CUploadPhotoWizard &m_wizard;
    QListWidget *m_list = nullptr;
    QLabel *m_count = nullptr;
    Field m_fields[3];
};

// Page 3: the account, the privacy and the size of the uploaded pictures.
class CUploadGlobalSettingDlg final : public QWizardPage {
public:
    explicit CUploadGlobalSettingDlg(CUploadPhotoWizard &wizard) : m_wizard(wizard)
    {
        setTitle(UiText(kFlickrTextAccountSettings));
        m_account = new QComboBox(this);
        m_account->setObjectName(QStringLiteral("account"));
        // The combo's entries follow the accounts' order, and page 3 matches the chosen entry back
        // by user name.
        for (const CFlickrAuth_C &account : wizard.m_accounts.accounts)
            m_account->addItem(account.username);
        // The account named active is preselected; the match is exact and case-sensitive.
        m_account->setCurrentIndex(
            m_account->findText(wizard.m_accounts.activeName, Qt::MatchExactly | Qt::MatchCaseSensitive));
        m_public = new QRadioButton(UiText(kFlickrTextPublic), this);
        m_public->setObjectName(QStringLiteral("public"));
        m_private = new QRadioButton(UiText(kFlickrTextPrivate), this);
        m_private->setObjectName(QStringLiteral("private"));
        m_friends = new QCheckBox(UiText(kFlickrTextFriends), this);
        m_friends->setObjectName(QStringLiteral("friends"));
        m_family = new QCheckBox(UiText(kFlickrTextFamily), this);
        m_family->setObjectName(QStringLiteral("family"));
        // Public starts checked; the friends and family boxes start ticked but are enabled only
        // while Private is checked.
        m_public->setChecked(true);
        for (QCheckBox *box : {m_friends, m_family}) {
            box->setChecked(true);
            box->setEnabled(false);
            connect(m_private, &QRadioButton::toggled, box, &QWidget::setEnabled);
        }
        m_size = new QComboBox(this);
        m_size->setObjectName(QStringLiteral("size"));
        // Each size entry carries its greatest side as data; the test's sixth entry carries -1.
        for (const UploadSizeChoice_S &choice : kUploadSizeChoices)
            m_size->addItem(UiText(choice.textId), choice.greatestSide);
        m_size->setCurrentIndex(kDefaultUploadSizeChoice);

        auto *privacy = new QVBoxLayout;
        privacy->addWidget(m_public);
        privacy->addWidget(m_private);
        auto *shares = new QVBoxLayout;
        shares->setContentsMargins(24, 0, 0, 0);
        shares->addWidget(m_friends);
        shares->addWidget(m_family);
        privacy->addLayout(shares);
        auto *form = new QFormLayout(this);
        form->addRow(UiText(kFlickrTextAccountName), m_account);
        form->addRow(UiText(kFlickrTextPrivacy), privacy);
        form->addRow(new QLabel(UiText(kFlickrTextSizes), this));
        form->addRow(m_size);
    }

    bool validatePage() override
    {
        const QString chosen = m_account->currentText();
        for (const CFlickrAuth_C &account : m_wizard.m_accounts.accounts) {
            // The account whose user name matches the chosen entry becomes the wizard's account.
            if (account.username == chosen)
                m_wizard.m_account = account;
        }
        // The privacy goes to every item at once; Private with neither friends nor family leaves
        // all three flags off.
        ApplyPrivacy(m_wizard.m_items, m_public->isChecked(), m_friends->isChecked(), m_family->isChecked());
        m_wizard.m_greatestSide = m_size->currentData().toInt();
        return true;
    }

private:
    CUploadPhotoWizard &m_wizard;
    QComboBox *m_account = nullptr;
    QRadioButton *m_public = nullptr;
    QRadioButton *m_private = nullptr;
    QCheckBox *m_friends = nullptr;
    QCheckBox *m_family = nullptr;
    QComboBox *m_size = nullptr;
};

CUploadPhotoWizard::CUploadPhotoWizard(QWidget *parent, CwayMarkDoc &doc, const FlickrAccounts_S &accounts)
    : QWizard(parent), m_doc(doc), m_accounts(accounts)
{
    setWindowTitle(UiText(kTextUploadToFlickr));
    setWizardStyle(QWizard::ClassicStyle);
    // The wizard owns the pages it adds; each page keeps a reference to the wizard for the shared
    // state.
    setOption(QWizard::NoBackButtonOnStartPage);
    addPage(new CUploadSelPhotoDlg(*this));
    addPage(new CUploadPhotoSettingDlg(*this));
    addPage(new CUploadGlobalSettingDlg(*this));
    resize(640, 520);
}

void RunFlickrUpload(QWidget *parent, CwayMarkDoc &doc, SecretStore_V &secrets, OpenInBrowser open)
{
    FlickrAccounts_S accounts = LoadFlickrAccounts(secrets);
    // Each authorisation saves to the store, so the accounts are loaded again before checking;
    // cancelling or failing the authorisation ends the command.
    while (NeedsAuthorisation(accounts)) {
        if (!RunFlickrAuthorisation(parent, secrets, open))
            return;
        accounts = LoadFlickrAccounts(secrets);
    }
    CUploadPhotoWizard wizard(parent, doc, accounts);
    // Cancel or an empty selection means no upload at all.
    if (wizard.exec() != QDialog::Accepted || wizard.items().empty())
        return;

    RunUploadJob(doc, wizard.items(), wizard.account(), wizard.greatestSide(), secrets);
}

} // namespace pictrail
