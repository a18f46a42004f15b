#pragma once

#include "core/time_ticks.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pictrail {

// One zone of the system's list as the settings name it.
struct TimeZoneEntry_S {
    QString name;        // the standard-time name the settings keep ("Taipei Standard Time")
    QString displayName; // for lists: "(UTC+08:00) Taipei"
    int standardBias = 0;
};

// The standard bias of a zone named as the settings keep it (a Windows standard-time name)
// or by its system (IANA) id, as of `at` (now when invalid). Daylight saving time is never
// applied. Unknown names: none.
std::optional<int> StandardBiasMinutes(const QString &zoneName, const QDateTime &at = {});

// The minutes a zone's clocks are put forward at a local time in its standard time (0 outside
// summer time, 60 for most zones inside it). Unknown names: none.
std::optional<int> DaylightSavingMinutes(const QString &zoneName, TimeTicks standardLocalTime);

// The system's zones, one entry per settings name, ordered by bias (east last) then name.
std::vector<TimeZoneEntry_S> SystemTimeZones();

// The settings name of the system's own zone, for defaults.
QString SystemTimeZoneName();

// A UTC instant shown in the display zone: the short date and the short time of the
// locale, both taken from the shifted value.
struct DisplayTime_S {
    QString date;
    QString time;
};
DisplayTime_S FormatDisplayTime(TimeTicks utc, int displayBiasMinutes, const QLocale &locale = QLocale::system());

// The zone of a bias as a shown time carries it: "UTC+08:00" for -480, "UTC" for 0.
QString UtcOffsetText(int biasMinutes);

} // namespace pictrail
