#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace pictrail {

// One serial port of the system, as discovery lists it.
struct PortInfo_S {
    QString name; // the system's name: /dev/ttyUSB0, COM5, a pseudo-terminal
    QString description;
    QString manufacturer;
};

// An open serial line. The link layer polls it: nothing here blocks longer than asked.
class SerialPort_V {
public:
    virtual ~SerialPort_V() = default;
    // Opens the port for reading and writing, not shared, at `baudRate` with 8 data bits.
    virtual bool open(const QString &name, int baudRate) = 0;
    virtual void close() = 0;
    // Sets rate, 8 data bits, no parity, one stop bit; `error` describes a refusal.
    virtual bool setLine(int baudRate, QString *error) = 0;
    // Bytes waiting, after waiting up to `waitMs` for some to arrive.
    virtual qint64 waitingBytes(int waitMs) = 0;
    virtual qint64 read(char *data, qint64 maxSize) = 0;
    // Writes and waits up to `timeoutMs` for the bytes to leave; returns how many left.
    virtual qint64 write(const char *data, qint64 size, int timeoutMs) = 0;
    virtual void discardInput() = 0;
};

// Where a link gets its ports from: the system, or a test.
class PortProvider_V {
public:
    virtual ~PortProvider_V() = default;
    virtual std::unique_ptr<SerialPort_V> makePort() = 0;
    virtual std::vector<PortInfo_S> listPorts() = 0;
};

// The system's serial ports through Qt SerialPort.
class SystemPorts_C final : public PortProvider_V {
public:
    std::unique_ptr<SerialPort_V> makePort() override;
    std::vector<PortInfo_S> listPorts() override;
};

// The number the settings keep for a port (COM5 → 5, /dev/ttyUSB0 → 1); 0 when the name has
// no number of that kind.
int PortNumberOf(const QString &name);
// The system's name of a numbered port (5 → COM5 on Windows, /dev/ttyUSB4 elsewhere).
QString PortNameOf(int number);

} // namespace pictrail
