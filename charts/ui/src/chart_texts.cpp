/*
 * Pairs each chart and area-map text id with its English wording and passes the whole table to the
 * shared UI text registry in one call. AreaMapTabText then reads one of those wordings back by its
 * id.
 */
#include "chart_texts_p.h"
#include "charts_ui/attribute_view.h"

#include "core/ui_text.h"

namespace pictrail {

namespace {

// Entries need not follow id order: kAreaTextDamagedGrid (97019) comes last. An ampersand marks
// the Qt mnemonic letter of a menu entry. Two entries carry %s placeholders for the values they
// are shown with. The area-map zoom ids have no entries of their own because they alias the chart
// ids.
constexpr UiTextEntry_S kChartTexts[] = {
    {kChartTextZoomIn, "Zoom in"},
    {kChartTextZoomOut, "Zoom out"},
    {kChartTextEarlier, "Earlier"},
    {kChartTextLater, "Later"},
    {kAreaTextTab, "Area Map"},
    {kAreaTextFit, "Fit to window"},
    {kAreaTextAreaZoom, "Area zoom"},
    {kAreaTextDeletePoint, "Delete this p&oint"},
    {kAreaTextExtendTrack, "E&xtend the track from here"},
    {kAreaTextDeleteObject, "&Delete Selected Object"},
    {kAreaTextProperties, "&Properties"},
    {kAreaTextCoordinates, "Latitude: %s   Longitude: %s"},
    {kAreaTextRouteName, "Route %s"},
    {kAreaTextNewRoute, "Draw a new route"},
    {kAreaTextRouteFromHere, "Draw a new &route from here"},
    {kAreaTextShowCalibrationPoints, "Show &calibration points"},
    {kAreaTextShowExternalPlaceMarks, "Show place marks of &other maps"},
    {kAreaTextInformationTips, "Information on the object under the mouse"},
    {kAreaTextDamagedGrid, "The picture of the map %s cannot be drawn whole: its image grid is damaged."},
};

} // namespace

void RegisterChartUiTexts()
{
    // The array is passed whole, so its length goes with it.
    RegisterUiTexts(kChartTexts);
}

QString AreaMapTabText()
{
    return UiText(kAreaTextTab);
}

} // namespace pictrail
