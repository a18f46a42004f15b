/*
 * Checks the logger protocol helpers byte by byte: request frames from the Msg functions, reply
 * classification, acknowledgement parsing, version and status parsing, and SectorReceiver_C, which
 * assembles a sector transfer from chunks. Replies are built with Frame around a hand-made
 * payload. Sector transfers are built as data, an END marker, a CHECKSUM= label, an XOR checksum
 * and a line end, so each test can damage exactly one part. The receiver tests feed bytes in
 * chunks or as empty reads to reach the Data, Trailer, Done and Failed states.
 */
#include "logger/logger_protocol.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace pictrail;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

TEST(LoggerFrames, areByteExact)
{
    struct Case {
        const char *what;
        QByteArray frame;
        const char *bytes;
    } const cases[] = {
        {"query version", MsgQueryVersion(), "A0A1000202010 30D0A"},
        {"query status", MsgQueryStatus(), "A0A10001171 70D0A"},
        {"clear log", MsgClearLog(), "A0A10001191 90D0A"},
        {"read sector 3", MsgReadSector(3), "A0A100021B03180D0A"},
        {"raise to 57600 for a download", MsgSetRate(4, 2), "A0A10004050004020 30D0A"},
        {"back to 9600", MsgSetRate(1, 0), "A0A100040500010004 0D0A"},
        {"read entries", MsgReadEntries(), "A0A10001161 60D0A"},
    };
    // Both sides are printed as spaced upper-case hex so a mismatch shows which byte differs;
    // spaces in the expected strings are removed first, so they may fall anywhere, even inside a
    // byte.
    for (const Case &c : cases)
        EXPECT_EQ(c.frame.toHex(' ').toUpper(), hex(QByteArray(c.bytes).replace(' ', "")).toHex(' ').toUpper())
            << c.what;
}

TEST(LoggerFrames, carryTheCriteriaBigEndianAndTheRestartTimeAndHome)
{
    // A distinct value for each field, so a misplaced or byte-swapped field shows up in the hex.
    LogCriteria_S criteria{3600, 5, 0x01020304, 50, 0, 7, 9, 9};
    const QByteArray frame = MsgSetCriteria(criteria);
    ASSERT_EQ(frame.size(), 34);
    // 3600 appears as 00 00 0e 10 and 5 as 00 00 00 05, most significant byte first.
    EXPECT_EQ(frame.mid(4, 9).toHex(), "1800000e1000000005");
    // 0x01020304 lands as 01 02 03 04, again big-endian.
    EXPECT_EQ(frame.mid(13, 4).toHex(), "01020304");
    EXPECT_EQ(frame.mid(29, 2).toHex(), "0909"); // the flag bytes as given
    // A fixed UTC time, so the expected bytes don't depend on the machine's time zone.
    const QByteArray restart = MsgRestart(QDateTime(QDate(2025, 6, 1), QTime(10, 20, 30), Qt::UTC));
    ASSERT_EQ(restart.size(), 22);
    EXPECT_EQ(restart.mid(4, 15).toHex(), "010107e906010a141e09602f440064");
}

QByteArray versionReply(int year, int month, int day)
{
    // A zero-filled payload with only the id at byte 0 and the revision date at bytes 11 to 13
    // set; Frame adds the framing and a checksum that ClassifyReply accepts.
    QByteArray payload(14, '\0');
    payload[0] = static_cast<char>(kReplyVersion);
    payload[11] = static_cast<char>(year);
    payload[12] = static_cast<char>(month);
    payload[13] = static_cast<char>(day);
    return Frame(payload);
}

TEST(LoggerReplies, areClassifiedByChecksumAndId)
{
    EXPECT_EQ(ClassifyReply(versionReply(8, 3, 15)), ReplyKind::Version);
    QByteArray damaged = versionReply(8, 3, 15);
    // Changing one framed byte breaks the checksum, so the reply is dropped as None.
    damaged[10] = '\x55';
    EXPECT_EQ(ClassifyReply(damaged), ReplyKind::None);
    // A three-byte payload led by 0x95 counts as a log entry.
    EXPECT_EQ(ClassifyReply(Frame(QByteArray("\x95\x01\x02", 3))), ReplyKind::LogEntry);
    // A valid frame whose id has no reply kind still gives None.
    EXPECT_EQ(ClassifyReply(Frame(QByteArray("\x83\x02", 2))), ReplyKind::None);
    // NMEA text arriving on the same line is never taken as a reply.
    EXPECT_EQ(ClassifyReply("$GPGGA,123519,4807.038,N*47\r\n"), ReplyKind::None);
    EXPECT_EQ(ClassifyReply(QByteArray("\xA0\xA1\x00\x40\x80", 5)), ReplyKind::None); // cut short
    EXPECT_EQ(ClassifyReply(QByteArray()), ReplyKind::None);
}

