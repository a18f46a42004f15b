/*
 * Builds the photo service's signed call addresses and upload bodies, reads its XML replies into a
 * small element tree, and runs the legacy frob and token flow and the OAuth 1.0a flow over an
 * injected FlickrHttp_V. FlickrRest fetches each REST address with a GET, parses it with
 * ParseFlickrReply and turns the tree into a frob, an account or a list of sizes. UploadPhoto
 * reads the file, builds the multipart body, posts it, then calls GetSizes for the new photo. Once
 * useOAuth has given it a FlickrOAuth and an access token, uploads and sizes are signed by that
 * object instead of with the MD5 signature and the account's token.
 */
#include "flickr/flickr_rest.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUuid>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QXmlStreamReader>

#include <algorithm>

namespace pictrail {

namespace {

// A reply larger or deeper than any the service sends is refused unread.
constexpr qsizetype kMaxReplyBytes = 1024 * 1024;
// The nesting limit for readElement. The root is at depth 0, so at most 17 levels of elements are
// accepted; deeper input makes the whole parse fail instead of recursing further.
constexpr int kMaxReplyDepth = 16;

// Orders by the UTF-8 bytes of the names only. stable_sort keeps parameters with the same name in
// their given order, so their values still sign in the sequence they were added.
void sortByName(FlickrParams &params)
{
    std::stable_sort(params.begin(), params.end(),
                     [](const auto &a, const auto &b) { return a.first.toUtf8() < b.first.toUtf8(); });
}

// Joins name=value pairs with '&' in the order given. Values are not percent-encoded here; the
// address carries them exactly as passed.
QString query(std::initializer_list<std::pair<const char *, QString>> fields)
{
    QString text;
    for (const auto &[name, value] : fields) {
        if (!text.isEmpty())
            text += u'&';
        text += QLatin1String(name) + u'=' + value;
    }
    return text;
}

// The boundary line and the start of a part's disposition, up to the part's name.
void startPart(QByteArray &body)
{
    body += "--";
    body += kFlickrBoundary;
    // The closing quote of the name is left to the caller, so the photo part can append its
    // filename attribute after it.
    body += "\r\nContent-Disposition: form-data; name=\"";
}

// A plain text part: the name, a blank line, the value's bytes, and CRLF. No Content-Type header
// is written for text parts.
void appendPart(QByteArray &body, const char *name, const QByteArray &value)
{
    startPart(body);
    body += name;
    body += "\"\r\n\r\n";
    body += value;
    body += "\r\n";
}

QByteArray flag(bool on)
{
    return on ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

// Called with the reader just past a StartElement token. It copies that element's name and
// attributes, then reads tokens until the matching EndElement, recursing with depth + 1 for each
// child. Non-whitespace character runs are appended to text, so text split around child elements
// is joined together. A DTD, an entity reference, excessive depth, or input ending before the end
// tag returns false, and that false propagates up through every recursive call.
bool readElement(QXmlStreamReader &reader, FlickrElement_S &element, int depth)
{
    if (depth > kMaxReplyDepth)
        return false;
    element.name = reader.name().toString();
    for (const QXmlStreamAttribute &attribute : reader.attributes())
        element.attributes.emplace_back(attribute.name().toString(), attribute.value().toString());
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            element.children.emplace_back();
            if (!readElement(reader, element.children.back(), depth + 1))
                return false;
            break;
        case QXmlStreamReader::Characters:
            // Runs of only whitespace, such as indentation between elements, are dropped; text
            // with content keeps its surrounding spaces.
            if (!reader.isWhitespace())
                element.text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            return true;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return false;
        default:
            break;
        }
    }
    // The input ended inside this element, before its end tag.
    return false;
}

} // namespace

