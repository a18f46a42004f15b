#include "core/geo.h"

#include <algorithm>
#include <cmath>

namespace pictrail {

namespace {
constexpr double kPi = 3.141592653589793;
// Degrees of arc to nautical-mile minutes, to statute miles, to kilometres, in that order.
constexpr double kArcMinutesPerDegree = 60.0;
constexpr double kStatuteMilesPerNauticalMile = 1.1515;
constexpr double kKmPerStatuteMile = 1.609344;
} // namespace

double GeoDistanceKm(const GeoPos_S &a, const GeoPos_S &b)
{
    if (a.longitude == b.longitude && a.latitude == b.latitude)
        return 0.0;
    if (!a.hasPosition() || !b.hasPosition())
        return 0.0;
    const double theta = (a.longitude - b.longitude) * kPi / 180.0;
    const double phi1 = a.latitude * kPi / 180.0;
    const double phi2 = b.latitude * kPi / 180.0;
    const double c = std::sin(phi1) * std::sin(phi2) + std::cos(phi1) * std::cos(phi2) * std::cos(theta);
    // Nearly coincident positions can round the cosine a hair past 1.
    const double d = std::acos(std::clamp(c, -1.0, 1.0));
    return d * 180.0 / kPi * kArcMinutesPerDegree * kStatuteMilesPerNauticalMile * kKmPerStatuteMile;
}

double GeoBearingDeg(const GeoPos_S &a, const GeoPos_S &b)
{
    if (a.longitude == b.longitude && a.latitude == b.latitude)
        return 0.0;
    // x * pi / 180 in that order, as for the distance: a precomputed pi / 180 rounds differently and
    // moves the last printed digit of a few NMEA courses.
    const double dl = (b.longitude - a.longitude) * kPi / 180.0;
    const double phi1 = a.latitude * kPi / 180.0;
    const double phi2 = b.latitude * kPi / 180.0;
    const double y = std::sin(dl) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dl);
    const double bearing = std::atan2(y, x);
    if (bearing == 0.0)
        return 0.0;
    return std::fmod(bearing * 180.0 / kPi + 360.0, 360.0);
}

} // namespace pictrail
