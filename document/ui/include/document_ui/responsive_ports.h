#pragma once

#include "logger/serial_port.h"

#include <functional>

namespace pictrail {

// The logger's ports for a command run from the windows: while the link waits on the line the
// windows keep drawing and the progress window's Cancel can be pressed; once `stopped` says so,
// the ports refuse to open or send, so the operation ends soon instead of trying the next port.
class ResponsivePorts final : public PortProvider_V {
public:
    ResponsivePorts(PortProvider_V &ports, std::function<bool()> stopped)
        : m_ports(ports), m_stopped(std::move(stopped))
    {
    }
    std::unique_ptr<SerialPort_V> makePort() override;
    std::vector<PortInfo_S> listPorts() override { return m_ports.listPorts(); }

private:
    PortProvider_V &m_ports;
    std::function<bool()> m_stopped;
};

} // namespace pictrail
