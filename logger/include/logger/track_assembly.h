#pragma once

// Tracks built from fixes in the order a recording gives them, the same for the logger's log and for
// track files: a new track after every gap of more than an hour (and wherever the recording says one
// ends), named by its start time, coloured in turn, each point with its GPS log record of time and
// speed, levels computed as each track ends. Points without times make a track of their own, without
// records.

#include "core/time_ticks.h"
#include "store/obj_store.h"

#include <QString>

#include <vector>

namespace pictrail {

// The colours tracks take in turn (the style colour form: 0x00BBGGRR in the low 24 bits).
inline constexpr std::uint32_t kTrackPalette[10] = {0xFFFF0055, 0xFF7F00FF, 0xFF005555, 0xFFFF55AA, 0xFF7FAA00,
                                                    0xFF00AAAA, 0xFFFFFF55, 0xFF7FFFFF, 0xFF000055, 0xFF7F5500};
inline constexpr TimeTicks kTrackGap = kTicksPerHour;

// "TrackMMDD_HHMM" of a track's start.
QString TrackNameAt(TimeTicks start);

class TrackAssembler {
public:
    enum class Added { ToTrack, StartedTrack, Failed };

    explicit TrackAssembler(ObjStore &store);
    ~TrackAssembler();
    TrackAssembler(const TrackAssembler &) = delete;
    TrackAssembler &operator=(const TrackAssembler &) = delete;

    // A timed fix; starts a new track after a gap or a break. Fixes are written in batches: a failed
    // write shows at the next track, at a full batch or at the end.
    Added addFix(TimeTicks utc, const GeoPos_S &fix, double speedKmh);
    // A point without time, on a track named `name` that the next break or timed fix ends.
    Added addTimelessPoint(const QString &name, const GeoPos_S &fix);
    // The recording ended a track here (a file's track segment); false when writing its points failed.
    bool breakTrack();
    // Ends the last track; false when writing its points failed.
    bool finish();

    const std::vector<Line *> &newTracks() const { return m_newTracks; }
    // The number of the track being built among all the project's tracks.
    int trackNumber() const { return m_trackNumber; }

private:
    Line *startTrack(const QString &name);
    bool writePending();

    ObjStore &m_store;
    std::vector<Line *> m_newTracks;
    int m_trackNumber = 0;
    Line *m_track = nullptr;
    bool m_timeless = false;
    TimeTicks m_previous = 0;
    std::vector<TimedFix_S> m_pending; // fixes of the current track not written yet
    bool m_failed = false;
};

} // namespace pictrail
