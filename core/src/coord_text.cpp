/*
 * Turns a coordinate in degrees into text through a small printf-like pattern language, and reads
 * such text back. format walks the pattern, copies plain text and replaces each "%" conversion.
 * The replacement is a hemisphere letter, a degree value, or minutes or seconds taken from the
 * fractional part, and the letter's case picks whole-number or decimal output. parse either
 * matches the text character by character against a pattern or, with no pattern, picks up to three
 * numbers and a hemisphere letter from free text, then checks ranges and combines them. Both work
 * on the object's kind, text and value, and any failure resets all three through makeInvalid.
 */
#include "core/coord_text.h"

#include "core/cformat.h"
#include "core/numeric.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace pictrail {

namespace {

// Upper-case letters print a whole number and lower-case ones a decimal; H and h print the
// hemisphere letter, and %% prints a literal percent sign.
constexpr std::string_view kConversionLetters = "HDMSChdmsc%";
// Only these characters may stand between "%" and the letter, so no other printf flag or length
// text reaches cformat.
constexpr std::string_view kPrintfFlagsWidthPrecision = "-+ #0123456789.";
// A wide field such as "%500d" is cut to this many characters.
constexpr std::size_t kMaxConversionOutput = 127;
// Keeps 24.5 from reading as 24 degrees 29.99999 minutes after the binary round-off.
constexpr double kNudge = 1e-8;

// For a finite non-negative input the result lies in [0, 1); for example 24.75 gives 0.75.
double fraction(double value)
{
    return value - std::floor(value);
}

// One numeric conversion: the printf text between "%" and the letter (flags, width,
// precision) with the letter turned into "d" or "f".
std::string numericConversion(std::string_view spec, char letter, double value)
{
    // An upper-case letter prints through %d after truncToInt, and a lower-case one through %f. So
    // for 24.75, "%D" gives 24 and "%.2d" gives 24.75.
    const bool asInteger = letter >= 'A' && letter <= 'Z';
    std::string printfFormat = "%";
    printfFormat.append(spec);
    printfFormat += asInteger ? 'd' : 'f';
    // The format text is assembled here from checked flags, width and precision only.
#if defined(__GNUC__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    std::string out =
        asInteger ? cformat(printfFormat.c_str(), truncToInt(value)) : cformat(printfFormat.c_str(), value);
#if defined(__GNUC__)
#  pragma GCC diagnostic pop
#endif
    if (out.size() > kMaxConversionOutput)
        out.resize(kMaxConversionOutput);
    return out;
}

// Every field comes from the absolute value except C and c, which keep the sign. Worked for 24.5:
// D gives 24.50000001, printed as 24. M gives 0.50000001 * 60, printed as 30. S gives
// fraction(1470.00000001) * 60 + 0.5, about 0.5, printed as 0.
std::string conversionOutput(std::string_view spec, char letter, int kind, double value)
{
    const double magnitude = std::fabs(value);
    switch (letter) {
    case '%':
        return "%";
    case 'H':
    case 'h':
        // Only a Latitude kind gives N or S; every other kind, Invalid included, gives E or W, and
        // zero counts as N or E.
        if (kind == CoordText::Latitude)
            return value >= 0 ? "N" : "S";
        return value >= 0 ? "E" : "W";
    case 'D':
        return numericConversion(spec, letter, magnitude + kNudge);
    case 'C':
        return numericConversion(spec, letter, value);
    case 'M':
        return numericConversion(spec, letter, fraction(magnitude + kNudge) * 60.0);
    case 'S':
        // Seconds are rounded while minutes are truncated, so 24.99999 reads 59' 60".
        return numericConversion(spec, letter, fraction(magnitude * 60.0 + kNudge) * 60.0 + 0.5);
    // Unlike D, the decimal d prints the magnitude without the nudge, while m and s keep it.
    case 'd':
        return numericConversion(spec, letter, magnitude);
    case 'c':
        return numericConversion(spec, letter, value);
    case 'm':
        return numericConversion(spec, letter, fraction(magnitude + kNudge) * 60.0);
    case 's':
        return numericConversion(spec, letter, fraction(magnitude * 60.0 + kNudge) * 60.0);
    default:
        return {};
    }
}

// The degrees, minutes and seconds read so far, and the hemisphere's say.
struct ParsedParts {
    double degrees = 0.0;
    double minutes = 0.0;
    double seconds = 0.0;
    double sign = 1.0;
};

// N and S make the coordinate a latitude, and E and W a longitude. Any other character leaves kind
// alone and resets the sign to positive.
void applyHemisphere(char letter, int &kind, double &sign)
{
    switch (letter) {
    case 'N':
        kind = CoordText::Latitude;
        sign = 1.0;
        break;
    case 'S':
        kind = CoordText::Latitude;
        sign = -1.0;
        break;
    case 'E':
        kind = CoordText::Longitude;
        sign = 1.0;
        break;
    case 'W':
        kind = CoordText::Longitude;
        sign = -1.0;
        break;
    default:
        sign = 1.0;
        break;
    }
}

// Matches pattern and text position by position without skipping, so the two must line up exactly;
// literal pattern characters are never compared. An upper-case field letter shifts a digit into
// the whole part, and a lower-case one adds it as the next decimal place. For example, "DD.dd" on
// "24.50" builds 2, then 24, then 24.5 and 24.50.
void parseWithFormat(std::string_view format, std::string_view text, int &kind, ParsedParts &parts)
{
    // Fractional digits of d, m and s each count their own decimal places.
    double fractionScale[3] = {0.1, 0.1, 0.1};
    // Text past the end of the pattern is ignored, and fields the text is too short to reach stay
    // zero.
    const std::size_t length = std::min(format.size(), text.size());
    for (std::size_t i = 0; i < length; ++i) {
        const char f = format[i];
        const char t = text[i];
        if (f == 'H' || f == 'h') {
            applyHemisphere(t, kind, parts.sign);
            continue;
        }
        double *field = nullptr;
        int fieldIndex = 0;
        switch (f) {
        case 'D':
        case 'd':
            field = &parts.degrees;
            fieldIndex = 0;
            break;
        case 'M':
        case 'm':
            field = &parts.minutes;
            fieldIndex = 1;
            break;
        case 'S':
        case 's':
            field = &parts.seconds;
            fieldIndex = 2;
            break;
        default:
            continue;
        }
        // A non-digit under a field letter, such as a space, is skipped without ending the field.
        if (t < '0' || t > '9')
            continue;
        const int digit = t - '0';
        if (f >= 'A' && f <= 'Z') {
            *field = *field * 10.0 + digit;
        } else {
            *field += digit * fractionScale[fieldIndex];
            fractionScale[fieldIndex] /= 10.0;
        }
    }
}

// The sign comes from the first N, S, E or W anywhere in the text, or else from a leading minus.
// Up to three runs of digits and dots then fill degrees, minutes and seconds in order, so "12 30
// 36 S" gives 12, 30 and 36 with sign -1.
void parseFreeForm(std::string_view text, int &kind, ParsedParts &parts)
{
    const std::size_t letter = text.find_first_of("NSEW");
    if (letter != std::string_view::npos) {
        applyHemisphere(text[letter], kind, parts.sign);
    } else {
        const std::size_t first = text.find_first_not_of(" \t");
        if (first != std::string_view::npos && text[first] == '-')
            parts.sign = -1.0;
    }

    double *fields[3] = {&parts.degrees, &parts.minutes, &parts.seconds};
    constexpr std::string_view kNumberChars = "0123456789.";
    std::size_t position = 0;
    for (double *field : fields) {
        const std::size_t start = text.find_first_of(kNumberChars, position);
        if (start == std::string_view::npos)
            break;
        std::size_t end = text.find_first_not_of(kNumberChars, start);
        if (end == std::string_view::npos)
            end = text.size();
        double number = 0.0;
        // A failed or partial read keeps only what from_chars managed: "." alone stays 0 and
        // "1.2.3" reads 1.2. Either way the scan resumes after the whole run.
        std::from_chars(text.data() + start, text.data() + end, number);
        *field = number;
        position = end;
    }
}

} // namespace

