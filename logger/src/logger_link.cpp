/*
 * Holds a serial conversation with the logger over ports made and listed by PortProvider_V:
 * finding and opening the port, sending framed messages and waiting for their acknowledgement,
 * reading reply lines and sector downloads, and changing the line rate. connect() has to succeed
 * before the protocol calls; each port it tries is opened, must show streamed data and must
 * acknowledge a version query. m_port holds the open port; reads and writes return nothing or zero
 * while it is empty, and close(), also run by the destructor, drops it. Every wait is bounded by a
 * LinkTimings_S value, and report() returns false when the progress callback asks to stop.
 */
#include "logger/logger_link.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

namespace pictrail {

namespace {

// readChunk takes at most this many bytes per read, however many are waiting.
constexpr int kChunkBytes = 256;
// write() splits a message into pieces of at most this size, each with its own timeout: 1100 bytes
// go as 512, 512 and 76.
constexpr int kWritePiece = 512;
constexpr std::size_t kMaxCandidates = 256;
// Scan progress runs from 10 across a span of 20: four candidates report at 10, 15, 20 and 25, and
// more than 20 candidates give a step of 0, all at 10.
constexpr int kScanStart = 10;
constexpr int kScanSpan = 20;

// Windows names its ports COM1, COM2...; elsewhere ports are device paths.
bool isKeptPort(const QString &name)
{
    // Case-insensitive, so "com1" is kept too, while "COM" alone or "COMX" is not.
    static const QRegularExpression com(QStringLiteral("^COM\\d+$"), QRegularExpression::CaseInsensitiveOption);
    return com.match(name).hasMatch() || name.startsWith(QLatin1String("/dev/"));
}

bool isLoggerBridge(const PortInfo_S &port)
{
    // The check is a case-sensitive substring match on a fixed vendor string in either field.
    return port.description.contains(QLatin1String("Prolific")) ||
           port.manufacturer.contains(QLatin1String("Prolific"));
}

} // namespace

LinkTimings_S LinkTimings_S::fast()
{
    // Only the fields set here change; every other field, pollMs among them, keeps its default.
    LinkTimings_S t;
    t.giveUpPolls = 20;
    t.waitForDataMs = 300;
    t.replyTimeoutMs = 600;
    t.writePieceMs = 200;
    t.rateSettleMs = 5;
    t.rateReopenMs = 5;
    t.rateExtraMs = 1;
    t.sectorGapMs = 1;
    t.refusedRetryGapMs = 2;
    t.restartWaitMs = 5;
    t.sectorSilenceMs = 300;
    t.entryReadLimitMs = 5000;
    return t;
}

LoggerLink::LoggerLink(const LinkSettings_S &settings, PortProvider_V &ports, LinkProgressFn progress,
                       LinkTimings_S timings)
    : m_settings(settings), m_ports(ports), m_progress(std::move(progress)), m_timings(timings),
      m_rateIndex(RateIndexOfSetting(settings.baudRate))
{
}

LoggerLink::~LoggerLink()
{
    close();
}

void LoggerLink::showMessage(const QString &text)
{
    if (m_showMessage)
        m_showMessage(text);
}

void LoggerLink::sleep(int milliseconds) const
{
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

bool LoggerLink::report(int position, int stepCode, int number)
{
    // With no callback the work always continues.
    return !m_progress || m_progress(position, stepCode, number);
}

void LoggerLink::close()
{
    // Can be called with no port open, which is why the destructor and every open path call it.
    if (m_port != nullptr)
        m_port->close();
    m_port.reset();
}

// ---- serial session ----

bool LoggerLink::openPort(const QString &name, int rateIndex)
{
    // The current port is closed first, so after a failed open the link holds none; m_portName is
    // set by tryPort, not here.
    close();
    auto port = m_ports.makePort();
    // A first open tells a port that is there from one that is not, before it is set up.
    if (port == nullptr || !port->open(name, RateOfIndex(rateIndex)))
        return false;
    port->close();
    if (!port->open(name, RateOfIndex(rateIndex)))
        return false;
    m_port = std::move(port);
    return true;
}

std::optional<int> LoggerLink::readByte(char &byte)
{
    if (m_port == nullptr)
        return std::nullopt;
    // Gives up after giveUpPolls waits of pollMs each; a failed read also gives nullopt rather
    // than 0.
    for (int poll = 0; poll < m_timings.giveUpPolls; ++poll) {
        // Stale data is thrown away before each request is sent (send); whatever arrives after it is the
        // reply, however much of it is waiting.
        if (m_port->waitingBytes(m_timings.pollMs) <= 0)
            continue;
        return m_port->read(&byte, 1) == 1 ? std::optional<int>(1) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QByteArray> LoggerLink::readChunk()
{
    if (m_port == nullptr)
        return std::nullopt;
    for (int poll = 0; poll < m_timings.giveUpPolls; ++poll) {
        const qint64 waiting = m_port->waitingBytes(m_timings.pollMs);
        if (waiting <= 0)
            continue;
        // The buffer is sized to what is waiting, capped at kChunkBytes, then cut to what the read
        // returned.
        QByteArray chunk(static_cast<qsizetype>(std::min<qint64>(waiting, kChunkBytes)), '\0');
        const qint64 got = m_port->read(chunk.data(), chunk.size());
        if (got <= 0)
            return std::nullopt;
        chunk.resize(static_cast<qsizetype>(got));
        return chunk;
    }
    return std::nullopt;
}

qint64 LoggerLink::write(const QByteArray &bytes)
{
    if (m_port == nullptr)
        return 0;
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 piece = std::min<qint64>(kWritePiece, bytes.size() - written);
        const qint64 done = m_port->write(bytes.constData() + written, piece, m_timings.writePieceMs);
        // Stops at the first piece that writes nothing, so a short count is returned and send()
        // reports failure.
        if (done <= 0)
            break;
        written += done;
    }
    return written;
}

bool LoggerLink::setRate(int rateIndex)
{
    if (m_port == nullptr)
        return false;
    QString error;
    const bool ok = m_port->setLine(RateOfIndex(rateIndex), &error);
    if (!ok)
        showMessage(error);
    // The settle pause runs even when setting the line failed; the error text goes to the message
    // handler.
    sleep(m_timings.rateSettleMs);
    return ok;
}

QByteArray LoggerLink::readReplyLine()
{
    QByteArray line;
    // Ends at CR LF, at kReplyLineBytes, or at the first byte that does not arrive, so a line may
    // be partial or empty; an LF without a CR before it does not end it.
    while (line.size() < kReplyLineBytes) {
        char byte = 0;
        const std::optional<int> got = readByte(byte);
        if (!got || *got == 0)
            break;
        line.append(byte);
        if (byte == '\x0A' && line.size() >= 2 && line[line.size() - 2] == '\x0D')
            break;
    }
    return line;
}

bool LoggerLink::waitForData()
{
    // A logger streams its position sentences unasked: a silent port is not the logger.
    QElapsedTimer timer;
    timer.start();
    // Each readReplyLine may wait through all its polls, so the whole wait can run past
    // waitForDataMs.
    while (timer.elapsed() < m_timings.waitForDataMs) {
        if (!readReplyLine().isEmpty())
            return true;
    }
    return false;
}

bool LoggerLink::identify()
{
    return sendAndAwaitAck(MsgQueryVersion()) == AckResult::Acknowledged;
}

// ---- protocol ----

bool LoggerLink::send(const QByteArray &message)
{
    if (m_port == nullptr)
        return false;
    // Input is discarded first so the acknowledgement read afterwards belongs to this message;
    // true only when every byte was written.
    m_port->discardInput();
    return write(message) == message.size();
}

AckResult LoggerLink::sendAndAwaitAck(const QByteArray &message)
{
    if (!send(message))
        return AckResult::NoReply;
    QElapsedTimer timer;
    timer.start();
    // Lines that are neither acknowledgement nor refusal, such as position sentences, are skipped
    // until replyTimeoutMs runs out; a failed send and a timeout both give NoReply.
    while (timer.elapsed() < m_timings.replyTimeoutMs) {
        const QByteArray line = readReplyLine();
        switch (AckOf(line)) {
        case AckKind::Acknowledged:
            return AckResult::Acknowledged;
        case AckKind::Refused:
            return AckResult::Refused;
        case AckKind::None:
            break;
        }
    }
    return AckResult::NoReply;
}

std::optional<QByteArray> LoggerLink::awaitReply(ReplyKind kind, int tries)
{
    // Tries count lines, not time: an empty line from a timed-out read uses a try as well.
    for (int i = 0; i < tries; ++i) {
        const QByteArray line = readReplyLine();
        if (ClassifyReply(line) == kind)
            return line;
    }
    return std::nullopt;
}

std::optional<FirmwareDate_S> LoggerLink::queryVersion()
{
    if (sendAndAwaitAck(MsgQueryVersion()) != AckResult::Acknowledged)
        return std::nullopt;
    const std::optional<QByteArray> reply = awaitReply(ReplyKind::Version, 11);
    FirmwareDate_S date;
    if (!reply || !ParseVersion(*reply, date))
        return std::nullopt;
    return date;
}

int LoggerLink::receiveSector(int sector, QByteArray &download)
{
    // The acknowledgement is consumed here, so the sector bytes that follow are read in chunks
    // below.
    switch (sendAndAwaitAck(MsgReadSector(sector))) {
    case AckResult::Refused:
        return kSectorRefused;
    case AckResult::NoReply:
        return kSectorNoReply;
    case AckResult::Acknowledged:
        break;
    }
    SectorReceiver_C receiver(sector);
    QElapsedTimer silence;
    silence.start();
    // Each chunk restarts the silence timer; in the trailer state an empty read is still fed so
    // the receiver can count its reads and fail, while in the data state sectorSilenceMs of
    // silence gives kSectorNoReply. download grows only when the sector is done, so a failed
    // sector leaves it unchanged.
    for (;;) {
        const std::optional<QByteArray> chunk = readChunk();
        SectorReceiver_C::State state = receiver.state();
        if (chunk) {
            silence.restart();
            state = receiver.feed(*chunk);
        } else if (state == SectorReceiver_C::State::Trailer) {
            state = receiver.feed({}); // a read that brought nothing still counts
        } else if (silence.elapsed() >= m_timings.sectorSilenceMs) {
            return kSectorNoReply;
        }
        if (state == SectorReceiver_C::State::Done) {
            download.append(receiver.data());
            return kSectorOk;
        }
        if (state == SectorReceiver_C::State::Failed)
            return kSectorBadData;
    }
}

bool LoggerLink::changeRate(int rateIndex, int attribute)
{
    if (m_port == nullptr)
        return false;
    // The rate message is sent without waiting for an acknowledgement, and the port is reopened at
    // the old m_rateIndex before setRate switches the line.
    send(MsgSetRate(rateIndex, attribute));
    const QString name = m_portName;
    close();
    sleep(m_timings.rateReopenMs);
    // On failure the link is left closed, with m_rateIndex still the old rate.
    if (!openPort(name, m_rateIndex)) {
        close();
        return false;
    }
    // The logger talks at the new rate already; any bytes will do here.
    waitForData();
    setRate(rateIndex);
    sleep(m_timings.rateExtraMs);
    m_rateIndex = rateIndex;
    return true;
}

void LoggerLink::restart()
{
    // The acknowledgement is not checked; the fixed wait follows in any case.
    sendAndAwaitAck(MsgRestart(QDateTime::currentDateTimeUtc()));
    sleep(m_timings.restartWaitMs);
}

// ---- finding the logger ----

std::vector<PortInfo_S> LoggerLink::discoverCandidates()
{
    std::vector<PortInfo_S> kept;
    // Only COM names and device paths are kept, and of those only bridge ports, up to
    // kMaxCandidates, become candidates.
    for (const PortInfo_S &port : m_ports.listPorts()) {
        if (isKeptPort(port.name))
            kept.push_back(port);
    }
    std::vector<PortInfo_S> candidates;
    for (const PortInfo_S &port : kept) {
        if (isLoggerBridge(port) && candidates.size() < kMaxCandidates)
            candidates.push_back(port);
    }
    for (const PortInfo_S &candidate : candidates) {
        std::vector<const PortInfo_S *> sameName;
        for (const PortInfo_S &port : kept) {
            if (port.name.compare(candidate.name, Qt::CaseInsensitive) == 0)
                sameName.push_back(&port);
        }
        // Two kept ports sharing a candidate's name, compared case-insensitively, stop the scan:
        // the message names their descriptions and no candidates are returned, so connect() fails.
        if (sameName.size() >= 2) {
            showMessage(QStringLiteral("Duplicated ports %1 %2 - please check Control Panel > System > Hardware > "
                                       "Device Manager > Ports")
                            .arg(sameName[0]->description, sameName[1]->description));
            return {};
        }
    }
    return candidates;
}

bool LoggerLink::tryPort(const QString &name, int rateIndex)
{
    // Only a port that opens, streams data and acknowledges the version query is recorded with its
    // name and rate; any other leaves the link closed.
    if (openPort(name, rateIndex) && waitForData() && identify()) {
        m_portName = name;
        m_rateIndex = rateIndex;
        m_connected = true;
        return true;
    }
    close();
    return false;
}

bool LoggerLink::connect()
{
    close();
    m_connected = false;
    // With no stored name the name comes from the number: portNumber 3 gives "COM3" on Windows;
    // with a stored name the number is taken from it.
    const QString configured = m_settings.portName.isEmpty() ? PortNameOf(m_settings.portNumber) : m_settings.portName;
    const int configuredNumber = m_settings.portName.isEmpty() ? m_settings.portNumber : PortNumberOf(configured);
    // Without auto-scan only the configured port is tried, at 9600 and then 57600, after a single
    // progress report.
    if (!m_settings.autoScan) {
        if (!report(kScanStart, kStepScan, configuredNumber))
            return false;
        return tryPort(configured, kRateIndex9600) || tryPort(configured, kRateIndex57600);
    }
    // With auto-scan the configured port is tried first at its stored rate, without a progress
    // report, and then each candidate at both rates.
    if (tryPort(configured, RateIndexOfSetting(m_settings.baudRate)))
        return true;
    const std::vector<PortInfo_S> candidates = discoverCandidates();
    if (candidates.empty())
        return false;
    const int step = kScanSpan / static_cast<int>(candidates.size());
    int position = kScanStart;
    for (const PortInfo_S &candidate : candidates) {
        if (!report(position, kStepScan, PortNumberOf(candidate.name)))
            return false;
        if (tryPort(candidate.name, kRateIndex9600) || tryPort(candidate.name, kRateIndex57600))
            return true;
        position += step;
    }
    return false;
}

} // namespace pictrail
