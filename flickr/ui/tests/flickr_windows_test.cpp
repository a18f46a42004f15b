/*
 * Tests the authorisation dialog, the upload wizard and the whole upload command against a fake
 * photo service on this machine, with the secrets held in memory. The fixture points the program's
 * service hosts at the fake and plays the browser: it records every page opened and, for consent
 * pages, fetches them so the redirect reaches the dialog's listener. Dialogs opened from within
 * the code under test are driven through whenDialogOpens handlers, which must be armed before the
 * call that opens them.
 */
#include "fake_flickr_service.h"
#include "flickr_ui/flickr_windows.h"

#include "document_fixture.h"
#include "memory_secrets.h"

#include "testsupport/dialog_driver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace pictrail {
namespace {

using testing::FakeFlickrService;

using testing::MemorySecrets;

template <class Widget>
Widget *control(QWidget &window, const char *name)
{
    // Looks controls up by the object names the windows give them; a missing name fails the test
    // and returns null.
    auto *found = window.findChild<Widget *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A project with photos, the photo service faked on this machine, and the browser played by the test.
class TheFlickrWindows : public ADocument {
protected:
    FakeFlickrService fake;
    MemorySecrets secrets;
    // The order matters: the consent page comes first, the account's map page second.
    QStringList opened; // the pages shown in the browser
    bool browserFollows = true; // the browser goes to the page (and so comes back from the consent page)
    // Used as the browser that follows the consent page's redirects back to the dialog's listener.
    QNetworkAccessManager browser;

    void SetUp() override
    {
        ADocument::SetUp();
        RegisterFlickrUiTexts();
        newProject(QStringLiteral("Trip"));
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvane Applications"),
                           QStringLiteral("Pictrail"));
        const QString host = fake.service().restEndpoint.section(QLatin1Char('/'), 0, 2);
        for (const char *key : {"FlickrWebHost", "FlickrApiHost", "FlickrUploadHost"})
            settings.setValue(QStringLiteral("OptionsSetting/") + QLatin1String(key), host);
    }

    OpenInBrowser browserOpener()
    {
        return [this](const QUrl &page) {
            opened << page.toString();
            // Only consent pages are fetched, and only while browserFollows is set; with it off,
            // the OAuth dialog has to wait for a typed code.
            if (browserFollows && page.path().endsWith(QLatin1String("/authorize"))) {
                QNetworkRequest request(page);
                // Redirects are followed as long as they do not go from https to http, so the
                // consent page's redirect to the local listener is taken.
                request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
                browser.get(request);
            }
            return true;
        };
    }

    void addPhotos(std::initializer_list<const char *> names)
    {
        QStringList files;
        int minute = 0;
        for (const char *name : names)
            files << photoAt(fixes[static_cast<std::size_t>(10 * ++minute)], QString::fromLatin1(name));
        // The queued list answers the file dialog that the add-photos command opens.
        ui.openFiles.push_back(files);
        ASSERT_EQ(doc->runCommand(kCmdAddPhotosFromFiles), CommandOutcome::Done);
    }

    static void waitUntil(const std::function<bool()> &done)
    {
        // Waits up to 500 × 10 ms, about five seconds, while events keep being processed.
        for (int i = 0; i < 500 && !done(); ++i)
            QTest::qWait(10);
    }
};

TEST_F(TheFlickrWindows, authoriseAnAccountWhenTheBrowserComesBackByItself)
{
    // Authorisation number 0 selects OAuth.
    CFlickrAuthDlg dialog(nullptr, FlickrServiceFromOptions(), 0, secrets, browserOpener());
    dialog.show();
    auto *next = control<QPushButton>(dialog, "next");
    EXPECT_EQ(next->text(), QStringLiteral("Authorize..."));
    next->click();
    // The consent page sends the browser back to the program, which takes the token on its own.
    waitUntil([&] { return dialog.account().has_value(); });
    ASSERT_TRUE(dialog.account());
    EXPECT_EQ(dialog.account()->username, QStringLiteral("walker"));
    EXPECT_EQ(control<QLabel>(dialog, "firstLine")->text().left(30), QStringLiteral("Please go to your Flick map vi"));
    EXPECT_EQ(next->text(), QStringLiteral("Continue"));
    ASSERT_EQ(opened.size(), 2);
    // The map page holds the account's id percent-encoded, "@" becoming "%40".
    EXPECT_TRUE(opened[1].endsWith(QStringLiteral("/12037949754%40N01/map/"))) << opened[1].toStdString();
    // Enter takes the last step, wherever the steps before left the focus.
    ASSERT_NE(dialog.focusWidget(), nullptr);
    // After the callback's step the focus is on the button again, so Enter presses it and accepts.
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const FlickrAccounts_S stored = LoadFlickrAccounts(secrets);
    ASSERT_EQ(stored.accounts.size(), 1u);
    EXPECT_EQ(stored.accounts[0].token, QStringLiteral("ACC-1"));
    EXPECT_EQ(stored.accounts[0].tokenSecret, QStringLiteral("ACCSECRET"));
    EXPECT_EQ(stored.activeName, QStringLiteral("walker"));
    EXPECT_EQ(fake.badSignatures, 0);
}

TEST_F(TheFlickrWindows, authoriseWithTheCodeTypedAndWithTheLegacyFrob)
{
    // With the browser not following, the OAuth dialog falls back on the code typed in its field.
    browserFollows = false;
    {
        CFlickrAuthDlg dialog(nullptr, FlickrServiceFromOptions(), 0, secrets, browserOpener());
        dialog.show();
        auto *next = control<QPushButton>(dialog, "next");
        next->click();
        EXPECT_EQ(next->text(), QStringLiteral("Complete"));
        EXPECT_TRUE(control<QLineEdit>(dialog, "verifier")->isVisible());
        // Spaces around the code test the trimming in takeToken.
        control<QLineEdit>(dialog, "verifier")->setText(QStringLiteral(" VER-1 "));
        next->click();
        ASSERT_TRUE(dialog.account());
        EXPECT_EQ(dialog.account()->token, QStringLiteral("ACC-1"));
    }
    {
        // Number 1 selects the frob calls: no code field, and the consent page is the service's
        // own auth address.
        CFlickrAuthDlg dialog(nullptr, FlickrServiceFromOptions(), 1, secrets, browserOpener());
        dialog.show();
        auto *next = control<QPushButton>(dialog, "next");
        next->click();
        EXPECT_FALSE(control<QLineEdit>(dialog, "verifier")->isVisible());
        EXPECT_TRUE(opened.last().contains(QStringLiteral("/services/auth/?api_key="))) << opened.last().toStdString();
        next->click();
        ASSERT_TRUE(dialog.account());
    }
    // Authorising the same account again renews its token rather than adding a second one.
    const FlickrAccounts_S stored = LoadFlickrAccounts(secrets);
    ASSERT_EQ(stored.accounts.size(), 1u);
    // The second authorisation of the same account replaced its token, and the frob token has no
    // secret.
    EXPECT_EQ(stored.accounts[0].token, QStringLiteral("TOKEN-1"));
    EXPECT_TRUE(stored.accounts[0].tokenSecret.isEmpty());
}

TEST_F(TheFlickrWindows, closeTheAuthorisationWithAMessageWhenTheServiceFailsAndSaveNothing)
{
    // In this mode the fake refuses the calls, and the first step already fails in both modes.
    fake.mode = FakeFlickrService::Mode::Refuse;
    for (const int authorisation : {0, 1}) {
        CFlickrAuthDlg dialog(nullptr, FlickrServiceFromOptions(), authorisation, secrets, browserOpener());
        dialog.show();
        QString told;
        // The handler reads the message box's text and closes it, so fail() can go on to reject
        // the dialog.
        pictrail::testing::whenDialogOpens([&told](QDialog &box) {
            told = static_cast<QMessageBox &>(box).text();
            box.accept();
        });
        control<QPushButton>(dialog, "next")->click();
        // OAuth reports a refused request; the frob call reports no response.
        EXPECT_EQ(told, authorisation == 0 ? QStringLiteral("Failed to do Flickr authorization!")
                                           : QStringLiteral("Server no response!"));
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // No consent page was opened and no account was saved in either mode.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(LoadFlickrAccounts(secrets).accounts.empty());
}

TEST_F(TheFlickrWindows, editTheTextsSeveralPhotosShareAndTheirPrivacy)
{
    addPhotos({"a.jpg", "b.jpg", "c.jpg"});
    FlickrAccounts_S accounts;
    accounts.accounts = {{"1@N01", "walker", "Ann", "ACC-1", "write", "ACCSECRET"}};
    accounts.activeName = QStringLiteral("walker");
    // A photo uploaded before starts unticked.
    ObjStore *store = doc->photos().store();
    // Giving the third photo an id in the store marks it as uploaded.
    store->setFlickrPhoto(doc->photos().photos()[2]->photoObject, QStringLiteral("4700"), QString());

    CUploadPhotoWizard wizard(nullptr, *doc, accounts);
    wizard.show();
    auto *choices = control<QListWidget>(wizard, "photos");
    ASSERT_EQ(choices->count(), 3);
    EXPECT_EQ(choices->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(choices->item(2)->text(), QStringLiteral("c.jpg (already on Flickr)"));
    EXPECT_EQ(control<QLabel>(wizard, "selectedCount")->text(), QStringLiteral("2 / 3 selected"));
    // Leaving page 1 runs its validatePage, which builds the wizard's items from the two ticked
    // photos.
    wizard.next();
    ASSERT_EQ(wizard.items().size(), 2u);

    auto *items = control<QListWidget>(wizard, "items");
    auto *title = control<QLineEdit>(wizard, "title");
    auto *same = control<QCheckBox>(wizard, "titleSame");
    auto typeTitle = [&](int entry, const QString &text) {
        items->clearSelection();
        items->item(entry)->setSelected(true);
        title->setText(text);
        // Emitting editingFinished by hand writes the text to the selected photo, as leaving the
        // field would.
        emit title->editingFinished();
    };
    typeTitle(0, QStringLiteral("A"));
    typeTitle(1, QStringLiteral("B"));
    items->selectAll();
    // Two differing titles: the edit is empty, "Same" unticked and the edit disabled.
    EXPECT_TRUE(title->text().isEmpty());
    EXPECT_FALSE(same->isChecked());
    EXPECT_FALSE(title->isEnabled());
    // Ticking "Same" enables the edit through the box's connection.
    same->setChecked(true);
    EXPECT_TRUE(title->isEnabled());
    title->setText(QStringLiteral("C"));
    emit title->editingFinished();
    // Selecting again runs showSelection, which now finds both titles agree on "C".
    items->clearSelection();
    items->selectAll();
    EXPECT_EQ(title->text(), QStringLiteral("C"));
    EXPECT_TRUE(same->isChecked());

    wizard.next();
    control<QRadioButton>(wizard, "private")->setChecked(true);
    control<QCheckBox>(wizard, "friends")->setChecked(false);
    control<QCheckBox>(wizard, "family")->setChecked(false);
    EXPECT_EQ(control<QComboBox>(wizard, "size")->currentText(), QStringLiteral("1280 pixels"));
    control<QComboBox>(wizard, "size")->setCurrentIndex(5);
    // Runs page 3's validatePage, which fills the account, the privacy and the greatest side.
    ASSERT_TRUE(wizard.validateCurrentPage());
    for (const CUploadPhotoItem &item : wizard.items()) {
        EXPECT_EQ(item.settings.title, QStringLiteral("C"));
        EXPECT_FALSE(item.settings.isPublic || item.settings.isFriend || item.settings.isFamily);
    }
    EXPECT_EQ(wizard.greatestSide(), -1);
    EXPECT_EQ(wizard.account().username, QStringLiteral("walker"));
}

TEST_F(TheFlickrWindows, leadFromAuthorisationThroughTheWizardToPhotosOnTheService)
{
    addPhotos({"a.jpg", "b.jpg", "c.jpg"});
    // No account yet: the command starts with the authorisation, then the wizard.
    pictrail::testing::whenDialogOpens([this](QDialog &authorisation) {
        auto *next = control<QPushButton>(authorisation, "next");
        next->click();
        // The browser's return takes the token in the background; the button reads "Continue" once
        // it has.
        waitUntil([next] { return next->text() == QStringLiteral("Continue"); });
        pictrail::testing::whenDialogOpens([](QDialog &dialog) {
            auto &wizard = static_cast<QWizard &>(dialog);
            wizard.next();
            wizard.next();
            wizard.button(QWizard::FinishButton)->click();
        });
        next->click();
    });
    RunFlickrUpload(nullptr, *doc, secrets, browserOpener());

    // All three photos reached the fake and the store now holds an id for each.
    EXPECT_EQ(fake.photos.size(), 3u);
    EXPECT_EQ(fake.badSignatures, 0);
    for (const auto &photo : doc->photos().photos())
        EXPECT_TRUE(UploadedPhotoId(doc->photos().store(), *photo)) << photo->name.toStdString();
    EXPECT_EQ(ui.results.last(), QStringLiteral("3 of 3 photos uploaded to Flickr."));
    EXPECT_EQ(ui.progressTitles.last(), QStringLiteral("Uploading photos to Flickr..."));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();

    // The service no longer takes the token: the account has to be authorised again.
    FlickrAccounts_S accounts = LoadFlickrAccounts(secrets);
    // A token the fake does not know stands for an authorisation the service has withdrawn; the
    // account still looks able to upload, so no authorisation dialog opens.
    accounts.accounts[0].token = QStringLiteral("REVOKED");
    SaveFlickrAccounts(accounts.accounts, accounts.activeName, secrets);
    pictrail::testing::whenDialogOpens([](QDialog &dialog) {
        auto &wizard = static_cast<QWizard &>(dialog);
        // Every photo is already uploaded and starts unticked, so all are ticked to have something
        // to send.
        control<QPushButton>(wizard, "selectAll")->click();
        wizard.next();
        wizard.next();
        wizard.button(QWizard::FinishButton)->click();
    });
    RunFlickrUpload(nullptr, *doc, secrets, browserOpener());
    ASSERT_FALSE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.messages.last().startsWith(QStringLiteral("Flickr no longer accepts the authorization of the account walker")));
    // After the refusal the stored account needs authorising again.
    EXPECT_TRUE(NeedsAuthorisation(LoadFlickrAccounts(secrets)));
}

} // namespace
} // namespace pictrail
