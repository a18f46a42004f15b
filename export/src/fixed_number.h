#pragma once

#include <charconv>
#include <cstddef>

namespace pictrail {

// Writes `value` as printf's "%f" does in the "C" locale (six decimals, a decimal point, no
// grouping) and returns the end. `end - first` must hold any double: 400 characters do.
inline char *formatFixed6(char *first, char *end, double value)
{
    return std::to_chars(first, end, value, std::chars_format::fixed, 6).ptr;
}

} // namespace pictrail
