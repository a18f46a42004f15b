/*
 * Tests the order in which a logger link tries ports and rates when it connects. The fake system
 * lists ports, lets some of them open, and has a logger answer only on its own port at its own
 * rate. The tests check the tries, how often the ports are listed, the progress reports, the
 * messages and the port and rate that answered. The cases cover manual mode, the remembered port,
 * named ports, bridge scanning, duplicate ports, odd port names and failure.
 */
#include "logger/logger_link.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstring>
#include <map>
#include <set>

using namespace pictrail;

namespace {

// Ports whose logger (if any) answers only at its own rate: it streams a sentence and
// acknowledges the version query.
struct FakeSystem {
    std::vector<PortInfo_S> listed;
    std::map<QString, int> loggerRates; // port name → the rate its logger talks at
    std::set<QString> openable;         // ports that open (loggers' ports open too)
    // Port and rate pairs recorded by FakePort::open.
    std::vector<std::pair<QString, int>> tries;
    int listings = 0;
};

class FakePort : public SerialPort_V {
public:
    explicit FakePort(FakeSystem &system) : m_system(system) {}

    bool open(const QString &name, int baudRate) override
    {
        if (!m_system.openable.count(name) && !m_system.loggerRates.count(name))
            return false;
        m_name = name;
        m_rate = baudRate;
        m_open = true;
        // Records a try only on the second open of each port object; its first open is not
        // recorded.
        if (m_opens++ == 1)
            m_system.tries.emplace_back(name, baudRate);
        // An answering logger greets at once with a sentence, as if streaming.
        m_pending = answering() ? QByteArray("$GPGGA,1*00\r\n") : QByteArray();
        return true;
    }
    void close() override { m_open = false; }
    bool setLine(int baudRate, QString *) override
    {
        m_rate = baudRate;
        return true;
    }
    qint64 waitingBytes(int) override { return m_pending.size(); }
    qint64 read(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_pending.size());
        std::memcpy(data, m_pending.constData(), static_cast<std::size_t>(n));
        m_pending.remove(0, static_cast<qsizetype>(n));
        return n;
    }
    qint64 write(const char *data, qint64 size, int) override
    {
        // Only the version query gets a reply, with a fixed answer, and only when the logger would
        // answer.
        if (answering() && QByteArray(data, static_cast<qsizetype>(size)) == MsgQueryVersion())
            m_pending += QByteArray::fromHex("A0A100028302810D0A");
        return size;
    }
    void discardInput() override { m_pending.clear(); }

private:
    bool answering() const
    {
        const auto logger = m_system.loggerRates.find(m_name);
        // Answers only when open, with a logger on this port, at that logger's rate.
        return m_open && logger != m_system.loggerRates.end() && logger->second == m_rate;
    }

    FakeSystem &m_system;
    QString m_name;
    int m_rate = 0;
    bool m_open = false;
    int m_opens = 0;
    QByteArray m_pending;
};

class FakeProvider : public PortProvider_V {
public:
    explicit FakeProvider(FakeSystem &system) : m_system(system) {}
    std::unique_ptr<SerialPort_V> makePort() override { return std::make_unique<FakePort>(m_system); }
    std::vector<PortInfo_S> listPorts() override
    {
        // Counted so tests can show that no scan listed the ports.
        ++m_system.listings;
        return m_system.listed;
    }

private:
    FakeSystem &m_system;
};

class AConnect : public ::testing::Test {
protected:
    FakeSystem system;
    FakeProvider provider{system};
    std::vector<std::tuple<int, int, int>> reports;
    QStringList messages;

    bool connect(LinkSettings_S settings, QString *answered = nullptr)
    {
        // Progress reports and messages are collected for the checks; progress never cancels.
        LoggerLink link(
            settings, provider,
            [this](int position, int step, int number) {
                reports.emplace_back(position, step, number);
                return true;
            },
            LinkTimings_S::fast());
        link.setMessageHandler([this](const QString &text) { messages << text; });
        const bool connected = link.connect();
        if (answered != nullptr)
            *answered = link.portName() + "@" + QString::number(RateOfIndex(link.rateIndex()));
        return connected;
    }
};

const QString kUsb0 = QStringLiteral("/dev/ttyUSB0");
const QString kUsb1 = QStringLiteral("/dev/ttyUSB1");
const QString kUsb2 = QStringLiteral("/dev/ttyUSB2");

TEST_F(AConnect, triesTheChosenPortAt9600ThenAt57600InManualMode)
{
    system.loggerRates[kUsb1] = 57600;
    QString answered;
    // Settings are rate, automatic scan, port number and port name; port 2 is /dev/ttyUSB1. It
    // answers at 57600 after 9600 fails, and no listing happens in manual mode.
    ASSERT_TRUE(connect({9600, false, 2, {}}, &answered));
    EXPECT_EQ(answered, kUsb1 + "@57600");
    EXPECT_EQ(system.tries, (std::vector<std::pair<QString, int>>{{kUsb1, 9600}, {kUsb1, 57600}}));
    EXPECT_EQ(reports, (std::vector<std::tuple<int, int, int>>{{10, kStepScan, 2}}));
    EXPECT_EQ(system.listings, 0);
}

