/*
 * Runs the dialog's exchanges with a GPS logger: reading its log criteria, writing new ones and
 * clearing its log. Each exchange builds its own LoggerLink, connects it, uses it and closes it,
 * reporting progress at 3 and then at 100. GpsConfigLogic ties these to the window: open() fills
 * the port list and log fields from stored settings and reads the logger quietly, reconnect()
 * reads again from the port chosen in the window, and accept() stores the choices and, only while
 * connected, writes the period and distance back. m_connected, set by every read and by a failed
 * write, decides whether the log controls are enabled.
 */
#include "logger/logger_config.h"

#include "core/ui_text.h"
#include "store/settings.h"

namespace pictrail {

namespace {

// Reply lines read while looking for the status reply after the query is acknowledged; lines of
// any other kind, such as streamed position sentences or empty timed-out reads, use up a try.
constexpr int kStatusTries = 11;

// An optional sign and decimal digits; an empty field counts as 0.
int numberOf(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are trimmed first, so " 42 " gives 42, while "4x" fails the conversion
    // and gives 0.
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

int ReadLogStatus(LoggerLink &link, LogCriteria_S &criteria)
{
    link.report(3, kStepReadStatus, 0);
    // One code covers a failed connect, an unacknowledged query and a missing or unparsable reply
    // alike; criteria is written only when the status reply parses.
    int result = kLinkConnectFailed;
    if (link.connect() && link.sendAndAwaitAck(MsgQueryStatus()) == AckResult::Acknowledged) {
        LogStatus_S status;
        const std::optional<QByteArray> reply = link.awaitReply(ReplyKind::Status, kStatusTries);
        if (reply && ParseStatus(*reply, status)) {
            criteria = status.criteria;
            result = kLinkOk;
        }
    }
    // Reached on every path, so the port is closed even when connect() failed.
    link.close();
    link.report(100, kStepReadStatus, 0);
    return result;
}

// criteria is taken by value, so the defaults and forced flags below never reach the caller's
// copy.
int WriteLogCriteria(LoggerLink &link, LogCriteria_S criteria)
{
    link.report(3, kStepConfigure, 0);
    // A zero time criterion is replaced: maxTime 0 becomes 3600 and minTime 0 becomes 5, so a
    // typed period of 0 is sent as 5.
    if (criteria.maxTime < 1)
        criteria.maxTime = 3600;
    if (criteria.minTime < 1)
        criteria.minTime = 5;
    // The flag bytes are forced whatever the status read returned.
    criteria.flag1 = 1;
    criteria.flag2 = 0;
    if (!link.connect()) {
        link.report(100, kStepConfigure, 0);
        return kLinkConnectFailed;
    }
    const AckResult ack = link.sendAndAwaitAck(MsgSetCriteria(criteria));
    link.close();
    link.report(100, kStepConfigure, 0);
    // Refused and unanswered writes both give kLinkWriteFailed; only a failed connect gives
    // kLinkConnectFailed.
    return ack == AckResult::Acknowledged ? kLinkOk : kLinkWriteFailed;
}

int ClearLoggerLog(LoggerLink &link)
{
    link.report(3, kStepClearLog, 0);
    if (!link.connect()) {
        link.report(100, kStepClearLog, 0);
        return kLinkConnectFailed;
    }
    const AckResult ack = link.sendAndAwaitAck(MsgClearLog());
    link.close();
    link.report(100, kStepClearLog, 0);
    return ack == AckResult::Acknowledged ? kLinkOk : kLinkWriteFailed;
}

LinkSettings_S LinkSettingsFromOptions()
{
    LinkSettings_S settings;
    settings.baudRate = GetGPSBaudRate();
    settings.autoScan = GetGPSAutoScan();
    settings.portNumber = GetGPSComPort();
    settings.portName = GetGPSPortName();
    return settings;
}

void RememberLoggerPort(const LoggerLink &link)
{
    // A port known only by a device path with no number gives 0, so the stored number is kept; the
    // name and a baud rate of 9600 are stored in every case, whatever rate the link ended at.
    if (link.portNumber() > 0)
        SetGPSComPort(link.portNumber());
    SetGPSPortName(link.portName());
    SetGPSBaudRate(9600);
}

// ---- the dialog ----

LinkSettings_S GpsConfigLogic::linkSettings(bool chosenPort) const
{
    LinkSettings_S settings = LinkSettingsFromOptions();
    // chosenPort is false when the dialog opens, so the stored port is tried first; with it true
    // and auto-scan off, a window entry of "COM5 " gives portName "COM5" and portNumber 5.
    settings.autoScan = m_autoScan; // the dialog's choice, stored only on OK
    // The port chosen in the window is tried before it is stored: it is stored once it answers.
    if (const QString port = m_dialog.chosenPort().trimmed(); chosenPort && !m_autoScan && !port.isEmpty()) {
        settings.portName = port;
        settings.portNumber = PortNumberOf(port);
    }
    return settings;
}

QString ConfiguredPortName()
{
    const QString name = GetGPSPortName();
    // Without a stored name the name is built from the stored number, "COM3" for 3 on Windows.
    return name.isEmpty() ? PortNameOf(GetGPSComPort()) : name;
}

// Labels join name, description and manufacturer: "COM3", "USB Serial" and a manufacturer equal to
// the description give "COM3 - USB Serial", while a different manufacturer is added in
// parentheses. A configured port missing from the list is put first, labelled with its own name,
// so the window can still show it.
std::vector<PortChoice_S> PortChoices(const std::vector<PortInfo_S> &ports, const QString &configured)
{
    std::vector<PortChoice_S> choices;
    bool listed = false;
    for (const PortInfo_S &port : ports) {
        QString label = port.name;
        if (!port.description.isEmpty())
            label += QStringLiteral(" - ") + port.description;
        if (!port.manufacturer.isEmpty() && port.manufacturer != port.description)
            label += QStringLiteral(" (%1)").arg(port.manufacturer);
        choices.push_back({port.name, label});
        listed = listed || port.name == configured;
    }
    if (!listed && !configured.isEmpty())
        choices.insert(choices.begin(), {configured, configured});
    return choices;
}

void StoreLoggerPort(const QString &port)
{
    // An empty entry leaves the stored port unchanged; the number is stored only when the name
    // yields one above 0.
    if (port.isEmpty())
        return;
    SetGPSPortName(port);
    if (const int number = PortNumberOf(port); number > 0)
        SetGPSComPort(number);
}

void GpsConfigLogic::storeChosenPort()
{
    StoreLoggerPort(m_dialog.chosenPort().trimmed());
}

void GpsConfigLogic::open()
{
    m_autoScan = GetGPSAutoScan();
    // The same configured name is both added to the choices and made the selection.
    m_dialog.setPortChoices(PortChoices(m_ports.listPorts(), ConfiguredPortName()), ConfiguredPortName());
    m_dialog.setLogPeriodText(QString::number(GetGPSLogPeriod()));
    m_dialog.setLogDistanceText(QString::number(GetGPSLogDistance()));
    // A logger that does not answer at once is told in the window, where its port can be chosen.
    readStatus(false, true);
    updateEnabling();
}

void GpsConfigLogic::reconnect()
{
    readStatus(true, false);
    updateEnabling();
}

void GpsConfigLogic::readStatus(bool chosenPort, bool quietFailure)
{
    const bool shown = m_dialog.startProgress(UiText(kTextConnecting));
    // Without a shown progress window the link gets an empty callback, so report() never stops the
    // scan.
    LoggerLink link(linkSettings(chosenPort), m_ports, shown ? m_dialog.progress() : LinkProgressFn{}, m_timings);
    link.setMessageHandler([this](const QString &text) { m_dialog.showError(text); });
    const int result = ReadLogStatus(link, m_criteria);
    if (shown)
        m_dialog.stopProgress();
    m_connected = result == kLinkOk;
    if (m_connected) {
        // On success the logger's own minTime and minDistance replace the stored period and
        // distance, and the fields are refilled from them.
        RememberLoggerPort(link);
        SetGPSLogPeriod(static_cast<int>(m_criteria.minTime));
        SetGPSLogDistance(static_cast<int>(m_criteria.minDistance));
        m_dialog.setLogPeriodText(QString::number(GetGPSLogPeriod()));
        m_dialog.setLogDistanceText(QString::number(GetGPSLogDistance()));
    } else if (!quietFailure) {
        m_dialog.showError(LinkResultMessage(result));
    }
    // The port stored by name is the one that answered last (or was chosen); a port number alone
    // is only the default.
    m_dialog.showConnectionState(m_connected, m_connected ? ConfiguredPortName() : GetGPSPortName(),
                                 m_connected ? QString() : LinkResultMessage(result));
}

void GpsConfigLogic::setAutoScan(bool autoScan)
{
    m_autoScan = autoScan;
    updateEnabling();
}

void GpsConfigLogic::updateEnabling()
{
    m_dialog.showAutoScan(m_autoScan);
    m_dialog.setPortControlsEnabled(!m_autoScan);
    m_dialog.setLogControlsEnabled(m_connected);
}

// Returns true to let the dialog close and false to keep it open after a failed write. Auto-scan
// and the chosen port are stored even when no logger is connected, in which case nothing is
// written.
bool GpsConfigLogic::accept()
{
    SetGPSAutoScan(m_autoScan);
    if (!m_autoScan)
        storeChosenPort();
    if (!m_connected)
        return true;
    const int period = numberOf(m_dialog.logPeriodText());
    const int distance = numberOf(m_dialog.logDistanceText());
    // Typed values are stored as they are, but the criteria take them clamped at 0: "-5" stores -5
    // and sends minTime 0, which WriteLogCriteria turns into 5.
    SetGPSLogPeriod(period);
    SetGPSLogDistance(distance);
    LogCriteria_S criteria = m_criteria;
    criteria.minTime = static_cast<std::uint32_t>(std::max(period, 0));
    criteria.minDistance = static_cast<std::uint32_t>(std::max(distance, 0));

    const bool shown = m_dialog.startProgress(UiText(kTextConnecting));
    // true sends the write to the window's chosen port when auto-scan is off.
    LoggerLink link(linkSettings(true), m_ports, shown ? m_dialog.progress() : LinkProgressFn{}, m_timings);
    link.setMessageHandler([this](const QString &text) { m_dialog.showError(text); });
    const int result = WriteLogCriteria(link, criteria);
    if (shown)
        m_dialog.stopProgress();
    if (result != kLinkOk) {
        // A failed write counts as losing the logger, so updateEnabling() disables the log
        // controls again.
        m_connected = false;
        m_dialog.showError(LinkResultMessage(result));
        m_dialog.showConnectionState(false, GetGPSPortName(), LinkResultMessage(result));
        updateEnabling();
        return false;
    }
    RememberLoggerPort(link);
    return true;
}

} // namespace pictrail
