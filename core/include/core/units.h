#pragma once

#include <string>

namespace pictrail {

// The display unit systems; stored quantities are always metric.
enum UnitSystem : int { Metric = 0, Imperial = 1, Nautical = 2 };

inline constexpr double kKmToMiles = 0.621504;
inline constexpr double kKmToNauticalMiles = 0.5399568;
inline constexpr double kMetresToFeet = 3.2808399;
inline constexpr double kMilesToFeet = 5280.0;
inline constexpr double kKmToMetres = 1000.0;
inline constexpr double kKnotsToKmh = 1.852;

// A number and its unit, shown joined by one blank ("%s %s").
struct UnitText_S {
    std::string number;
    std::string unit;
    std::string joined() const { return number + " " + unit; }
};

// A distance given in kilometres; an unknown unit system gives two empty texts.
UnitText_S DistanceText(double km, int unitSystem);

// An altitude given in metres.
UnitText_S AltitudeText(double metres, int unitSystem);

// A speed given in km/h, in the unit system's speed unit (km/h, mi/h or knots).
double SpeedInUnits(double kmh, int unitSystem);

// The units the program shows values in right now (the DistanceUnit and LatLongUnit
// settings); the settings' setters change them so a new choice applies at once.
int CurrentDistanceUnit();
void SetCurrentDistanceUnit(int unitSystem);
int CurrentLatLongUnit();
void SetCurrentLatLongUnit(int latLongUnit);

} // namespace pictrail
