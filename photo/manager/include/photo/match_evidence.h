#pragma once

#include "photo/photo_manager.h"

#include <QString>

namespace pictrail {

// How a photo was placed, for the Photo List's column: "Interpolated (4 s earlier, 11 s later)".
QString MatchEvidenceText(const PhotoMatch_S &match);
// The same with the camera clock's part, for the photo view and the command line:
// "…; camera clock +3 min 12 s, summer time applied".
QString MatchEvidenceLine(const PhotoMatch_S &match);
// A span of time as people say it: "45 s", "3 min 12 s", "2 h 5 min", "3 d 4 h".
QString TimeSpanText(std::int64_t ticks);
// With its sign: "+3 min 12 s", "-45 s".
QString SignedTimeSpanText(std::int64_t ticks);
// A camera's clock in one line: "+3 min 12 s", "+1 min 0 s at the first clock photo, +3 min 0 s at the
// second (+2 min 0 s a day)", with ", follows daylight saving time" when it does.
QString CameraClockText(const CameraClock_S &clock);
// "Camera clock of Canon EOS 80D: +3 min 12 s", for telling what a change did.
QString CameraClockResult(const CameraId_S &camera, const CameraClock_S &clock);

// The kind as a word for machines ("trackPoint", "interpolated", "notMatched", ...).
const char *MatchHowKey(MatchHow how);

// Text ids of the matching's evidence and options (shared by the options dialog and the clock dialogs).
enum MatchTextId : int {
    kTextMatchColumn = 99100,
    kTextPointEarlier = 99101,
    kTextPointLater = 99102,
    kTextPointSameTime = 99103,
    kTextInterpolated = 99104,
    kTextStretchEndEarlier = 99105,
    kTextStretchStartLater = 99106,
    kTextOwnGps = 99107,
    kTextNoCaptureTime = 99108,
    kTextNoTimedTrack = 99109,
    kTextBeforeTrack = 99110,
    kTextAfterTrack = 99111,
    kTextInGap = 99112,
    kTextNotMatchedYet = 99113,
    kTextPlacedBefore = 99114,
    kTextFileUnreadable = 99115,
    kTextCameraClock = 99116,
    kTextSummerTimeApplied = 99117,
    kTextInSummerTime = 99118,
    kTextSeconds = 99120,
    kTextMinutesSeconds = 99121,
    kTextHoursMinutes = 99122,
    kTextDaysHours = 99123,
    kTextClockNotKept = 99124,
    kTextNoTimeToSync = 99125,
    kTextClockResult = 99126,
    kTextUnnamedCamera = 99127,
    kTextClockDrift = 99128,
    kTextClockFromPhoto = 99129,
    kTextFollowsDaylightSaving = 99130,
};

// The photo manager's texts: the evidence, the camera clocks, keeping and putting back the original tags.
void RegisterMatchTexts();

} // namespace pictrail
