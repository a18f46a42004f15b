/*
 * Tests the GPS configuration logic against a fake window and a simulated logger on a simulated
 * port. Settings go to a temporary folder. The logic fills the window's fields and controls when
 * it opens. accept sends the edited criteria and stores settings while connected, and stores only
 * connection settings while not. reconnect tries the chosen port and stores it only once it
 * answers.
 */
#include "device_port.h"
#include "logger/logger_config.h"
#include "store/settings.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>

using namespace pictrail;

namespace {

// Records what the logic shows. Tests set chosen, period and distance themselves to play the
// user's input.
class FakeConfigWindow : public GpsConfigDialog_V {
public:
    std::vector<PortChoice_S> choices;
    QString chosen;
    QString state;
    QString period;
    QString distance;
    bool autoScanShown = false;
    bool portControls = false;
    bool logControls = false;
    QStringList errors;
    int progressWindows = 0;

    void setPortChoices(const std::vector<PortChoice_S> &list, const QString &current) override
    {
        choices = list;
        chosen = current;
    }
    QString chosenPort() const override { return chosen; }
    void showConnectionState(bool connected, const QString &lastPort, const QString &failure) override
    {
        // Formats the connection state as one line, for example "answers on <port>", so a test
        // compares it in one check.
        state = (connected ? "answers on " : "not connected, last on ") + lastPort + (failure.isEmpty() ? "" : ": ") +
                failure;
    }
    QString logPeriodText() const override { return period; }
    void setLogPeriodText(const QString &text) override { period = text; }
    QString logDistanceText() const override { return distance; }
    void setLogDistanceText(const QString &text) override { distance = text; }
    void showAutoScan(bool autoScan) override { autoScanShown = autoScan; }
    void setPortControlsEnabled(bool enabled) override { portControls = enabled; }
    void setLogControlsEnabled(bool enabled) override { logControls = enabled; }
    bool startProgress(const QString &title) override
    {
        // Every progress window the logic opens must carry this title.
        EXPECT_EQ(title, "Connecting to GPS module...");
        ++progressWindows;
        return true;
    }
    LinkProgressFn progress() override
    {
        // The progress callback never cancels.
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
        // Test mode and the redirected QSettings paths keep every stored setting inside the
        // temporary folder.
        QStandardPaths::setTestModeEnabled(true);
        const QString folder = QString::fromStdString(dir.path().string());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder);
        // The configured port is the simulated device's name, so opening it reaches the device.
        SetGPSPortName(QString::fromLatin1(pictrail::testing::DevicePort::kName));
    }

    void makeDevice(std::vector<logsim::SimFault> faults = {})
    {
        logsim::DeviceSetup_S setup;
        setup.faults = std::move(faults);
        // The device starts with 4096 bytes of erased log memory.
        device = std::make_unique<logsim::LoggerDevice>(setup, std::vector<std::uint8_t>(4096, 0xFF));
        ports = std::make_unique<pictrail::testing::DevicePorts>(*device);
    }

    LogCriteria_S loggerCriteria()
    {
        // Reads the criteria back over a fresh link, independent of the dialog, to check what the
        // logger really holds.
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
    // The system's ports with what it says of them, the configured one chosen.
    ASSERT_EQ(window.choices.size(), 1u);
    EXPECT_EQ(window.choices[0].name, pictrail::testing::DevicePort::kName);
    EXPECT_EQ(window.choices[0].label,
              QString::fromLatin1(pictrail::testing::DevicePort::kName) + " - Prolific USB-to-Serial Comm Port");
    EXPECT_EQ(window.chosen, pictrail::testing::DevicePort::kName);
    EXPECT_EQ(window.state, QString("answers on ") + pictrail::testing::DevicePort::kName);
    // The logger's current criteria appear as text in the window, and the distance is also stored
    // in settings.
    EXPECT_EQ(window.period, "5");
    EXPECT_EQ(window.distance, "50");
    EXPECT_TRUE(window.autoScanShown);
    // Port controls stay disabled while automatic scanning is shown as on.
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
    // An interval of "0" is stored as 0 but sent to the logger as 5 seconds.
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
    // A negative distance reaches the logger as 0.
    window.distance = "-7";
    ASSERT_TRUE(dialog.accept());
    EXPECT_EQ(loggerCriteria().minDistance, 0u);
}

TEST_F(AConfigDialog, storesOnlyTheConnectionSettingsWhileNotConnected)
{
    // A silent device never answers, so the dialog opens unconnected.
    makeDevice({logsim::SimFault::Silent});
    // A port missing from the system's list is put first among the choices and chosen.
    SetGPSPortName("/dev/pts/7"); // a port the system does not list
    GpsConfigLogic dialog(window, *ports, LinkTimings_S::fast());
    dialog.open();
    EXPECT_FALSE(dialog.isConnected());
    // Told in the window, where the port can be chosen, not in a box before it.
    EXPECT_TRUE(window.errors.isEmpty());
    EXPECT_EQ(window.state, "not connected, last on /dev/pts/7: Failed to connect GPS module!");
    ASSERT_EQ(window.choices.size(), 2u);
    EXPECT_EQ(window.choices[0].name, "/dev/pts/7");
    EXPECT_EQ(window.chosen, "/dev/pts/7");
    EXPECT_FALSE(window.logControls);

    // Another port tried with Reconnect is stored only once it answers.
    dialog.setAutoScan(false);
    EXPECT_TRUE(window.portControls);
    window.chosen = "/dev/ttyACM0";
    // The failed reconnect shows an error box and leaves the stored port unchanged.
    dialog.reconnect();
    EXPECT_EQ(window.errors, QStringList{"Failed to connect GPS module!"});
    EXPECT_EQ(GetGPSPortName(), "/dev/pts/7");

    // OK stores the chosen port as the user's choice.
    window.period = "30";
    ASSERT_TRUE(dialog.accept());
    EXPECT_FALSE(GetGPSAutoScan());
    EXPECT_EQ(GetGPSPortName(), "/dev/ttyACM0");
    // Criteria are not stored while unconnected, so the period keeps its default of 5.
    EXPECT_EQ(GetGPSLogPeriod(), 5); // untouched
}

TEST_F(AConfigDialog, keepsTheWorkingPortWhenOkSendsNewSettings)
{
    makeDevice();
    // Without automatic scanning, the stored port alone decides where the dialog connects.
    SetGPSAutoScan(false);
    GpsConfigLogic dialog(window, *ports, LinkTimings_S::fast());
    dialog.open();
    ASSERT_TRUE(dialog.isConnected());
    window.period = "10";
    ASSERT_TRUE(dialog.accept());
    EXPECT_EQ(GetGPSPortName(), pictrail::testing::DevicePort::kName);
    EXPECT_EQ(loggerCriteria().minTime, 10u);
    // The next read finds the logger where it was.
    GpsConfigLogic again(window, *ports, LinkTimings_S::fast());
    again.open();
    EXPECT_TRUE(again.isConnected());
}

} // namespace
