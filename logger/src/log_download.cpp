/*
 * Downloads the logger's log over a LoggerLink and turns it into tracks in an ObjStore.
 * DownloadLog connects and asks for the firmware date, then uses readEntries for old firmware and
 * readSectors otherwise; both append raw log bytes to one buffer. The link is then closed, and
 * only a successful read goes on to AssembleTracks, which decodes the buffer record by record
 * through the lodex decoder and passes each fix to a TrackAssembler. Progress positions rise from
 * 3 at the start, through 30 to 65 while reading and 70 to 99 while assembling, to 100 at the end.
 * Every decoded time is moved by PlaceInEra into the era that ends near the present.
 */
#include "logger/log_download.h"
#include "logger/track_assembly.h"

#include "lodex.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

namespace pictrail {

namespace {

// 1024 weeks; PlaceInEra shifts decoded times only by whole multiples of this.
constexpr TimeTicks kEraTicks = 1024ull * 7 * kTicksPerDay;
// Applied only to speeds from old firmware.
constexpr double kKnotsToKmh = 1.852;
constexpr int kStatusTries = 10;

// Adapts a QByteArray to the lodex read callback; AssembleTracks also reads record headers
// straight from the bytes and advances the same position, so the two reads stay in step.
struct BufferStream {
    const QByteArray &bytes;
    qsizetype position = 0;

    static std::size_t read(void *context, void *buffer, std::size_t count)
    {
        auto *self = static_cast<BufferStream *>(context);
        // position never passes the size, because each read advances it by at most what is left.
        const auto left = static_cast<std::size_t>(self->bytes.size() - self->position);
        const std::size_t n = std::min(count, left);
        if (n > 0)
            std::memcpy(buffer, self->bytes.constData() + self->position, n);
        self->position += static_cast<qsizetype>(n);
        return n;
    }
};

// The sector read of current firmware: status, then sector after sector at 57600 bit/s.
int readSectors(LoggerLink &link, QByteArray &download)
{
    if (link.sendAndAwaitAck(MsgQueryStatus()) != AckResult::Acknowledged)
        return kLinkConnectFailed;
    const std::optional<QByteArray> reply = link.awaitReply(ReplyKind::Status, kStatusTries);
    LogStatus_S status;
    if (!reply || !ParseStatus(*reply, status) || status.totalSectors == 0)
        return kLinkConnectFailed;
    // With no sectors left the flash is full and every sector is read; otherwise the count in use
    // gives the last one, e.g. 16 total with 13 left reads sectors 0 to 3.
    const int lastSector = status.sectorsLeft == 0 ? status.totalSectors - 1 : status.totalSectors - status.sectorsLeft;

    const int initialRate = link.rateIndex();
    // The rate is raised only when not already at 57600, and only then put back at the end; a
    // cancel inside the loop returns before the rate is put back.
    const bool raise = initialRate != kRateIndex57600;
    if (raise && !link.changeRate(kRateIndex57600, 2))
        return kLinkConnectFailed; // the port could not be reopened: the logger is out of reach
    int result = kLinkOk;
    bool retried = false;
    for (int sector = 0; sector <= lastSector && result == kLinkOk;) {
        // 30, then 5 x s more before sector s, capped at 65: 30, 35, 45, 60, 65, 65...
        const int position = std::min(65, 30 + 5 * sector * (sector + 1) / 2);
        if (!link.report(position, kStepSector, sector + 1))
            return kLinkCancelled; // as it stands: no rate change back, no restart
        const int received = link.receiveSector(sector, download);
        if (received == kSectorOk) {
            link.sleep(link.timings().sectorGapMs);
            ++sector;
            continue;
        }
        // One retry in the whole download, not one per sector.
        if (!retried) {
            retried = true;
            // The same sector is tried again, since sector is not advanced; a refused sector waits
            // the refused gap first.
            link.sleep(received == kSectorRefused ? link.timings().refusedRetryGapMs : link.timings().sectorGapMs);
            continue;
        }
        // Failing when there is only sector 0 counts as no data; failing with more sectors counts
        // as a failed read.
        result = lastSector > 0 ? kLinkReadFailed : kLinkNoData;
    }
    // The logger is restarted only after a complete read.
    if (result == kLinkOk)
        link.restart();
    if (raise)
        link.changeRate(initialRate, 0);
    return result;
}

// The entry read of old firmware: entries as frames until the end pattern or NMEA output.
int readEntries(LoggerLink &link, QByteArray &download)
{
    if (link.sendAndAwaitAck(MsgReadEntries()) != AckResult::Acknowledged)
        return kLinkConnectFailed;
    QElapsedTimer timer;
    timer.start();
    int position = 30;
    for (int line = 1;; ++line) {
        const QByteArray reply = link.readReplyLine();
        // Only log-entry lines add bytes; other lines still count toward progress and the end
        // checks.
        if (ClassifyReply(reply) == ReplyKind::LogEntry)
            download.append(EntryBytes(reply));
        const bool endPattern = reply.size() > 8 && static_cast<std::uint8_t>(reply[6]) == 0xFF &&
                                static_cast<std::uint8_t>(reply[7]) == 0xFF &&
                                static_cast<std::uint8_t>(reply[8]) == 0xFF;
        if (endPattern || reply.startsWith("$GP"))
            return kLinkOk;
        position = std::min(65, position + line % 5);
        if (!link.report(position, kStepEntry, line))
            return kLinkCancelled;
        // Old firmware has no end of its own when it never sends the pattern: bound the read.
        if (timer.elapsed() > link.timings().entryReadLimitMs)
            return kLinkReadFailed;
    }
}

} // namespace

// To the second; the milliseconds are dropped.
TimeTicks CurrentUtcTicks()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return TicksFromCalendar(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                             now.time().minute(), now.time().second());
}