void CoordText::makeInvalid()
{
    kind = Invalid;
    text.clear();
    value = 0.0;
}

void CoordText::format(const char *formatText)
{
    // The range test is negated so that NaN, which fails every comparison, also turns invalid.
    if (!(value >= -180.0 && value <= 180.0)) {
        makeInvalid();
        return;
    }
    // A null pattern uses kDefaultCoordFormat.
    const std::string_view pattern = formatText != nullptr ? formatText : kDefaultCoordFormat;
    std::string out;
    std::size_t position = 0;
    while (position < pattern.size()) {
        const std::size_t percent = pattern.find('%', position);
        if (percent == std::string_view::npos) {
            out.append(pattern.substr(position));
            break;
        }
        out.append(pattern.substr(position, percent - position));
        // The first conversion letter after "%" ends the conversion; a "%" with no letter after it
        // is copied out with the rest of the pattern.
        const std::size_t letter = pattern.find_first_of(kConversionLetters, percent + 1);
        if (letter == std::string_view::npos) {
            out.append(pattern.substr(percent));
            break;
        }
        const std::string_view spec = pattern.substr(percent + 1, letter - percent - 1);
        if (spec.find_first_not_of(kPrintfFlagsWidthPrecision) != std::string_view::npos) {
            // Not a conversion of this language: keep the text as written.
            out.append(pattern.substr(percent, letter + 1 - percent));
        } else {
            out += conversionOutput(spec, pattern[letter], kind, value);
        }
        // Scanning resumes after the letter, so "%%" gives one percent sign and a kept unknown
        // conversion is not read again.
        position = letter + 1;
    }
    text = std::move(out);
}

void CoordText::parse(const char *formatText)
{
    // An empty text reads as invalid instead of as zero degrees.
    if (text.empty()) {
        makeInvalid();
        return;
    }
    ParsedParts parts;
    // Starts from the current kind, so a text without a hemisphere letter keeps it, and kind
    // changes only once the range checks below pass.
    int parsedKind = kind;
    if (formatText != nullptr)
        parseWithFormat(formatText, text, parsedKind, parts);
    else
        parseFreeForm(text, parsedKind, parts);

    // Minutes and seconds may equal 60, so the rounded 60 seconds that format can print still read
    // back; degrees may reach 180.
    if (parts.degrees < 0.0 || parts.degrees > 180.0 || parts.minutes < 0.0 || parts.minutes > 60.0 ||
        parts.seconds < 0.0 || parts.seconds > 60.0) {
        makeInvalid();
        return;
    }
    kind = parsedKind;
    // Worked: 12 degrees, 30 minutes and 36 seconds south gives (12 + 0.5 + 0.01) * -1 = -12.51.
    value = (parts.degrees + parts.minutes / 60.0 + parts.seconds / 3600.0) * parts.sign;
}

// Unit 0 gives degrees, minutes and seconds with a hemisphere letter; any other unit gives signed
// decimal degrees.
std::string CoordDisplayFormat(int latLongUnit)
{
    // The degree sign is U+00B0 in UTF-8.
    if (latLongUnit == 0)
        return "%D\xC2\xB0%M'%S\"%H";
    return "%c\xC2\xB0";
}

} // namespace pictrail
