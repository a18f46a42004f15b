#pragma once

namespace pictrail {

// A position: longitude first, as everywhere positions travel together.
struct GeoPos_S {
    double longitude = 0.0; // degrees, east positive
    double latitude = 0.0;  // degrees, north positive
    double altitude = 0.0;  // metres above the WGS 84 ellipsoid

    // Longitude and latitude both exactly 0 mean "no position".
    bool hasPosition() const { return longitude != 0.0 || latitude != 0.0; }
};

// Great-circle distance in kilometres (spherical law of cosines); 0 when either position
// has none.
double GeoDistanceKm(const GeoPos_S &a, const GeoPos_S &b);

// Initial bearing from a to b in degrees, 0 (inclusive) to 360 (exclusive).
double GeoBearingDeg(const GeoPos_S &a, const GeoPos_S &b);

} // namespace pictrail
