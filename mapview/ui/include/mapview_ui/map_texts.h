#pragma once

#include "mapview/map_page.h"

namespace pictrail {

// Texts of the map view and its page.
enum MapViewTextId : int {
    kMapTextTab = 133,          // "Google Map"
    kMapTextLoadFailed = 171,   // "Failed to load Google Map!"
    kMapTextReload = 172,       // "Reload"
    kMapTextEdit = 96000,
    kMapTextRefresh = 96001,
    kMapTextSlideShow = 96002,
    kMapTextTilesOffline = 96003,
    kMapTextService = 96004,
    kMapTextServiceLeaflet = 96005,
    kMapTextServiceLegacy = 96006,
    kMapTextTileAddress = 96007,
    kMapTextOverviewTab = 96008,
};

// The English texts of the map view; the program calls this once at start.
void RegisterMapViewUiTexts();

// The Leaflet page's words in the current language.
MapPageTexts_S MapPageTexts();

} // namespace pictrail
