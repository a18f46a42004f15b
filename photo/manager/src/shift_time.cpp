#include "photo/shift_time.h"

#include "core/time_ticks.h"

#include <limits>

namespace pictrail {

std::int64_t PhotoTimeShift_S::ticks() const
{
    const std::int64_t shift =
        ((static_cast<std::int64_t>(days) * 24 + hours) * 60 + minutes) * 60 + static_cast<std::int64_t>(seconds);
    const std::int64_t value = shift * static_cast<std::int64_t>(kTicksPerSecond);
    return plus ? value : -value;
}

int ShiftFieldValue(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // A number beyond an int is held at the int's limit rather than wrapping around.
        if (value > std::numeric_limits<int>::max()) {
            value = std::numeric_limits<int>::max();
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

QString ShiftFieldText(int value)
{
    return QString::number(value);
}

} // namespace pictrail
