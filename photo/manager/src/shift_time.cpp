#include "photo/shift_time.h"

#include "core/time_ticks.h"

#include <algorithm>
#include <limits>

namespace pictrail {

std::int64_t ShiftTicks(bool plus, int days, int hours, int minutes, int seconds)
{
    // In seconds the sum fits whatever the fields hold; in ticks a shift of millions of days would
    // not, and is held at the largest one instead (no photo's time survives it either way).
    const std::int64_t shift =
        ((static_cast<std::int64_t>(days) * 24 + hours) * 60 + minutes) * 60 + static_cast<std::int64_t>(seconds);
    constexpr std::int64_t kLimit =
        std::numeric_limits<std::int64_t>::max() / static_cast<std::int64_t>(kTicksPerSecond);
    const std::int64_t value = std::clamp(shift, -kLimit, kLimit) * static_cast<std::int64_t>(kTicksPerSecond);
    return plus ? value : -value;
}

std::int64_t PhotoTimeShift_S::ticks() const
{
    return ShiftTicks(plus, days, hours, minutes, seconds);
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
