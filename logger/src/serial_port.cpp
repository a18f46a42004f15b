/*
 * Adapts QSerialPort to the SerialPort_V interface that LoggerLink uses, and lists the system's
 * ports for SystemPorts_C. Each port made is its own QtSerialPort, opened read-write with 8 data
 * bits, and waits for input block up to a timeout. PortNumberOf and PortNameOf map names and
 * numbers: COMn to n on Windows, /dev/ttyUSBn to n+1 elsewhere.
 */
#include "logger/serial_port.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>

namespace pictrail {

namespace {

// The driver queues of the line; more than the protocol ever has in flight.
constexpr qint64 kQueueBytes = 10000;

class QtSerialPort final : public SerialPort_V {
public:
    bool open(const QString &name, int baudRate) override
    {
        m_port.setPortName(name);
        m_port.setReadBufferSize(kQueueBytes);
        if (!m_port.open(QIODevice::ReadWrite))
            return false;
        // The line is set up only after the open succeeds; a port that rejects it is closed again.
        if (!m_port.setBaudRate(baudRate) || !m_port.setDataBits(QSerialPort::Data8)) {
            m_port.close();
            return false;
        }
        return true;
    }

    void close() override
    {
        if (m_port.isOpen())
            m_port.close();
    }

    bool setLine(int baudRate, QString *error) override
    {
        // Also sets no parity and one stop bit; the error text carries QSerialPort's numeric
        // error, and clearError() lets later calls start clean.
        const bool ok = m_port.setBaudRate(baudRate) && m_port.setDataBits(QSerialPort::Data8) &&
                        m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop);
        if (!ok && error != nullptr)
            *error = QStringLiteral("SetCommState Failed with error  %1").arg(static_cast<int>(m_port.error()));
        m_port.clearError();
        return ok;
    }

    qint64 waitingBytes(int waitMs) override
    {
        m_port.clearError();
        // Waits only when nothing is buffered yet.
        if (m_port.bytesAvailable() == 0 && waitMs > 0)
            m_port.waitForReadyRead(waitMs);
        return m_port.bytesAvailable();
    }

    qint64 read(char *data, qint64 maxSize) override { return m_port.read(data, maxSize); }

    qint64 write(const char *data, qint64 size, int timeoutMs) override
    {
        const qint64 written = m_port.write(data, size);
        if (written <= 0)
            return written;
        // Returns what QSerialPort accepted; the wait for the bytes to leave is bounded by
        // timeoutMs and its result is not checked.
        m_port.waitForBytesWritten(timeoutMs);
        return written;
    }

    void discardInput() override
    {
        m_port.clear(QSerialPort::Input);
        // clear() empties the driver's input queue and readAll() drops what QSerialPort had
        // already buffered.
        m_port.readAll();
    }

private:
    QSerialPort m_port;
};

} // namespace

std::unique_ptr<SerialPort_V> SystemPorts_C::makePort()
{
    return std::make_unique<QtSerialPort>();
}

std::vector<PortInfo_S> SystemPorts_C::listPorts()
{
    std::vector<PortInfo_S> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.push_back({info.systemLocation(), info.description(), info.manufacturer()});
    return ports;
}

int PortNumberOf(const QString &name)
{
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tty(QStringLiteral("^/dev/ttyUSB(\\d+)$"));
    // "com7" gives 7, "/dev/ttyUSB0" gives 1, and any other name, such as "/dev/ttyS0", gives 0.
    if (const auto match = com.match(name); match.hasMatch())
        return match.captured(1).toInt();
    if (const auto match = tty.match(name); match.hasMatch())
        return match.captured(1).toInt() + 1;
    return 0;
}

QString PortNameOf(int number)
{
#if defined(_WIN32)
    // The inverse of PortNumberOf: 1 gives "COM1" on Windows and "/dev/ttyUSB0" elsewhere.
    return QStringLiteral("COM%1").arg(number);
#else
    return QStringLiteral("/dev/ttyUSB%1").arg(number - 1);
#endif
}

} // namespace pictrail
