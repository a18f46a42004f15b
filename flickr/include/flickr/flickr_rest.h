#pragma once

#include "store/settings.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pictrail {

// Where the photo service is and how the program signs its calls. The built-in key and secret are the
// settings' defaults.
struct FlickrService_S {
    QString apiKey;
    QString sharedSecret;
    QString restEndpoint;   // ".../services/rest/"
    QString uploadEndpoint; // ".../services/upload/"
    QString authPage;       // ".../services/auth/"
    QString mapPage;        // ".../%s/map/", %s the user's nsid
    QString oauthRequestToken; // OAuth 1.0a: ".../services/oauth/request_token"
    QString oauthAuthorize;    // ".../services/oauth/authorize"
    QString oauthAccessToken;  // ".../services/oauth/access_token"
};
FlickrService_S DefaultFlickrService();
// The service as the settings name it (their defaults are the built-in service).
FlickrService_S FlickrServiceFromOptions();

inline constexpr const char *kFlickrBoundary = "pictrailBoundry";
inline constexpr const char *kFlickrPhotoContentType = "img/jpeg";

using FlickrParams = std::vector<std::pair<QString, QString>>;

// The MD5 signature of a call: the secret, then every parameter's name and value in ascending order of
// the names (their UTF-8 bytes), as 32 lower-case hexadecimal digits.
QString SignParams(const QString &sharedSecret, FlickrParams params);

// The signed GET addresses of the three REST calls and the authorisation page.
QString GetFrobAddress(const FlickrService_S &service);
QString GetTokenAddress(const FlickrService_S &service, const QString &frob);
QString GetSizesAddress(const FlickrService_S &service, const QString &token, const QString &photoId);
QString AuthPageAddress(const FlickrService_S &service, const QString &frob);

// What is sent with one photo.
struct FlickrUploadItem_S {
    QString title;
    QString description;
    QString tags;
    bool isPublic = false;
    bool isFriend = false;
    bool isFamily = false;
};
// The parameters an upload is signed with: the optional texts only when not empty.
FlickrParams UploadParams(const FlickrService_S &service, const QString &token, const FlickrUploadItem_S &item);
// The form fields of a photo's texts and flags, in the order the legacy body sends them.
FlickrParams UploadFields(const FlickrUploadItem_S &item);
// A multipart form of `fields` and then the photo, whose path is sent as the part's file name.
QByteArray MultipartBody(const FlickrParams &fields, const QString &photoPath, const QByteArray &photoBytes);
// The multipart body of a legacy upload, byte for byte.
QByteArray UploadBody(const FlickrService_S &service, const QString &token, const QString &signature,
                      const FlickrUploadItem_S &item, const QString &photoPath, const QByteArray &photoBytes);

// An element of a reply: its name, attributes, text and the elements inside it.
struct FlickrElement_S {
    QString name;
    std::vector<std::pair<QString, QString>> attributes;
    QString text;
    std::vector<FlickrElement_S> children;

    QString attribute(const char *attributeName) const;
    // The first element inside this one; none when it holds none.
    const FlickrElement_S *first() const { return children.empty() ? nullptr : &children.front(); }
};

// A reply read: its root and its status (0 "ok"; a service error's code, -2 for a code of 0 or none)
// with the error text.
struct FlickrReply_S {
    FlickrElement_S root;
    int status = 0;
    QString errorText;
};
// None for a reply that is no well-formed document of bounded size and depth; a document with a type
// declaration (and so with entities of its own) counts as none too.
std::optional<FlickrReply_S> ParseFlickrReply(const QByteArray &bytes);

// The account a token reply names.
CFlickrAuth_C TokenOf(const FlickrReply_S &reply);

// One size of an uploaded photo.
struct FlickrSize_S {
    QString label;
    int width = 0;
    int height = 0;
    QString source;
    QString url;
};
inline constexpr std::size_t kFlickrMaxSizes = 8;
std::vector<FlickrSize_S> SizesOf(const FlickrReply_S &reply);
// The source of the "Medium" size (letters in any case); empty without one.
QString MediumSource(const std::vector<FlickrSize_S> &sizes);

