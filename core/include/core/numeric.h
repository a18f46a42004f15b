#pragma once

#include <cmath>
#include <limits>

namespace pictrail {

// The integer part of a value as C's (int) cast gives it, but defined for every input:
// saturating at the int range, 0 for NaN.
inline int truncToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace pictrail
