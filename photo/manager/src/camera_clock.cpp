/*
 * Keeps per-camera clock offsets, each the gap between a photographed clock's reading and the
 * camera's own time, and stores them as compact JSON text in an attribute of the store's global
 * map. Each CameraClock_S holds a stored offset and up to two sync readings from photos of a
 * clock. With two readings, offsetAt draws a straight line between them and driftPerDay derives
 * its rate. CameraClocks owns the list: load replaces it from the store, of reads without adding,
 * edit finds or appends, and save writes it back through toText, which fromText mirrors.
 */
#include "photo/camera_clock.h"

#include "store/obj_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace pictrail {

namespace {

// Signed: times are unsigned ticks.
std::int64_t ticksBetween(TimeTicks from, TimeTicks to)
{
    // Unsigned subtraction wraps, and the cast turns the wrap back into a negative span when `to`
    // is earlier than `from`.
    return static_cast<std::int64_t>(to - from);
}

} // namespace

std::int64_t ClockSync_S::offset() const
{
    // Positive when the clock showed a later time than the camera recorded: camera 10:00:00 and
    // clock 10:03:12 give +192 seconds in ticks.
    return ticksBetween(cameraTime, clockTime);
}

QString CameraId_S::key() const
{
    // Cameras with the same make, model and serial share one key and so one clock.
    return make + QLatin1Char('|') + model + QLatin1Char('|') + serial;
}

QString CameraId_S::displayName() const
{
    // Most makers repeat their name in the model ("Canon" "Canon EOS 80D").
    QString name = model.startsWith(make, Qt::CaseInsensitive) || make.isEmpty()
                       ? model
                       : model.isEmpty() ? make : make + QLatin1Char(' ') + model;
    // With make and model both empty, the name is just "#" and the serial.
    if (!serial.isEmpty())
        name += (name.isEmpty() ? QStringLiteral("#") : QStringLiteral(" #")) + serial;
    return name;
}

std::int64_t CameraClock_S::offsetAt(TimeTicks cameraTime) const
{
    if (syncs.empty())
        return offset;
    if (syncs.size() == 1)
        return syncs.front().offset();
    const ClockSync_S &a = syncs.front();
    const ClockSync_S &b = syncs.back();
    // A straight line through the two syncs, extended beyond them: syncs at day 0 (+60 s) and day
    // 10 (+70 s) give +65 s at day 5 and +80 s at day 20. addSync and fromText keep the two camera
    // times distinct, so the divisor is not zero.
    const double along = static_cast<double>(ticksBetween(a.cameraTime, cameraTime)) /
                         static_cast<double>(ticksBetween(a.cameraTime, b.cameraTime));
    return a.offset() + std::llround(along * static_cast<double>(b.offset() - a.offset()));
}

void CameraClock_S::shift(std::int64_t ticks)
{
    // Moving each sync's clock time by the same ticks moves every sync's offset equally, so
    // offsetAt shifts uniformly and the drift is unchanged.
    offset += ticks;
    for (ClockSync_S &sync : syncs)
        sync.clockTime += ticks;
}

void CameraClock_S::addSync(const ClockSync_S &sync)
{
    // A new reading replaces any earlier one of the same photo or at the same camera time.
    std::erase_if(syncs, [&sync](const ClockSync_S &kept) {
        return kept.photo == sync.photo || kept.cameraTime == sync.cameraTime;
    });
    // If two readings remain, the one nearer in camera time to the new reading goes, and a tie
    // drops the earlier one. Syncs at day 0 and day 10 with a new one at day 8 leave day 0 and day
    // 8.
    if (syncs.size() == 2) {
        const auto distance = [&sync](const ClockSync_S &kept) {
            return std::llabs(ticksBetween(kept.cameraTime, sync.cameraTime));
        };
        syncs.erase(distance(syncs.front()) <= distance(syncs.back()) ? syncs.begin() : syncs.begin() + 1);
    }
    syncs.push_back(sync);
    // Sorting puts the earlier sync first, which offsetAt and driftPerDay read as the start of the
    // line.
    std::sort(syncs.begin(), syncs.end(),
              [](const ClockSync_S &x, const ClockSync_S &y) { return x.cameraTime < y.cameraTime; });
    offset = sync.offset();
}

double CameraClock_S::driftPerDay() const
{
    if (syncs.size() < 2)
        return 0.0;
    const ClockSync_S &a = syncs.front();
    const ClockSync_S &b = syncs.back();
    // The offset change per tick of camera time, scaled to a day: +60 s to +70 s across 10 days is
    // +1 s a day.
    return static_cast<double>(b.offset() - a.offset()) / static_cast<double>(ticksBetween(a.cameraTime, b.cameraTime)) *
           static_cast<double>(kTicksPerDay);
}

