/*
 * Builds the byte frames sent to the logger and checks and parses the frames it sends back. Every
 * outgoing message is a payload wrapped by Frame() with a two-byte start, a big-endian length, an
 * XOR checksum and CR LF, so the message builders differ only in payload. Incoming lines are
 * checked by ClassifyReply for data replies or by AckOf for acknowledgements, and the parsers read
 * fields only after ClassifyReply accepts the line. Numbers sent are big-endian, while status
 * fields received are read little-endian. SectorReceiver_C follows one sector download across
 * chunks: data until an end marker, then a trailer whose checksum and sector number decide
 * success.
 */
#include "logger/logger_protocol.h"

#include <QDate>
#include <QTime>

namespace pictrail {

namespace {

void putBigEndian16(QByteArray &bytes, unsigned value)
{
    // 0x1234 is appended as 0x12 then 0x34.
    bytes.append(static_cast<char>((value >> 8) & 0xFF));
    bytes.append(static_cast<char>(value & 0xFF));
}

void putBigEndian32(QByteArray &bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t littleEndian(const QByteArray &bytes, int at, int size)
{
    std::uint32_t value = 0;
    // Starts at the highest byte, so 0x10 0x27 gives 0x2710, that is 10000. It reads without
    // bounds checks; each caller checks the line length first.
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

std::uint8_t xorOf(const char *data, qsizetype size)
{
    std::uint8_t sum = 0;
    for (qsizetype i = 0; i < size; ++i)
        sum ^= static_cast<std::uint8_t>(data[i]);
    return sum;
}

std::uint8_t byteAt(const QByteArray &bytes, qsizetype at)
{
    return static_cast<std::uint8_t>(bytes[at]);
}

// The restart message places the logger near its home: 24.00 N, 121.00 E, 100 m.
constexpr unsigned kRestartLatitude = 2400;
constexpr unsigned kRestartLongitude = 12100;
constexpr unsigned kRestartAltitude = 100;

// The end marker is four bytes including its NUL; the trailer is "CHECKSUM=" (9 bytes) followed by
// a checksum byte, a sector number byte and one more byte, 12 in all.
constexpr char kEndMarker[] = {'E', 'N', 'D', '\0'};
constexpr int kEndMarkerSize = 4;
const QByteArray kTrailerStart = QByteArrayLiteral("CHECKSUM=");
constexpr int kTrailerSize = 12;

} // namespace

int RateOfIndex(int index)
{
    // An index outside the table falls back to entry 1.
    return index >= 0 && index < static_cast<int>(std::size(kRateTable)) ? kRateTable[index] : kRateTable[1];
}

int RateIndexOfSetting(int baudRate)
{
    return baudRate == 57600 ? kRateIndex57600 : kRateIndex9600;
}

// Payload {0x04} gives A0 A1 00 01 04 04 0D 0A: start, length 1, payload, XOR of the payload, CR
// LF; the 7 reserved bytes are this overhead.
QByteArray Frame(const QByteArray &payload)
{
    QByteArray frame;
    frame.reserve(payload.size() + 7);
    frame.append('\xA0');
    frame.append('\xA1');
    putBigEndian16(frame, static_cast<unsigned>(payload.size()));
    frame.append(payload);
    frame.append(static_cast<char>(xorOf(payload.constData(), payload.size())));
    frame.append('\x0D');
    frame.append('\x0A');
    return frame;
}

QByteArray MsgQueryVersion()
{
    return Frame(QByteArray("\x02\x01", 2));
}

QByteArray MsgSetRate(int rateIndex, int attribute)
{
    QByteArray payload;
    payload.append(static_cast<char>(kMsgSetRate));
    payload.append('\0');
    // The payload is the id, a zero byte, the rate index and the attribute, each one byte.
    payload.append(static_cast<char>(rateIndex));
    payload.append(static_cast<char>(attribute));
    return Frame(payload);
}

QByteArray MsgReadEntries()
{
    return Frame(QByteArray(1, static_cast<char>(kMsgReadEntries)));
}

QByteArray MsgQueryStatus()
{
    return Frame(QByteArray(1, static_cast<char>(kMsgQueryStatus)));
}

QByteArray MsgSetCriteria(const LogCriteria_S &criteria)
{
    QByteArray payload(1, static_cast<char>(kMsgSetCriteria));
    // Payload of 27 bytes: the id, six 32-bit criteria in this order, then the two flag bytes.
    for (const std::uint32_t value : {criteria.maxTime, criteria.minTime, criteria.maxDistance, criteria.minDistance,
                                      criteria.maxSpeed, criteria.minSpeed})
        putBigEndian32(payload, value);
    payload.append(static_cast<char>(criteria.flag1));
    payload.append(static_cast<char>(criteria.flag2));
    return Frame(payload);
}

QByteArray MsgClearLog()
{
    return Frame(QByteArray(1, static_cast<char>(kMsgClearLog)));
}

QByteArray MsgReadSector(int sector)
{
    QByteArray payload(1, static_cast<char>(kMsgReadSector));
    // Only the low byte of the sector number is sent, so sector 256 goes out as 0.
    payload.append(static_cast<char>(sector & 0xFF));
    return Frame(payload);
}

QByteArray MsgRestart(const QDateTime &utc)
{
    const QDateTime time = utc.toUTC();
    QByteArray payload;
    payload.append(static_cast<char>(kMsgRestart));
    payload.append('\x01');
    // Payload of 15 bytes: id, a fixed byte, a 16-bit year, one byte each for month, day, hour,
    // minute and second, then three 16-bit fixed values.
    putBigEndian16(payload, static_cast<unsigned>(time.date().year()));
    payload.append(static_cast<char>(time.date().month()));
    payload.append(static_cast<char>(time.date().day()));
    payload.append(static_cast<char>(time.time().hour()));
    payload.append(static_cast<char>(time.time().minute()));
    payload.append(static_cast<char>(time.time().second()));
    putBigEndian16(payload, kRestartLatitude);
    putBigEndian16(payload, kRestartLongitude);
    putBigEndian16(payload, kRestartAltitude);
    return Frame(payload);
}

ReplyKind ClassifyReply(const QByteArray &line)
{
    if (line.size() < 5 || byteAt(line, 0) != 0xA0 || byteAt(line, 1) != 0xA1)
        return ReplyKind::None;
    // Replies are never longer than 255 bytes: only the low length byte is read.
    const int length = byteAt(line, 3);
    // The line must hold a non-empty payload plus its checksum byte; CR LF is not required here,
    // and the first payload byte picks the kind.
    if (length == 0 || line.size() < 4 + length + 1)
        return ReplyKind::None;
    if (xorOf(line.constData() + 4, length) != byteAt(line, 4 + length))
        return ReplyKind::None;
    switch (byteAt(line, 4)) {
    case kReplyVersion:
        return ReplyKind::Version;
    case kReplyStatus:
        return ReplyKind::Status;
    case kReplyLogEntry:
        return ReplyKind::LogEntry;
    default:
        return ReplyKind::None;
    }
}

AckKind AckOf(const QByteArray &line)
{
    if (line.size() < 5 || byteAt(line, 0) != 0xA0 || byteAt(line, 1) != 0xA1)
        return AckKind::None;
    const int length = byteAt(line, 3);
    const qsizetype lineEnd = 4 + length + 1;
    // Unlike ClassifyReply this needs CR LF right after the checksum byte and decides by the id
    // byte alone.
    if (line.size() < lineEnd + 2 || byteAt(line, lineEnd) != 0x0D || byteAt(line, lineEnd + 1) != 0x0A)
        return AckKind::None;
    switch (byteAt(line, 4)) {
    case kReplyAck:
        return AckKind::Acknowledged;
    case kReplyRefused:
        return AckKind::Refused;
    default:
        return AckKind::None;
    }
}

bool ParseVersion(const QByteArray &line, FirmwareDate_S &date)
{
    // Payload bytes 11, 12 and 13, the id being byte 0.
    constexpr int kYear = 4 + 11;
    // A payload length of at least 14 guarantees payload bytes 11 to 13 exist.
    if (ClassifyReply(line) != ReplyKind::Version || line.size() < kYear + 3 || byteAt(line, 3) < 14)
        return false;
    date = {byteAt(line, kYear), byteAt(line, kYear + 1), byteAt(line, kYear + 2)};
    return true;
}

bool IsOldFirmware(const FirmwareDate_S &date)
{
    // Compares year, then month, then day against 7, 7 and 13: 7/7/12 is old, 7/7/13 and any year
    // 8 are not.
    if (date.year != 7)
        return date.year < 7;
    if (date.month != 7)
        return date.month < 7;
    return date.day < 13;
}

bool ParseStatus(const QByteArray &line, LogStatus_S &status)
{
    // id, a 32-bit field, sectors left, total sectors, six criteria, two flag bytes
    constexpr int kPayload = 4;
    // 35 payload bytes; the 32-bit field after the id is not read, and the remaining fields follow
    // at payload offsets 5, 7, 9 to 32, 33 and 34.
    constexpr int kPayloadSize = 1 + 4 + 2 + 2 + 6 * 4 + 2;
    if (ClassifyReply(line) != ReplyKind::Status || byteAt(line, 3) < kPayloadSize)
        return false;
    status.sectorsLeft = static_cast<std::uint16_t>(littleEndian(line, kPayload + 5, 2));
    status.totalSectors = static_cast<std::uint16_t>(littleEndian(line, kPayload + 7, 2));
    std::uint32_t *fields[] = {&status.criteria.maxTime,     &status.criteria.minTime,  &status.criteria.maxDistance,
                               &status.criteria.minDistance, &status.criteria.maxSpeed, &status.criteria.minSpeed};
    for (int i = 0; i < 6; ++i)
        *fields[i] = littleEndian(line, kPayload + 9 + 4 * i, 4);
    status.criteria.flag1 = byteAt(line, kPayload + 33);
    status.criteria.flag2 = byteAt(line, kPayload + 34);
    return true;
}

QByteArray EntryBytes(const QByteArray &line)
{
    if (ClassifyReply(line) != ReplyKind::LogEntry)
        return {};
    const int length = byteAt(line, 3);
    // The payload without its id byte, or empty for a line that is not a log entry.
    return line.mid(5, length - 1);
}

SectorReceiver_C::State SectorReceiver_C::feed(const QByteArray &chunk)
{
    if (m_state == State::Data) {
        // The marker split between the last chunk and this one.
        for (int kept = 3; kept >= 1; --kept) {
            if (m_data.size() >= kept && m_data.endsWith(QByteArray(kEndMarker, kept)) &&
                chunk.startsWith(QByteArray(kEndMarker + kept, kEndMarkerSize - kept))) {
                m_data.chop(kept);
                m_trailer = chunk.mid(kEndMarkerSize - kept);
                m_state = State::Trailer;
                return checkTrailer();
            }
        }
        const qsizetype marker = chunk.indexOf(QByteArray(kEndMarker, kEndMarkerSize));
        if (marker >= 0) {
            m_data.append(chunk.left(marker));
            m_trailer = chunk.mid(marker + kEndMarkerSize);
            m_state = State::Trailer;
            return checkTrailer();
        }
        // The size check comes before the append, so the data can pass kMaxSectorBytes by up to
        // one chunk before the receiver fails.
        if (m_data.size() > kMaxSectorBytes) {
            m_state = State::Failed;
            return m_state;
        }
        m_data.append(chunk);
        return m_state;
    }
    // In the trailer state every call counts as a read, even with an empty chunk; Done and Failed
    // are never left once reached.
    if (m_state == State::Trailer) {
        m_trailer.append(chunk);
        ++m_trailerReads;
        checkTrailer();
        if (m_state == State::Trailer && m_trailerReads >= kMaxTrailerReads)
            m_state = State::Failed;
    }
    return m_state;
}

SectorReceiver_C::State SectorReceiver_C::checkTrailer()
{
    // Too short a trailer, or one not starting with "CHECKSUM=", keeps the state, so a bad start
    // only fails once kMaxTrailerReads is reached.
    if (m_trailer.size() < kTrailerSize || !m_trailer.startsWith(kTrailerStart))
        return m_state;
    const std::uint8_t checksum = byteAt(m_trailer, 9);
    const std::uint8_t number = byteAt(m_trailer, 10);
    // Some firmware ends the trailer with LF CR in place of the sector number.
    const bool unnumbered = byteAt(m_trailer, 10) == 0x0A && byteAt(m_trailer, 11) == 0x0D;
    // The checksum is the XOR of all data bytes; the sector number must match unless the trailer
    // is unnumbered.
    const bool ok = checksum == xorOf(m_data.constData(), m_data.size()) &&
                    (unnumbered || (m_sector >= 0 && m_sector <= 255 && number == m_sector));
    m_state = ok ? State::Done : State::Failed;
    return m_state;
}

} // namespace pictrail
