/*
 * Implements the HTTP interface with QNetworkAccessManager. Each GET or POST builds a request with
 * a transfer timeout, safe redirect following and a fixed User-Agent, then blocks in a nested
 * event loop until the reply finishes. finish turns any network or HTTP error, time-out or size
 * abort into none.
 */
#include "flickr/flickr_http.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace pictrail {

namespace {

// A limit of 2 MiB on the downloaded body, checked as data arrives.
constexpr qint64 kMaxReplyBytes = 2 * 1024 * 1024;

QNetworkRequest requestFor(const QString &address, int timeout)
{
    QNetworkRequest request{QUrl(address)};
    // The timeout restarts whenever data moves, so a slow but steady transfer is not cut off.
    request.setTransferTimeout(timeout);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Pictrail"));
    return request;
}

} // namespace

QtFlickrHttp::QtFlickrHttp(int timeoutMilliseconds) : m_timeout(timeoutMilliseconds) {}

std::optional<QByteArray> QtFlickrHttp::get(const QString &address)
{
    return finish(m_manager.get(requestFor(address, m_timeout)));
}

std::optional<QByteArray> QtFlickrHttp::post(const QString &address, const QByteArray &contentType, const QByteArray &body)
{
    QNetworkRequest request = requestFor(address, m_timeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return finish(m_manager.post(request, body));
}

std::optional<QByteArray> QtFlickrHttp::finish(QNetworkReply *reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Aborting makes the reply finish with an error, so an oversized reply comes back as none.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxReplyBytes)
            reply->abort();
    });
    // A reply that is already finished would never emit finished again, so the loop runs only
    // otherwise.
    if (!reply->isFinished())
        loop.exec();
    std::optional<QByteArray> body;
    if (reply->error() == QNetworkReply::NoError)
        body = reply->readAll();
    reply->deleteLater();
    return body;
}

} // namespace pictrail