// OAuth 1.0a (RFC 5849): percent-encoding, the signature base string, and the HMAC-SHA1 signature.
QString OAuthEncode(const QString &text);
QByteArray OAuthBaseString(const QByteArray &method, const QString &address, FlickrParams params);
QString OAuthSignature(const QByteArray &baseString, const QString &consumerSecret, const QString &tokenSecret);

// How the client reaches the service: a GET or a POST whose reply body comes back, or none when there
// was no reply (no connection, an HTTP error, a time-out, a reply too large).
class FlickrHttp_V {
public:
    virtual ~FlickrHttp_V() = default;
    virtual std::optional<QByteArray> get(const QString &address) = 0;
    virtual std::optional<QByteArray> post(const QString &address, const QByteArray &contentType, const QByteArray &body) = 0;
};

// What an upload and a sizes call carry: the account whose token signs them, and the error text they
// leave.
struct UploadContext {
    QString errorText;
    CFlickrAuth_C account;
    int serviceCode = 0; // the code of the service's refusal
};

// The service's client with the legacy frob and token authorisation. Results as the service's calls
// have them: GetFrob and GetToken 0, a service error code or -1; UploadPhoto 0 done, 1 refused, 2 no
// usable reply, 3 the file cannot be read; GetSizes 0 or 5 refused.
class FlickrOAuth;
// An account's OAuth token and its secret.
struct OAuthToken_S {
    QString token;
    QString secret;
};

class FlickrRest {
public:
    FlickrRest(FlickrService_S service, FlickrHttp_V &http) : m_service(std::move(service)), m_http(http) {}
    // Uploads and sizes are then signed with OAuth and the account's access token.
    void useOAuth(FlickrOAuth *oauth, OAuthToken_S access);

    int GetFrob();
    const QString &frob() const { return m_frob; }
    QString MakeAuthUrl() const { return AuthPageAddress(m_service, m_frob); }
    int GetToken(CFlickrAuth_C &account);
    int UploadPhoto(UploadContext &context, const QString &photoPath, const FlickrUploadItem_S &item, QString &photoId,
                    QString &mediumSource);
    int GetSizes(UploadContext &context, const QString &photoId);
    const std::vector<FlickrSize_S> &sizes() const { return m_sizes; }

private:
    std::optional<FlickrReply_S> call(const QString &address);

    FlickrService_S m_service;
    FlickrHttp_V &m_http;
    QString m_frob;
    std::vector<FlickrSize_S> m_sizes;
    FlickrOAuth *m_oauth = nullptr;
    OAuthToken_S m_access;
};

// Authorisation and signed calls with OAuth 1.0a (RFC 5849, HMAC-SHA1), the way the service works today:
// a request token, the user's consent in the browser, the verifier brought back, the access token.
class FlickrOAuth {
public:
    // `nonce` and `now` (seconds since 1970) are the clock and the dice; tests fix them.
    FlickrOAuth(FlickrService_S service, FlickrHttp_V &http, std::function<QString()> nonce = {},
                std::function<qint64()> now = {});

    // A request token for `callback` ("oob": the user types the verifier; or a loopback address).
    bool requestToken(const QString &callback);
    // Where the user gives consent, with the request token.
    QString authorizeAddress() const;
    // The request token the consent is for; the browser comes back with it.
    const QString &pendingRequestToken() const { return m_request.token; }
    // The access token for the verifier, with the account it names; none when the service refuses.
    std::optional<CFlickrAuth_C> accessToken(const QString &verifier, OAuthToken_S &access);

    // A REST call's address with the OAuth parameters and signature of `access`.
    QString signedAddress(const QString &endpoint, FlickrParams params, const OAuthToken_S &access);
    // The parameters of an upload's form, the OAuth ones and the signature added.
    FlickrParams signedForm(const QString &endpoint, FlickrParams params, const OAuthToken_S &access);

private:
    FlickrParams oauthParams(const QString &token);
    QString signature(const QByteArray &method, const QString &endpoint, const FlickrParams &params,
                      const QString &tokenSecret) const;
    static std::map<QString, QString> formFields(const QByteArray &body);

    FlickrService_S m_service;
    FlickrHttp_V &m_http;
    std::function<QString()> m_nonce;
    std::function<qint64()> m_now;
    OAuthToken_S m_request;
};

} // namespace pictrail
