#pragma once

#include "flickr/flickr_rest.h"

#include <QNetworkAccessManager>

namespace pictrail {

// The service reached over HTTP(S) with Qt Network. Every call is bounded: it gives up after
// `timeoutMilliseconds` without progress, and a reply larger than any the service sends is cut off and
// counts as none. The calls wait in a local event loop, so the windows stay drawn meanwhile.
class QtFlickrHttp final : public FlickrHttp_V {
public:
    explicit QtFlickrHttp(int timeoutMilliseconds = 60000);

    std::optional<QByteArray> get(const QString &address) override;
    std::optional<QByteArray> post(const QString &address, const QByteArray &contentType, const QByteArray &body) override;

private:
    std::optional<QByteArray> finish(class QNetworkReply *reply);

    QNetworkAccessManager m_manager;
    int m_timeout;
};

} // namespace pictrail