TEST(LoggerReplies, recogniseAcknowledgementsWithoutTheirChecksum)
{
    // An acknowledgement is judged by its id byte and by the CR LF right after the checksum.
    EXPECT_EQ(AckOf(hex("A0A100028302810D0A")), AckKind::Acknowledged);
    EXPECT_EQ(AckOf(QByteArray()), AckKind::None);
    EXPECT_EQ(AckOf(hex("A0A100028302FF0D0A")), AckKind::Acknowledged); // checksum not tested
    EXPECT_EQ(AckOf(hex("A0A100028402FF0D0A")), AckKind::Refused);
    EXPECT_EQ(AckOf(hex("A0A100028302FF0D0B")), AckKind::None); // no line end after the checksum
    // Id 0x80 is neither an acknowledgement nor a refusal.
    EXPECT_EQ(AckOf(hex("A0A100028002FF0D0A")), AckKind::None);
}

TEST(LoggerReplies, tellOldFirmwareByItsRevisionDate)
{
    struct Case {
        int year, month, day;
        bool old;
    } const cases[] = {{7, 7, 12, true}, {7, 7, 13, false}, {7, 6, 30, true},
                       {7, 8, 1, false}, {6, 12, 31, true}, {8, 1, 1, false}};
    // The cases straddle the cut-off: year 7, month 7, day 12 and earlier dates are old, day 13
    // and later are not.
    for (const Case &c : cases) {
        FirmwareDate_S date;
        // Every reply here is well formed, so parsing must succeed and the year must come back
        // unchanged.
        ASSERT_TRUE(ParseVersion(versionReply(c.year, c.month, c.day), date));
        EXPECT_EQ(date.year, c.year);
        EXPECT_EQ(IsOldFirmware(date), c.old) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(LoggerReplies, readTheStatusLittleEndian)
{
    QByteArray payload;
    payload.append(static_cast<char>(kReplyStatus));
    // Four bytes whose value the test doesn't check.
    payload.append(QByteArray(4, '\x77'));
    payload.append(hex("1000"));     // sectors left 16
    payload.append(hex("0001"));     // total 256
    payload.append(hex("100e0000")); // 3600
    payload.append(hex("05000000"));
    payload.append(hex("00000000"));
    payload.append(hex("32000000")); // 50
    payload.append(hex("00000000"));
    // Low byte first: 04 03 02 01 reads as 0x01020304.
    payload.append(hex("04030201"));
    payload.append(hex("0100"));
    LogStatus_S status;
    ASSERT_TRUE(ParseStatus(Frame(payload), status));
    EXPECT_EQ(status.sectorsLeft, 16);
    EXPECT_EQ(status.totalSectors, 256);
    EXPECT_EQ(status.criteria.maxTime, 3600u);
    EXPECT_EQ(status.criteria.minTime, 5u);
    EXPECT_EQ(status.criteria.minDistance, 50u);
    EXPECT_EQ(status.criteria.minSpeed, 0x01020304u);
    // Cutting three bytes leaves the status too short, which the parse must refuse.
    payload.chop(3);
    EXPECT_FALSE(ParseStatus(Frame(payload), status));
}

// The bytes of a sector transfer after the acknowledgement.
QByteArray sectorTransfer(const QByteArray &data, int sectorNumber, bool lfcr = false)
{
    // XOR of every data byte; the marker and the label aren't included.
    std::uint8_t checksum = 0;
    for (const char byte : data)
        checksum ^= static_cast<std::uint8_t>(byte);
    // QByteArray("END\0", 4) keeps the NUL, which a plain string literal would drop.
    QByteArray bytes = data + QByteArray("END\0", 4) + "CHECKSUM=";
    bytes.append(static_cast<char>(checksum));
    // A numbered trailer ends with the sector number as one byte, then CR LF; lfcr gives the
    // unnumbered LF CR ending instead.
    bytes.append(lfcr ? QByteArray("\x0A\x0D") : QByteArray(1, static_cast<char>(sectorNumber)) + "\x0D\x0A");
    return bytes;
}

QByteArray withWrongChecksum(QByteArray transfer, qsizetype dataSize)
{
    // The checksum byte sits after the data, the four-byte marker and the nine-byte label; XOR
    // with a nonzero value always changes it.
    transfer[dataSize + 4 + 9] = static_cast<char>(transfer[dataSize + 4 + 9] ^ 0x5A);
    return transfer;
}

SectorReceiver_C::State feedInChunks(SectorReceiver_C &receiver, const QByteArray &bytes,
                                     std::initializer_list<int> cuts)
{
    // Cuts are absolute offsets into bytes, and each chunk runs from the previous cut; the tail
    // after the last cut is fed last, and its state is returned.
    int from = 0;
    for (const int cut : cuts) {
        receiver.feed(bytes.mid(from, cut - from));
        from = cut;
    }
    return receiver.feed(bytes.mid(from));
}

TEST(SectorReceiver, findsTheEndMarkerWhereverTheChunksSplitIt)
{
    QByteArray data(4096, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 7) & 0x7F); // no "END" inside
    // 4113 bytes in all: 4096 data, 4 marker, 9 label, then checksum, sector number and CR LF.
    const QByteArray transfer = sectorTransfer(data, 3);
    // Splits from 4090 to 4104 put the last cut before, inside and after the END marker at 4096 to
    // 4099, and into the label.
    for (int split = 4090; split <= 4104; ++split) {
        // A new receiver for each split, expecting sector 3.
        SectorReceiver_C receiver(3);
        EXPECT_EQ(feedInChunks(receiver, transfer, {256, 2048, split}), SectorReceiver_C::State::Done) << split;
        EXPECT_EQ(receiver.data(), data) << split;
    }
}

TEST(SectorReceiver, checksTheTrailer)
{
    const QByteArray data("\x40\x2D\x01\x02\x03\x04", 6);
    struct Case {
        const char *what;
        QByteArray transfer;
        int sector;
        SectorReceiver_C::State state;
    } const cases[] = {
        {"right", sectorTransfer(data, 7), 7, SectorReceiver_C::State::Done},
        {"other sector number", sectorTransfer(data, 8), 7, SectorReceiver_C::State::Failed},
        {"unnumbered trailer", sectorTransfer(data, 0, true), 7, SectorReceiver_C::State::Done},
        {"wrong checksum", withWrongChecksum(sectorTransfer(data, 7), data.size()), 7, SectorReceiver_C::State::Failed},
        {"sector beyond one byte", sectorTransfer(data, 44), 300, SectorReceiver_C::State::Failed},
    };
    // Sector 300 doesn't fit one byte; a trailer byte of 44, which is 300 modulo 256, must still
    // fail.
    for (const Case &c : cases) {
        SectorReceiver_C receiver(c.sector);
        EXPECT_EQ(receiver.feed(c.transfer), c.state) << c.what;
    }
}

TEST(SectorReceiver, givesUpOnOverlongDataAndOnATrailerThatNeverCompletes)
{
    SectorReceiver_C overlong(0);
    for (int i = 0; i < 16; ++i)
        overlong.feed(QByteArray(256, 'a'));
    // 16 chunks of 256 make exactly 4096 bytes, still within the data limit.
    EXPECT_EQ(overlong.state(), SectorReceiver_C::State::Data); // 4096 bytes are fine
    overlong.feed(QByteArray(256, 'a'));                        // now over 4100 before this chunk
    // The feed that comes after the total has passed 4100 reports Failed.
    EXPECT_EQ(overlong.feed(QByteArray(10, 'a')), SectorReceiver_C::State::Failed);

    SectorReceiver_C slowTrailer(0);
    // Ten bytes: the data abc, the END marker and the first three letters of the label, so the
    // trailer is left open.
    slowTrailer.feed(QByteArray("abcEND\0CHE", 10));
    // Empty reads count toward the trailer's limit, and five of them keep it waiting.
    for (int read = 1; read < 6; ++read)
        EXPECT_EQ(slowTrailer.feed({}), SectorReceiver_C::State::Trailer) << read;
    // The sixth empty read gives up.
    EXPECT_EQ(slowTrailer.feed({}), SectorReceiver_C::State::Failed);

    // The sixth read still counts when it completes the trailer.
    SectorReceiver_C lastMoment(0);
    const QByteArray transfer = sectorTransfer("abc", 0);
    // The same ten-byte prefix as above, so the receiver is in the trailer after it.
    lastMoment.feed(transfer.left(10));
    for (int read = 1; read < 6; ++read)
        lastMoment.feed({});
    // The rest arriving on the sixth read completes the trailer in time.
    EXPECT_EQ(lastMoment.feed(transfer.mid(10)), SectorReceiver_C::State::Done);
}

} // namespace