std::optional<TimeTicks> ParseClockReading(const QString &text, TimeTicks photoTime)
{
    QString written = text.trimmed();
    written.replace(QLatin1Char('T'), QLatin1Char(' '));
    // A date written with colons between year, month and day, as Exif writes it, gets dashes so
    // the formats below match.
    if (written.size() >= 10 && written[4] == QLatin1Char(':') && written[7] == QLatin1Char(':'))
        written[4] = written[7] = QLatin1Char('-');
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        const QDateTime time = QDateTime::fromString(written, QLatin1String(format));
        if (time.isValid()) {
            return TicksFromCalendar(time.date().year(), time.date().month(), time.date().day(), time.time().hour(),
                                     time.time().minute(), time.time().second());
        }
    }
    // A time given alone is placed on the calendar day of photoTime.
    for (const char *format : {"H:mm:ss", "H:mm"}) {
        const QTime time = QTime::fromString(written, QLatin1String(format));
        if (time.isValid()) {
            const CalendarTime_S day = CalendarFromTicks(photoTime);
            return TicksFromCalendar(day.year, day.month, day.day, time.hour(), time.minute(), time.second());
        }
    }
    return std::nullopt;
}

QString ClockReadingText(TimeTicks time)
{
    const CalendarTime_S at = CalendarFromTicks(time);
    // Writes the first format ParseClockReading accepts, so the text reads back to the same
    // second.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", at.year, at.month, at.day, at.hour, at.minute, at.second);
}

void CameraClocks::load(ObjStore &store)
{
    // The list is cleared first, so a store without a global map or without the attribute leaves
    // no clocks.
    m_clocks.clear();
    if (Map *map = store.globalMap()) {
        if (const PropText *text = store.textAttribute(map, QString::fromLatin1(kCameraClocksAttribute)))
            m_clocks = fromText(text->fValue.str());
    }
}

bool CameraClocks::save(ObjStore &store) const
{
    Map *map = store.globalMap();
    return map != nullptr && store.setTextAttribute(map, QString::fromLatin1(kCameraClocksAttribute), toText());
}

const CameraClock_S &CameraClocks::of(const QString &cameraKey) const
{
    // Unknown keys get one shared default clock, returned by reference and never added to the
    // list.
    static const CameraClock_S plain;
    const auto found = std::find_if(m_clocks.begin(), m_clocks.end(),
                                    [&cameraKey](const CameraClock_S &clock) { return clock.camera == cameraKey; });
    return found != m_clocks.end() ? *found : plain;
}

CameraClock_S &CameraClocks::edit(const QString &cameraKey)
{
    const auto found = std::find_if(m_clocks.begin(), m_clocks.end(),
                                    [&cameraKey](const CameraClock_S &clock) { return clock.camera == cameraKey; });
    if (found != m_clocks.end())
        return *found;
    // The reference points into the vector, so a later edit that appends can invalidate it.
    CameraClock_S &added = m_clocks.emplace_back();
    added.camera = cameraKey;
    return added;
}

// Times are written as decimal strings: JSON numbers are doubles and would round ticks.
QString CameraClocks::toText() const
{
    QJsonArray clocks;
    for (const CameraClock_S &clock : m_clocks) {
        if (clock.isPlain())
            continue;
        QJsonArray syncs;
        for (const ClockSync_S &sync : clock.syncs) {
            syncs.append(QJsonObject{{QStringLiteral("camera"), QString::number(sync.cameraTime)},
                                     {QStringLiteral("clock"), QString::number(sync.clockTime)},
                                     {QStringLiteral("photo"), sync.photo}});
        }
        clocks.append(QJsonObject{{QStringLiteral("camera"), clock.camera},
                                  {QStringLiteral("offset"), QString::number(clock.offset)},
                                  {QStringLiteral("syncs"), syncs},
                                  {QStringLiteral("daylightSaving"), clock.followsDaylightSaving}});
    }
    return QString::fromUtf8(QJsonDocument(clocks).toJson(QJsonDocument::Compact));
}

std::vector<CameraClock_S> CameraClocks::fromText(const QString &text)
{
    const auto ticksOf = [](const QJsonValue &value, bool &ok) { return value.toString().toLongLong(&ok); };
    std::vector<CameraClock_S> clocks;
    // Text that is not a JSON array yields an empty array, and so no clocks.
    for (const QJsonValue &each : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QJsonObject object = each.toObject();
        CameraClock_S clock;
        bool ok = false;
        clock.camera = object.value(QStringLiteral("camera")).toString();
        clock.offset = ticksOf(object.value(QStringLiteral("offset")), ok);
        // A clock needs a camera key and an offset that parses as a decimal string; otherwise it
        // is dropped whole.
        if (clock.camera.isEmpty() || !ok)
            continue;
        clock.followsDaylightSaving = object.value(QStringLiteral("daylightSaving")).toBool();
        for (const QJsonValue &syncValue : object.value(QStringLiteral("syncs")).toArray()) {
            const QJsonObject syncObject = syncValue.toObject();
            ClockSync_S sync;
            bool cameraOk = false;
            bool clockOk = false;
            sync.cameraTime = ticksOf(syncObject.value(QStringLiteral("camera")), cameraOk);
            sync.clockTime = ticksOf(syncObject.value(QStringLiteral("clock")), clockOk);
            sync.photo = syncObject.value(QStringLiteral("photo")).toString();
            // Only the first two valid syncs are kept, and the second only if its camera time is
            // later, which is the order addSync leaves.
            if (cameraOk && clockOk && clock.syncs.size() < 2 &&
                (clock.syncs.empty() || clock.syncs.front().cameraTime < sync.cameraTime))
                clock.syncs.push_back(sync);
        }
        clocks.push_back(clock);
    }
    return clocks;
}

} // namespace pictrail
