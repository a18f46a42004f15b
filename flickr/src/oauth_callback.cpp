/*
 * Runs a small HTTP listener on the loopback address for the browser to return to after the user
 * grants access. listen starts it and wires each new connection to serve. address gives the URL to
 * pass to the service as the callback, and expect sets the request token to match and the function
 * to call. serve buffers each socket's bytes until the headers are complete. It accepts only a GET
 * to the callback path that carries the expected oauth_token and a non-empty oauth_verifier,
 * answers with a short HTML page, and hands the verifier on once.
 */
#include "flickr/oauth_callback.h"

#include "flickr/flickr_texts.h"

#include "core/ui_text.h"

#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace pictrail {

namespace {

constexpr char kCallbackPath[] = "/pictrail-authorized";
// A browser's request line and headers fit easily; more is not a browser coming back.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;

// Writes a complete HTTP response with its Content-Length and then closes the connection. The text
// is HTML-escaped, so a message cannot add markup to the page.
void answer(QTcpSocket *socket, const char *status, const QString &text)
{
    const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Pictrail</title></head>"
                            "<body style=\"font-family:sans-serif;margin:3em\"><p>" +
                            text.toHtmlEscaped().toUtf8() + "</p></body></html>";
    socket->write(QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
    socket->disconnectFromHost();
}

} // namespace

bool OAuthCallbackServer::listen()
{
    // A second call keeps the running listener and does not connect the handler again, so no
    // connection is served twice.
    if (m_server.isListening())
        return true;
    // Listening on LocalHost without a port lets the system choose a free one, which address()
    // reads back.
    if (!m_server.listen(QHostAddress::LocalHost))
        return false;
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            // Dropping the socket's buffer when it disconnects keeps half-sent requests from
            // accumulating in m_pending.
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_pending.erase(socket);
                socket->deleteLater();
            });
        }
    });
    return true;
}

QString OAuthCallbackServer::address() const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(kCallbackPath));
}

// Replaces any earlier token and function, so only the latest authorization attempt can complete.
void OAuthCallbackServer::expect(const QString &requestToken, std::function<void(const QString &)> arrived)
{
    m_requestToken = requestToken;
    m_arrived = std::move(arrived);
}

void OAuthCallbackServer::serve(QTcpSocket *socket)
{
    // operator[] creates an empty buffer the first time a socket sends data.
    QByteArray &pending = m_pending[socket];
    pending += socket->readAll();
    if (pending.size() > kMaxRequestBytes) {
        m_pending.erase(socket);
        answer(socket, "413 Content Too Large", QStringLiteral("Request too large."));
        return;
    }
    const qsizetype lineEnd = pending.indexOf("\r\n");
    // Returns to wait for more data until the blank line that ends the headers has arrived; any
    // request body is ignored.
    if (lineEnd < 0 || pending.indexOf("\r\n\r\n") < 0)
        return;
    const QList<QByteArray> requestLine = pending.left(lineEnd).split(' ');
    m_pending.erase(socket);
    // The request target is the second space-separated word of the first line. If that word is
    // missing, the URL is empty and fails the path check.
    const QUrl url(QString::fromLatin1(requestLine.value(1)));
    const QUrlQuery query(url);
    const QString verifier = query.queryItemValue(QStringLiteral("oauth_verifier"), QUrl::FullyDecoded);
    const bool ours = requestLine.value(0) == "GET" && url.path() == QLatin1String(kCallbackPath) &&
                      !m_requestToken.isEmpty() &&
                      query.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded) == m_requestToken &&
                      !verifier.isEmpty();
    if (!ours) {
        answer(socket, "404 Not Found", QStringLiteral("Not found."));
        return;
    }
    answer(socket, "200 OK", UiText(kFlickrTextAuthorisedPage));
    // One answer per request token: a second visit of the same address changes nothing.
    m_requestToken.clear();
    // std::exchange empties m_arrived before the call, so the function runs at most once. It also
    // means a call to expect from inside it is not undone afterwards.
    if (auto arrived = std::exchange(m_arrived, {}))
        arrived(verifier);
}

} // namespace pictrail
