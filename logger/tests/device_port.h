#pragma once

// The simulated logger on a serial port in this process: what the program writes goes to the
// device, what the device puts on its line comes back as the program's end of the line,
// running at its own rate, receives it. Simulated time passes as the program waits.

#include "logger/serial_port.h"
#include "logsim/simulator.h"

#include <QByteArray>

#include <cstring>
#include <deque>

namespace pictrail::testing {

class DevicePort final : public SerialPort_V {
public:
    explicit DevicePort(logsim::LoggerDevice &device) : m_device(device) {}

    bool open(const QString &name, int baudRate) override
    {
        if (m_gone || name != m_name)
            return false;
        m_rate = baudRate;
        m_open = true;
        m_pending.clear();
        return true;
    }
    void close() override { m_open = false; }
    bool setLine(int baudRate, QString *) override
    {
        m_rate = baudRate;
        return true;
    }
    // Every look at the line lets `waitMs` (at least 1 ms) of the line's time pass: bytes on
    // their way arrive at the line rate, and the idle logger speaks once a second.
    qint64 waitingBytes(int waitMs) override
    {
        pump();
        advance(std::max(waitMs, 1));
        return m_open ? m_pending.size() : 0;
    }
    qint64 read(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_pending.size());
        if (n > 0)
            std::memcpy(data, m_pending.constData(), static_cast<std::size_t>(n));
        m_pending.remove(0, static_cast<qsizetype>(n));
        return n;
    }
    qint64 write(const char *data, qint64 size, int) override
    {
        if (!m_open || m_gone)
            return -1;
        m_device.receive({reinterpret_cast<const std::uint8_t *>(data), static_cast<std::size_t>(size)}, m_rate);
        pump();
        return size;
    }
    void discardInput() override
    {
        pump();
        m_pending.clear();
    }

    // The name the device answers under.
    static constexpr const char *kName = "/dev/ttySIM0";

private:
    struct OnTheWay {
        QByteArray bytes;
        int pauseMs = 0;
    };

    void pump()
    {
        while (m_device.hasAction()) {
            const logsim::LineAction_S action = m_device.takeAction();
            switch (action.kind) {
            case logsim::LineAction_S::Kind::Disconnect:
                m_gone = true;
                m_pending.clear();
                m_wire.clear();
                return;
            case logsim::LineAction_S::Kind::Pause:
                m_wire.push_back({{}, action.milliseconds});
                break;
            case logsim::LineAction_S::Kind::Send: {
                const std::vector<std::uint8_t> bytes = m_device.onTheLine(action.bytes, m_rate);
                m_wire.push_back(
                    {QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())),
                     0});
                break;
            }
            case logsim::LineAction_S::Kind::SetRate:
                break;
            }
        }
    }

    void advance(int milliseconds)
    {
        m_clockMs += milliseconds;
        // Ten bit times a byte.
        m_budget += static_cast<double>(milliseconds) * m_rate / 10000.0;
        while (!m_wire.empty() && m_budget >= 1.0) {
            OnTheWay &next = m_wire.front();
            if (next.pauseMs > 0) {
                next.pauseMs -= milliseconds;
                m_budget = 0.0;
                if (next.pauseMs <= 0)
                    m_wire.pop_front();
                return;
            }
            const auto n = static_cast<qsizetype>(std::min<double>(m_budget, static_cast<double>(next.bytes.size())));
            if (m_open)
                m_pending.append(next.bytes.left(n));
            next.bytes.remove(0, n);
            m_budget -= static_cast<double>(n);
            if (next.bytes.isEmpty())
                m_wire.pop_front();
        }
        if (m_wire.empty())
            m_budget = 0.0;
        if (m_clockMs >= 1000) {
            m_clockMs -= 1000;
            m_clock += kTicksPerSecond;
            m_device.secondPassed(m_clock);
            pump();
        }
    }

    logsim::LoggerDevice &m_device;
    QString m_name = QString::fromLatin1(kName);
    int m_rate = 9600;
    bool m_open = false;
    bool m_gone = false;
    QByteArray m_pending;
    std::deque<OnTheWay> m_wire;
    double m_budget = 0.0;
    int m_clockMs = 0;
    TimeTicks m_clock = TicksFromCalendar(2025, 1, 1, 0, 0, 0);
};

class DevicePorts final : public PortProvider_V {
public:
    explicit DevicePorts(logsim::LoggerDevice &device) : m_device(device) {}
    std::unique_ptr<SerialPort_V> makePort() override { return std::make_unique<DevicePort>(m_device); }
    std::vector<PortInfo_S> listPorts() override
    {
        return {{QString::fromLatin1(DevicePort::kName), QStringLiteral("Prolific USB-to-Serial Comm Port"), {}}};
    }

private:
    logsim::LoggerDevice &m_device;
};

} // namespace pictrail::testing
