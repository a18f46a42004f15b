#pragma once

#include "store/obj_store.h"

#include <vector>

namespace pictrail {

// The tracks by start time, earliest first: the whole TimeTicks of "t1" and "t2", a track
// without them at time 0, tracks that start together in the order given.
std::vector<Line *> TracksByStartTime(ObjStore &store, const std::vector<Line *> &tracks);

} // namespace pictrail
