/*
 * Checks the upload wizard's rules for shared texts and privacy, the keeping of authorised
 * accounts with their tokens held in a secrets store, and FlickrUploadJob sending real JPEG files
 * to FakeFlickrService. The account tests redirect both settings paths into a temporary folder and
 * use MemorySecrets, whose refuse flag makes saving tokens fail. The job tests build GPS-tagged
 * photos backed by an ObjStore and run the job with a progress recorder. They then check what the
 * fake received, what the store recorded and each failed photo's message.
 */
#include "fake_flickr_service.h"
#include "memory_secrets.h"
#include "flickr/flickr_texts.h"
#include "flickr/flickr_upload.h"

#include "imaging/photo_files.h"
#include "photo/photo_manager.h"
#include "store/obj_store.h"

#include "testsupport/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSettings>

#include <gtest/gtest.h>

namespace pictrail {
namespace {

using testing::FakeFlickrService;

// CommonText skips empty values. It returns the text and agrees when all non-empty values match or
// there are none; otherwise it gives an empty text that disagrees.
TEST(TheUploadWizardRules, showTheTextTheSelectedPhotosShare)
{
    struct Case {
        std::vector<QString> values;
        QString text;
        bool agrees;
    };
    const Case cases[] = {
        {{"A", "B"}, "", false},      // they disagree: empty, the box unticked
        {{"A", "A"}, "A", true},      // they agree: shown, the box ticked
        {{"", "A", "", "A"}, "A", true}, // empty ones do not count
        {{"A", "", "B"}, "", false},
        {{"", ""}, "", true},
        {{}, "", true},
    };
    for (const Case &c : cases) {
        const CommonText_S common = CommonText(c.values);
        EXPECT_EQ(common.text, c.text);
        EXPECT_EQ(common.agrees, c.agrees);
    }
}

TEST(TheUploadWizardRules, giveFriendsAndFamilyOnlyToPrivatePhotos)
{
    // ApplyPrivacy sets every item; a public photo gets neither friend nor family even when both
    // are asked for.
    std::vector<CUploadPhotoItem> items(2);
    ApplyPrivacy(items, true, true, true);
    EXPECT_TRUE(items[0].settings.isPublic);
    EXPECT_FALSE(items[0].settings.isFriend || items[0].settings.isFamily);
    ApplyPrivacy(items, false, false, false);
    EXPECT_FALSE(items[1].settings.isPublic || items[1].settings.isFriend || items[1].settings.isFamily);
    // For a private photo, friend and family follow their arguments one by one.
    ApplyPrivacy(items, false, true, false);
    EXPECT_TRUE(items[1].settings.isFriend);
    EXPECT_FALSE(items[1].settings.isFamily);
}

using testing::MemorySecrets;

// Builds an account with a fixed id, full name and write permission; only the username, token and
// secret vary.
CFlickrAuth_C account(const char *username, const char *token, const char *secret = "")
{
    return {QStringLiteral("1@N01"), QString::fromUtf8(username), QStringLiteral("Full Name"), QString::fromUtf8(token),
            QStringLiteral("write"), QString::fromUtf8(secret)};
}

class TheAccounts : public ::testing::Test {
protected:
    pictrail::testing::TempDir dir;
    MemorySecrets secrets;

