#include "device_port.h"
#include "logger/logger_config.h"
#include "store/settings.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>

using namespace pictrail;

namespace {

class FakeConfigWindow : public GpsConfigDialog_V {
public:
    QStringList entries;
    int selected = -1;
    QString period;
    QString distance;
    bool autoScanShown = false;
    bool portControls = false;
    bool logControls = false;
    QStringList errors;
    int progressWindows = 0;

    void setPortEntries(const QStringList &list, int selection) override
    {
        entries = list;
        selected = selection;
    }
    int selectedPortEntry() const override { return selected; }
    QString logPeriodText() const override { return period; }
    void setLogPeriodText(const QString &text) override { period = text; }
    QString logDistanceText() const override { return distance; }
    void setLogDistanceText(const QString &text) override { distance = text; }
    void showAutoScan(bool autoScan) override { autoScanShown = autoScan; }
    void setPortControlsEnabled(bool enabled) override { portControls = enabled; }
    void setLogControlsEnabled(bool enabled) override { logControls = enabled; }
    bool startProgress(const QString &title) override
    {
        EXPECT_EQ(title, "Connecting to GPS module...");
        ++progressWindows;
        return true;
    }
    LinkProgressFn progress() override
    {
        return [](int, int, int) { return true; };
    }
    void stopProgress() override {}
    void showError(const QString &text) override { errors << text; }
};

class AConfigDialog : public ::testing::Test {
protected:
    pictrail::testing::TempDir dir;
    FakeConfigWindow window;
    std::unique_ptr<logsim::LoggerDevice> device;
    std::unique_ptr<pictrail::testing::DevicePorts> ports;

    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString folder = QString::fromStdString(dir.path().string());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder);
        SetGPSPortName(QString::fromLatin1(pictrail::testing::DevicePort::kName));
    }

    void makeDevice(std::vector<logsim::SimFault> faults = {})
    {
        logsim::DeviceSetup_S setup;
        setup.faults = std::move(faults);
        device = std::make_unique<logsim::LoggerDevice>(setup, std::vector<std::uint8_t>(4096, 0xFF));
        ports = std::make_unique<pictrail::testing::DevicePorts>(*device);
    }

    LogCriteria_S loggerCriteria()
    {
        LoggerLink link(LinkSettingsFromOptions(), *ports, {}, LinkTimings_S::fast());
        LogCriteria_S criteria;
        EXPECT_EQ(ReadLogStatus(link, criteria), kLinkOk);
        return criteria;
    }
};

TEST_F(AConfigDialog, readsTheLoggersCriteriaWhenItOpens)
{
    makeDevice();
    GpsConfigLogic dialog(window, *ports, LinkTimings_S::fast());
    dialog.open();
    EXPECT_TRUE(dialog.isConnected());
    EXPECT_TRUE(window.errors.isEmpty());
    EXPECT_EQ(window.entries.size(), 20);
    // Each entry names the port that its number, once stored, opens.
    for (int k = 0; k < window.entries.size(); ++k)
        EXPECT_EQ(PortNumberOf(window.entries[k]), k + 1) << window.entries[k].toStdString();
    EXPECT_EQ(window.selected, 1); // GPSComPort 2
    EXPECT_EQ(window.period, "5");
    EXPECT_EQ(window.distance, "50");
    EXPECT_TRUE(window.autoScanShown);
    EXPECT_FALSE(window.portControls);
    EXPECT_TRUE(window.logControls);
    EXPECT_EQ(GetGPSLogDistance(), 50);
    EXPECT_EQ(GetGPSBaudRate(), 9600);
}

TEST_F(AConfigDialog, sendsTheNewCriteriaOnOkWithAnEmptyIntervalAsFiveSeconds)
{
    makeDevice();
    GpsConfigLogic dialog(window, *ports, LinkTimings_S::fast());
    dialog.open();
    window.period = "0";
    window.distance = "20";
    ASSERT_TRUE(dialog.accept());
    EXPECT_EQ(GetGPSLogPeriod(), 0);
    EXPECT_EQ(GetGPSLogDistance(), 20);
    const LogCriteria_S criteria = loggerCriteria();
    EXPECT_EQ(criteria.minTime, 5u);
    EXPECT_EQ(criteria.minDistance, 20u);
    EXPECT_EQ(criteria.maxTime, 3600u);

    window.period = "";
    window.distance = "-7";
    ASSERT_TRUE(dialog.accept());
    EXPECT_EQ(loggerCriteria().minDistance, 0u);
}

TEST_F(AConfigDialog, storesOnlyTheConnectionSettingsWhileNotConnected)
{
    makeDevice({logsim::SimFault::Silent});
    SetGPSComPort(25);
    GpsConfigLogic dialog(window, *ports, LinkTimings_S::fast());
    dialog.open();
    EXPECT_FALSE(dialog.isConnected());
    EXPECT_EQ(window.errors, QStringList{"Failed to connect GPS module!"});
    EXPECT_EQ(window.selected, -1); // COM25 is not in the list
    EXPECT_FALSE(window.logControls);

    dialog.setAutoScan(false);
    EXPECT_TRUE(window.portControls);
    window.selected = 6;
    window.period = "30";
    ASSERT_TRUE(dialog.accept());
    EXPECT_FALSE(GetGPSAutoScan());
    EXPECT_EQ(GetGPSComPort(), 7);
    EXPECT_EQ(GetGPSLogPeriod(), 5); // untouched
}

} // namespace
