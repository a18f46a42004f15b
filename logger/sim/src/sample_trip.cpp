#include "logsim/sample_trip.h"

#include <cmath>
#include <cstdint>

namespace pictrail::logsim {

namespace {

// splitmix64: the same sequence on every platform, unlike the standard distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    double uniform() // [0, 1)
    {
        m_state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = m_state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }

    double between(double low, double high) { return low + (high - low) * uniform(); }

private:
    std::uint64_t m_state;
};

constexpr double kPi = 3.141592653589793;
constexpr double kMetresPerDegreeLat = 110900.0;

struct Leg {
    GeoPos_S start;
    TimeTicks startUtc;
    int points;
    int intervalSeconds;
    double speedKmh;     // typical speed while moving
    double headingDeg;   // initial heading
    double turniness;    // how much the heading wanders per fix, degrees
    double climbPerFixM; // mean altitude change per fix
    double stopChance;   // chance per fix of standing still for a while
};

void walkLeg(const Leg &leg, Random &random, std::vector<LogFix_S> &fixes)
{
    GeoPos_S position = leg.start;
    double heading = leg.headingDeg;
    TimeTicks utc = leg.startUtc;
    int stoppedFor = 0;
    for (int i = 0; i < leg.points; ++i) {
        double speed = 0.0;
        if (stoppedFor > 0) {
            --stoppedFor;
        } else if (random.uniform() < leg.stopChance) {
            stoppedFor = static_cast<int>(random.between(3, 12));
        } else {
            speed = leg.speedKmh * random.between(0.6, 1.3);
        }
        heading += random.between(-leg.turniness, leg.turniness);
        const double metres = speed / 3.6 * leg.intervalSeconds;
        const double rad = heading * kPi / 180.0;
        position.latitude += metres * std::cos(rad) / kMetresPerDegreeLat;
        position.longitude +=
            metres * std::sin(rad) / (kMetresPerDegreeLat * std::cos(position.latitude * kPi / 180.0));
        if (speed > 0.0)
            position.altitude += leg.climbPerFixM + random.between(-0.8, 0.8);
        // Receiver noise of a few metres, also while standing still.
        GeoPos_S measured = position;
        measured.latitude += random.between(-2.5, 2.5) / kMetresPerDegreeLat;
        measured.longitude += random.between(-2.5, 2.5) / kMetresPerDegreeLat;
        measured.altitude += random.between(-3.0, 3.0);
        fixes.push_back({measured, utc, speed});
        // Now and then the receiver misses a second.
        utc += static_cast<TimeTicks>(leg.intervalSeconds + (random.uniform() < 0.02 ? 1 : 0)) * kTicksPerSecond;
    }
}

} // namespace

std::vector<LogFix_S> SampleTripFixes()
{
    Random random(20180503);
    const Leg legs[] = {
        // Morning walk from Taipei Main Station through Daan, every 5 seconds.
        {{121.5170, 25.0478, 22.0}, TicksFromCalendar(2018, 5, 3, 0, 32, 10), 860, 5, 4.8, 135.0, 12.0, 0.0, 0.01},
        // Drive out to the north-east coast, every 3 seconds.
        {{121.5640, 25.0330, 30.0}, TicksFromCalendar(2018, 5, 3, 3, 47, 0), 1100, 3, 48.0, 60.0, 4.0, 0.25, 0.004},
        // Hike up the hill above the old mining town, every 5 seconds, steadily climbing.
        {{121.8440, 25.1090, 250.0}, TicksFromCalendar(2018, 5, 3, 6, 5, 30), 1250, 5, 2.6, 20.0, 25.0, 0.2, 0.02},
        // Evening stroll by the harbour, every 10 seconds.
        {{121.7440, 25.1320, 18.0}, TicksFromCalendar(2018, 5, 3, 10, 41, 0), 330, 10, 3.5, 250.0, 18.0, 0.0, 0.01},
    };
    std::vector<LogFix_S> fixes;
    for (const Leg &leg : legs)
        walkLeg(leg, random, fixes);
    return fixes;
}

std::vector<LogFix_S> FullLoggerFixes(TimeTicks start)
{
    // Mostly compact records of 8 bytes: 131,000 of them fill 1 MiB but for the erased end.
    constexpr std::size_t kFixes = 131000;
    std::vector<LogFix_S> fixes;
    fixes.reserve(kFixes);
    GeoPos_S position{121.5645, 25.0336, 30.0};
    TimeTicks utc = start;
    double heading = 0.0;
    for (std::size_t i = 0; i < kFixes; ++i) {
        const double step = static_cast<double>(i);
        heading += std::sin(step * 0.01) * 3.0;
        position.latitude += 12.0 * std::cos(heading * kPi / 180.0) / kMetresPerDegreeLat;
        position.longitude +=
            12.0 * std::sin(heading * kPi / 180.0) / (kMetresPerDegreeLat * std::cos(position.latitude * kPi / 180.0));
        position.altitude = 30.0 + 20.0 * std::sin(step * 0.001);
        utc += (i % 3000 == 2999 ? 7200 : 1) * kTicksPerSecond;
        fixes.push_back({position, utc, 43.0});
    }
    return fixes;
}

} // namespace pictrail::logsim
