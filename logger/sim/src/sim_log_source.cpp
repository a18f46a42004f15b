/*
 * Builds the flash image a simulated logger starts with, from one of three sources: the built-in
 * sample trip moved to a chosen day, the track points of a GPX file, or a raw log image taken byte
 * for byte. Trip and GPX fixes go through a RecordEncoder, with speeds turned into knots for old
 * firmware. GPX fixes get a speed from the previous kept point of the same segment. LoadSimLog
 * picks the source, counts the records with SummariseLog, and refuses a log whose records need
 * more sectors than the device has. Every failure comes back as text in the returned structure's
 * error field, never as an exception.
 */
#include "logsim/simulator.h"

#include "logsim/sample_trip.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pictrail::logsim {

namespace {

// One knot is 1.852 km/h, so 36 km/h is stored as about 19.44 knots.
constexpr double kKmhPerKnot = 1.852;
// Heights beyond these are no place a logger has been; they also keep the earth-centred
// coordinates far inside their 32 bits.
constexpr double kLowestAltitude = -12000.0;
constexpr double kHighestAltitude = 100000.0;
// Cap on a raw log image, 64 MiB; readLogImage checks the size before reading anything.
constexpr std::int64_t kMaxLogFileBytes = 64 * 1024 * 1024;

// The day the sample trip's fixes carry as built; SampleTripFixesOn shifts them by whole days from
// this date.
const QDate kTripDate(2018, 5, 3);

std::string text(const QString &string)
{
    return string.toStdString();
}

// Whole seconds, rounded down, of a GPX time; none for a time that is no instant or lies
// before 1601.
std::optional<TimeTicks> ticksOfGpxTime(QStringView value)
{
    // Surrounding whitespace of the element text is trimmed; fractional seconds and a zone suffix
    // are accepted.
    QDateTime time = QDateTime::fromString(value.trimmed().toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    // GPX times are UTC; one written without a zone is read as UTC too.
    if (time.timeSpec() == Qt::LocalTime)
        time = QDateTime(time.date(), time.time(), QTimeZone::utc());
    const std::int64_t msecs = time.toMSecsSinceEpoch();
    // Floor division, because C++ division truncates toward zero: msecs = -1500 gives -1 - 1 = -2,
    // whereas -1000 gives exactly -1.
    const std::int64_t seconds = msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
    const auto unixEpoch = static_cast<std::int64_t>(TicksFromCalendar(1970, 1, 1, 0, 0, 0));
    // Ticks count from 1601, so the Unix epoch is turned into seconds and the GPX seconds are
    // added on top.
    const std::int64_t secondsFrom1601 = unixEpoch / static_cast<std::int64_t>(kTicksPerSecond) + seconds;
    // A time before 1601 is refused here rather than cast to ticks.
    if (secondsFrom1601 < 0)
        return std::nullopt;
    return static_cast<TimeTicks>(secondsFrom1601) * kTicksPerSecond;
}

std::optional<double> numberIn(QStringView value, double low, double high)
{
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < low || number > high)
        return std::nullopt;
    return number;
}

// Collects the parts of one trkpt while its children are read. A field stays empty until a valid
// value arrives, and the point becomes a fix only if all four are set.
struct PendingPoint {
    std::optional<double> longitude;
    std::optional<double> latitude;
    std::optional<double> altitude;
    std::optional<TimeTicks> utc;
};

// Used only to name the offending fix in error messages.
std::string formatUtc(TimeTicks utc)
{
    const CalendarTime_S time = CalendarFromTicks(utc);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return buffer;
}

// Copies the file into the flash unchanged. Any 0xFF fill beyond the device's capacity is dealt
// with later, in LoadSimLog.
SimLog_S readLogImage(const std::string &path)
{
    SimLog_S log;
    const QString name = QString::fromStdString(path);
    if (!QFileInfo(name).isFile()) {
        log.error = path + ": not a file";
        return log;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        log.error = path + ": " + text(file.errorString());
        return log;
    }
    if (file.size() > kMaxLogFileBytes) {
        log.error = path + ": larger than 64 MB, no logger's flash holds that";
        return log;
    }
    const QByteArray bytes = file.readAll();
    log.flash.assign(bytes.begin(), bytes.end());
    return log;
}

} // namespace