// The brace list follows FlickrService_S's member order: key, secret, REST, upload, auth page, map
// page, then the three OAuth endpoints. Reordering the struct would misassign these without any
// error.
FlickrService_S DefaultFlickrService()
{
    return {QStringLiteral("7e41a9c05d6f8e2b14c7a0d93f5e6b28"), QStringLiteral("5c1e7f30a96d2b84"),
            QStringLiteral("https://api.flickr.com/services/rest/"), QStringLiteral("https://up.flickr.com/services/upload/"),
            QStringLiteral("https://www.flickr.com/services/auth/"), QStringLiteral("https://www.flickr.com/%s/map/"),
            QStringLiteral("https://www.flickr.com/services/oauth/request_token"),
            QStringLiteral("https://www.flickr.com/services/oauth/authorize"),
            QStringLiteral("https://www.flickr.com/services/oauth/access_token")};
}

// Builds the same layout from the settings. The REST and upload paths are appended to their own
// hosts, while the auth, map and OAuth paths all share the web host. Each path starts with '/', so
// a host ending in '/' yields a doubled slash.
FlickrService_S FlickrServiceFromOptions()
{
    const QString web = GetFlickrWebHost();
    return {GetFlickrApiKey(),
            GetFlickrSharedSecret(),
            GetFlickrApiHost() + QStringLiteral("/services/rest/"),
            GetFlickrUploadHost() + QStringLiteral("/services/upload/"),
            web + QStringLiteral("/services/auth/"),
            web + QStringLiteral("/%s/map/"),
            web + QStringLiteral("/services/oauth/request_token"),
            web + QStringLiteral("/services/oauth/authorize"),
            web + QStringLiteral("/services/oauth/access_token")};
}

