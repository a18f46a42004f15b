#pragma once

#include "core/link_progress.h"
#include "logger/logger_protocol.h"
#include "logger/serial_port.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pictrail {

// The waits of the protocol. Every logger keeps these defaults; tests may shorten them.
struct LinkTimings_S {
    int pollMs = 1;             // between looks at the input queue
    int giveUpPolls = 199;      // a byte or chunk read gives up after this many empty polls
    int waitForDataMs = 3000;   // a port that stays silent this long is not the logger
    int replyTimeoutMs = 10000; // acknowledgement
    int writePieceMs = 1000;
    int rateSettleMs = 800;
    int rateReopenMs = 200;
    int rateExtraMs = 50;
    int sectorGapMs = 100;
    int refusedRetryGapMs = 200;
    int restartWaitMs = 1000;
    // Chosen here: how long a sector transfer may stay silent before it counts as broken
    // off (result 9), and how long the old-firmware entry read may take in all.
    int sectorSilenceMs = 3000;
    int entryReadLimitMs = 600000;

    static LinkTimings_S fast(); // for tests: every wait a small fraction
};

// What a link is set up from: the settings (or the configuration dialog).
struct LinkSettings_S {
    int baudRate = 9600; // GPSBaudRate
    bool autoScan = true;
    int portNumber = 2; // GPSComPort
    QString portName;   // GPSPortName: when not empty it wins over portNumber
};

// Outcome of sending a message and waiting for its acknowledgement.
enum class AckResult { Acknowledged, Refused, NoReply };

// Result of one sector transfer: 0 done, 1 bad data, 8 refused, 9 no reply.
enum SectorResult : int { kSectorOk = 0, kSectorBadData = 1, kSectorRefused = 8, kSectorNoReply = 9 };

// One logger operation's link: finds the logger, opens its port and speaks its protocol.
class LoggerLink {
public:
    LoggerLink(const LinkSettings_S &settings, PortProvider_V &ports, LinkProgressFn progress = {},
               LinkTimings_S timings = {});
    ~LoggerLink();
    LoggerLink(const LoggerLink &) = delete;
    LoggerLink &operator=(const LoggerLink &) = delete;

    // Messages for the user that the link itself raises (duplicate ports, refused rates).
    void setMessageHandler(std::function<void(const QString &)> handler) { m_showMessage = std::move(handler); }

    // Finds the logger (configured port first; in automatic mode then every candidate) and
    // leaves its port open. False: result code 1 for the operation.
    bool connect();
    void close();
    bool isConnected() const { return m_connected; }
    // The port and rate that answered.
    const QString &portName() const { return m_portName; }
    int portNumber() const { return PortNumberOf(m_portName); }
    int rateIndex() const { return m_rateIndex; }
    // Reports progress; false when the user stopped the operation.
    bool report(int position, int stepCode, int number);

    // Serial session.
    bool openPort(const QString &name, int rateIndex);
    bool waitForData();
    bool identify();
    // A byte: 1 read, 0 (the waiting input was over 1000 bytes and was discarded), or none.
    std::optional<int> readByte(char &byte);
    // Up to 256 waiting bytes; none when nothing arrived.
    std::optional<QByteArray> readChunk();
    qint64 write(const QByteArray &bytes);
    bool setRate(int rateIndex);

    // Protocol.
    bool send(const QByteArray &message);
    AckResult sendAndAwaitAck(const QByteArray &message);
    // One reply line: up to a line end, 100 bytes, or a byte read that gives up.
    QByteArray readReplyLine();
    // The first of up to `tries` lines that is a reply of `kind`.
    std::optional<QByteArray> awaitReply(ReplyKind kind, int tries);
    std::optional<FirmwareDate_S> queryVersion();
    int receiveSector(int sector, QByteArray &download);
    // Switches logger and port to another rate; false when the port cannot be reopened
    // (the port is then closed and the operation cannot go on).
    bool changeRate(int rateIndex, int attribute);
    void restart();

    const LinkTimings_S &timings() const { return m_timings; }
    void sleep(int milliseconds) const;

    // Discovery: the logger candidates among the system's ports (a message and none when two
    // devices claim the same port).
    std::vector<PortInfo_S> discoverCandidates();

private:
    bool tryPort(const QString &name, int rateIndex);
    void showMessage(const QString &text);

    LinkSettings_S m_settings;
    PortProvider_V &m_ports;
    LinkProgressFn m_progress;
    LinkTimings_S m_timings;
    std::function<void(const QString &)> m_showMessage;
    std::unique_ptr<SerialPort_V> m_port;
    QString m_portName;
    int m_rateIndex = 1;
    bool m_connected = false;
};

} // namespace pictrail
