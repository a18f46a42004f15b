#include "logger/track_assembly.h"

namespace pictrail {

namespace {

constexpr int kTrackWidth = 5;

int trackCount(ObjStore &store)
{
    int count = 0;
    for (const Line *line : store.liveObjects<Line>()) {
        if (line->fIsGroup == 0)
            ++count;
    }
    return count;
}

} // namespace

QString TrackNameAt(TimeTicks start)
{
    const CalendarTime_S time = CalendarFromTicks(start);
    return QString::asprintf("Track%.2d%.2d_%.2d%.2d", time.month, time.day, time.hour, time.minute);
}

TrackAssembler::TrackAssembler(ObjStore &store) : m_store(store), m_trackNumber(trackCount(store)) {}

TrackAssembler::~TrackAssembler() = default;

Line *TrackAssembler::startTrack(const QString &name)
{
    breakTrack();
    ++m_trackNumber;
    m_track = m_store.createLine(name, m_store.lineCategory(), nullptr);
    if (m_track == nullptr)
        return nullptr;
    if (VStyle *style = m_store.makeStyleFor(m_track)) {
        m_store.setField(style, &VStyle::fVSFColor, static_cast<std::int32_t>(kTrackPalette[(m_trackNumber - 1) % 10]));
        m_store.setField(style, &VStyle::fVSWidth, kTrackWidth);
        m_store.setField(style, &VStyle::fVSPattern, 0);
    }
    m_newTracks.push_back(m_track);
    return m_track;
}

TrackAssembler::Added TrackAssembler::addFix(TimeTicks utc, const GeoPos_S &fix, double speedKmh)
{
    Added added = Added::ToTrack;
    if (m_track == nullptr || m_timeless || (utc > m_previous && utc - m_previous > kTrackGap)) {
        if (startTrack(TrackNameAt(utc)) == nullptr)
            return Added::Failed;
        m_timeless = false;
        m_store.setTrackStartTime(m_track, utc);
        added = Added::StartedTrack;
    }
    WP *point = m_store.appendPoint(m_track, fix, 0, 0);
    if (point == nullptr)
        return Added::Failed;
    if (GPSLog *record = m_store.createGPSLog(utc, speedKmh))
        m_store.setField(point, &WP::fGPSLogID, record->fID);
    m_previous = utc;
    return added;
}

TrackAssembler::Added TrackAssembler::addTimelessPoint(const QString &name, const GeoPos_S &fix)
{
    Added added = Added::ToTrack;
    if (m_track == nullptr || !m_timeless) {
        if (startTrack(name) == nullptr)
            return Added::Failed;
        m_timeless = true;
        added = Added::StartedTrack;
    }
    return m_store.appendPoint(m_track, fix, 0, 0) != nullptr ? added : Added::Failed;
}

void TrackAssembler::breakTrack()
{
    if (m_track != nullptr)
        m_store.computeLevels(m_track);
    m_track = nullptr;
}

void TrackAssembler::finish()
{
    breakTrack();
}

} // namespace pictrail