// Streams the XML and tracks element depth itself, so that only ele and time directly inside a
// trkpt count. A point lacking a valid lat, lon, ele or time is counted in skipped rather than
// failing the read.
GpxRead_S ReadGpxFixes(const std::string &path, const GpxLimits_S &limits)
{
    GpxRead_S result;
    const QString name = QString::fromStdString(path);
    if (!QFileInfo(name).isFile()) {
        result.error = path + ": not a file";
        return result;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = path + ": " + text(file.errorString());
        return result;
    }
    // The message reports the limit in whole MB, rounded down.
    if (file.size() > limits.maxBytes) {
        result.error = path + ": larger than " + std::to_string(limits.maxBytes / (1024 * 1024)) + " MB";
        return result;
    }

    QXmlStreamReader xml(&file);
    std::size_t points = 0;
    int depth = 0;
    int pointDepth = -1; // depth of the open trkpt, -1 outside one
    // Starts true so that the first kept point gets no speed.
    bool newSegment = true;
    PendingPoint point;
    std::optional<LogFix_S> previous;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView element = xml.name();
            // name() is the local name, so a gpx root in any namespace passes.
            if (depth == 1 && element != u"gpx") {
                result.error = path + ": not a GPX file";
                return result;
            }
            // Any trkseg start, wherever it sits, breaks the speed chain.
            if (element == u"trkseg") {
                newSegment = true;
            } else if (element == u"trkpt" && pointDepth < 0) {
                // Every trkpt start is counted, including points later skipped, so the limit
                // applies to the points in the file.
                if (++points > limits.maxPoints) {
                    result.error = path + ": more than " + std::to_string(limits.maxPoints) + " track points";
                    return result;
                }
                pointDepth = depth;
                point = {};
                point.latitude = numberIn(xml.attributes().value(QLatin1StringView("lat")), -90.0, 90.0);
                point.longitude = numberIn(xml.attributes().value(QLatin1StringView("lon")), -180.0, 180.0);
            } else if (depth == pointDepth + 1 && (element == u"ele" || element == u"time")) {
                const bool isAltitude = element == u"ele";
                const QString value = xml.readElementText();
                --depth; // readElementText has taken the end element
                if (isAltitude)
                    point.altitude = numberIn(value, kLowestAltitude, kHighestAltitude);
                else
                    point.utc = ticksOfGpxTime(value);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Only the end of the trkpt that opened the point closes it.
            if (depth == pointDepth) {
                pointDepth = -1;
                if (point.longitude && point.latitude && point.altitude && point.utc) {
                    LogFix_S fix{{*point.longitude, *point.latitude, *point.altitude}, *point.utc, 0.0};
                    // Speed over the leg from the segment's previous point; none at a
                    // segment's start or when the clock stands or runs back.
                    if (previous && !newSegment && fix.utc > previous->utc) {
                        const double hours =
                            static_cast<double>(fix.utc - previous->utc) / static_cast<double>(kTicksPerHour);
                        // Example: 0.5 km between points 30 s apart gives hours = 30 / 3600 ≈
                        // 0.00833, so 60 km/h.
                        fix.speedKmh = GeoDistanceKm(previous->position, fix.position) / hours;
                    }
                    result.fixes.push_back(fix);
                    // previous moves only on kept fixes, so a leg spans any skipped points between
                    // two kept ones.
                    previous = fix;
                    newSegment = false;
                } else {
                    ++result.skipped;
                }
            }
            // Runs for every end element, including the trkpt's own.
            --depth;
        }
    }
    if (xml.hasError()) {
        result.error = path + ": line " + std::to_string(xml.lineNumber()) + ": " + text(xml.errorString());
        // On a parse error all fixes are dropped, so callers never get a half-read track; skipped
        // keeps its count.
        result.fixes.clear();
    }
    return result;
}