// params is taken by value so it can be sorted without touching the caller's list. Example: secret
// "s" with {method=m, api_key=k} sorts to api_key, method and hashes the bytes "sapi_keykmethodm";
// the digest's 16 bytes become 32 hex characters.
QString SignParams(const QString &sharedSecret, FlickrParams params)
{
    sortByName(params);
    QByteArray text = sharedSecret.toUtf8();
    for (const auto &[name, value] : params)
        text += name.toUtf8() + value.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

// The signed list holds exactly the query's pairs minus api_sig, which is never signed. The
// query's order does not matter, but adding a query field without signing it would make the two
// lists differ.
QString GetFrobAddress(const FlickrService_S &service)
{
    const QString signature =
        SignParams(service.sharedSecret, {{QStringLiteral("api_key"), service.apiKey},
                                          {QStringLiteral("method"), QStringLiteral("flickr.auth.getFrob")}});
    return service.restEndpoint + u'?' +
           query({{"method", QStringLiteral("flickr.auth.getFrob")}, {"api_key", service.apiKey}, {"api_sig", signature}});
}

// Signs api_key, frob and method. The frob comes from an earlier GetFrob, and an empty frob is
// still sent and signed as an empty value.
QString GetTokenAddress(const FlickrService_S &service, const QString &frob)
{
    const QString signature = SignParams(service.sharedSecret, {{QStringLiteral("api_key"), service.apiKey},
                                                                {QStringLiteral("frob"), frob},
                                                                {QStringLiteral("method"), QStringLiteral("flickr.auth.getToken")}});
    return service.restEndpoint + u'?' +
           query({{"method", QStringLiteral("flickr.auth.getToken")}, {"api_key", service.apiKey}, {"frob", frob},
                  {"api_sig", signature}});
}

// Signed with the account's legacy token. The OAuth path uses FlickrOAuth::signedAddress instead
// (see FlickrRest::GetSizes).
QString GetSizesAddress(const FlickrService_S &service, const QString &token, const QString &photoId)
{
    const QString signature =
        SignParams(service.sharedSecret, {{QStringLiteral("api_key"), service.apiKey},
                                          {QStringLiteral("auth_token"), token},
                                          {QStringLiteral("method"), QStringLiteral("flickr.photos.getSizes")},
                                          {QStringLiteral("photo_id"), photoId}});
    return service.restEndpoint + u'?' +
           query({{"method", QStringLiteral("flickr.photos.getSizes")}, {"api_key", service.apiKey},
                  {"photo_id", photoId}, {"auth_token", token}, {"api_sig", signature}});
}

// The page address carries perms=write, which is signed along with the key and the frob. Unlike
// the REST addresses, no method parameter is signed or sent.
QString AuthPageAddress(const FlickrService_S &service, const QString &frob)
{
    const QString signature =
        SignParams(service.sharedSecret, {{QStringLiteral("api_key"), service.apiKey}, {QStringLiteral("frob"), frob},
                                          {QStringLiteral("perms"), QStringLiteral("write")}});
    return service.authPage + u'?' +
           query({{"api_key", service.apiKey}, {"perms", QStringLiteral("write")}, {"frob", frob}, {"api_sig", signature}});
}

// The pairs are pushed already in ascending name order, though SignParams sorts them again. They
// are only signed, never sent as built: UploadBody sends the same pairs in another order with
// api_sig added. Example: an item with only a title gives api_key, auth_token, is_family,
// is_friend, is_public, title.
FlickrParams UploadParams(const FlickrService_S &service, const QString &token, const FlickrUploadItem_S &item)
{
    FlickrParams params{{QStringLiteral("api_key"), service.apiKey}, {QStringLiteral("auth_token"), token}};
    if (!item.description.isEmpty())
        params.emplace_back(QStringLiteral("description"), item.description);
    params.emplace_back(QStringLiteral("is_family"), QString::fromLatin1(flag(item.isFamily)));
    params.emplace_back(QStringLiteral("is_friend"), QString::fromLatin1(flag(item.isFriend)));
    params.emplace_back(QStringLiteral("is_public"), QString::fromLatin1(flag(item.isPublic)));
    if (!item.tags.isEmpty())
        params.emplace_back(QStringLiteral("tags"), item.tags);
    if (!item.title.isEmpty())
        params.emplace_back(QStringLiteral("title"), item.title);
    return params;
}

// The signature must come from UploadParams for the same token and item, because the body carries
// exactly those pairs plus api_sig. The photo part itself is not signed.
QByteArray UploadBody(const FlickrService_S &service, const QString &token, const QString &signature,
                      const FlickrUploadItem_S &item, const QString &photoPath, const QByteArray &photoBytes)
{
    FlickrParams fields{{QStringLiteral("api_key"), service.apiKey},
                        {QStringLiteral("auth_token"), token},
                        {QStringLiteral("api_sig"), signature}};
    for (auto &field : UploadFields(item))
        fields.push_back(std::move(field));
    return MultipartBody(fields, photoPath, photoBytes);
}

// Texts come first (title, description, tags), each skipped when empty; then the three flags,
// always sent as "1" or "0". The OAuth upload signs and sends this list with the OAuth parameters
// added, so both upload paths share UploadParams' rule for empty texts.
FlickrParams UploadFields(const FlickrUploadItem_S &item)
{
    FlickrParams fields;
    // Pointers into item avoid copying the texts; the array lives only for this call, so the
    // pointers never outlive item.
    const std::pair<const char *, const QString *> texts[] = {
        {"title", &item.title}, {"description", &item.description}, {"tags", &item.tags}};
    for (const auto &[name, text] : texts) {
        if (!text->isEmpty())
            fields.emplace_back(QLatin1String(name), *text);
    }
    fields.emplace_back(QStringLiteral("is_public"), QString::fromLatin1(flag(item.isPublic)));
    fields.emplace_back(QStringLiteral("is_friend"), QString::fromLatin1(flag(item.isFriend)));
    fields.emplace_back(QStringLiteral("is_family"), QString::fromLatin1(flag(item.isFamily)));
    return fields;
}

// Each field becomes a text part in list order, followed by the photo part; the closing
// "--boundary--" line ends the body. The reserve adds 2048 bytes of room for the headers and
// fields on top of the photo. The full path given, not only the file name, goes into the filename
// attribute.
QByteArray MultipartBody(const FlickrParams &fields, const QString &photoPath, const QByteArray &photoBytes)
{
    QByteArray body;
    body.reserve(photoBytes.size() + 2048);
    for (const auto &[name, value] : fields)
        appendPart(body, name.toUtf8().constData(), value.toUtf8());
    startPart(body);
    body += "photo\"; filename=\"";
    body += photoPath.toUtf8();
    body += "\"\r\nContent-Type: ";
    body += kFlickrPhotoContentType;
    body += "\r\n\r\n";
    body += photoBytes;
    body += "\r\n--";
    body += kFlickrBoundary;
    body += "--\r\n";
    return body;
}

// A linear search that returns the first attribute with exactly this name, compared with case. A
// missing attribute gives an empty string, the same as one that is present but empty.
QString FlickrElement_S::attribute(const char *attributeName) const
{
    for (const auto &[key, value] : attributes) {
        if (key == QLatin1String(attributeName))
            return value;
    }
    return {};
}

// The size is checked first, so an oversized reply is never parsed. The loop accepts exactly one
// root element: a second top-level element fails, as does any DTD or entity reference outside the
// root (readElement rejects them inside it). After reading, a reader error or a document with no
// element at all gives none.
std::optional<FlickrReply_S> ParseFlickrReply(const QByteArray &bytes)
{
    if (bytes.size() > kMaxReplyBytes)
        return std::nullopt;
    // The reader takes the reply as UTF-8 and fails on bytes that are not.
    QXmlStreamReader reader(bytes);
    FlickrReply_S reply;
    bool rootRead = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return std::nullopt;
        if (token == QXmlStreamReader::StartElement) {
            if (rootRead || !readElement(reader, reply.root, 0))
                return std::nullopt;
            rootRead = true;
        }
    }
    if (reader.hasError() || !rootRead)
        return std::nullopt;
    // stat="ok" on the root means success, whatever its children hold. A missing stat or any other
    // value counts as a failure.
    if (reply.root.attribute("stat") == QLatin1String("ok")) {
        reply.status = 0;
        reply.errorText = QStringLiteral("OK");
        return reply;
    }
    // Otherwise the error comes from the root's first child: its code and msg attributes. A failed
    // reply with no child, or whose code is missing, zero or not a number, gets status -2, so
    // status 0 always means stat was ok. Example: <rsp stat="fail"><err code="7" msg="x"/></rsp>
    // gives status 7 and text "x".
    const FlickrElement_S *error = reply.root.first();
    const int code = error != nullptr ? error->attribute("code").toInt() : 0;
    reply.status = code != 0 ? code : -2;
    reply.errorText = error != nullptr ? error->attribute("msg") : QString();
    return reply;
}