    void SetUp() override
    {
        // Both user and system settings go to subfolders of the temporary folder, so the tests
        // touch no real settings and the file scan below sees everything that was written.
        const QString folder = QString::fromStdString(dir.path().string());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder + QStringLiteral("/user"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder + QStringLiteral("/system"));
    }
};

TEST_F(TheAccounts, renewTheTokenOfAnAccountAuthorisedAgainAndKeepItsPlace)
{
    FlickrAccounts_S accounts;
    // With no account, authorisation is needed.
    EXPECT_TRUE(NeedsAuthorisation(accounts));
    AddAuthorisedAccount(accounts, account("alice", "T1"));
    AddAuthorisedAccount(accounts, account("bob", "T2"));
    // Authorising alice again replaces her entry in place, so there are still two accounts, alice
    // stays first with the new token and secret, and she becomes the active one.
    AddAuthorisedAccount(accounts, account("alice", "T3", "S3"));
    ASSERT_EQ(accounts.accounts.size(), 2u);
    EXPECT_EQ(accounts.accounts[0], account("alice", "T3", "S3"));
    EXPECT_EQ(accounts.activeName, QStringLiteral("alice"));
    EXPECT_FALSE(NeedsAuthorisation(accounts));
    EXPECT_TRUE(SaveAccountsKeepingTokens(accounts, secrets));
    // Saving and then loading through the same secrets store returns the accounts with their
    // tokens.
    EXPECT_EQ(LoadFlickrAccounts(secrets).accounts, accounts.accounts);
}

TEST_F(TheAccounts, tellWhenTheKeyringKeepsNoTokenAndNeverWriteOneToTheSettingsFile)
{
    FlickrAccounts_S accounts;
    AddAuthorisedAccount(accounts, account("alice", "SECRET-TOKEN-1", "SECRET-2"));
    // The secrets store now refuses, so saving reports failure and the loaded account has no
    // token.
    secrets.refuse = true;
    EXPECT_FALSE(SaveAccountsKeepingTokens(accounts, secrets));
    EXPECT_TRUE(NeedsAuthorisation(LoadFlickrAccounts(secrets)));
    // Every file under the temporary folder, settings included, is read as bytes to show that
    // neither token nor secret was written there; both begin with SECRET-.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (entry.is_regular_file()) {
            const std::vector<std::uint8_t> bytes = pictrail::testing::readBytes(entry.path());
            const std::string text(bytes.begin(), bytes.end());
            EXPECT_EQ(text.find("SECRET-"), std::string::npos) << entry.path();
        }
    }
}

TEST_F(TheAccounts, loseTheTokenTheServiceRefusedAndAskForAuthorisationAgain)
{
    FlickrAccounts_S accounts;
    AddAuthorisedAccount(accounts, account("alice", "T1", "S1"));
    AddAuthorisedAccount(accounts, account("bob", "T2", "S2"));
    ASSERT_TRUE(SaveAccountsKeepingTokens(accounts, secrets));
    // Only bob's token and secret are cleared; alice keeps hers and both accounts stay in their
    // order.
    MarkAuthorisationExpired(QStringLiteral("bob"), secrets);
    const FlickrAccounts_S stored = LoadFlickrAccounts(secrets);
    ASSERT_EQ(stored.accounts.size(), 2u);
    EXPECT_EQ(stored.accounts[0], account("alice", "T1", "S1"));
    EXPECT_EQ(stored.accounts[1], account("bob", "", ""));
    EXPECT_EQ(stored.activeName, QStringLiteral("bob"));
    EXPECT_TRUE(NeedsAuthorisation(stored));
    // 98 counts as a refused authorisation and 5 does not.
    EXPECT_TRUE(IsAuthorisationRefusal(98));
    EXPECT_FALSE(IsAuthorisationRefusal(5));
}

// A progress window that records what it was told and presses cancel when asked to.
struct RecordedProgress final : UploadProgress_V {
    // Each show adds one line of the form name | done/total.
    std::vector<QString> lines;
    // The number of shows after which cancel is reported; -1 never cancels.
    int cancelAfterShows = -1;
    void show(const QString &photoName, int done, int total) override
    {
        lines.push_back(QStringLiteral("%1 | %2/%3").arg(photoName).arg(done).arg(total));
    }
    // Reports cancel from the moment the recorded lines reach cancelAfterShows.
    bool cancelled() override { return cancelAfterShows >= 0 && static_cast<int>(lines.size()) >= cancelAfterShows; }
};