// Returns the decoded time moved by whole eras to the latest point not after one day past now.
// Example: a time 2 eras and 3 days before now gives limit - time = 2 eras + 4 days, so eras = 2
// and the result is now minus 3 days. A result below zero leaves the decoded time unchanged.
TimeTicks PlaceInEra(TimeTicks decoded, TimeTicks now)
{
    const auto limit = static_cast<std::int64_t>(now + kTicksPerDay);
    const auto time = static_cast<std::int64_t>(decoded);
    const auto era = static_cast<std::int64_t>(kEraTicks);
    // The number of whole eras that fit between the decoded time and the limit, floored.
    std::int64_t eras = (limit - time) / era;
    // Integer division truncates toward zero; this turns it into a floor for negative differences,
    // so half an era beyond the limit gives -1, not 0.
    if (limit - time < 0 && (limit - time) % era != 0)
        --eras;
    const std::int64_t placed = time + eras * era;
    return placed < 0 ? decoded : static_cast<TimeTicks>(placed);
}

int AssembleTracks(const QByteArray &log, ObjStore &store, bool oldFirmware, std::vector<Line *> &newTracks,
                   const LinkProgressFn &progress, TimeTicks now)
{
    if (log.isEmpty())
        return kLinkNoData;
    // Zero asks for the current clock; any other value is used as the present.
    if (now == 0)
        now = CurrentUtcTicks();
    auto report = [&](int position, int number) { return !progress || progress(position, kStepLine, number); };

    TrackAssembler tracks(store);
    // Whatever ends the reading, the tracks made so far are the caller's.
    auto finish = [&](int result) {
        // A failed finish turns the result into a write failure, except that a cancel stays a
        // cancel.
        if (!tracks.finish() && result != kLinkCancelled)
            result = kLinkProjectWriteFailed;
        newTracks.insert(newTracks.end(), tracks.newTracks().begin(), tracks.newTracks().end());
        return result;
    };
    BufferStream source{log};
    LodexInStream_S in{&source, &BufferStream::read};
    LodexState_S state{};
    int records = 0;
    int position = 70;
    bool firstTrack = true;

    // Each record opens with a two-byte big-endian header; fewer than two bytes left, or the end
    // marker, ends the reading.
    while (log.size() - source.position >= 2) {
        auto header = static_cast<std::uint16_t>((static_cast<std::uint8_t>(log[source.position]) << 8) |
                                                 static_cast<std::uint8_t>(log[source.position + 1]));
        source.position += 2;
        if (header == LODEX_END_OF_LOG)
            break;
        const std::uint8_t type = get_data_type(header);
        GpsTime_S time{};
        GeoPos_S fix;
        // Decompress reads the body through in, which advances source.position; any count other
        // than the body size means the log ended mid-record.
        if (Decompress(type, &header, &in, &time, &state, &fix.longitude, &fix.latitude, &fix.altitude) !=
            lodex_body_size(type))
            break; // a record cut short by the end of the log
        const TimeTicks t = PlaceInEra(TicksFromGpsTime(time), now);
        ++records;
        const double speed = oldFirmware ? state.speed * kKnotsToKmh : state.speed;
        const TrackAssembler::Added added = tracks.addFix(t, fix, speed);
        if (added == TrackAssembler::Added::Failed)
            return finish(kLinkProjectWriteFailed);
        if (added == TrackAssembler::Added::StartedTrack) {
            // The first track reports 70, and each later one goes up by 1, up to 99.
            position = firstTrack ? 70 : std::min(99, position + 1);
            firstTrack = false;
            if (!report(position, tracks.trackNumber()))
                return finish(kLinkCancelled);
        }
    }
    // A log with headers but no complete record gives no data.
    return finish(records == 0 ? kLinkNoData : kLinkOk);
}

int DownloadLog(LoggerLink &link, ObjStore &store, std::vector<Line *> &newTracks)
{
    link.report(3, kStepReadLog, 0);
    if (!link.connect()) {
        link.report(100, kStepReadLog, 0);
        return kLinkConnectFailed;
    }
    const std::optional<FirmwareDate_S> firmware = link.queryVersion();
    const bool oldFirmware = firmware && IsOldFirmware(*firmware);
    QByteArray download;
    // Room for 256 sectors of 4096 bytes; the buffer still grows beyond this if needed.
    download.reserve(256 * 4096);
    int result = oldFirmware ? readEntries(link, download) : readSectors(link, download);
    // The link is closed whatever the read result, before any assembly.
    link.close();
    if (result == kLinkOk)
        result = AssembleTracks(download, store, oldFirmware, newTracks, [&link](int position, int step, int number) {
            return link.report(position, step, number);
        });
    link.report(100, kStepReadLog, 0);
    return result;
}

} // namespace pictrail