// Reads the root's first child by position: its first three children are taken as the token text,
// the perms text and the user element, whatever their names. With fewer than three children the
// account is returned as its default constructor leaves it.
CFlickrAuth_C TokenOf(const FlickrReply_S &reply)
{
    CFlickrAuth_C account;
    const FlickrElement_S *auth = reply.root.first();
    if (auth == nullptr || auth->children.size() < 3)
        return account;
    account.token = auth->children[0].text;
    account.perms = auth->children[1].text;
    const FlickrElement_S &user = auth->children[2];
    account.nsid = user.attribute("nsid");
    account.username = user.attribute("username");
    account.fullname = user.attribute("fullname");
    return account;
}

// Every child of the root's first child becomes one size, up to kFlickrMaxSizes (8); later ones
// are dropped. A width or height that is missing or not a number becomes 0.
std::vector<FlickrSize_S> SizesOf(const FlickrReply_S &reply)
{
    std::vector<FlickrSize_S> sizes;
    const FlickrElement_S *list = reply.root.first();
    if (list == nullptr)
        return sizes;
    for (const FlickrElement_S &size : list->children) {
        if (sizes.size() == kFlickrMaxSizes)
            break;
        sizes.push_back({size.attribute("label"), size.attribute("width").toInt(), size.attribute("height").toInt(),
                         size.attribute("source"), size.attribute("url")});
    }
    return sizes;
}

// Returns the first match. The label must be exactly "Medium" apart from case, so "Medium 640"
// does not match.
QString MediumSource(const std::vector<FlickrSize_S> &sizes)
{
    for (const FlickrSize_S &size : sizes) {
        if (size.label.compare(QLatin1String("Medium"), Qt::CaseInsensitive) == 0)
            return size.source;
    }
    return {};
}

