/*
 * Checks the Flickr REST helpers without any network: reading the service settings, MD5 request
 * signing and the frob address, the multipart upload body, parsing and limiting service replies,
 * reading tokens and photo sizes from a reply, and OAuth 1.0 base strings and HMAC-SHA1
 * signatures. Every signing and body test works against kService, the built-in service, so its
 * expected values depend on that key and secret. The reply tests first go through ParseFlickrReply
 * and then hand the parsed reply to TokenOf, SizesOf or MediumSource.
 */
#include "flickr/flickr_rest.h"

#include "testsupport/testsupport.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace pictrail {
namespace {

// Built once before any test runs; the expected signatures and upload bodies below are worked out
// from its key and shared secret, so changing the built-in values breaks them.
const FlickrService_S kService = DefaultFlickrService();

TEST(AFlickrService, isWhereTheSettingsSayWithTheBuiltInKeyUnlessOneIsSet)
{
    pictrail::testing::TempDir dir;
    // Points user-scope native settings at a fresh temporary folder, so the test neither reads nor
    // overwrites the real user settings; this has to happen before the QSettings object below is
    // built.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.path().string()));
    QSettings options(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvane Applications"),
                      QStringLiteral("Pictrail"));
    // Clearing and syncing leaves the store empty, so the first read must fall back to every
    // built-in value.
    options.clear();
    options.sync();
    const FlickrService_S builtIn = FlickrServiceFromOptions();
    EXPECT_EQ(builtIn.apiKey, kService.apiKey);
    EXPECT_EQ(builtIn.sharedSecret, kService.sharedSecret);
    EXPECT_EQ(builtIn.restEndpoint, kService.restEndpoint);
    EXPECT_EQ(builtIn.oauthAccessToken, kService.oauthAccessToken);

    // Only the host and the key are set; the expectations show the REST endpoint becomes the host
    // with /services/rest/ appended, while the upload endpoint keeps its built-in value.
    options.setValue(QStringLiteral("OptionsSetting/FlickrApiHost"), QStringLiteral("http://127.0.0.1:8080"));
    options.setValue(QStringLiteral("OptionsSetting/FlickrApiKey"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    // Syncing writes the values out before FlickrServiceFromOptions reads the settings again.
    options.sync();
    const FlickrService_S own = FlickrServiceFromOptions();
    EXPECT_EQ(own.restEndpoint, QStringLiteral("http://127.0.0.1:8080/services/rest/"));
    EXPECT_EQ(own.apiKey, QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(own.uploadEndpoint, kService.uploadEndpoint);
}

TEST(AFlickrSignature, isTheMd5OfTheSecretAndTheSortedParameters)
{
    // MD5 of "5c9e26beff0f5565" "api_key" "7e41…" "method" "flickr.auth.getFrob", by an independent tool.
    EXPECT_EQ(SignParams(kService.sharedSecret, {{QStringLiteral("method"), QStringLiteral("flickr.auth.getFrob")},
                                                 {QStringLiteral("api_key"), kService.apiKey}}),
              QStringLiteral("c8601e00501cede07eea56e15dd71146"));
    // The frob address keeps the parameters in the order given, method then api_key, and appends
    // api_sig last, with the same signature as the direct call above.
    EXPECT_TRUE(GetFrobAddress(kService).endsWith(
        QStringLiteral("?method=flickr.auth.getFrob&api_key=7eb8b8926b4b7d2cdafe7d5074eb4489&api_sig="
                       "c8601e00501cede07eea56e15dd71146")));
    // An upload signs its texts in UTF-8, and only those that are not empty.
    const FlickrUploadItem_S item{QStringLiteral("Zürich"), QStringLiteral("Sunset"), {}, false, true, false};
    // Title and description enter this signature while the empty tags do not; changing which
    // fields UploadParams includes, or how their texts are encoded, changes the expected value.
    EXPECT_EQ(SignParams(kService.sharedSecret, UploadParams(kService, QStringLiteral("tok"), item)),
              QStringLiteral("4e60300bed12ce06d909fe6f66c82a5b"));
}

TEST(AFlickrUpload, sendsItsPartsByteForByteAndLeavesOutEmptyTexts)
{
    // The length is given so the array holds exactly these 12 bytes; the high bytes check that the
    // photo reaches the body without any text conversion.
    const QByteArray photo("\xFF\xD8\xFF\xE0 jpeg \xFF\xD9", 12);
    // Fields run title, description, tags, then public, friend and family, so this item has no
    // texts and has public and family set.
    const FlickrUploadItem_S bare{{}, {}, {}, true, false, true};
    // The file name is passed as a whole path with a non-ASCII letter, and the expected body shows
    // it written as given, in UTF-8.
    const QByteArray body = UploadBody(kService, QStringLiteral("tok"), QStringLiteral("sig"), bare,
                                       QStringLiteral("/photos/Zürich 1.jpg"), photo);
    // Expected layout: api_key, auth_token, api_sig and the three privacy flags as 1 or 0, then
    // the photo part with its file name, each opened by a boundary line, and a closing boundary
    // after the raw photo bytes.
    const QByteArray expected = QByteArray(
        "--pictrailBoundry\r\nContent-Disposition: form-data; name=\"api_key\"\r\n\r\n7eb8b8926b4b7d2cdafe7d5074eb4489\r\n"
        "--pictrailBoundry\r\nContent-Disposition: form-data; name=\"auth_token\"\r\n\r\ntok\r\n"
        "--pictrailBoundry\r\nContent-Disposition: form-data; name=\"api_sig\"\r\n\r\nsig\r\n"
        "--pictrailBoundry\r\nContent-Disposition: form-data; name=\"is_public\"\r\n\r\n1\r\n"
        "--pictrailBoundry\r\nContent-Disposition: form-data; name=\"is_friend\"\r\n\r\n0\r\n"
        "--pictrailBoundry\r\nContent-Disposition: form-data; name=\"is_family\"\r\n\r\n1\r\n"
        "--pictrailBoundry\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"/photos/Z\xC3\xBCrich 1.jpg\"\r\n"
        "Content-Type: img/jpeg\r\n\r\n") + photo + QByteArray("\r\n--pictrailBoundry--\r\n");
    EXPECT_EQ(body, expected);
    // Seven opening boundaries: six fields plus the photo, and none for the three empty texts.
    EXPECT_EQ(body.count("--pictrailBoundry\r\n"), 7);

    const FlickrUploadItem_S full{QStringLiteral("Café"), QStringLiteral("Evening"), QStringLiteral("trip taipei"), false, false, false};
    const QByteArray fullBody = UploadBody(kService, QStringLiteral("tok"), QStringLiteral("sig"), full, QStringLiteral("a.jpg"), photo);
    // Ten: the same seven plus title, description and tags, which the next check shows come one
    // after another in that order.
    EXPECT_EQ(fullBody.count("--pictrailBoundry\r\n"), 10);
    EXPECT_TRUE(fullBody.contains("name=\"title\"\r\n\r\nCaf\xC3\xA9\r\n--pictrailBoundry\r\nContent-Disposition: form-data; "
                                  "name=\"description\"\r\n\r\nEvening\r\n--pictrailBoundry\r\nContent-Disposition: "
                                  "form-data; name=\"tags\"\r\n\r\ntrip taipei\r\n"));
}

// One reply text together with the status number and error text it should parse to.
struct StatusCase {
    const char *reply;
    int status;
    const char *errorText;
};

class AFlickrReply : public ::testing::TestWithParam<StatusCase> {};

TEST_P(AFlickrReply, givesItsStatusByTheServicesCode)
{
    const std::optional<FlickrReply_S> reply = ParseFlickrReply(GetParam().reply);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, GetParam().status);
    EXPECT_EQ(reply->errorText, QString::fromUtf8(GetParam().errorText));
}

// Per these cases, success gives status 0 with OK, a failure gives its err code, and a failure
// whose code is zero or absent, or which has no err element, gives -2 with the msg text or an
// empty one.
INSTANTIATE_TEST_SUITE_P(
    Cases, AFlickrReply,
    ::testing::Values(StatusCase{"<rsp stat=\"ok\">\n<frob>746563215463214621</frob>\n</rsp>", 0, "OK"},
                      StatusCase{"<rsp stat=\"fail\">\n<err code=\"98\" msg=\"Invalid auth token\" />\n</rsp>", 98,
                                 "Invalid auth token"},
                      StatusCase{"<rsp stat=\"fail\">\n<err code=\"0\" msg=\"odd\" />\n</rsp>", -2, "odd"},
                      StatusCase{"<rsp stat=\"fail\">\n<err msg=\"no code\" />\n</rsp>", -2, "no code"},
                      StatusCase{"<rsp stat=\"fail\"></rsp>", -2, ""}));

// Each input is refused outright rather than half read: an empty reply, an unclosed rsp, a
// document type declaring an entity, nesting forty deep, a 2 MiB text, and bytes that are not
// valid UTF-8.
TEST(AFlickrReply, refusesWhatIsNoSmallPlainDocument)
{
    EXPECT_FALSE(ParseFlickrReply("").has_value());
    EXPECT_FALSE(ParseFlickrReply("<rsp stat=\"ok\"><frob>1</frob>").has_value());
    EXPECT_FALSE(ParseFlickrReply("<!DOCTYPE rsp [<!ENTITY x \"boom\">]><rsp stat=\"ok\"><frob>&x;</frob></rsp>").has_value());
    // Replacing each of forty x characters with <a> gives forty opening tags with none closed.
    EXPECT_FALSE(ParseFlickrReply("<rsp stat=\"ok\">" + QByteArray(40, 'x').replace('x', "<a>") + "</rsp>").has_value());
    EXPECT_FALSE(ParseFlickrReply("<rsp stat=\"ok\"><frob>" + QByteArray(2 * 1024 * 1024, 'x') + "</frob></rsp>").has_value());
    // 0xC3 starts a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
    EXPECT_FALSE(ParseFlickrReply("<rsp stat=\"ok\"><frob>\xC3\x28</frob></rsp>").has_value());
}

TEST(AFlickrReply, namesTheAccountOfAToken)
{
    // TokenOf gathers the token and perms elements and the nsid, username and fullname attributes
    // of user, all from inside auth.
    const std::optional<FlickrReply_S> reply = ParseFlickrReply(
        "<rsp stat=\"ok\">\n<auth>\n<token>45-76598454353455</token>\n<perms>write</perms>\n"
        "<user nsid=\"12037949754@N01\" username=\"Bees\" fullname=\"Cal H\" />\n</auth>\n</rsp>");
    ASSERT_TRUE(reply.has_value());
    const CFlickrAuth_C account = TokenOf(*reply);
    EXPECT_EQ(account.token, QStringLiteral("45-76598454353455"));
    EXPECT_EQ(account.perms, QStringLiteral("write"));
    EXPECT_EQ(account.nsid, QStringLiteral("12037949754@N01"));
    EXPECT_EQ(account.username, QStringLiteral("Bees"));
    EXPECT_EQ(account.fullname, QStringLiteral("Cal H"));
}

TEST(AFlickrReply, takesEightSizesAtMostAndFindsMediumInAnyCase)
{
    // Ten size elements are sent; SizesOf keeps only the first eight, and the one labelled medium
    // in lower case, at index 6, is still found.
    QByteArray text = "<rsp stat=\"ok\">\n<sizes>\n";
    for (int i = 0; i < 10; ++i)
        text += QStringLiteral("<size label=\"%1\" width=\"%2\" height=\"%3\" source=\"https://s/%4.jpg\" url=\"https://u/%4\" />\n")
                    .arg(i == 6 ? QStringLiteral("medium") : QStringLiteral("Size%1").arg(i))
                    .arg(100 * (i + 1))
                    .arg(75 * (i + 1))
                    .arg(i)
                    .toUtf8();
    text += "</sizes>\n</rsp>";
    const std::optional<FlickrReply_S> reply = ParseFlickrReply(text);
    ASSERT_TRUE(reply.has_value());
    const std::vector<FlickrSize_S> sizes = SizesOf(*reply);
    ASSERT_EQ(sizes.size(), 8u);
    // The second size is 100 × 2 = 200 wide and 75 × 2 = 150 high.
    EXPECT_EQ(sizes[1].width, 200);
    EXPECT_EQ(sizes[1].height, 150);
    EXPECT_EQ(MediumSource(sizes), QStringLiteral("https://s/6.jpg"));
    // The first three sizes hold no medium, so the source comes back empty.
    EXPECT_TRUE(MediumSource({sizes.begin(), sizes.begin() + 3}).isEmpty());
}

TEST(AnOAuthRequest, isSignedAsRfc5849Shows)
{
    // The request of RFC 5849 section 3.1, its base string (section 3.4.1.1) and its HMAC-SHA1 signature
    // (as corrected by the RFC's errata).
    const FlickrParams params{
        {QStringLiteral("b5"), QStringLiteral("=%3D")},         {QStringLiteral("a3"), QStringLiteral("a")},
        {QStringLiteral("c@"), QString()},                      {QStringLiteral("a2"), QStringLiteral("r b")},
        {QStringLiteral("oauth_consumer_key"), QStringLiteral("9djdj82h48djs9d2")},
        {QStringLiteral("oauth_token"), QStringLiteral("kkg2d1bg8f75shh5")},
        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
        {QStringLiteral("oauth_timestamp"), QStringLiteral("137131201")},
        {QStringLiteral("oauth_nonce"), QStringLiteral("7d8f3e4a")}, {QStringLiteral("c2"), QString()},
        {QStringLiteral("a3"), QStringLiteral("2 q")}};
    // The base string sorts by name and then by value, so a3=2 q comes before a3=a. It keeps an =
    // for empty values, and it encodes each pair once and the joined list again, which turns a
    // space into %2520.
    const QByteArray base = OAuthBaseString("POST", QStringLiteral("http://example.com/request"), params);
    EXPECT_EQ(base, QByteArray("POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D"
                               "%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26"
                               "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5"));
    // Both secrets together key the HMAC-SHA1, and the digest comes back Base64-encoded.
    EXPECT_EQ(OAuthSignature(base, QStringLiteral("j49sk3j29djd"), QStringLiteral("dh893hdasih9")),
              QStringLiteral("r6/TJjbCOr97/+UU0NsvSne7s5g="));
    // Letters, digits and ~ - . _ stay as they are; anything else, such as the space, ! and the
    // UTF-8 bytes of ü, is percent-encoded in upper-case hex.
    EXPECT_EQ(OAuthEncode(QStringLiteral("Zürich ~-._!")), QStringLiteral("Z%C3%BCrich%20~-._%21"));
}

} // namespace
} // namespace pictrail
