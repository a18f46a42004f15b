#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace pictrail {

// What the "Shift Photo Time" dialog holds: a sign and four amounts; a new dialog starts at
// "+" and zeros, nothing is remembered between uses.
struct PhotoTimeShift_S {
    bool plus = true;
    int days = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    // Empty: every photo's capture time moves, in its file. A camera's key: only that camera's clock offset
    // moves, kept in the project, and it follows daylight saving time or not as `followsDaylightSaving` says.
    QString camera;
    bool followsDaylightSaving = false;

    // ((days x 24 + hours) x 60 + minutes) x 60 + seconds, in ticks, negated for "-".
    std::int64_t ticks() const;
};

// A camera the dialog offers.
struct CameraChoice_S {
    QString key;
    QString name; // empty for photos that name no camera
    int photos = 0;
    QString clock; // its clock offset now, as a span ("+3 min 12 s"), empty when none
    bool followsDaylightSaving = false;
};

// The same for amounts given one by one.
std::int64_t ShiftTicks(bool plus, int days, int hours, int minutes, int seconds);

// An edit field's number: an optional sign and decimal digits, up to the first other
// character; an empty text is 0.
int ShiftFieldValue(const QString &text);

// The dialog's texts for its fields: "%d".
QString ShiftFieldText(int value);

} // namespace pictrail
