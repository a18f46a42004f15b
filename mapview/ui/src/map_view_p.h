#pragma once

#include "mapview/map_bridge.h"

#include <functional>
#include <memory>

namespace pictrail {

class CwayMarkDoc;

// The map of the document's project; `editPlaceMark` opens a place mark's dialog and tells whether
// anything changed; `moveAreaMap` takes the page's moves to the area map.
std::unique_ptr<MapHost_V> MakeDocumentMapHost(CwayMarkDoc &doc, std::function<bool(POI *)> editPlaceMark,
                                               std::function<void(const GeoPos_S &, int)> moveAreaMap);

} // namespace pictrail