class AnUploadJob : public ::testing::Test {
protected:
    pictrail::testing::TempDir dir;
    FakeFlickrService fake;
    // Opened in the temporary folder; SetUp stops the test if opening failed.
    std::unique_ptr<ObjStore> store = ObjStore::open(QString::fromStdString((dir.path() / "zvuser.poi").string()));
    // Owns the photos. Items hold raw pointers to them, which stay valid as the vector grows
    // because only the unique_ptr values move, not the photos.
    std::vector<std::unique_ptr<CPhoto>> photos;
    RecordedProgress progress;

    void SetUp() override
    {
        ASSERT_NE(store, nullptr);
        RegisterFlickrTexts();
    }

    // Saves a solid-colour JPEG of the given size, tags it with a fixed GPS position, wraps it in
    // a CPhoto backed by the store, and returns an upload item with the given title.
    CUploadPhotoItem photo(const char *name, int width, int height, const char *title = "")
    {
        const QString path = QString::fromStdString((dir.path() / name).string());
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(qRgb(40, 120, 200));
        EXPECT_TRUE(image.save(path, "JPEG"));
        EXPECT_EQ(WriteGpsTags(path, 25.033, 121.565, 12.0), PhotoWrite::Ok);
        photos.push_back(std::make_unique<CPhoto>(path, 0, 0, store.get(), nullptr));
        CUploadPhotoItem item;
        item.photo = photos.back().get();
        item.settings.title = QString::fromUtf8(title);
        return item;
    }

    // Runs a fresh job on each call. The default account's token and secret are the access token
    // the fake accepts, and a greatestSide of -1 sends the original file.
    UploadOutcome_S upload(const std::vector<CUploadPhotoItem> &items, int greatestSide,
                           const CFlickrAuth_C &who = account("walker", "ACC-1", "ACCSECRET"))
    {
        return FlickrUploadJob(fake.service(), who, greatestSide).run(items, store.get(), progress);
    }

    // The uploaded picture, read back from the bytes the service received.
    static QSize sizeOf(const QByteArray &bytes)
    {
        // Reads the picture's size straight from the bytes in memory, with no file.
        QBuffer buffer;
        buffer.setData(bytes);
        return QImageReader(&buffer).size();
    }
};

TEST_F(AnUploadJob, sendsReducedCopiesThatKeepTheirPositionAndRecordsWhereTheyAre)
{
    const std::vector<CUploadPhotoItem> items{photo("wide.jpg", 2000, 1500, "Taipei 101"), photo("tall.jpg", 1500, 2000),
                                              photo("small.jpg", 500, 400)};
    // With 800 as the greatest side, 2000×1500 scales by 0.4 to 800×600 and 1500×2000 to 600×800,
    // while 500×400, already smaller, is sent at its own size.
    const UploadOutcome_S outcome = upload(items, 800);
    EXPECT_EQ(outcome.uploaded, 3);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_EQ(fake.badSignatures, 0);
    ASSERT_EQ(fake.photos.size(), 3u);
    EXPECT_EQ(sizeOf(fake.photos[0]), QSize(800, 600));
    EXPECT_EQ(sizeOf(fake.photos[1]), QSize(600, 800));
    EXPECT_EQ(sizeOf(fake.photos[2]), QSize(500, 400));

    // The copy carries the photo's position.
    const QString received = QString::fromStdString((dir.path() / "received.jpg").string());
    // The received bytes are written back to a file so that CPhoto can read the GPS tags from
    // them.
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fake.photos[0]);
    file.close();
    const CPhoto copy(received, 0, 0, nullptr, nullptr);
    EXPECT_TRUE(copy.positionInFile);
    EXPECT_NEAR(copy.fileLatitude, 25.033, 1.0 / 3600); // the tags hold whole seconds

    // The store records the photo id and its medium picture address for the uploaded photo.
    const auto recorded = store->flickrPhotoOf(items[0].photo->photoObject);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->second, QStringLiteral("http://s/%1.jpg").arg(recorded->first));
    EXPECT_EQ(UploadedPhotoId(store.get(), *items[2].photo), QStringLiteral("4703"));
    // Progress is shown before each photo with the count already done, and once more at the end
    // with an empty name and 3/3.
    EXPECT_EQ(progress.lines, (std::vector<QString>{"wide.jpg | 0/3", "tall.jpg | 1/3", "small.jpg | 2/3", " | 3/3"}));
    // Nothing stays behind in the temporary folder.
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QStringLiteral("pictrail-upload-*")}, QDir::AllEntries).isEmpty());
}

