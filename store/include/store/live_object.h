#pragma once

#include "store/objects.h"

namespace pictrail {

// An object found in the store that is still part of the project (a lookup may give none, or a slot whose
// object was deleted).
inline bool IsLiveObject(const ObjHeader *object)
{
    return object != nullptr && object->isLive();
}

} // namespace pictrail
