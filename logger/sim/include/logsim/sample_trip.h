#pragma once

#include "logsim/record_encoder.h"

#include <vector>

namespace pictrail::logsim {

// A day out around Taipei on 3 May 2018, as a logger would have recorded it: a morning walk,
// a drive to the coast, a hike with a climb, and an evening stroll, each hours apart. The
// same fixes every time (a fixed seed), so the bundled sample log can be rebuilt exactly.
std::vector<LogFix_S> SampleTripFixes();

// Enough fixes to fill a logger's whole flash (256 sectors): a drive with one fix a second
// and a stop of two hours now and then, starting at `start`.
std::vector<LogFix_S> FullLoggerFixes(TimeTicks start);

} // namespace pictrail::logsim
