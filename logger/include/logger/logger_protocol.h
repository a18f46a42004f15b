#pragma once

#include <QByteArray>
#include <QDateTime>

#include <cstdint>

namespace pictrail {

// The logging criteria, in the order the logger keeps them.
struct LogCriteria_S {
    std::uint32_t maxTime = 3600;
    std::uint32_t minTime = 5;
    std::uint32_t maxDistance = 0;
    std::uint32_t minDistance = 0;
    std::uint32_t maxSpeed = 0;
    std::uint32_t minSpeed = 0;
    std::uint8_t flag1 = 1;
    std::uint8_t flag2 = 0;

    bool operator==(const LogCriteria_S &) const = default;
};

// The log status the logger reports.
struct LogStatus_S {
    std::uint16_t sectorsLeft = 0;
    std::uint16_t totalSectors = 0;
    LogCriteria_S criteria;
};

// Message ids.
enum LoggerMessage : std::uint8_t {
    kMsgRestart = 0x01,
    kMsgQueryVersion = 0x02,
    kMsgSetRate = 0x05,
    kMsgReadEntries = 0x16,
    kMsgQueryStatus = 0x17,
    kMsgSetCriteria = 0x18,
    kMsgClearLog = 0x19,
    kMsgReadSector = 0x1B,
    kReplyVersion = 0x80,
    kReplyAck = 0x83,
    kReplyRefused = 0x84,
    kReplyStatus = 0x94,
    kReplyLogEntry = 0x95,
};

// The rate table: index to bits per second.
inline constexpr int kRateTable[] = {4800, 9600, 19200, 38400, 57600, 115200};
inline constexpr int kRateIndex9600 = 1;
inline constexpr int kRateIndex57600 = 4;
int RateOfIndex(int index);
// 4 for 57600, 1 for any other rate.
int RateIndexOfSetting(int baudRate);

// A frame: A0 A1, payload length (big-endian), payload, XOR of the payload, 0D 0A.
QByteArray Frame(const QByteArray &payload);

QByteArray MsgQueryVersion();
QByteArray MsgSetRate(int rateIndex, int attribute);
QByteArray MsgReadEntries();
QByteArray MsgQueryStatus();
QByteArray MsgSetCriteria(const LogCriteria_S &criteria);
QByteArray MsgClearLog();
QByteArray MsgReadSector(int sector);
// The restart message with the computer's UTC time and the fixed position.
QByteArray MsgRestart(const QDateTime &utc);

// What a reply line is: a frame with a correct checksum and one of the ids the program
// reads, or nothing.
enum class ReplyKind { None, Version, Status, LogEntry };
ReplyKind ClassifyReply(const QByteArray &line);

// Acknowledgement lines are recognised by their id and the line end right after the
// checksum position; the checksum itself is not tested.
enum class AckKind { None, Acknowledged, Refused };
AckKind AckOf(const QByteArray &line);

// Fields of a version reply: the firmware revision's year (within the century), month, day.
struct FirmwareDate_S {
    int year = 0;
    int month = 0;
    int day = 0;
};
bool ParseVersion(const QByteArray &line, FirmwareDate_S &date);
// Old firmware reads its log entry by entry and logs knots.
bool IsOldFirmware(const FirmwareDate_S &date);
bool ParseStatus(const QByteArray &line, LogStatus_S &status);

// The entry bytes of a log-entry line (the payload after its id).
QByteArray EntryBytes(const QByteArray &line);

// Takes a sector transfer apart as its chunks arrive: the sector's bytes up to the end
// marker "END\0" (which may be split between chunks), then the trailer "CHECKSUM=", the
// checksum, the sector number, the line end.
class SectorReceiver_C {
public:
    enum class State { Data, Trailer, Done, Failed };

    explicit SectorReceiver_C(int sector) : m_sector(sector) {}
    // Takes one chunk; the state says whether more are needed.
    State feed(const QByteArray &chunk);
    // After the trailer was tested up to six times without being complete.
    State state() const { return m_state; }
    // Reads of the trailer made so far (the sixth failing one ends the transfer).
    int trailerReads() const { return m_trailerReads; }
    const QByteArray &data() const { return m_data; }

private:
    State checkTrailer();

    int m_sector;
    State m_state = State::Data;
    QByteArray m_data;
    QByteArray m_trailer;
    int m_trailerReads = 0;
};

inline constexpr int kMaxSectorBytes = 4100;
inline constexpr int kMaxTrailerReads = 6;
inline constexpr int kReplyLineBytes = 100;

} // namespace pictrail
