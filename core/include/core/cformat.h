#pragma once

#include <string>

namespace pictrail {

// printf into a string, always with the "C" locale's decimal point: the Qt application
// object adopts the user's locale for the C library, and files and coordinate texts must
// not turn 24.5 into "24,5".
std::string cformat(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace pictrail
