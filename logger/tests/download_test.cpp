/*
 * Runs DownloadLog, ReadLogStatus, WriteLogCriteria and ClearLoggerLog against an in-process
 * simulated logger reached through DevicePorts, at fast link timings. The ADownload fixture
 * encodes the first fixes of the sample trip into flash, builds a LoggerDevice on that flash and
 * the ports around the device, then downloads into a project store in a temporary directory while
 * recording every progress report. Download results are checked against what AssembleTracks makes
 * of the same flash in a separate store, which leaves only the link path under test. makeDevice
 * must run before download, and tests clear tracks before downloading a second time.
 */
#include "device_port.h"
#include "logger/log_download.h"
#include "logger/logger_config.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

using namespace pictrail;
using logsim::DeviceSetup_S;
using logsim::LoggerDevice;
using logsim::SimFault;

namespace {

// The first `count` fixes of the sample trip, recorded in 2025.
std::vector<logsim::LogFix_S> tripFixes(std::size_t count)
{
    std::vector<logsim::LogFix_S> fixes = logsim::SampleTripFixesOn(QDate(2025, 5, 3));
    // Asking for more fixes than the trip has keeps the whole trip, because the size is capped at
    // what SampleTripFixesOn returned.
    fixes.resize(std::min(count, fixes.size()));
    return fixes;
}

QByteArray flashBytes(const std::vector<std::uint8_t> &flash)
{
    // Reinterprets the unsigned flash bytes as chars for AssembleTracks; an empty vector gives an
    // empty array.
    return QByteArray(reinterpret_cast<const char *>(flash.data()), static_cast<qsizetype>(flash.size()));
}

class ADownload : public ::testing::Test {
protected:
    pictrail::testing::TempDir dir;
    std::unique_ptr<ObjStore> store = ObjStore::open(QString::fromStdString((dir.path() / "zvuser.poi").string()));
    // Tracks made by the last download, whose points are looked up in store.
    std::vector<Line *> tracks;
    // Every progress report of every download as (position, step, number), in the order received.
    std::vector<std::tuple<int, int, int>> reports;
    // The answer to each report: true lets the download go on and false cancels it; the default
    // never cancels.
    std::function<bool(int, int, int)> stopAt = [](int, int, int) { return true; };

    std::unique_ptr<LoggerDevice> device;
    std::unique_ptr<pictrail::testing::DevicePorts> ports;
    std::vector<std::uint8_t> flash;

    void makeDevice(std::size_t fixes, DeviceSetup_S setup = {}, bool knots = false)
    {
        // Each call replaces the flash, the device and its ports; knots is handed to the encoder
        // and decides how the log stores speeds.
        flash = logsim::EncodeSimLog(tripFixes(fixes), knots).flash;
        device = std::make_unique<LoggerDevice>(setup, flash);
        // The ports are built on the device object, so they serve only this device.
        ports = std::make_unique<pictrail::testing::DevicePorts>(*device);
    }

    LinkSettings_S settings() const
    {
        // The link starts at 9600, the rate the first test expects the device to be left at.
        return {9600, true, 1, QString::fromLatin1(pictrail::testing::DevicePort::kName)};
    }

    int download()
    {
        // A fresh link on every call, so repeated downloads in one test don't share link state.
        LoggerLink link(
            settings(), *ports,
            [this](int position, int step, int number) {
                reports.emplace_back(position, step, number);
                // The report is recorded before stopAt is asked, so the report that cancels also
                // appears in reports.
                return stopAt(position, step, number);
            },
            LinkTimings_S::fast());
        return DownloadLog(link, *store, tracks);
    }