// Takes the UTF-8 bytes and keeps letters, digits and -._~; every other byte becomes %XX in
// upper-case hex, so a space becomes %20 rather than '+'.
QString OAuthEncode(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("-._~"));
}

QByteArray OAuthBaseString(const QByteArray &method, const QString &address, FlickrParams params)
{
    FlickrParams encoded;
    encoded.reserve(params.size());
    for (const auto &[name, value] : params)
        encoded.emplace_back(OAuthEncode(name), OAuthEncode(value));
    // The encoded strings are ASCII, so comparing them as QString gives the same order as
    // comparing their bytes.
    std::sort(encoded.begin(), encoded.end());
    QString normalized;
    for (const auto &[name, value] : encoded) {
        if (!normalized.isEmpty())
            normalized += u'&';
        normalized += name + u'=' + value;
    }
    return method + '&' + OAuthEncode(address).toLatin1() + '&' + OAuthEncode(normalized).toLatin1();
}

// The HMAC key is the encoded consumer secret, '&', and the encoded token secret; with no token
// yet, as in the request-token step, the key ends in a bare '&'. The 20-byte HMAC-SHA1 is returned
// as 28 Base64 characters.
QString OAuthSignature(const QByteArray &baseString, const QString &consumerSecret, const QString &tokenSecret)
{
    const QByteArray key = (OAuthEncode(consumerSecret) + u'&' + OAuthEncode(tokenSecret)).toLatin1();
    return QString::fromLatin1(QMessageAuthenticationCode::hash(baseString, key, QCryptographicHash::Sha1).toBase64());
}

// Stores a pointer it does not own, so the FlickrOAuth must outlive every later upload or sizes
// call. Passing nullptr returns to legacy signing, though the stored access token stays.
void FlickrRest::useOAuth(FlickrOAuth *oauth, OAuthToken_S access)
{
    m_oauth = oauth;
    m_access = std::move(access);
}

// No reply and an unparsable reply both come back as none, so callers cannot tell them apart.
std::optional<FlickrReply_S> FlickrRest::call(const QString &address)
{
    const std::optional<QByteArray> body = m_http.get(address);
    return body ? ParseFlickrReply(*body) : std::nullopt;
}

// m_frob is cleared first, so after a failure MakeAuthUrl and GetToken use an empty frob. On
// success the frob is the text of the root's first child; if that child is missing, status 0 is
// still returned with an empty frob. -1 means no usable reply.
int FlickrRest::GetFrob()
{
    m_frob.clear();
    const std::optional<FlickrReply_S> reply = call(GetFrobAddress(m_service));
    if (!reply)
        return -1;
    if (reply->status == 0 && reply->root.first() != nullptr)
        m_frob = reply->root.first()->text;
    return reply->status;
}

// Uses the frob from the last GetFrob. account is written only on status 0 and is otherwise left
// as the caller passed it.
int FlickrRest::GetToken(CFlickrAuth_C &account)
{
    const std::optional<FlickrReply_S> reply = call(GetTokenAddress(m_service, m_frob));
    if (!reply)
        return -1;
    if (reply->status == 0)
        account = TokenOf(*reply);
    return reply->status;
}

// With OAuth set, the address is signed by FlickrOAuth with the stored access token and carries no
// auth_token; otherwise it uses the legacy token from context.account. A missing or unreadable
// reply leaves the sizes empty and still returns 0. Only a service refusal returns 5, with the
// service's text in context.errorText.
int FlickrRest::GetSizes(UploadContext &context, const QString &photoId)
{
    m_sizes.clear();
    const std::optional<FlickrReply_S> reply =
        call(m_oauth != nullptr
                 ? m_oauth->signedAddress(m_service.restEndpoint,
                                          {{QStringLiteral("method"), QStringLiteral("flickr.photos.getSizes")},
                                           {QStringLiteral("photo_id"), photoId}},
                                          m_access)
                 : GetSizesAddress(m_service, context.account.token, photoId));
    if (!reply)
        return 0;
    if (reply->status != 0) {
        context.errorText = reply->errorText;
        return 5;
    }
    m_sizes = SizesOf(*reply);
    return 0;
}

