// Feeds arbitrary bytes to what reads the logger's replies: the line classifier and the
// reply parsers, and a sector transfer through the link from a port that hands the bytes out
// in pieces of the sizes the input chooses.

#include "logger/logger_link.h"

#include <cstring>

using namespace pictrail;

namespace {

class BytesPort : public SerialPort_V {
public:
    BytesPort(QByteArray bytes, std::uint8_t pieceSeed) : m_bytes(std::move(bytes)), m_seed(pieceSeed) {}

    bool open(const QString &, int) override { return true; }
    void close() override {}
    bool setLine(int, QString *) override { return true; }
    qint64 waitingBytes(int) override
    {
        // Pieces of 1 to 300 bytes, some over the reader's chunk size.
        m_seed = static_cast<std::uint8_t>(m_seed * 37 + 11);
        return std::min<qint64>(1 + m_seed % 300, m_bytes.size() - m_position);
    }
    qint64 read(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_bytes.size() - m_position);
        if (n > 0)
            std::memcpy(data, m_bytes.constData() + m_position, static_cast<std::size_t>(n));
        m_position += n;
        return n;
    }
    qint64 write(const char *, qint64 size, int) override { return size; }
    void discardInput() override {}

private:
    QByteArray m_bytes;
    qint64 m_position = 0;
    std::uint8_t m_seed;
};

class BytesProvider : public PortProvider_V {
public:
    explicit BytesProvider(std::unique_ptr<SerialPort_V> port) : m_port(std::move(port)) {}
    std::unique_ptr<SerialPort_V> makePort() override { return std::move(m_port); }
    std::vector<PortInfo_S> listPorts() override { return {}; }

private:
    std::unique_ptr<SerialPort_V> m_port;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));

    // Every prefix up to a reply line's length through the classifier and the parsers.
    for (qsizetype length = 0; length <= std::min<qsizetype>(input.size(), kReplyLineBytes); length += 7) {
        const QByteArray line = input.left(length);
        FirmwareDate_S date;
        LogStatus_S status;
        ClassifyReply(line);
        AckOf(line);
        ParseVersion(line, date);
        ParseStatus(line, status);
        EntryBytes(line);
    }

    // A sector transfer: an acknowledgement first, then the input as the logger's bytes.
    LinkTimings_S timings = LinkTimings_S::fast();
    timings.giveUpPolls = 2;
    timings.pollMs = 0;
    timings.replyTimeoutMs = 50;
    timings.sectorSilenceMs = 0;
    QByteArray transfer = QByteArray::fromHex("A0A100028302810D0A");
    transfer.append(input);
    BytesProvider ports(std::make_unique<BytesPort>(transfer, data[0]));
    LoggerLink link({9600, false, 1, QStringLiteral("fuzz")}, ports, {}, timings);
    if (!link.openPort(QStringLiteral("fuzz"), 1))
        return 0;
    QByteArray download;
    const int result = link.receiveSector(data[0], download);
    // Data is taken only while no more than 4100 bytes are held, a chunk at a time, and the
    // chunk with the end marker adds what stands before the marker.
    if (result == kSectorOk && download.size() > kMaxSectorBytes + 2 * 256)
        __builtin_trap();
    return 0;
}
