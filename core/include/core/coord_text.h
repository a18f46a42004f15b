#pragma once

#include <string>

namespace pictrail {

// One coordinate and its text.
struct CoordText {
    enum Kind : int { Longitude = 1, Latitude = 2, Invalid = 3 };

    int kind = Longitude;
    std::string text;
    double value = 0.0; // degrees, east and north positive

    // Writes `value` through `format` into `text` ("%H%D %m" when none is given). A value
    // outside -180..180 makes the coordinate invalid.
    void format(const char *format = nullptr);

    // Reads `text` in step with `format`, or free form when none is given, into kind and value.
    void parse(const char *format = nullptr);

    bool isValid() const { return kind != Invalid; }

private:
    void makeInvalid();
};

inline constexpr const char *kDefaultCoordFormat = "%H%D %m";

// The display format of each coordinate for the LatLongUnit setting: degrees, minutes and
// seconds for 0, decimal degrees for any other value.
std::string CoordDisplayFormat(int latLongUnit);

} // namespace pictrail