// The outputs are cleared up front, so any failure leaves them empty. The whole file is read into
// memory, and an open or read error returns 3 before anything is sent. Under OAuth the form is
// UploadFields signed by FlickrOAuth; otherwise the legacy MD5 signature over UploadParams goes
// into UploadBody.
int FlickrRest::UploadPhoto(UploadContext &context, const QString &photoPath, const FlickrUploadItem_S &item,
                            QString &photoId, QString &mediumSource)
{
    photoId.clear();
    mediumSource.clear();
    QFile file(photoPath);
    if (!file.open(QIODevice::ReadOnly))
        return 3;
    const QByteArray photo = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return 3;
    QByteArray body;
    if (m_oauth != nullptr) {
        body = MultipartBody(m_oauth->signedForm(m_service.uploadEndpoint, UploadFields(item), m_access), photoPath, photo);
    } else {
        const QString signature = SignParams(m_service.sharedSecret, UploadParams(m_service, context.account.token, item));
        body = UploadBody(m_service, context.account.token, signature, item, photoPath, photo);
    }
    // The boundary is quoted in the Content-Type header, but it is the same kFlickrBoundary that
    // MultipartBody writes between the parts.
    const std::optional<QByteArray> replyBody = m_http.post(
        m_service.uploadEndpoint, QByteArrayLiteral("multipart/form-data; boundary=\"") + kFlickrBoundary + '"', body);
    const std::optional<FlickrReply_S> reply = replyBody ? ParseFlickrReply(*replyBody) : std::nullopt;
    if (!reply)
        return 2;
    // A refusal records the service's code in context.serviceCode and puts both the code and the
    // message into errorText.
    if (reply->status != 0) {
        context.serviceCode = reply->status;
        context.errorText =
            QStringLiteral("Upload failed (err code: %1, %2)").arg(reply->status).arg(reply->errorText);
        return 1;
    }
    // The new photo's id is the text of the root's first child. The sizes lookup that follows only
    // fills mediumSource: its failure does not change the result 0, but a refusal there can
    // overwrite context.errorText.
    if (reply->root.first() != nullptr)
        photoId = reply->root.first()->text;
    if (GetSizes(context, photoId) == 0)
        mediumSource = MediumSource(m_sizes);
    return 0;
}

// An empty nonce or clock function is replaced with a real one: a random UUID's 32 hex digits
// without braces or dashes, and the current seconds since 1970.
FlickrOAuth::FlickrOAuth(FlickrService_S service, FlickrHttp_V &http, std::function<QString()> nonce,
                         std::function<qint64()> now)
    : m_service(std::move(service)), m_http(http), m_nonce(std::move(nonce)), m_now(std::move(now))
{
    if (!m_nonce)
        m_nonce = [] { return QUuid::createUuid().toString(QUuid::Id128); };
    if (!m_now)
        m_now = [] { return QDateTime::currentSecsSinceEpoch(); };
}

// Draws a fresh nonce and timestamp on each call, so no two signed requests are alike. oauth_token
// is added only for a non-empty token; the request-token step passes an empty one.
FlickrParams FlickrOAuth::oauthParams(const QString &token)
{
    FlickrParams params{{QStringLiteral("oauth_consumer_key"), m_service.apiKey},
                        {QStringLiteral("oauth_nonce"), m_nonce()},
                        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
                        {QStringLiteral("oauth_timestamp"), QString::number(m_now())},
                        {QStringLiteral("oauth_version"), QStringLiteral("1.0")}};
    if (!token.isEmpty())
        params.emplace_back(QStringLiteral("oauth_token"), token);
    return params;
}

// The consumer secret used here is the service's shared secret.
QString FlickrOAuth::signature(const QByteArray &method, const QString &endpoint, const FlickrParams &params,
                               const QString &tokenSecret) const
{
    return OAuthSignature(OAuthBaseString(method, endpoint, params), m_service.sharedSecret, tokenSecret);
}

