/*
 * Wraps each serial port from the inner m_ports factory so that open, waitingBytes and write first
 * let the window handle pending events and then check a shared stop function. Once that function
 * returns true, open fails, waiting reports no bytes and write returns -1. The remaining calls
 * pass straight to the inner port.
 */
#include "document_ui/responsive_ports.h"

#include "document_ui/progress_dialog.h"

#include <QThread>

#include <algorithm>

namespace pictrail {

namespace {

class ResponsivePort final : public SerialPort_V {
public:
    ResponsivePort(std::unique_ptr<SerialPort_V> port, const std::function<bool()> &stopped)
        : m_port(std::move(port)), m_stopped(stopped)
    {
    }

    bool open(const QString &name, int baudRate) override
    {
        PumpWindowEvents();
        // The stop check comes before the inner open, so a stop already requested leaves the inner
        // port unopened.
        return !m_stopped() && m_port->open(name, baudRate);
    }
    void close() override { m_port->close(); }
    bool setLine(int baudRate, QString *error) override { return m_port->setLine(baudRate, error); }
    qint64 waitingBytes(int waitMs) override
    {
        PumpWindowEvents();
        if (m_stopped()) {
            // Sleeps for the wait time, at least 1 ms even for zero or negative waits, so a caller
            // polling in a loop does not spin while nothing is read.
            QThread::msleep(static_cast<unsigned long>(std::max(waitMs, 1)));
            return 0;
        }
        return m_port->waitingBytes(waitMs);
    }
    qint64 read(char *data, qint64 maxSize) override { return m_port->read(data, maxSize); }
    qint64 write(const char *data, qint64 size, int timeoutMs) override
    {
        PumpWindowEvents();
        return m_stopped() ? -1 : m_port->write(data, size, timeoutMs);
    }
    void discardInput() override { m_port->discardInput(); }

private:
    std::unique_ptr<SerialPort_V> m_port;
    // A reference, not a copy: makePort binds it to ResponsivePorts's own m_stopped, which must
    // therefore outlive every port handed out.
    const std::function<bool()> &m_stopped;
};

} // namespace

std::unique_ptr<SerialPort_V> ResponsivePorts::makePort()
{
    std::unique_ptr<SerialPort_V> port = m_ports.makePort();
    // A null port from the inner factory stays null instead of being wrapped.
    return port != nullptr ? std::make_unique<ResponsivePort>(std::move(port), m_stopped) : nullptr;
}

} // namespace pictrail
