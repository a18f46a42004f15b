#pragma once

#include "core/time_ticks.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pictrail {

class ObjStore;

// A camera as its photos name it: make, model and, when the file carries one, the body's serial number.
struct CameraId_S {
    QString make;
    QString model;
    QString serial;

    // What the project keeps the camera's clock under: "make|model|serial".
    QString key() const;
    // For lists: "Canon EOS 80D", with " #1234" for a serial number; empty for photos that name no camera.
    QString displayName() const;
};

// A photo of a clock (a GPS's or phone's screen): the camera said `cameraTime` when the clock showed
// `clockTime`, both local times of the photos' zone.
struct ClockSync_S {
    TimeTicks cameraTime = 0;
    TimeTicks clockTime = 0;
    QString photo; // the photo's file: syncing the same photo again replaces its sync

    // The ticks the camera was behind the clock (negative: ahead).
    std::int64_t offset() const;
};

// How far a camera's clock is from the true time.
struct CameraClock_S {
    QString camera;            // CameraId_S::key()
    std::int64_t offset = 0;   // ticks added to every capture time when there is no sync photo
    std::vector<ClockSync_S> syncs; // at most two, the earlier camera time first
    // The camera puts its clock forward in summer as the photos' zone does (most cameras set by hand do not).
    bool followsDaylightSaving = false;

    // The ticks to add to a capture time: with one sync photo its offset; with two, the offset growing
    // linearly from one to the other (and on beyond them: a drifting clock keeps drifting); else `offset`.
    std::int64_t offsetAt(TimeTicks cameraTime) const;
    // Moves the clock's offset, and its sync photos' with it, by `ticks`.
    void shift(std::int64_t ticks);
    // The sync of a photo: replaces the same photo's or one at the same camera time; a third photo
    // replaces the one of the two nearer to it in camera time.
    void addSync(const ClockSync_S &sync);
    // Drift in ticks per day between the two sync photos; 0 with fewer.
    double driftPerDay() const;
    bool isPlain() const { return offset == 0 && syncs.empty() && !followsDaylightSaving; }
};

// The project's camera clocks, kept with its map as one text attribute.
class CameraClocks {
public:
    void load(ObjStore &store);
    // False when the project did not take it.
    bool save(ObjStore &store) const;
    // The clock of a camera; a plain one (no offset) for a camera without.
    const CameraClock_S &of(const QString &cameraKey) const;
    CameraClock_S &edit(const QString &cameraKey);
    const std::vector<CameraClock_S> &all() const { return m_clocks; }
    void clear() { m_clocks.clear(); }

    // The text the project keeps, and back (unknown or broken parts are left out).
    QString toText() const;
    static std::vector<CameraClock_S> fromText(const QString &text);

private:
    std::vector<CameraClock_S> m_clocks;
};

// A time read off a clock as people write it: "2026-05-03 10:15:42" (also with T, or colons in the date,
// or without seconds); a time of day alone ("10:15:42", "10:15") takes the day of `photoTime`. None when
// the text is no time.
std::optional<TimeTicks> ParseClockReading(const QString &text, TimeTicks photoTime);
// "2026-05-03 10:15:42", as the parser reads it back.
QString ClockReadingText(TimeTicks time);

// The attribute of the project's map that keeps the camera clocks.
inline constexpr const char *kCameraClocksAttribute = "pictrailCameraClocks";

} // namespace pictrail
