#pragma once

#include <QString>

#include <cstdint>

namespace pictrail {

// What the "Shift Photo Time" dialog holds: a sign and four amounts; a new dialog starts at
// "+" and zeros, nothing is remembered between uses.
struct PhotoTimeShift_S {
    bool plus = true;
    int days = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;

    // ((days x 24 + hours) x 60 + minutes) x 60 + seconds, in ticks, negated for "-".
    std::int64_t ticks() const;
};

// The same for amounts given one by one.
std::int64_t ShiftTicks(bool plus, int days, int hours, int minutes, int seconds);

// An edit field's number: an optional sign and decimal digits, up to the first other
// character; an empty text is 0.
int ShiftFieldValue(const QString &text);

// The dialog's texts for its fields: "%d".
QString ShiftFieldText(int value);

} // namespace pictrail