// Parses a form-encoded reply: pairs separated by '&', each split at its first '='. Pairs with no
// '=' or with an empty name are skipped, and a later duplicate name overwrites an earlier one. '+'
// is not turned into a space.
std::map<QString, QString> FlickrOAuth::formFields(const QByteArray &body)
{
    std::map<QString, QString> fields;
    for (const QByteArray &pair : body.trimmed().split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals > 0)
            fields[QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(equals)))] =
                QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(equals + 1)));
    }
    return fields;
}

// The signature covers the caller's parameters plus the OAuth ones and is then appended. The query
// keeps this unsorted order, each name and value encoded, since only the base string is sorted.
QString FlickrOAuth::signedAddress(const QString &endpoint, FlickrParams params, const OAuthToken_S &access)
{
    for (auto &oauth : oauthParams(access.token))
        params.push_back(std::move(oauth));
    params.emplace_back(QStringLiteral("oauth_signature"), signature("GET", endpoint, params, access.secret));
    QString query;
    for (const auto &[name, value] : params) {
        if (!query.isEmpty())
            query += u'&';
        query += OAuthEncode(name) + u'=' + OAuthEncode(value);
    }
    return endpoint + u'?' + query;
}

// Signs like signedAddress but with POST, returning the pairs for MultipartBody instead of a
// query. Only these fields enter the base string; the photo part is outside the signature.
FlickrParams FlickrOAuth::signedForm(const QString &endpoint, FlickrParams params, const OAuthToken_S &access)
{
    for (auto &oauth : oauthParams(access.token))
        params.push_back(std::move(oauth));
    params.emplace_back(QStringLiteral("oauth_signature"), signature("POST", endpoint, params, access.secret));
    return params;
}

// Any earlier request token is discarded first, so a failure leaves none. The call is signed with
// an empty token, meaning no oauth_token and an empty token secret. Success needs both oauth_token
// and oauth_token_secret in the reply; other fields are ignored.
bool FlickrOAuth::requestToken(const QString &callback)
{
    m_request = {};
    const std::optional<QByteArray> reply = m_http.get(
        signedAddress(m_service.oauthRequestToken, {{QStringLiteral("oauth_callback"), callback}}, {}));
    if (!reply)
        return false;
    const std::map<QString, QString> fields = formFields(*reply);
    const auto token = fields.find(QStringLiteral("oauth_token"));
    const auto secret = fields.find(QStringLiteral("oauth_token_secret"));
    if (token == fields.end() || secret == fields.end())
        return false;
    m_request = {token->second, secret->second};
    return true;
}

// perms=write is appended without encoding. An empty request token, before requestToken has
// succeeded, still produces an address.
QString FlickrOAuth::authorizeAddress() const
{
    return m_service.oauthAuthorize + QStringLiteral("?oauth_token=") + OAuthEncode(m_request.token) +
           QStringLiteral("&perms=write");
}

// Signed with the request token and secret kept by requestToken, plus the verifier. The access
// token and its secret must both be non-empty; access is written only then. Missing user fields
// just stay empty. perms is set to write as authorizeAddress asks for it, not read from the reply.
std::optional<CFlickrAuth_C> FlickrOAuth::accessToken(const QString &verifier, OAuthToken_S &access)
{
    const std::optional<QByteArray> reply = m_http.get(
        signedAddress(m_service.oauthAccessToken, {{QStringLiteral("oauth_verifier"), verifier}}, m_request));
    if (!reply)
        return std::nullopt;
    std::map<QString, QString> fields = formFields(*reply);
    if (fields[QStringLiteral("oauth_token")].isEmpty() || fields[QStringLiteral("oauth_token_secret")].isEmpty())
        return std::nullopt;
    access = {fields[QStringLiteral("oauth_token")], fields[QStringLiteral("oauth_token_secret")]};
    CFlickrAuth_C account;
    account.nsid = fields[QStringLiteral("user_nsid")];
    account.username = fields[QStringLiteral("username")];
    account.fullname = fields[QStringLiteral("fullname")];
    account.token = access.token;
    account.tokenSecret = access.secret;
    account.perms = QStringLiteral("write");
    return account;
}

} // namespace pictrail