std::vector<LogFix_S> SampleTripFixesOn(const QDate &date)
{
    // Whole days only, so times of day are unchanged: a date of 2018-05-05 adds two days of ticks,
    // and an earlier date gives a negative shift.
    const std::int64_t shift = kTripDate.daysTo(date) * static_cast<std::int64_t>(kTicksPerDay);
    std::vector<LogFix_S> fixes = SampleTripFixes();
    for (LogFix_S &fix : fixes)
        fix.utc = static_cast<TimeTicks>(static_cast<std::int64_t>(fix.utc) + shift);
    return fixes;
}

SimLog_S EncodeSimLog(const std::vector<LogFix_S> &fixes, bool speedInKnots)
{
    SimLog_S log;
    RecordEncoder encoder;
    // The fix is copied so that the knot conversion leaves the caller's vector untouched.
    for (LogFix_S fix : fixes) {
        // The speed field holds knots on old firmware.
        if (speedInKnots)
            fix.speedKmh /= kKmhPerKnot;
        // The encoder refuses fixes before the GPS epoch; the first refusal ends the encoding with
        // an empty flash.
        if (!encoder.append(fix)) {
            log.error = "a fix at " + formatUtc(fix.utc) + " UTC lies before the GPS epoch (1980-01-06)";
            return log;
        }
    }
    // bytes() holds only the records, without the 0xFF fill that sectorImage() adds.
    log.flash = encoder.bytes();
    return log;
}

// The capacity checks below run for every source, so a raw image is measured by its records, not
// by its file length.
SimLog_S LoadSimLog(const SimOptions_S &options, const QDate &today)
{
    const bool oldFirmware = IsOldSimFirmware(options.device.firmware);
    SimLog_S log;
    switch (options.source) {
    case SimOptions_S::Source::Trip:
        // Without --date the trip falls on the day before today.
        log = EncodeSimLog(SampleTripFixesOn(options.tripDate.value_or(today.addDays(-1))), oldFirmware);
        break;
    case SimOptions_S::Source::Gpx: {
        const GpxRead_S gpx = ReadGpxFixes(options.sourcePath);
        if (!gpx.error.empty()) {
            log.error = gpx.error;
            return log;
        }
        // A file that parses but yields no complete point is an error, not an empty log.
        if (gpx.fixes.empty()) {
            log.error = options.sourcePath + ": no track point with lat, lon, ele and time";
            return log;
        }
        log = EncodeSimLog(gpx.fixes, oldFirmware);
        // Set after encoding, because EncodeSimLog returns a fresh log.
        log.skipped = gpx.skipped;
        break;
    }
    case SimOptions_S::Source::LogFile:
        log = readLogImage(options.sourcePath);
        break;
    }
    if (!log.error.empty())
        return log;

    // 256 sectors give 1,048,576 bytes; 0 sectors give a capacity of 0.
    const std::size_t capacity = static_cast<std::size_t>(options.device.totalSectors) * kSectorSize;
    const LogSummary_S summary = SummariseLog(log.flash);
    log.positions = summary.positions;
    // Rounded up to whole sectors: 5000 used bytes need (5000 + 4095) / 4096 = 2.
    if (summary.usedBytes > capacity) {
        log.error = "the log needs " + std::to_string((summary.usedBytes + kSectorSize - 1) / kSectorSize) +
                    " sectors of 4096 bytes, the flash has " + std::to_string(options.device.totalSectors) +
                    " (--sectors)";
        return log;
    }
    // An image longer than the flash is accepted only if everything past the capacity is erased,
    // and it is then cut to the capacity.
    if (log.flash.size() > capacity) {
        const bool erasedBeyond = std::all_of(log.flash.begin() + static_cast<std::ptrdiff_t>(capacity),
                                              log.flash.end(), [](std::uint8_t byte) { return byte == 0xFF; });
        if (!erasedBeyond) {
            log.error = options.sourcePath + ": data beyond the flash's " +
                        std::to_string(options.device.totalSectors) + " sectors (--sectors)";
            return log;
        }
        log.flash.resize(capacity);
    }
    return log;
}

} // namespace pictrail::logsim
