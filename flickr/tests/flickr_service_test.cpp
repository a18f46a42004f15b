/*
 * Runs the Flickr client through real HTTP requests against FakeFlickrService, which records the
 * calls it gets, the last upload's fields and photo, and how many signatures it rejected. The
 * tests cover frob-and-token authorisation followed by uploads, the return codes for refusals,
 * missing files and network trouble, the OAuth flow with an injected nonce and clock, and the
 * refusal of a wrong shared secret. Each test gets a fresh fixture, so counters such as
 * badSignatures start at zero.
 */
#include "fake_flickr_service.h"
#include "flickr/flickr_http.h"

#include "testsupport/testsupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace pictrail {
namespace {

using testing::FakeFlickrService;

// Members are initialised in declaration order, so fake and http must stay above client, which
// takes the fake's service description and the HTTP object when it is built.
class AFlickrClient : public ::testing::Test {
protected:
    FakeFlickrService fake;
    QtFlickrHttp http{2000};
    FlickrRest client{fake.service(), http};
    pictrail::testing::TempDir dir;

    // Writes a small photo into the temporary folder and returns its path; EXPECT is used because
    // an ASSERT cannot appear in a function that returns a value.
    QString photo(const char *name, const QByteArray &bytes = QByteArray("\xFF\xD8 photo \xFF\xD9", 11))
    {
        const QString path = QString::fromStdString((dir.path() / name).string());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

TEST_F(AFlickrClient, authorisesAnAccountAndUploadsPhotosWithTheirMediumPicture)
{
    // Authorisation runs in order: GetFrob stores the frob, MakeAuthUrl builds the sign-in address
    // from it, and GetToken exchanges it for the account.
    ASSERT_EQ(client.GetFrob(), 0);
    EXPECT_EQ(client.frob(), QStringLiteral("FROB-1"));
    const QString address = client.MakeAuthUrl();
    EXPECT_TRUE(address.startsWith(fake.service().authPage + QStringLiteral("?api_key=")));
    EXPECT_TRUE(address.contains(QStringLiteral("&perms=write&frob=FROB-1&api_sig=")));

    CFlickrAuth_C account;
    ASSERT_EQ(client.GetToken(account), 0);
    EXPECT_EQ(account.token, QStringLiteral("TOKEN-1"));
    EXPECT_EQ(account.username, QStringLiteral("walker"));

    // The context carries the account into every upload and receives the error text when an upload
    // fails.
    UploadContext context{{}, account};
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
        QString id;
        QString medium;
        const FlickrUploadItem_S item{QStringLiteral("Taipei 101"), {}, QStringLiteral("trip"), true, false, false};
        ASSERT_EQ(client.UploadPhoto(context, photo(name), item, id, medium), 0) << context.errorText.toStdString();
        EXPECT_FALSE(id.isEmpty());
        // The medium picture address the client returns is tied to the new photo's id.
        EXPECT_EQ(medium, QStringLiteral("http://s/%1.jpg").arg(id));
    }
    EXPECT_EQ(fake.lastUpload[QStringLiteral("title")], QStringLiteral("Taipei 101"));
    // An empty description is not sent at all, so the fake never saw the field.
    EXPECT_EQ(fake.lastUpload.count(QStringLiteral("description")), 0u);
    EXPECT_EQ(fake.lastPhoto, QByteArray("\xFF\xD8 photo \xFF\xD9", 11));
    EXPECT_EQ(fake.badSignatures, 0);
    EXPECT_EQ(fake.calls.count(QStringLiteral("upload")), 3);
}

TEST_F(AFlickrClient, tellsWhatWentWrongWithoutWaitingForever)
{
    CFlickrAuth_C account;
    account.token = QStringLiteral("EXPIRED");
    UploadContext context{{}, account};
    QString id;
    QString medium;
    // A refused token gives 1, with the service's code and message put into the context's error
    // text.
    EXPECT_EQ(client.UploadPhoto(context, photo("a.jpg"), {}, id, medium), 1);
    EXPECT_EQ(context.errorText, QStringLiteral("Upload failed (err code: 98, Invalid auth token)"));
    // A file that cannot be opened gives 3.
    EXPECT_EQ(client.UploadPhoto(context, QStringLiteral("/no/such/photo.jpg"), {}, id, medium), 3);

    struct Case {
        FakeFlickrService::Mode mode;
        const char *what;
    };
    // Each mode breaks the exchange in a different way: an HTTP error status, a closed connection,
    // an unparseable body, and no answer at all.
    for (const Case &c : {Case{FakeFlickrService::Mode::Refuse, "an HTTP error"}, Case{FakeFlickrService::Mode::Drop, "a dropped line"},
                          Case{FakeFlickrService::Mode::Nonsense, "a broken reply"}, Case{FakeFlickrService::Mode::Silent, "silence"}}) {
        SCOPED_TRACE(c.what);
        fake.mode = c.mode;
        QElapsedTimer clock;
        clock.start();
        // Every mode yields -1 from GetFrob, leaves no frob and gives 2 from an upload, and both
        // calls together must finish inside ten seconds even when the fake stays silent.
        EXPECT_EQ(client.GetFrob(), -1);
        EXPECT_TRUE(client.frob().isEmpty());
        EXPECT_EQ(client.UploadPhoto(context, photo("b.jpg"), {}, id, medium), 2);
        EXPECT_LT(clock.elapsed(), 10000);
    }
}

TEST_F(AFlickrClient, authorisesWithOAuthAndSignsItsCallsWithTheAccessToken)
{
    int nonce = 0;
    // The nonce generator gives n1, n2 and so on and the clock is fixed, so each signature depends
    // only on the request.
    FlickrOAuth oauth(fake.service(), http, [&] { return QStringLiteral("n%1").arg(++nonce); }, [] { return qint64{1700000000}; });
    ASSERT_TRUE(oauth.requestToken(QStringLiteral("oob")));
    // REQ-1 is the request token the fake hands out; the address carries it together with write
    // permission.
    EXPECT_EQ(oauth.authorizeAddress(), fake.service().oauthAuthorize + QStringLiteral("?oauth_token=REQ-1&perms=write"));

    OAuthToken_S access;
    // A wrong verifier yields no account.
    EXPECT_FALSE(oauth.accessToken(QStringLiteral("WRONG"), access).has_value());
    const std::optional<CFlickrAuth_C> account = oauth.accessToken(QStringLiteral("VER-1"), access);
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(account->username, QStringLiteral("walker"));
    EXPECT_EQ(account->fullname, QStringLiteral("Ann Walker"));
    EXPECT_EQ(account->nsid, QStringLiteral("12037949754@N01"));
    EXPECT_EQ(access.token, QStringLiteral("ACC-1"));
    EXPECT_EQ(access.secret, QStringLiteral("ACCSECRET"));

    // signedAddress puts the OAuth parameters and the signature into the query, so a plain GET is
    // enough for the fake to check them.
    const QString address = oauth.signedAddress(
        fake.service().restEndpoint,
        {{QStringLiteral("method"), QStringLiteral("flickr.photos.getSizes")}, {QStringLiteral("photo_id"), QStringLiteral("77")}},
        access);
    const std::optional<QByteArray> body = http.get(address);
    ASSERT_TRUE(body.has_value());
    const std::optional<FlickrReply_S> reply = ParseFlickrReply(*body);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 0) << reply->errorText.toStdString();
    EXPECT_EQ(MediumSource(SizesOf(*reply)), QStringLiteral("http://s/77.jpg"));
    EXPECT_EQ(fake.badSignatures, 0);
    // Uploads and sizes go signed with the access token.
    client.useOAuth(&oauth, access);
    UploadContext context{{}, *account};
    QString id;
    QString medium;
    const FlickrUploadItem_S item{QStringLiteral("Café"), {}, {}, false, true, true};
    ASSERT_EQ(client.UploadPhoto(context, photo("o.jpg"), item, id, medium), 0) << context.errorText.toStdString();
    EXPECT_EQ(medium, QStringLiteral("http://s/%1.jpg").arg(id));
    EXPECT_EQ(fake.lastUpload[QStringLiteral("oauth_token")], QStringLiteral("ACC-1"));
    EXPECT_EQ(fake.lastUpload.count(QStringLiteral("api_key")), 0u);
    EXPECT_EQ(fake.lastUpload[QStringLiteral("title")], QStringLiteral("Café"));
    EXPECT_EQ(fake.badSignatures, 0);

    // A token of no account is refused by the service.
    const std::optional<QByteArray> refused = http.get(oauth.signedAddress(
        fake.service().restEndpoint, {{QStringLiteral("method"), QStringLiteral("flickr.photos.getSizes")}},
        {QStringLiteral("ACC-1"), QStringLiteral("guessed")}));
    ASSERT_TRUE(refused.has_value());
    // A known token paired with the wrong secret is answered with status 96.
    EXPECT_EQ(ParseFlickrReply(*refused)->status, 96);
}

TEST_F(AFlickrClient, isRefusedWithAWrongSecret)
{
    FlickrService_S wrong = fake.service();
    wrong.sharedSecret = QStringLiteral("0000000000000000");
    // This is the same service with another shared secret, so every MD5 signature it sends is
    // wrong.
    FlickrRest impostor(wrong, http);
    // The fake answers 96 and counts this one bad signature.
    EXPECT_EQ(impostor.GetFrob(), 96);
    EXPECT_EQ(fake.badSignatures, 1);
}

} // namespace
} // namespace pictrail
