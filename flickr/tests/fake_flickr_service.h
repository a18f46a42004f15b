/*
 * Listens on a free loopback port and answers HTTP requests the way the photo service does, so
 * tests can inspect both the client's requests and its handling of failures. service() gives a
 * service description whose addresses all point at this listener. serve buffers each connection
 * until the headers and the Content-Length body are in, then either misbehaves as mode says or
 * routes the request. The authorize page goes to consent, other /services/oauth/ paths go to
 * oauth, other GETs go to rest, and POSTs go to upload. Every signature is recomputed with the
 * default shared secret and the fixed token secrets. The public fields record mismatches, calls,
 * the last upload's fields and every photo received.
 */
#pragma once

// A small stand-in for the photo service on 127.0.0.1: it answers the calls the client makes, checks
// every signature, and on request refuses, keeps silent, drops the connection or answers nonsense.

#include "flickr/flickr_rest.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <map>
#include <vector>

namespace pictrail::testing {

class FakeFlickrService : public QObject {
public:
    // In Normal the fake answers as the service does. The other modes apply to every request once
    // it is complete: Refuse answers HTTP 500, Silent never answers, Drop closes the connection,
    // and Nonsense sends a truncated XML body.
    enum class Mode { Normal, Refuse, Silent, Drop, Nonsense };

    Mode mode = Mode::Normal;
    int uploadDelayMs = 0;        // how long an upload's answer takes
    QStringList calls;            // method names and "upload"
    // Counts every request whose signature did not match, under either the api_sig or the OAuth
    // scheme.
    int badSignatures = 0;
    std::map<QString, QString> lastUpload; // the upload's parts but the photo, by name
    QByteArray lastPhoto;
    QString callback; // where the consent sends the browser back
    std::vector<QByteArray> photos; // every photo received, in order

    // Listens on a port chosen by the system; service() reads it back to build its addresses.
    FakeFlickrService()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
    }

    // Starts from the defaults, so the shared secret is the one the checks below use, and moves
    // each address onto this listener. mapPage keeps its %s placeholder in the path.
    FlickrService_S service() const
    {
        FlickrService_S service = DefaultFlickrService();
        const QString host = QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
        service.restEndpoint = host + QStringLiteral("/services/rest/");
        service.uploadEndpoint = host + QStringLiteral("/services/upload/");
        service.authPage = host + QStringLiteral("/services/auth/");
        service.mapPage = host + QStringLiteral("/%s/map/");
        service.oauthRequestToken = host + QStringLiteral("/services/oauth/request_token");
        service.oauthAuthorize = host + QStringLiteral("/services/oauth/authorize");
        service.oauthAccessToken = host + QStringLiteral("/services/oauth/access_token");
        return service;
    }

private:
    // Wraps a result in the stat="ok" envelope the client parses; fail gives stat="fail" with an
    // err element holding the code and message.
    static QByteArray ok(const QByteArray &inner) { return "<rsp stat=\"ok\">\n" + inner + "\n</rsp>"; }
    static QByteArray fail(int code, const char *message)
    {
        return "<rsp stat=\"fail\">\n<err code=\"" + QByteArray::number(code) + "\" msg=\"" + message + "\" />\n</rsp>";
    }

    void serve(QTcpSocket *socket)
    {
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        const qsizetype headerEnd = pending.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QByteArray head = pending.left(headerEnd);
        // The Content-Length header is matched case-insensitively, and mid(15) skips the 15
        // characters of "content-length:". Without the header the body is taken as empty.
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // Waits until the whole body is in. For example, headers ending at offset 200 with a
        // length of 50 need 254 bytes.
        if (pending.size() < headerEnd + 4 + length)
            return;
        const QByteArray body = pending.mid(headerEnd + 4, length);
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        // The buffer is dropped once a full request has been read, before any mode applies, so a
        // later request on the same socket starts from empty.
        m_pending.erase(socket);
        switch (mode) {
        case Mode::Silent:
            return;
        case Mode::Drop:
            socket->disconnectFromHost();
            return;
        case Mode::Refuse:
            reply(socket, "500 Internal Server Error", "busy");
            return;
        case Mode::Nonsense:
            reply(socket, "200 OK", "<rsp stat=\"ok\"><frob>1</fr");
            return;
        case Mode::Normal:
            break;
        }
        const QUrl url(QString::fromUtf8(requestLine.value(1)));
        if (url.path() == QLatin1String("/services/oauth/authorize")) {
            consent(socket, url);
            return;
        }
        // The authorize path was handled first because it also lies under /services/oauth/ and
        // would otherwise reach oauth().
        if (url.path().startsWith(QLatin1String("/services/oauth/")))
            reply(socket, "200 OK", oauth(url));
        else if (requestLine.value(0) != "POST")
            reply(socket, "200 OK", rest(url));
        else if (uploadDelayMs <= 0)
            reply(socket, "200 OK", upload(body));
        else
            QTimer::singleShot(uploadDelayMs, socket, [this, socket, body] { reply(socket, "200 OK", upload(body)); });
    }

