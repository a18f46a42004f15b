/*
 * Builds the HTML text of the Leaflet map page as one string. It links the page's style sheets and
 * scripts from the program folder, then writes a script block of globals for those scripts to
 * read: the type ids, texts, tile source, markers, lines, bounds, saved view and selection type.
 * When there is no project, empty marker and line arrays are written so the variables still exist.
 */
#include "map_page_p.h"
#include "mapview/page_text.h"

namespace pictrail {

namespace {

QString scriptText(const QString &text)
{
    // Wraps the ScriptString form of the text in double quotes, giving a string literal that can
    // be dropped into the script block.
    return u'"' + ScriptString(text, LineBreaks::Blank) + u'"';
}

// The view the page reported before, for the page's script to restore; "null" without one.
QString viewStateObject(const MapPageInput_S &input)
{
    // The fields are passed to the multi-argument QString::arg, so each is a string and goes into
    // the object as it stands; only mapType is quoted, so the others must already read as script
    // numbers or ids.
    MapViewState_S state;
    if (!ParseMapViewState(input.viewState, state))
        return QStringLiteral("null");
    return QStringLiteral("{mapType: %1, zoom: %2, lat: %3, lng: %4, poi: %5, balloon: %6}")
        .arg(scriptText(state.mapType), state.zoom, state.latitude, state.longitude, state.placeMarkId,
             state.balloonOpen ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

QString LeafletPageText(ObjStore *project, const MapPageInput_S &input)
{
    QString out;
    out.reserve(8192);
    // Every link and script address below is this folder followed by a relative path, so the
    // folder text must end with its separator.
    const QString base = HtmlText(input.programFolder);
    out += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<title>Pictrail</title>\n");
    for (const char *sheet : {"leaflet/leaflet.css", "leaflet/MarkerCluster.css", "leaflet/MarkerCluster.Default.css",
                              "imgctrl/lytebox.css", "map/pictrail-map.css"})
        out += QStringLiteral("<link rel=\"stylesheet\" href=\"%1%2\">\n").arg(base, QLatin1String(sheet));
    for (const char *script :
         {"leaflet/leaflet.js", "leaflet/leaflet.markercluster.js", "imgctrl/lytebox.js", "map/pictrail-map.js"})
        out += QStringLiteral("<script src=\"%1%2\"></script>\n").arg(base, QLatin1String(script));
    out += QStringLiteral("<script>\n");
    // These are the same type ids that MapBridge::carryOut compares a page's SelectPOI command
    // against.
    out += QStringLiteral("    var poiType = %1;\n    var lineType = %2;\n").arg(kPageTypePlaceMark).arg(kPageTypeLine);
    out += QStringLiteral("    var reportsToProgram = %1;\n")
               .arg(input.reportsToProgram ? QStringLiteral("true") : QStringLiteral("false"));
    out += QStringLiteral("    var tileUrl = ") + scriptText(input.tileUrl) + QStringLiteral(";\n");
    // The attribution is markup by design (a link to the tiles' owner); it comes from the settings.
    out += QStringLiteral("    var tileAttribution = ") + scriptText(input.tileAttribution) + QStringLiteral(";\n");
    out += QStringLiteral("    var selectIconUrl = ") + scriptText(input.programFolder + QStringLiteral("imgctrl/images/select.png")) +
           QStringLiteral(";\n");
    // Only the edit label is passed through HtmlText before it is quoted; the other three labels
    // are quoted as they are.
    out += QStringLiteral("    var texts = {edit: %1, refresh: %2, slideShow: %3, tilesOffline: %4};\n")
               .arg(scriptText(HtmlText(input.texts.edit)), scriptText(input.texts.refresh),
                    scriptText(input.texts.slideShow), scriptText(input.texts.tilesOffline));
    // appendMarkers and appendLines widen this box as they write each record; when there is no
    // project it is printed as constructed.
    GeoBox bounds;
    if (project != nullptr) {
        MapRecords records(*project, input, true);
        records.appendMarkers(out, bounds);
        records.appendLines(out, bounds);
    } else {
        out += QStringLiteral("    var markers = [\n    ];\n    var lines = [\n\n    ];\n");
    }
    // Leaflet bounds are [[lat, lng], [lat, lng]], so Y goes before X in each corner.
    out += QStringLiteral("    var fitBound = [[%1, %2], [%3, %4]];\n")
               .arg(PrintfFixed(bounds.minY), PrintfFixed(bounds.minX), PrintfFixed(bounds.maxY), PrintfFixed(bounds.maxX));
    out += QStringLiteral("    var viewState = ") + viewStateObject(input) + QStringLiteral(";\n");
    // MapBridge sets this to the pending selection's type id, or 0 when there is none.
    out += QStringLiteral("    var selectionType = %1;\n").arg(input.selectionType);
    out += QStringLiteral("    window.onload = GetMap;\n</script>\n</head>\n<body>\n<div id=\"gMap\"></div>\n"
                          "<div id=\"notice\" hidden></div>\n</body>\n</html>\n");
    return out;
}

} // namespace pictrail
