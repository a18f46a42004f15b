/*
 * Holds the English texts of the map view under their ids and hands the Leaflet page the four
 * words it shows.
 */
#include "mapview_ui/map_texts.h"

#include "core/ui_text.h"

namespace pictrail {

namespace {

// Each id must be a MapViewTextId, and each text is the English default that RegisterUiTexts
// takes.
constexpr UiTextEntry_S kMapTexts[] = {
    {kMapTextTab, "Google Map"},
    {kMapTextLoadFailed, "Failed to load Google Map!"},
    {kMapTextReload, "Reload"},
    {kMapTextEdit, "Edit"},
    {kMapTextRefresh, "Refresh"},
    {kMapTextSlideShow, "Slide show"},
    {kMapTextTilesOffline,
     "The map tiles cannot be loaded (no connection?): tracks and place marks are drawn without the map."},
    {kMapTextService, "Map service:"},
    {kMapTextServiceLeaflet, "Leaflet / OpenStreetMap"},
    {kMapTextServiceLegacy, "Legacy page"},
    {kMapTextTileAddress, "Map tiles:"},
    {kMapTextOverviewTab, "Overview"},
};

} // namespace

void RegisterMapViewUiTexts()
{
    RegisterUiTexts(kMapTexts);
}

// Looked up at each call, so a page built after a change of language gets the current words.
MapPageTexts_S MapPageTexts()
{
    MapPageTexts_S texts;
    texts.edit = UiText(kMapTextEdit);
    texts.refresh = UiText(kMapTextRefresh);
    texts.slideShow = UiText(kMapTextSlideShow);
    texts.tilesOffline = UiText(kMapTextTilesOffline);
    return texts;
}

} // namespace pictrail