    // Checks the api_sig scheme by recomputing SignParams over the other parameters with the
    // default shared secret and comparing the whole string.
    bool signedRightly(FlickrParams params, const QString &signature)
    {
        const bool right = SignParams(DefaultFlickrService().sharedSecret, std::move(params)) == signature;
        if (!right)
            ++badSignatures;
        return right;
    }

    // A query's parameters but its signature, which goes to `signature`.
    static FlickrParams paramsBut(const char *signatureName, const QUrlQuery &query, QString &signature)
    {
        FlickrParams params;
        for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (name == QLatin1String(signatureName))
                signature = value;
            else
                params.emplace_back(name, value);
        }
        return params;
    }

    // An OAuth request's signature, made with the secret of the token it names.
    bool oauthSignedRightly(const QUrl &url)
    {
        const QUrlQuery query(url);
        QString signature;
        const FlickrParams params = paramsBut("oauth_signature", query, signature);
        const QString token = query.queryItemValue(QStringLiteral("oauth_token"));
        // Only the two tokens this fake hands out have secrets: REQ-1 from request_token and ACC-1
        // from access_token. Any other token is checked against an empty secret.
        const QString tokenSecret = token == QLatin1String("REQ-1")   ? QStringLiteral("REQSECRET")
                                    : token == QLatin1String("ACC-1") ? QStringLiteral("ACCSECRET")
                                                                      : QString();
        // The signed endpoint is rebuilt from the port and path alone, so the query takes part
        // only through params.
        const QString endpoint = QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(url.path());
        const bool right = OAuthSignature(OAuthBaseString("GET", endpoint, params), DefaultFlickrService().sharedSecret,
                                          tokenSecret) == signature;
        if (!right)
            ++badSignatures;
        return right;
    }

    // The user's consent in the browser: back to the callback with the verifier, or the verifier shown
    // for the user to type.
    void consent(QTcpSocket *socket, const QUrl &url)
    {
        calls << url.path();
        const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("oauth_token"));
        if (token != QLatin1String("REQ-1")) {
            reply(socket, "200 OK", "Unknown request token");
            return;
        }
        // With no callback, or with "oob", the verifier is shown on the page for the user to type.
        // Otherwise the browser is redirected to the callback with the request token and the
        // verifier.
        if (callback.isEmpty() || callback == QLatin1String("oob")) {
            reply(socket, "200 OK", "Your code: VER-1");
            return;
        }
        socket->write("HTTP/1.1 302 Found\r\nLocation: " + callback.toUtf8() +
                      "?oauth_token=REQ-1&oauth_verifier=VER-1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    QByteArray oauth(const QUrl &url)
    {
        calls << url.path();
        if (!oauthSignedRightly(url))
            return "oauth_problem=signature_invalid";
        const QUrlQuery query(url);
        if (url.path().endsWith(QLatin1String("/request_token"))) {
            // The callback sent with the request-token call is kept for the later consent page.
            callback = query.queryItemValue(QStringLiteral("oauth_callback"), QUrl::FullyDecoded);
            return "oauth_callback_confirmed=true&oauth_token=REQ-1&oauth_token_secret=REQSECRET";
        }
        // Only the exact request token and verifier that this fake issued are exchanged, and they
        // give access token ACC-1 with secret ACCSECRET.
        if (url.path().endsWith(QLatin1String("/access_token")) &&
            query.queryItemValue(QStringLiteral("oauth_token")) == QLatin1String("REQ-1") &&
            query.queryItemValue(QStringLiteral("oauth_verifier")) == QLatin1String("VER-1"))
            return "fullname=Ann%20Walker&oauth_token=ACC-1&oauth_token_secret=ACCSECRET&user_nsid=12037949754%40N01&"
                   "username=walker";
        return "oauth_problem=token_rejected";
    }

    QByteArray rest(const QUrl &url)
    {
        const QUrlQuery query(url);
        QString signature;
        const FlickrParams params = paramsBut("api_sig", query, signature);
        const QString method = query.queryItemValue(QStringLiteral("method"));
        calls << method;
        // A request carrying oauth_signature is checked by OAuth, and any other by api_sig. A
        // mismatch under either answers code 96.
        const bool byOAuth = query.hasQueryItem(QStringLiteral("oauth_signature"));
        if (byOAuth ? !oauthSignedRightly(url) : !signedRightly(params, signature))
            return fail(96, "Invalid signature");
        if (method == QLatin1String("flickr.auth.getFrob"))
            return ok("<frob>FROB-1</frob>");
        if (method == QLatin1String("flickr.auth.getToken")) {
            if (query.queryItemValue(QStringLiteral("frob")) != QLatin1String("FROB-1"))
                return fail(108, "Invalid frob");
            return ok("<auth>\n<token>TOKEN-1</token>\n<perms>write</perms>\n"
                      "<user nsid=\"12037949754@N01\" username=\"walker\" fullname=\"Ann Walker\" />\n</auth>");
        }
        if (method == QLatin1String("flickr.photos.getSizes")) {
            const bool tokenKnown = byOAuth ? query.queryItemValue(QStringLiteral("oauth_token")) == QLatin1String("ACC-1")
                                            : query.queryItemValue(QStringLiteral("auth_token")) == QLatin1String("TOKEN-1");
            if (!tokenKnown)
                return fail(98, "Invalid auth token");
            const QByteArray id = query.queryItemValue(QStringLiteral("photo_id")).toUtf8();
            return ok("<sizes>\n<size label=\"Square\" width=\"75\" height=\"75\" source=\"http://s/" + id +
                      "_s.jpg\" url=\"u\" />\n<size label=\"Medium\" width=\"500\" height=\"375\" source=\"http://s/" + id +
                      ".jpg\" url=\"u\" />\n</sizes>");
        }
        return fail(112, "Method not found");
    }

    QByteArray upload(const QByteArray &body)
    {
        calls << QStringLiteral("upload");
        lastUpload.clear();
        // The multipart body is split on the boundary line. Each part's name is taken from its
        // name="..." header, and its value runs up to the next separator.
        const QByteArray separator = QByteArray("--") + kFlickrBoundary + "\r\n";
        FlickrParams params;
        QString signature;
        qsizetype at = body.indexOf(separator);
        while (at >= 0) {
            const qsizetype start = at + separator.size();
            qsizetype next = body.indexOf(separator, start);
            QByteArray part = body.mid(start, next < 0 ? -1 : next - start);
            const qsizetype split = part.indexOf("\r\n\r\n");
            const QByteArray headers = part.left(split);
            QByteArray value = part.mid(split + 4);
            const qsizetype nameAt = headers.indexOf("name=\"") + 6;
            const QByteArray name = headers.mid(nameAt, headers.indexOf('"', nameAt) - nameAt);
            const QByteArray closing = QByteArray("\r\n--") + kFlickrBoundary + "--\r\n";
            // The last part ends with the closing boundary, which is removed whole; every other
            // part loses only the CRLF before the next separator.
            if (value.endsWith(closing))
                value.chop(closing.size());
            else
                value.chop(2);
            if (name == "photo") {
                lastPhoto = value;
                photos.push_back(value);
            } else {
                lastUpload[QString::fromUtf8(name)] = QString::fromUtf8(value);
                if (name == "api_sig")
                    signature = QString::fromUtf8(value);
                else
                    params.emplace_back(QString::fromUtf8(name), QString::fromUtf8(value));
            }
            at = next;
        }
        const auto oauthSignature = lastUpload.find(QStringLiteral("oauth_signature"));
        // Under OAuth the token is checked before the signature, so a wrong token answers 98
        // rather than 96.
        if (oauthSignature != lastUpload.end() && lastUpload[QStringLiteral("oauth_token")] != QLatin1String("ACC-1"))
            return fail(98, "Invalid auth token");
        if (oauthSignature != lastUpload.end()) {
            FlickrParams signedFields;
            // params holds every part except api_sig, so oauth_signature is taken out here before
            // the base string is rebuilt.
            for (const auto &[name, value] : params) {
                if (name != QLatin1String("oauth_signature"))
                    signedFields.emplace_back(name, value);
            }
            const QString endpoint = QStringLiteral("http://127.0.0.1:%1/services/upload/").arg(m_server.serverPort());
            const QString tokenSecret = QStringLiteral("ACCSECRET");
            if (OAuthSignature(OAuthBaseString("POST", endpoint, signedFields), DefaultFlickrService().sharedSecret,
                               tokenSecret) != oauthSignature->second) {
                ++badSignatures;
                return fail(96, "Invalid signature");
            }
        } else {
            // Uploads signed with api_sig are checked in the other order: signature first, then
            // TOKEN-1.
            if (!signedRightly(params, signature))
                return fail(96, "Invalid signature");
            if (lastUpload[QStringLiteral("auth_token")] != QLatin1String("TOKEN-1"))
                return fail(98, "Invalid auth token");
        }
        // A title asking for it gets the refusal the service gives a file it cannot read.
        if (lastUpload[QStringLiteral("title")] == QLatin1String("REFUSE"))
            return fail(5, "Filetype was not recognised");
        // The id grows with the number of upload calls seen so far, refused ones included. The
        // first upload gives 4701, and a third call gives 4703.
        return ok("<photoid>" + QByteArray::number(4700 + calls.count(QStringLiteral("upload"))) + "</photoid>");
    }

    // Every answer closes the connection after it is written, so the client never sends a second
    // request on the same socket.
    static void reply(QTcpSocket *socket, const char *status, const QByteArray &body)
    {
        socket->write(QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    // Holds each socket's bytes until its request is complete.
    std::map<QTcpSocket *, QByteArray> m_pending;
};

} // namespace pictrail::testing
