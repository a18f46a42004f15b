/*
 * Numeric ids for the chart and area-map texts, whose wordings are paired with them in the texts
 * table.
 */
#pragma once

namespace pictrail {

// Texts of the charts and the area map.
enum ChartTextId : int {
    // The ids start at 97000. No text uses 97004 to 97009 or 97011.
    kChartTextZoomIn = 97000,
    kChartTextZoomOut = 97001,
    kChartTextEarlier = 97002,
    kChartTextLater = 97003,
    kAreaTextTab = 97010,
    kAreaTextFit = 97012,
    kAreaTextAreaZoom = 97013,
    kAreaTextDeletePoint = 97014,
    kAreaTextExtendTrack = 97015,
    kAreaTextDeleteObject = 97016,
    kAreaTextProperties = 97017,
    kAreaTextCoordinates = 97018,
    kAreaTextDamagedGrid = 97019,
    kAreaTextInformationTips = 97020,
    kAreaTextRouteName = 97021,
    kAreaTextNewRoute = 97022,
    kAreaTextRouteFromHere = 97023,
    kAreaTextShowCalibrationPoints = 97024,
    kAreaTextShowExternalPlaceMarks = 97025,
    // These are aliases, not new ids, so the area map's zoom texts are the chart's wording and
    // need no table entries.
    kAreaTextZoomIn = kChartTextZoomIn,
    kAreaTextZoomOut = kChartTextZoomOut,
};

} // namespace pictrail
