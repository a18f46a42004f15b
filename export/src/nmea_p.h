#pragma once

#include <string>
#include <string_view>

namespace pictrail {

// One NMEA line around a body: "$", the body, "*", the exclusive-or of the body's characters as
// two upper-case hexadecimal digits, a line feed.
void appendNmeaSentence(std::string &out, std::string_view body);

// "ddmm.mmmm,N" or "S" for a latitude; "dddmm.mmmm,E" or "W" for a longitude.
void appendNmeaLatitude(std::string &out, double latitude);
void appendNmeaLongitude(std::string &out, double longitude);

} // namespace pictrail
