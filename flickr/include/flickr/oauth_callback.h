#pragma once

#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <map>

namespace pictrail {

// Where the browser brings the user back after consent: a small HTTP listener on 127.0.0.1 that takes
// the verifier of the one request token it waits for and answers the browser with a page saying so.
// Anything else (another path, another token, a request too large) is turned away.
class OAuthCallbackServer : public QObject {
public:
    // Listens on a free port of the loopback interface; false when it cannot.
    bool listen();
    // The callback address to give the service ("http://127.0.0.1:PORT/pictrail-authorized").
    QString address() const;
    // `arrived` is called once, with the verifier, when the browser comes back for `requestToken`.
    void expect(const QString &requestToken, std::function<void(const QString &verifier)> arrived);

private:
    void serve(class QTcpSocket *socket);

    QTcpServer m_server;
    QString m_requestToken;
    std::function<void(const QString &)> m_arrived;
    std::map<class QTcpSocket *, QByteArray> m_pending;
};

} // namespace pictrail
