#pragma once

namespace pictrail {

// Some library code (seen with Qt 6.4 on x86-64: its time-zone lookups, the application object's set-up,
// smooth image scaling) returns with the upper halves of the AVX registers still marked in use. Until
// something clears them, every switch between the system's vector-coded maths functions and code compiled
// for SSE costs the thread dearly: a track's distances were computed ten times slower. Long computations
// call this at their start; it is one instruction where the processor has AVX, nothing elsewhere, and keeps
// the lower halves (all that SSE code keeps there) as they are.
void ClearUpperVectorHalves();

} // namespace pictrail
