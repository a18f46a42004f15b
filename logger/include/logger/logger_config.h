#pragma once

#include "logger/logger_link.h"

#include <QString>
#include <QStringList>

namespace pictrail {

// The logger's status with its logging criteria: 0, or 1 when it cannot be read.
int ReadLogStatus(LoggerLink &link, LogCriteria_S &criteria);
// Sends new criteria (a maximum or minimum time below 1 goes out as 3600 and 5): 0, 1 or 2.
int WriteLogCriteria(LoggerLink &link, LogCriteria_S criteria);
// Clears the logger's log: 0, 1 or 2.
int ClearLoggerLog(LoggerLink &link);

// A link's settings as the user's options give them.
LinkSettings_S LinkSettingsFromOptions();

// Stores the port that answered a successful operation, which then is back at 9600 bit/s.
void RememberLoggerPort(const LoggerLink &link);

// The port the options name: GPSPortName, or else the numbered port of GPSComPort.
QString ConfiguredPortName();
// Stores a port the user names, by its name and by its number when it has one; an empty name stores
// nothing, so that a cleared field never loses the port that works.
void StoreLoggerPort(const QString &port);

// A port to choose the logger from: its system name, and a label with what the system says of it.
struct PortChoice_S {
    QString name;  // "/dev/ttyUSB0"
    QString label; // "/dev/ttyUSB0 - USB-Serial Controller (Prolific)"
};
// The serial ports the system has, and the configured port first when the system does not list it (a
// pseudo-terminal, a device not plugged in now).
std::vector<PortChoice_S> PortChoices(const std::vector<PortInfo_S> &ports, const QString &configured);

// What the configuration window shows; the desktop program draws it, tests fake it.
class GpsConfigDialog_V {
public:
    virtual ~GpsConfigDialog_V() = default;
    // The ports to choose from, with `current` chosen; any other port may be typed.
    virtual void setPortChoices(const std::vector<PortChoice_S> &choices, const QString &current) = 0;
    virtual QString chosenPort() const = 0; // empty: none
    // Whether the logger answered, on which port it answered last, and why it did not now.
    virtual void showConnectionState(bool connected, const QString &lastPort, const QString &failure) = 0;
    virtual QString logPeriodText() const = 0;
    virtual void setLogPeriodText(const QString &text) = 0;
    virtual QString logDistanceText() const = 0;
    virtual void setLogDistanceText(const QString &text) = 0;
    virtual void showAutoScan(bool autoScan) = 0;
    virtual void setPortControlsEnabled(bool enabled) = 0;
    virtual void setLogControlsEnabled(bool enabled) = 0;
    // The progress window of the link operations: false when it cannot be shown.
    virtual bool startProgress(const QString &title) = 0;
    virtual LinkProgressFn progress() = 0;
    virtual void stopProgress() = 0;
    virtual void showError(const QString &text) = 0;
};

// The logic of the logger configuration dialog.
class GpsConfigLogic {
public:
    GpsConfigLogic(GpsConfigDialog_V &dialog, PortProvider_V &ports, LinkTimings_S timings = {})
        : m_dialog(dialog), m_ports(ports), m_timings(timings)
    {
    }

    // Sets the dialog up and reads the logger's status at once.
    void open();
    // "Reconnect...": reads the status again (in manual mode from the chosen port).
    void reconnect();
    // A radio button: automatic scan or the chosen port.
    void setAutoScan(bool autoScan);
    // OK: stores the settings and, while connected, sends the new criteria. True when the
    // dialog may close.
    bool accept();

    bool isConnected() const { return m_connected; }
    bool autoScan() const { return m_autoScan; }
    const LogCriteria_S &criteria() const { return m_criteria; }

private:
    // Reads the logger's status, from the port chosen in the window when `chosenPort` and in manual mode.
    void readStatus(bool chosenPort, bool quietFailure);
    void updateEnabling();
    void storeChosenPort();
    LinkSettings_S linkSettings(bool chosenPort) const;

    GpsConfigDialog_V &m_dialog;
    PortProvider_V &m_ports;
    LinkTimings_S m_timings;
    bool m_autoScan = true;
    bool m_connected = false;
    LogCriteria_S m_criteria;
};

} // namespace pictrail
