// The program's link against the simulated logger running as its own process on a
// pseudo-terminal, through the system's serial port layer.

#include "logger/log_download.h"
#include "logger/logger_config.h"

#include "logsim/simulator.h"
#include "logsim/simulator_process.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace pictrail;

namespace {

class ASimulatedLogger : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "pt_logger_tests";
            static char *argv[] = {name, nullptr};
            static QCoreApplication application(argc, argv);
        }
    }

    pictrail::testing::TempDir dir;
    std::unique_ptr<ObjStore> store = ObjStore::open(QString::fromStdString((dir.path() / "zvuser.poi").string()));
    logsim::SimulatorProcess simulator;
    QString port;
    std::vector<std::uint8_t> flash;
    SystemPorts_C ports;

    // Starts the simulator on a log of the first `fixes` fixes of the sample trip.
    void start(std::size_t fixes, QStringList extra = {})
    {
        std::vector<logsim::LogFix_S> trip = logsim::SampleTripFixesOn(QDate(2025, 5, 3));
        trip.resize(fixes);
        flash = logsim::EncodeSimLog(trip, false).flash;
        const std::filesystem::path log = dir.path() / "flash.log";
        pictrail::testing::writeBytes(log, flash);
        port =
            simulator.start(QString::fromStdString(pictrail::testing::programPath("pictrail-logger-sim")),
                            QStringList{"--log", QString::fromStdString(log.string()), "--line-speedup", "20"} + extra);
        ASSERT_FALSE(port.isEmpty());
    }

    LinkSettings_S settings() const { return {9600, false, 1, port}; }
};

TEST_F(ASimulatedLogger, hasItsLogReadIntoTheProject)
{
    start(900);
    LoggerLink link(settings(), ports);
    std::vector<Line *> tracks;
    ASSERT_EQ(DownloadLog(link, *store, tracks), kLinkOk);

    pictrail::testing::TempDir other;
    auto reference = ObjStore::open(QString::fromStdString((other.path() / "ref.poi").string()));
    std::vector<Line *> expected;
    ASSERT_EQ(
        AssembleTracks(QByteArray(reinterpret_cast<const char *>(flash.data()), static_cast<qsizetype>(flash.size())),
                       *reference, false, expected),
        kLinkOk);
    ASSERT_EQ(tracks.size(), expected.size());
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        EXPECT_EQ(tracks[t]->fName.str(), expected[t]->fName.str());
        const std::vector<WP *> got = store->points(tracks[t]);
        const std::vector<WP *> want = reference->points(expected[t]);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i]->fLongitude, want[i]->fLongitude);
            EXPECT_DOUBLE_EQ(got[i]->fLatitude, want[i]->fLatitude);
            EXPECT_EQ(store->gpsRecordOf(got[i])->fGPSTime2, reference->gpsRecordOf(want[i])->fGPSTime2);
        }
    }
    EXPECT_EQ(link.portName(), port);
}

TEST_F(ASimulatedLogger, isFoundAgainAfterItWasLeftAt57600)
{
    start(100, {"--rate", "57600"});
    LogCriteria_S criteria;
    LoggerLink link(settings(), ports);
    ASSERT_EQ(ReadLogStatus(link, criteria), kLinkOk);
    EXPECT_EQ(RateOfIndex(link.rateIndex()), 57600);
    EXPECT_EQ(criteria.minDistance, 50u);
}

TEST_F(ASimulatedLogger, thatIsUnpluggedMidwayEndsTheDownloadInBoundedTime)
{
    start(3000, {"--fault", "disconnect"});
    LoggerLink link(settings(), ports);
    std::vector<Line *> tracks;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(DownloadLog(link, *store, tracks), kLinkReadFailed);
    EXPECT_LT(timer.elapsed(), 60000);
    EXPECT_TRUE(tracks.empty());
}

TEST_F(ASimulatedLogger, deliversEveryDownloadWhenItsBytesArriveFasterThanTheyAreRead)
{
    // A hundred times the line rate: a sector is all there at once, as after a pause of the program at
    // the real rate. Bytes that arrived after a request are the reply, never stale data to throw away.
    constexpr int kDownloads = 20;
    start(2000, {"--line-speedup", "100"});
    // The protocol's own waits shortened, so that twenty downloads take seconds; every read waits as long as
    // the program's does.
    LinkTimings_S timings;
    timings.rateSettleMs = 50;
    timings.rateReopenMs = 20;
    timings.rateExtraMs = 5;
    timings.sectorGapMs = 5;
    timings.restartWaitMs = 50;
    int completed = 0;
    for (int i = 0; i < kDownloads; ++i) {
        pictrail::testing::TempDir each;
        auto target = ObjStore::open(QString::fromStdString((each.path() / "zvuser.poi").string()));
        LoggerLink link(settings(), ports, {}, timings);
        std::vector<Line *> tracks;
        completed += DownloadLog(link, *target, tracks) == kLinkOk && !tracks.empty() ? 1 : 0;
    }
    EXPECT_EQ(completed, kDownloads);
}

} // namespace