TEST_F(AConnect, scansNothingWhenTheRememberedPortAnswersAtTheRememberedRate)
{
    system.loggerRates[kUsb0] = 57600;
    // Port 1 at the remembered 57600 answers on the first try, so there is no scan and no
    // progress.
    ASSERT_TRUE(connect({57600, true, 1, {}}));
    EXPECT_EQ(system.tries, (std::vector<std::pair<QString, int>>{{kUsb0, 57600}}));
    EXPECT_EQ(system.listings, 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(AConnect, startsWith9600ForAnyRememberedRateButThe57600One)
{
    system.loggerRates[kUsb0] = 9600;
    // A remembered 115200 still starts at 9600.
    ASSERT_TRUE(connect({115200, true, 1, {}}));
    EXPECT_EQ(system.tries.front(), (std::pair<QString, int>{kUsb0, 9600}));
}

TEST_F(AConnect, givesANamedPortPrecedenceOverTheNumberedOne)
{
    system.loggerRates["/dev/pts/7"] = 9600;
    QString answered;
    // The named port wins over port number 3.
    ASSERT_TRUE(connect({9600, true, 3, "/dev/pts/7"}, &answered));
    EXPECT_EQ(answered, "/dev/pts/7@9600");
}

TEST_F(AConnect, scansTheBridgeCandidatesInTurnWithTheirProgress)
{
    // The serial port /dev/ttyS0 is openable but never tried. The other three are taken in turn at
    // 9600 then 57600, with progress 10, 16 and 22 for ports 1 to 3.
    system.listed = {{kUsb0, "Prolific USB-to-Serial", ""},
                     {"/dev/ttyS0", "16550A", ""},
                     {kUsb1, "USB Serial", "Prolific Technology Inc."},
                     {kUsb2, "Prolific USB-to-Serial", ""}};
    system.openable = {kUsb0, kUsb1, "/dev/ttyS0"};
    system.loggerRates[kUsb2] = 57600;
    QString answered;
    ASSERT_TRUE(connect({9600, true, 9, {}}, &answered));
    EXPECT_EQ(answered, kUsb2 + "@57600");
    EXPECT_EQ(reports,
              (std::vector<std::tuple<int, int, int>>{{10, kStepScan, 1}, {16, kStepScan, 2}, {22, kStepScan, 3}}));
    EXPECT_EQ(system.tries,
              (std::vector<std::pair<QString, int>>{
                  {kUsb0, 9600}, {kUsb0, 57600}, {kUsb1, 9600}, {kUsb1, 57600}, {kUsb2, 9600}, {kUsb2, 57600}}));
}

TEST_F(AConnect, refusesToScanWhenTwoDevicesClaimOnePort)
{
    // Two devices listed under COM5 stop the scan before any try, with one message.
    system.listed = {{"COM5", "Prolific USB-to-Serial Comm Port", ""}, {"COM5", "Bluetooth link", ""}};
    system.loggerRates["COM5"] = 9600;
    EXPECT_FALSE(connect({9600, true, 2, {}}));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.front(), "Duplicated ports Prolific USB-to-Serial Comm Port Bluetooth link - please check "
                                "Control Panel > System > Hardware > Device Manager > Ports");
    EXPECT_TRUE(reports.empty());
}

TEST_F(AConnect, keepsOnlyPortsNamedAsTheSystemNamesThem)
{
    // Names like "COM", "COMA" and "USB0" give no port number, so none is scanned.
    system.listed = {{"COM", "Prolific", ""}, {"COMA", "Prolific", ""}, {"USB0", "Prolific", ""}};
    system.loggerRates = {{"COM", 9600}, {"COMA", 9600}, {"USB0", 9600}};
    EXPECT_FALSE(connect({9600, true, 1, {}}));
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(PortNumberOf("com7"), 7);
    // A ttyUSB suffix counts from 0 while port numbers start at 1, so ttyUSB4 is port 5; names
    // without a number give 0.
    EXPECT_EQ(PortNumberOf("/dev/ttyUSB4"), 5);
    EXPECT_EQ(PortNumberOf("/dev/pts/3"), 0);
    EXPECT_EQ(PortNumberOf("COM"), 0);
}

TEST_F(AConnect, failsWhenNothingAnswers)
{
    // The port opens but no logger answers, so both rates are tried and connecting fails.
    system.openable = {kUsb1};
    EXPECT_FALSE(connect({9600, false, 2, {}}));
    EXPECT_EQ(system.tries.size(), 2u);
}

} // namespace
