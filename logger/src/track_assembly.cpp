/*
 * Groups GPS fixes into track lines in the store. addFix starts a new line when none is open, when
 * the open one holds timeless points, or when a fix comes more than kTrackGap after the previous
 * one. addTimelessPoint keeps its points on a line of their own. Timed fixes wait in m_pending and
 * go to the store in batches of kBatch. breakTrack writes what is waiting and computes the line's
 * levels, so finish must be called after the last fix or the final batch is never written. A
 * failed batch write sets m_failed, which stays set, and every later write then reports failure.
 */
#include "logger/track_assembly.h"

#include "core/vector_state.h"

namespace pictrail {

namespace {

constexpr int kTrackWidth = 5;
constexpr std::size_t kBatch = 4096;

// Only non-group lines count, so numbering continues after the project's existing tracks: with 12
// such lines the next track is number 13.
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
    // Zero-padded month, day, hour and minute of the first point, so 3 May 10:00 gives
    // "Track0503_1000".
    return QString::asprintf("Track%.2d%.2d_%.2d%.2d", time.month, time.day, time.hour, time.minute);
}

TrackAssembler::TrackAssembler(ObjStore &store) : m_store(store), m_trackNumber(trackCount(store))
{
    // A track of a million points is a million distances; a reading thread started after this inherits
    // the cleared state too.
    ClearUpperVectorHalves();
}

TrackAssembler::~TrackAssembler() = default;

Line *TrackAssembler::startTrack(const QString &name)
{
    // The open track is flushed and levelled first; if its points failed to write, no new track is
    // started.
    if (!breakTrack())
        return nullptr;
    ++m_trackNumber;
    m_track = m_store.createLine(name, m_store.lineCategory(), nullptr);
    if (m_track == nullptr)
        return nullptr;
    if (VStyle *style = m_store.makeStyleFor(m_track)) {
        // The palette index cycles through ten entries by track number: track 13 takes entry (13 -
        // 1) % 10 = 2.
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
    // Only a forward step longer than kTrackGap breaks the track; an equal or earlier time stays
    // on the open one.
    if (m_track == nullptr || m_timeless || (utc > m_previous && utc - m_previous > kTrackGap)) {
        if (startTrack(TrackNameAt(utc)) == nullptr)
            return Added::Failed;
        m_timeless = false;
        m_store.setTrackStartTime(m_track, utc);
        added = Added::StartedTrack;
    }
    m_pending.push_back({fix, utc, speedKmh});
    m_previous = utc;
    // A batch goes out once 4096 fixes are waiting; any remainder waits for breakTrack.
    if (m_pending.size() >= kBatch && !writePending())
        return Added::Failed;
    return added;
}

bool TrackAssembler::writePending()
{
    // With nothing to write, this returns the failure state of earlier batches.
    if (m_pending.empty() || m_track == nullptr)
        return !m_failed;
    // A short append counts as failure, and m_failed is never reset afterwards.
    if (m_store.appendTimedPoints(m_track, m_pending) != m_pending.size())
        m_failed = true;
    // Pending fixes are dropped even after a failed write, so a failed batch is never retried.
    m_pending.clear();
    return !m_failed;
}

TrackAssembler::Added TrackAssembler::addTimelessPoint(const QString &name, const GeoPos_S &fix)
{
    Added added = Added::ToTrack;
    // A timeless point after timed fixes opens a new track under the caller's name. Each such
    // point is written at once with zero values, not batched.
    if (m_track == nullptr || !m_timeless) {
        if (startTrack(name) == nullptr)
            return Added::Failed;
        m_timeless = true;
        added = Added::StartedTrack;
    }
    return m_store.appendPoint(m_track, fix, 0, 0) != nullptr ? added : Added::Failed;
}

bool TrackAssembler::breakTrack()
{
    const bool written = writePending();
    // Levels are computed only after the last batch is written, so they cover every point.
    if (m_track != nullptr)
        m_store.computeLevels(m_track);
    // Cleared so the next fix or timeless point opens a new track.
    m_track = nullptr;
    return written;
}

bool TrackAssembler::finish()
{
    return breakTrack();
}

} // namespace pictrail
