/*
 * Formats printf-style into a std::string under a "C" locale that is made once and then kept, so
 * the decimal point is always a dot whatever locale the program has set. It first formats into a
 * 256-byte buffer on the stack. When the text is longer, it formats again into a string sized from
 * the first pass's length, so the argument list is copied before its first use.
 */
#include "core/cformat.h"

#include <cstdarg>
#include <cstdio>

#include <locale.h>

namespace pictrail {

namespace {

#if defined(_WIN32)
_locale_t cLocale()
{
    static const _locale_t locale = _create_locale(LC_ALL, "C");
    return locale;
}
#else
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
#endif

int formatInCLocale(char *buffer, std::size_t size, const char *format, std::va_list args)
{
#if defined(_WIN32)
    return _vsnprintf_l(buffer, size, format, cLocale(), args);
#else
    // uselocale changes only this thread's locale, and the earlier locale is put back after
    // formatting.
    const locale_t previous = uselocale(cLocale());
    const int length = std::vsnprintf(buffer, size, format, args);
    uselocale(previous);
    return length;
#endif
}

} // namespace

std::string cformat(const char *format, ...)
{
    char small[256];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = formatInCLocale(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (length < 0) {
        va_end(again);
        return text;
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(length));
    } else {
        text.resize(static_cast<std::size_t>(length));
        // The size passed includes one more byte, for the terminating null that vsnprintf writes.
        formatInCLocale(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

} // namespace pictrail