    // What assembling the logger's flash directly gives: the download must give the same.
    std::vector<std::pair<QString, std::size_t>> expectedTracks()
    {
        // A separate directory and store, so the reference tracks never mix with the project's.
        pictrail::testing::TempDir other;
        auto reference = ObjStore::open(QString::fromStdString((other.path() / "ref.poi").string()));
        std::vector<Line *> made;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can't be used in a function
        // that returns a value.
        EXPECT_EQ(AssembleTracks(flashBytes(flash), *reference, false, made), kLinkOk);
        std::vector<std::pair<QString, std::size_t>> summary;
        // Name and point count per track, in AssembleTracks' order; downloadedTracks builds the
        // same shape so the two vectors compare directly.
        for (Line *line : made)
            summary.emplace_back(line->fName.str(), reference->points(line).size());
        return summary;
    }

    std::vector<std::pair<QString, std::size_t>> downloadedTracks()
    {
        std::vector<std::pair<QString, std::size_t>> summary;
        for (Line *line : tracks)
            summary.emplace_back(line->fName.str(), store->points(line).size());
        return summary;
    }
};

TEST_F(ADownload, bringsTheWholeLogIntoTheProject)
{
    makeDevice(2500);
    ASSERT_EQ(download(), kLinkOk);
    EXPECT_EQ(downloadedTracks(), expectedTracks());
    ASSERT_FALSE(tracks.empty());
    // Names come from the trip date, 3 May, month first.
    EXPECT_TRUE(tracks.front()->fName.str().startsWith("Track0503_"));
    // Sector progress for the five written sectors and the erased one after them.
    std::vector<int> sectorPositions;
    // Only sector steps are kept; the other reports fall between them.
    for (const auto &[position, step, number] : reports) {
        if (step == kStepSector)
            sectorPositions.push_back(position);
    }
    // Six sector reports: 65 appears twice because the erased sector after the five written ones
    // is reported at the same position as the last written one.
    EXPECT_EQ(sectorPositions, (std::vector<int>{30, 35, 45, 60, 65, 65}));
    // Position runs from 3 at the first report to 100 at the last.
    EXPECT_EQ(std::get<0>(reports.front()), 3);
    EXPECT_EQ(std::get<0>(reports.back()), 100);
    EXPECT_EQ(device->rate(), 9600); // left as found
}

TEST_F(ADownload, retriesOneBadSectorOnceInTheWholeDownload)
{
    // Only the fault list differs between the two devices; a single bad checksum is survived, and
    // the tracks match.
    makeDevice(2500, {256, {}, 1, {}, {SimFault::BadChecksumOnce}});
    ASSERT_EQ(download(), kLinkOk);
    EXPECT_EQ(downloadedTracks(), expectedTracks());

    tracks.clear();
    // A sector that never checks out fails the whole download and leaves no tracks.
    makeDevice(2500, {256, {}, 1, {}, {SimFault::BadChecksumAlways}});
    EXPECT_EQ(download(), kLinkReadFailed);
    EXPECT_TRUE(tracks.empty());
}

TEST_F(ADownload, findsNoDataWhenOnlySectorZeroFailsTwice)
{
    // A full logger of one sector: none left, so sector 0 is the last.
    makeDevice(100, {1, {}, 1, {}, {SimFault::BadChecksumAlways}});
    // With sector 0 the only sector and it failing both times, the result is no data rather than a
    // read failure.
    EXPECT_EQ(download(), kLinkNoData);
}

TEST_F(ADownload, readsAnEmptyLoggerAsNoData)
{
    // No fixes gives flash with no track, which reads as no data and not as an error.
    makeDevice(0);
    EXPECT_EQ(download(), kLinkNoData);
}

TEST_F(ADownload, stopsAtOnceWhenTheUserCancels)
{
    makeDevice(2500);
    // Cancels at the report for sector 2; the download must end as cancelled and keep no tracks.
    stopAt = [](int, int step, int number) { return !(step == kStepSector && number == 2); };
    EXPECT_EQ(download(), kLinkCancelled);
    EXPECT_TRUE(tracks.empty());
}

TEST_F(ADownload, readsOldFirmwareEntryByEntryAndTakesItsSpeedsAsKnots)
{
    DeviceSetup_S setup;
    // The protocol tests count this revision date as old firmware, so the entry-by-entry read is
    // expected.
    setup.firmware = {7, 7, 12};
    makeDevice(300, setup, true);
    ASSERT_EQ(download(), kLinkOk);
    EXPECT_EQ(downloadedTracks(), expectedTracks());
    bool entrySteps = false;
    // At least one entry step must be reported, which shows that entries were read one by one.
    for (const auto &report : reports)
        entrySteps = entrySteps || std::get<1>(report) == kStepEntry;
    EXPECT_TRUE(entrySteps);
    // The logger kept knots; the project holds km/h.
    const std::vector<logsim::LogFix_S> fixes = tripFixes(300);
    const GPSLog *record = store->gpsRecordOf(store->points(tracks.front())[10]);
    ASSERT_NE(record, nullptr);
    // Speeds round to whole knots and come back in km/h: for example 20 km/h is 10.80 knots, is
    // stored as 11 and reads back as 20.372 km/h.
    EXPECT_NEAR(record->fGPSSpeed, std::round(fixes[10].speedKmh / 1.852) * 1.852, 1e-9);
}

TEST_F(ADownload, endsWithItsResultCodeWhenTheLoggerMisbehaves)
{
    struct Case {
        const char *what;
        SimFault fault;
        int result;
    } const cases[] = {
        {"silent", SimFault::Silent, kLinkConnectFailed},
        {"refusing", SimFault::Refuse, kLinkConnectFailed},
        {"no status", SimFault::NoStatus, kLinkConnectFailed},
        {"unplugged midway", SimFault::Disconnect, kLinkReadFailed},
        {"a sector cut short", SimFault::CutSector, kLinkOk},
        {"garbage between frames", SimFault::Garbage, kLinkOk},
        {"a flood of sentences", SimFault::NmeaFlood, kLinkOk},
    };
    for (const Case &c : cases) {
        // Names the case in any failure inside this iteration.
        SCOPED_TRACE(c.what);
        tracks.clear();
        // A new device for each case, so no fault carries over to the next.
        makeDevice(2500, {256, {}, 1, {}, {c.fault}});
        // Faults while connecting end in a connect failure and losing the line midway ends in a
        // read failure; noise the link can ride out still gives a full download.
        EXPECT_EQ(download(), c.result);
    }
}

TEST_F(ADownload, readsWritesCriteriaAndClearsTheLog)
{
    makeDevice(2500);
    // Each operation runs on its own link, as the download does.
    LoggerLink statusLink(settings(), *ports, {}, LinkTimings_S::fast());
    LogCriteria_S criteria;
    ASSERT_EQ(ReadLogStatus(statusLink, criteria), kLinkOk);
    // The criteria a simulated logger with the default setup starts with.
    EXPECT_EQ(criteria.maxTime, 3600u);
    EXPECT_EQ(criteria.minDistance, 50u);

    criteria.maxTime = 0; // sent as 3600
    criteria.minTime = 0; // sent as 5
    criteria.minDistance = 20;
    LoggerLink writeLink(settings(), *ports, {}, LinkTimings_S::fast());
    ASSERT_EQ(WriteLogCriteria(writeLink, criteria), kLinkOk);
    LoggerLink againLink(settings(), *ports, {}, LinkTimings_S::fast());
    // Reading back shows what the logger stored, including the values sent in place of the zeros.
    ASSERT_EQ(ReadLogStatus(againLink, criteria), kLinkOk);
    EXPECT_EQ(criteria.maxTime, 3600u);
    EXPECT_EQ(criteria.minTime, 5u);
    EXPECT_EQ(criteria.minDistance, 20u);

    LoggerLink clearLink(settings(), *ports, {}, LinkTimings_S::fast());
    ASSERT_EQ(ClearLoggerLog(clearLink), kLinkOk);
    // A cleared log downloads as no data.
    EXPECT_EQ(download(), kLinkNoData);
}

} // namespace
