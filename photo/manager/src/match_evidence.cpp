/*
 * Turns camera clocks and photo match results into English lines by filling templates from a text
 * table looked up by id, and gives each match kind a fixed key. The table is registered on the
 * first lookup, together with the original-tags texts.
 */
#include "photo/match_evidence.h"

#include "originals_texts_p.h"

#include "core/ui_text.h"

#include <QStringList>

#include <cmath>
#include <cstdlib>

namespace pictrail {

namespace {

// Ids paired with English templates, whose %1 and %2 are filled by QString::arg, mostly with spans
// from TimeSpanText.
constexpr UiTextEntry_S kMatchTexts[] = {
    {kTextMatchColumn, "Match"},
    {kTextPointEarlier, "Track point %1 earlier"},
    {kTextPointLater, "Track point %1 later"},
    {kTextPointSameTime, "Track point at the same time"},
    {kTextInterpolated, "Interpolated (%1 earlier, %2 later)"},
    {kTextStretchEndEarlier, "Last point of a stretch, %1 earlier"},
    {kTextStretchStartLater, "First point of a stretch, %1 later"},
    {kTextOwnGps, "Own GPS tags"},
    {kTextNoCaptureTime, "Not matched: no capture time"},
    {kTextNoTimedTrack, "Not matched: the project has no track with times"},
    {kTextBeforeTrack, "Not matched: %1 before the first track point"},
    {kTextAfterTrack, "Not matched: %1 after the last track point"},
    {kTextInGap, "Not matched: %1 from the nearest track point, more than allowed"},
    {kTextNotMatchedYet, "Not matched yet"},
    {kTextPlacedBefore, "Placed before; match again to check"},
    {kTextFileUnreadable, "Not matched: the file cannot be read"},
    {kTextCameraClock, "camera clock %1"},
    {kTextSummerTimeApplied, "summer time applied"},
    {kTextInSummerTime,
     "taken in summer time: if this camera puts its clock forward, tick daylight saving time for it in Shift Photo "
     "Time"},
    {kTextSeconds, "%1 s"},
    {kTextMinutesSeconds, "%1 min %2 s"},
    {kTextHoursMinutes, "%1 h %2 min"},
    {kTextDaysHours, "%1 d %2 h"},
    {kTextClockNotKept, "The project could not keep the camera's clock; nothing changed."},
    {kTextNoTimeToSync, "%1 has no capture time to compare with the clock."},
    {kTextClockResult, "Camera clock of %1: %2"},
    {kTextUnnamedCamera, "the photos without a camera name"},
    {kTextClockDrift, "%1 at the first clock photo, %2 at the second (%3 a day)"},
    {kTextClockFromPhoto, "%1 (from a clock photo)"},
    {kTextFollowsDaylightSaving, "follows daylight saving time"},
};

QString text(int id)
{
    // The functions here may be asked before any photo manager exists (the tests).
    static const bool registered = (RegisterMatchTexts(), true);
    (void)registered;
    return UiText(id);
}

} // namespace

QString TimeSpanText(std::int64_t ticks)
{
    // The sign is dropped and sub-second ticks are truncated. Only the two largest units show, so
    // 3725 s reads "1 h 2 min" and 90061 s reads "1 d 1 h".
    const std::int64_t seconds = std::llabs(ticks) / kTicksPerSecond;
    if (seconds < 60)
        return text(kTextSeconds).arg(seconds);
    if (seconds < 3600)
        return text(kTextMinutesSeconds).arg(seconds / 60).arg(seconds % 60);
    if (seconds < 86400)
        return text(kTextHoursMinutes).arg(seconds / 3600).arg(seconds % 3600 / 60);
    return text(kTextDaysHours).arg(seconds / 86400).arg(seconds % 86400 / 3600);
}

QString SignedTimeSpanText(std::int64_t ticks)
{
    // Negative spans take the minus sign U+2212, and zero reads as "+0 s".
    return (ticks < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) + TimeSpanText(ticks);
}

QString CameraClockText(const CameraClock_S &clock)
{
    QString line = SignedTimeSpanText(clock.offset);
    // With two syncs, each one's offset and the drift, rounded to whole ticks per day, replace the
    // stored offset.
    if (clock.syncs.size() == 2) {
        line = text(kTextClockDrift)
                   .arg(SignedTimeSpanText(clock.syncs.front().offset()), SignedTimeSpanText(clock.syncs.back().offset()),
                        SignedTimeSpanText(std::llround(clock.driftPerDay())));
    } else if (clock.syncs.size() == 1) {
        line = text(kTextClockFromPhoto).arg(line);
    }
    if (clock.followsDaylightSaving)
        line += QStringLiteral(", ") + text(kTextFollowsDaylightSaving);
    return line;
}

QString CameraClockResult(const CameraId_S &camera, const CameraClock_S &clock)
{
    const QString name = camera.displayName();
    // A camera with no make, model or serial is named as the group of photos without a camera
    // name.
    return text(kTextClockResult).arg(name.isEmpty() ? text(kTextUnnamedCamera) : name, CameraClockText(clock));
}

QString MatchEvidenceText(const PhotoMatch_S &match)
{
    const QString span = TimeSpanText(match.toPoint);
    switch (match.how) {
    case MatchHow::TrackPoint:
        // Integer division truncates toward zero, so a point less than a whole second away in
        // either direction counts as the same time.
        if (match.toPoint / kTicksPerSecond == 0)
            return text(kTextPointSameTime);
        return text(match.toPoint < 0 ? kTextPointEarlier : kTextPointLater).arg(span);
    case MatchHow::Interpolated:
        return text(kTextInterpolated).arg(span, TimeSpanText(match.toLaterPoint));
    case MatchHow::StretchEnd:
        // A negative span means the stretch ended before the photo; a positive one means it began
        // after.
        return text(match.toPoint < 0 ? kTextStretchEndEarlier : kTextStretchStartLater).arg(span);
    case MatchHow::OwnGps:
        return text(kTextOwnGps);
    case MatchHow::NoCaptureTime:
        return text(kTextNoCaptureTime);
    case MatchHow::NoTrack:
        return text(kTextNoTimedTrack);
    case MatchHow::BeforeTrack:
        return text(kTextBeforeTrack).arg(span);
    case MatchHow::AfterTrack:
        return text(kTextAfterTrack).arg(span);
    case MatchHow::InGap:
        return text(kTextInGap).arg(span);
    case MatchHow::Kept:
        return text(kTextPlacedBefore);
    case MatchHow::Missing:
        return text(kTextFileUnreadable);
    // NotMatched, and any value outside these cases, falls through to the not-matched-yet text.
    case MatchHow::NotMatched:
        break;
    }
    return text(kTextNotMatchedYet);
}

QString MatchEvidenceLine(const PhotoMatch_S &match)
{
    QStringList parts;
    // A clock offset under a whole second is left out of the line.
    if (match.clockOffset / kTicksPerSecond != 0)
        parts << text(kTextCameraClock).arg(SignedTimeSpanText(match.clockOffset));
    if (match.daylightSavingApplied)
        parts << text(kTextSummerTimeApplied);
    if (match.inSummerTime)
        parts << text(kTextInSummerTime);
    const QString evidence = MatchEvidenceText(match);
    // With no notes the line is the evidence alone; otherwise it reads "evidence; note, note".
    return parts.isEmpty() ? evidence : evidence + QStringLiteral("; ") + parts.join(QStringLiteral(", "));
}

const char *MatchHowKey(MatchHow how)
{
    switch (how) {
    case MatchHow::NotMatched:
        return "notMatched";
    case MatchHow::Kept:
        return "placedBefore";
    case MatchHow::TrackPoint:
        return "trackPoint";
    case MatchHow::Interpolated:
        return "interpolated";
    case MatchHow::StretchEnd:
        return "stretchEnd";
    case MatchHow::OwnGps:
        return "ownGps";
    case MatchHow::NoCaptureTime:
        return "noCaptureTime";
    case MatchHow::NoTrack:
        return "noTrack";
    case MatchHow::BeforeTrack:
        return "beforeTrack";
    case MatchHow::AfterTrack:
        return "afterTrack";
    case MatchHow::InGap:
        return "inGap";
    case MatchHow::Missing:
        return "missing";
    }
    return "notMatched";
}

void RegisterMatchTexts()
{
    // The original-tags texts are registered here as well, so their ids resolve once text() has
    // run.
    RegisterUiTexts(kMatchTexts);
    RegisterUiTexts(kOriginalsTexts);
}

} // namespace pictrail
