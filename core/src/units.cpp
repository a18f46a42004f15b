/*
 * Keeps the process-wide unit settings and turns kilometres, metres and km/h into display numbers
 * and unit names for the Metric, Imperial and Nautical systems.
 */
#include "core/units.h"

#include "core/cformat.h"
#include "core/numeric.h"

#include <atomic>
#include <cmath>

namespace pictrail {

namespace {
// Each setting is a single int read or written whole, so atomics suffice without a mutex. Distance
// units start as Metric.
std::atomic<int> currentDistanceUnit{Metric};
std::atomic<int> currentLatLongUnit{0};
} // namespace

int CurrentDistanceUnit()
{
    return currentDistanceUnit.load();
}

void SetCurrentDistanceUnit(int unitSystem)
{
    currentDistanceUnit.store(unitSystem);
}

int CurrentLatLongUnit()
{
    return currentLatLongUnit.load();
}

void SetCurrentLatLongUnit(int latLongUnit)
{
    currentLatLongUnit.store(latLongUnit);
}

// Metric and Imperial drop to the smaller unit below one of the larger and truncate it toward
// zero: 1 km is 0.6215 mi, so it shows as "3281" ft. Nautical always shows tenths of NM. An
// unknown system gives an empty number and unit.
UnitText_S DistanceText(double km, int unitSystem)
{
    switch (unitSystem) {
    case Metric:
        if (std::fabs(km) >= 1.0)
            return {cformat("%.1f", km), "km"};
        return {cformat("%d", truncToInt(km * kKmToMetres)), "m"};
    case Imperial: {
        const double miles = km * kKmToMiles;
        if (std::fabs(miles) >= 1.0)
            return {cformat("%.1f", miles), "mi"};
        return {cformat("%d", truncToInt(miles * kMilesToFeet)), "ft"};
    }
    case Nautical:
        return {cformat("%.1f", km * kKmToNauticalMiles), "NM"};
    default:
        return {};
    }
}

UnitText_S AltitudeText(double metres, int unitSystem)
{
    switch (unitSystem) {
    case Metric:
        return {cformat("%d", truncToInt(metres)), "m"};
    case Imperial:
    case Nautical:
        // Nautical altitudes are also shown in feet.
        return {cformat("%d", truncToInt(metres * kMetresToFeet)), "ft"};
    default:
        return {};
    }
}

double SpeedInUnits(double kmh, int unitSystem)
{
    switch (unitSystem) {
    case Imperial:
        return kmh * kKmToMiles;
    case Nautical:
        return kmh * kKmToNauticalMiles;
    // Unlike the text functions, which return empty for an unknown system, this falls back to km/h
    // for Metric and any unknown system.
    default:
        return kmh;
    }
}

} // namespace pictrail
