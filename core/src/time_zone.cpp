#include "core/time_zone.h"

#include "core/vector_state.h"

#include <QDateTime>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>

namespace pictrail {

namespace {

// Looking a zone up by name leaves the upper halves of the vector registers in use (see vector_state.h).
class UpperVectorHalvesCleared {
public:
    UpperVectorHalvesCleared() = default;
    UpperVectorHalvesCleared(const UpperVectorHalvesCleared &) = delete;
    UpperVectorHalvesCleared &operator=(const UpperVectorHalvesCleared &) = delete;
    ~UpperVectorHalvesCleared() { ClearUpperVectorHalves(); }
};

// Settings keep the Windows standard-time name; the system may know the zone by its IANA id.
QTimeZone zoneNamed(const QString &zoneName)
{
    const UpperVectorHalvesCleared cleared;
    const QByteArray id = zoneName.toUtf8();
    if (id.isEmpty())
        return {};
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(id);
    if (!iana.isEmpty()) {
        QTimeZone zone(iana);
        if (zone.isValid())
            return zone;
    }
    if (QTimeZone::isTimeZoneIdAvailable(id))
        return QTimeZone(id);
    return {};
}

int standardBiasOf(const QTimeZone &zone, const QDateTime &at = {})
{
    return -zone.standardTimeOffset(at.isValid() ? at : QDateTime::currentDateTimeUtc()) / 60;
}

QString biasLabel(int bias)
{
    const int offset = -bias;
    const QChar sign = offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int minutes = std::abs(offset);
    return QStringLiteral("(UTC%1%2:%3)")
        .arg(sign)
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<int> StandardBiasMinutes(const QString &zoneName, const QDateTime &at)
{
    const QTimeZone zone = zoneNamed(zoneName);
    if (!zone.isValid())
        return std::nullopt;
    return standardBiasOf(zone, at);
}

std::optional<int> DaylightSavingMinutes(const QString &zoneName, TimeTicks standardLocalTime)
{
    // Asked once per photo with the same zone: looking the zone up each time would cost more than the answer.
    thread_local QString lastName;
    thread_local QTimeZone lastZone;
    if (zoneName != lastName) {
        lastZone = zoneNamed(zoneName);
        lastName = zoneName;
    }
    const QTimeZone &zone = lastZone;
    if (!zone.isValid())
        return std::nullopt;
    const CalendarTime_S local = CalendarFromTicks(standardLocalTime);
    const QDateTime asIfUtc(QDate(local.year, local.month, local.day), QTime(local.hour, local.minute, local.second),
                            QTimeZone::utc());
    const QDateTime instant = asIfUtc.addSecs(-zone.standardTimeOffset(asIfUtc));
    return zone.daylightTimeOffset(instant) / 60;
}

std::vector<TimeZoneEntry_S> SystemTimeZones()
{
    const UpperVectorHalvesCleared cleared;
    QSet<QByteArray> windowsIds;
    for (const QByteArray &ianaId : QTimeZone::availableTimeZoneIds()) {
        const QByteArray windowsId = QTimeZone::ianaIdToWindowsId(ianaId);
        if (!windowsId.isEmpty())
            windowsIds.insert(windowsId);
    }
    // The system's own zone belongs in the list even where the zone database names it otherwise
    // ("UTC" of a machine whose database has no "Etc/UTC").
    windowsIds.insert(SystemTimeZoneName().toUtf8());
    std::vector<TimeZoneEntry_S> zones;
    for (const QByteArray &windowsId : windowsIds) {
        const QTimeZone zone = zoneNamed(QString::fromUtf8(windowsId));
        if (!zone.isValid())
            continue;
        TimeZoneEntry_S entry;
        entry.name = QString::fromUtf8(windowsId);
        entry.standardBias = standardBiasOf(zone);
        entry.displayName = biasLabel(entry.standardBias) + QLatin1Char(' ') + entry.name;
        zones.push_back(entry);
    }
    std::sort(zones.begin(), zones.end(), [](const TimeZoneEntry_S &a, const TimeZoneEntry_S &b) {
        if (a.standardBias != b.standardBias)
            return a.standardBias > b.standardBias;
        return a.name < b.name;
    });
    return zones;
}

QString SystemTimeZoneName()
{
    const UpperVectorHalvesCleared cleared;
    const QByteArray windowsId = QTimeZone::ianaIdToWindowsId(QTimeZone::systemTimeZoneId());
    return windowsId.isEmpty() ? QStringLiteral("UTC") : QString::fromUtf8(windowsId);
}

DisplayTime_S FormatDisplayTime(TimeTicks utc, int displayBiasMinutes, const QLocale &locale)
{
    const CalendarTime_S shown = CalendarFromTicks(UtcToDisplay(utc, displayBiasMinutes));
    const QDate date(shown.year, shown.month, shown.day);
    const QTime time(shown.hour, shown.minute, shown.second);
    return {locale.toString(date, QLocale::ShortFormat), locale.toString(time, QLocale::ShortFormat)};
}

QString UtcOffsetText(int biasMinutes)
{
    // The bias is what local time adds to reach UTC: the offset is its negative.
    const int offset = -biasMinutes;
    if (offset == 0)
        return QStringLiteral("UTC");
    return QString::asprintf("UTC%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
}

} // namespace pictrail
