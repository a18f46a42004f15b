#include "logger/logger_config.h"

#include "core/ui_text.h"
#include "store/settings.h"

namespace pictrail {

namespace {

constexpr int kStatusTries = 11;

// An optional sign and decimal digits; an empty field counts as 0.
int numberOf(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

int ReadLogStatus(LoggerLink &link, LogCriteria_S &criteria)
{
    link.report(3, kStepReadStatus, 0);
    int result = kLinkConnectFailed;
    if (link.connect() && link.sendAndAwaitAck(MsgQueryStatus()) == AckResult::Acknowledged) {
        LogStatus_S status;
        const std::optional<QByteArray> reply = link.awaitReply(ReplyKind::Status, kStatusTries);
        if (reply && ParseStatus(*reply, status)) {
            criteria = status.criteria;
            result = kLinkOk;
        }
    }
    link.close();
    link.report(100, kStepReadStatus, 0);
    return result;
}

int WriteLogCriteria(LoggerLink &link, LogCriteria_S criteria)
{
    link.report(3, kStepConfigure, 0);
    if (criteria.maxTime < 1)
        criteria.maxTime = 3600;
    if (criteria.minTime < 1)
        criteria.minTime = 5;
    criteria.flag1 = 1;
    criteria.flag2 = 0;
    if (!link.connect()) {
        link.report(100, kStepConfigure, 0);
        return kLinkConnectFailed;
    }
    const AckResult ack = link.sendAndAwaitAck(MsgSetCriteria(criteria));
    link.close();
    link.report(100, kStepConfigure, 0);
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
    if (link.portNumber() > 0)
        SetGPSComPort(link.portNumber());
    SetGPSPortName(link.portName());
    SetGPSBaudRate(9600);
}

// ---- the dialog ----

LinkSettings_S GpsConfigLogic::linkSettings() const
{
    LinkSettings_S settings = LinkSettingsFromOptions();
    settings.autoScan = m_autoScan; // the dialog's choice, stored only on OK
    return settings;
}

void GpsConfigLogic::storeChosenPort()
{
    const int entry = m_dialog.selectedPortEntry();
    if (entry < 0)
        return;
    SetGPSComPort(entry + 1);
    // A port chosen from the list is a numbered one: the name of an earlier port gives way.
    SetGPSPortName(QString());
}

void GpsConfigLogic::open()
{
    m_autoScan = GetGPSAutoScan();
    readStatus(false);
    QStringList entries;
    // Numbered ports as the system names them (COM1 on Windows, /dev/ttyUSB0 elsewhere).
    for (int port = 1; port <= kPortListSize; ++port)
        entries << PortNameOf(port);
    const int configured = GetGPSComPort();
    m_dialog.setPortEntries(entries, configured >= 1 && configured <= kPortListSize ? configured - 1 : -1);
    m_dialog.setLogPeriodText(QString::number(GetGPSLogPeriod()));
    m_dialog.setLogDistanceText(QString::number(GetGPSLogDistance()));
    updateEnabling();
}

void GpsConfigLogic::reconnect()
{
    readStatus(true);
    updateEnabling();
}

void GpsConfigLogic::readStatus(bool storeChosen)
{
    if (storeChosen && !m_autoScan)
        storeChosenPort();
    const bool shown = m_dialog.startProgress(UiText(kTextConnecting));
    LoggerLink link(linkSettings(), m_ports, shown ? m_dialog.progress() : LinkProgressFn{}, m_timings);
    link.setMessageHandler([this](const QString &text) { m_dialog.showError(text); });
    const int result = ReadLogStatus(link, m_criteria);
    if (shown)
        m_dialog.stopProgress();
    m_connected = result == kLinkOk;
    if (m_connected) {
        RememberLoggerPort(link);
        SetGPSLogPeriod(static_cast<int>(m_criteria.minTime));
        SetGPSLogDistance(static_cast<int>(m_criteria.minDistance));
    } else {
        m_dialog.showError(LinkResultMessage(result));
    }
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

bool GpsConfigLogic::accept()
{
    SetGPSAutoScan(m_autoScan);
    if (!m_autoScan)
        storeChosenPort();
    if (!m_connected)
        return true;
    const int period = numberOf(m_dialog.logPeriodText());
    const int distance = numberOf(m_dialog.logDistanceText());
    SetGPSLogPeriod(period);
    SetGPSLogDistance(distance);
    LogCriteria_S criteria = m_criteria;
    criteria.minTime = static_cast<std::uint32_t>(std::max(period, 0));
    criteria.minDistance = static_cast<std::uint32_t>(std::max(distance, 0));

    const bool shown = m_dialog.startProgress(UiText(kTextConnecting));
    LoggerLink link(linkSettings(), m_ports, shown ? m_dialog.progress() : LinkProgressFn{}, m_timings);
    link.setMessageHandler([this](const QString &text) { m_dialog.showError(text); });
    const int result = WriteLogCriteria(link, criteria);
    if (shown)
        m_dialog.stopProgress();
    if (result != kLinkOk) {
        m_connected = false;
        m_dialog.showError(LinkResultMessage(result));
        updateEnabling();
        return false;
    }
    RememberLoggerPort(link);
    return true;
}

} // namespace pictrail