TEST_F(AnUploadJob, sendsTheFileItselfAtFullSize)
{
    const CUploadPhotoItem item = photo("full.jpg", 900, 700);
    QFile original(item.photo->path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // A greatest side of -1 sends the file unchanged, byte for byte.
    EXPECT_EQ(upload({item}, -1).uploaded, 1);
    EXPECT_EQ(fake.lastPhoto, original.readAll());
}

TEST_F(AnUploadJob, tellsEachPhotosFailureAndSendsTheOthers)
{
    // The title REFUSE makes the fake reject that upload with code 5.
    std::vector<CUploadPhotoItem> items{photo("gone.jpg", 300, 200), photo("refused.jpg", 300, 200, "REFUSE"),
                                        photo("fine.jpg", 300, 200)};
    // Deleting the first file makes it fail to open.
    ASSERT_TRUE(QFile::remove(items[0].photo->path));
    const UploadOutcome_S outcome = upload(items, 800);
    EXPECT_EQ(outcome.uploaded, 1);
    ASSERT_EQ(outcome.failures.size(), 2u);
    EXPECT_EQ(outcome.failures[0].photoName, QStringLiteral("gone.jpg"));
    EXPECT_EQ(outcome.failures[0].message, QStringLiteral("Failed to open image file!"));
    // The service's refusal is wrapped in the job's own message, together with the service's code
    // and text.
    EXPECT_EQ(outcome.failures[1].message,
              QStringLiteral("Failed to upload photos to Flickr!\nFlickr says: Upload failed (err code: 5, Filetype was "
                             "not recognised)"));
    // Nothing is recorded for a photo that did not go up.
    EXPECT_FALSE(UploadedPhotoId(store.get(), *items[0].photo));
    EXPECT_FALSE(UploadedPhotoId(store.get(), *items[1].photo));
    EXPECT_TRUE(UploadedPhotoId(store.get(), *items[2].photo));

    fake.mode = FakeFlickrService::Mode::Refuse;
    // When the fake refuses at the HTTP level, the failure reads as no response.
    const UploadOutcome_S unanswered = upload({items[2]}, 800);
    ASSERT_EQ(unanswered.failures.size(), 1u);
    EXPECT_EQ(unanswered.failures[0].message, QStringLiteral("Server no response!"));
}

TEST_F(AnUploadJob, stopsBetweenPhotosWhenCancelledAndWhenTheTokenIsRefused)
{
    const std::vector<CUploadPhotoItem> items{photo("a.jpg", 300, 200), photo("b.jpg", 300, 200), photo("c.jpg", 300, 200)};
    // Cancel is reported after the first show, yet the first photo still goes up, so the check
    // falls between photos.
    progress.cancelAfterShows = 1;
    const UploadOutcome_S cancelled = upload(items, 800);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.uploaded, 1);
    // Only the first photo reached the fake.
    EXPECT_EQ(fake.photos.size(), 1u);

    progress.cancelAfterShows = -1;
    // A revoked token marks the outcome as refused and leaves nothing uploaded.
    const UploadOutcome_S refused = upload(items, 800, account("walker", "REVOKED", "ACCSECRET"));
    EXPECT_TRUE(refused.authorisationRefused);
    EXPECT_EQ(refused.uploaded, 0);
    EXPECT_EQ(fake.photos.size(), 2u); // the first refusal ends the job
}

} // namespace
} // namespace pictrail
