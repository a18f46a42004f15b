/*
 * Builds the HTML text of the legacy map page. Its fixed head, globals and script are stored as
 * compact listings that appendListing expands, and the project's markers and lines, the fit bounds
 * and the centre are written between them. The order of the pieces matters: kStart opens GetMap
 * and leaves its body open, appendViewRestore adds statements inside that body, and kScript closes
 * it and then defines the remaining functions. The page reports back by navigating to "cmd:..."
 * addresses through StatusChange, and the host calls its functions SelectPOI, ZoomTo,
 * FocusLocation and RefreshLog by name.
 */
#include "map_page_p.h"
#include "mapview/page_text.h"

namespace pictrail {

namespace {

// The page's fixed texts, one entry per line: the number of blanks before the text, then "|" for a
// text that ends its line or "~" for one that the next text continues.

constexpr const char *kHead = R"page(2|<head>
2|<meta http-equiv="content-type" content="text/html; charset=utf-8"/>
2|<title></title>
2|<style type="text/css">
4|html { overflow: hidden; }
4|html, body { margin: 0; padding: 0; height: 100%; }
4|#gMap { position: absolute; top: 0; left: 0; width: 100%; height: 100%; }
4|#tBar { position: absolute; top: 6px; left: 80px; padding: 2px; background: white; border: 1px solid black; font: 11px, Tahoma, Verdana, Helvetica, sans-serif; }
4|.cButton { border: 1px solid white; }
4|.pmInfo { font: 11px, Tahoma, Verdana, Helvetica, sans-serif;left 10px; top 10px; overflow: auto; width: 220px; height: 220px; }
4|.pmLocate { font: 11px, Tahoma, Verdana, Helvetica, sans-serif;left 10px; top 10px; overflow: auto; width: 160px; height: 20px; background-color: #ccffcc; }
4|.poiFile a { text-decoration:none; }
4|.poiFile a:link { text-decoration:none; }
4|.poiFile a:visited { text-decoration:none; }
6|
2|</style>
)page";

// Globals shared by the page's functions: curPOIID and bullonOn record the open marker and whether
// its info window is showing, mapZoom and mapBounds follow the current view, and appSelectFlag
// stops a selection made by the program from being reported back to it.
constexpr const char *kGlobals = R"page(4|var locateMarker = null;
4|var curPOIID = 0;
4|var map = null;
4|var mapTypes;
4|var fitZoom = 14;
4|var mapZoom = 14;
4|var mapBounds = null;
4|var appSelectFlag = false;
4|var bullonOn = false;
4|var poiType = 9;
4|var lineType = 11;
)page";

// Opens GetMap and its compatibility check, then sets the first view from fitBound and centerPoint
// and draws the lines and markers. The check's block is left open, so the view-restoring
// statements that follow run only after the markers exist and markerHash is filled.
constexpr const char *kStart = R"page(4|function GetMap() {
6|myLytebox = new LyteBox();
6|if (GBrowserIsCompatible()) {
8|map = new GMap2(document.getElementById("gMap"));
8|map.addControl(new GLargeMapControl());
8|map.addControl(new GMapTypeControl());
8|map.addControl(new GScaleControl());
8|map.addControl(new GOverviewMapControl());
8|mapTypes = map.getMapTypes();
8|mapZoom = map.getBoundsZoomLevel(fitBound);
8|fitZoom = mapZoom;
8|map.setCenter(centerPoint, mapZoom);
8|mapBounds = map.getBounds();
8|map.enableDoubleClickZoom();
8|map.enableContinuousZoom();
8|map.enableScrollWheelZoom();
8|DrawLineMarkers();
8|DrawPointMarkers();
)page";

// Closes GetMap and defines the rest of the script. PanCheck pans only when a point lies outside
// the middle half of the view: with a view 4 degrees tall, dislat is 1, so a point more than 1
// degree north or south of the centre pans. ZoomTo clamps the zoom to 0..18 (25 becomes 18) and
// moves the map only when the centre or zoom differs. ZoomLog reports each change in view as
// "ZoomTo:lat:lng:zoom".
constexpr const char *kScript = R"page(8|GEvent.addListener(map, 'zoomend', function () { ZoomLog(); });
8|GEvent.addListener(map, 'moveend', function () { ZoomLog(); });
8|GEvent.addListener(map, 'infowindowclose', function () { bullonOn = false; curPOIID = 0; });
6|}
4|}
4|function DrawLineMarkers() {
6|var colors = ['#5500ff','#ff007f','#555500','#aa55ff','#00aa7f','#aaaa00','#55ffff','#ffff7f','#550000','#00557f'];
6|if (lines.length > 0) {
8|for (var i=0; i<lines.length; i++) {
10|var polyline;
10|if (lines[i].width > 0)
12|polyline = new GPolyline.fromEncoded({ color:lines[i].color, weight:lines[i].width, opacity:0.7, points:lines[i].num, zoomFactor:2, levels:lines[i].lev,  numLevels:18 });
10|else
12|polyline = new GPolyline.fromEncoded({ color:colors[i%10], weight:5, opacity:0.7, points:lines[i].num, zoomFactor:2, levels:lines[i].lev,  numLevels:18 });
10|map.addOverlay(polyline);
10|lineHash[lines[i].id] = polyline;
8|}
6|}
4|}
4|function CreateMarker(p, poi) {
6|var marker = new GMarker(p);
6|if (locateMarker == null) { locateMarker = new GMarker(marker.getPoint(), locateIcon); map.addOverlay(locateMarker); } 
6|GEvent.addListener(marker, "click", function() {
8|locateMarker.setPoint(marker.getPoint());
8|marker.openInfoWindowHtml(InfoHtml(poi));
8|bullonOn = true;
8|myLytebox.updateLyteboxItems();
8|if (curPOIID != poi.id) {
10|curPOIID = poi.id;
10|if (appSelectFlag == false) { StatusChange('SelectPOI:'+poiType+':'+poi.id); }
10|else { appSelectFlag = false; }
8|}
6|});
6|GEvent.addListener(marker, "dblclick", function() {
8|var point = marker.getPoint();
8|locateMarker.setPoint(point);
8|if (PanCheck(point.lat(), point.lng()) == true) map.panTo(point); 
6|});
6|markerHash[poi.id] = marker;
6|return marker
4|}
4~function InfoHtml(poi) {
0~var info = '<div class="pmInfo">';
0~if (poi != null) {
0~if (poi.name != null) { info=info+'<b>'+poi.name+'</b> <a href="javascript:OnClick=POIPropertyLog('+poi.id+')">Edit</a><br /><div class="poiFiles">';
0~if (poi.memo != null) { info=info+poi.memo; }
0~for (var i=0; i<poi.photos.length; i++) {
0~info=info+'<br /><a href="'+poi.photos[i].link+'" rel="lyteshow[Korvane]" title="'+poi.photos[i].title+'" ><img src="'+poi.photos[i].thumb+'" border="0" /></a><br />'+poi.photos[i].title+'<br />';
0~}
0~info = info+'</div>'; }
0|} info += '</div>'; return info; }
4~function InfoLocation(lat, lng) {
0~var info = '<div class="pmLocate"> (lat:'+lat+', lng:'+lng+') </div>';
0|return info; }
4|function DrawPointMarkers() {
6|if (markers.length > 0) {
8|for (var i=0; i<markers.length; i++) {
10|map.addOverlay(CreateMarker(new GLatLng(markers[i].lat, markers[i].lon), markers[i]));
8|}
6|}
4|}
4|function WindowHeight() {
6|if (self.innerHeight)
8|return self.innerHeight;
6|if (document.documentElement && document.documentElement.clientHeight)
8|return y = document.documentElement.clientHeight;
6|if (document.body)
8|return document.body.clientHeight;
6|return 0;
4|}
4|function WindowWidth() {
6|if (self.innerWidth)
8|return self.innerWidth;
6|if (document.documentElement && document.documentElement.clientWidth)
8|return y = document.documentElement.clientWidth;
6|if (document.body)
8|return document.body.clientWidth;
6|return 0;
4|}
4|function HandleResize() {
6|var height = WindowHeight() - 30;
6|var width = WindowWidth() - 20;
6|document.getElementById('gMap').style.height = height + 'px';
6|document.getElementById('gMap').style.width = width + 'px';
4|}
4|function SelectPOI(type, id) {
6|appSelectFlag = true;
6~if (markerHash[id]!=null){ 
0~if (locateMarker == null) { locateMarker = new GMarker(markerHash[id].getPoint(), locateIcon); map.addOverlay(locateMarker); }
0~GEvent.trigger(markerHash[id], "dblclick"); 
0~if (bullonOn == true) GEvent.trigger(markerHash[id], "click");
1|}
4|}
4~function FocusLocation(lat, lng) { 
0~if (locateMarker == null) { locateMarker = new GMarker(new GLatLng(Number(lat), Number(lng)), locateIcon); map.addOverlay(locateMarker); }
0~if (locateMarker != null) { var point = new GLatLng(Number(lat), Number(lng)); locateMarker.setPoint(point); if (PanCheck(point.lat(), point.lng()) == true) map.panTo(point); }
1|}
4~function PanCheck(lat, lng) { 
0~if (mapBounds == null) return false; 
0~var dislat = (mapBounds.getNorthEast().lat() - mapBounds.getSouthWest().lat())/4; 
0~var dislng = (mapBounds.getNorthEast().lng() - mapBounds.getSouthWest().lng())/4; 
0~var lolat = mapBounds.getCenter().lat() - dislat; 
0~var hilat = mapBounds.getCenter().lat() + dislat; 
0~var lolng = mapBounds.getCenter().lng() - dislng; 
0~var hilng = mapBounds.getCenter().lng() + dislng; 
0~if (lat < lolat || lat > hilat || lng < lolng || lng > hilng) return true; 
0~return false; 
1|}
4~function SlideShow() { 
0~var photoNo = 0; 
0~myLytebox.userResetImage(); 
0~for (var i=0; i<markers.length; i++) { 
0~if (markers[i].photos.length) { photoNo = photoNo + markers[i].photos.length; myLytebox.userAppendImage(markers[i].photos); }
1~} 
0~if (photoNo) myLytebox.userStart(); 
1|}
4|function ZoomTo(strLat, strLng, strAppZoom) {
6|var lat = Number(strLat);
6|var lng = Number(strLng);
6|var mZoom = Number(strAppZoom);
6|if (mZoom < 0) { mZoom = 0; }
6|else if (mZoom > 18) { mZoom = 18; }
6|if (centerPoint.lat() != lat || centerPoint.lng() != lng || mapZoom != mZoom) {
8|mapZoom = mZoom;
8|centerPoint = new GLatLng(lat, lng);
8|map.setCenter(centerPoint, mapZoom);
8|mapBounds = map.getBounds();
6|}
4|}
4|function ZoomLog() {
6|var newCP = map.getCenter();
6|var mZoom = map.getZoom();
6|if (centerPoint.lat() != newCP.lat() || centerPoint.lng() != newCP.lng() || mapZoom != mZoom) {
8|centerPoint = newCP;
8|mapZoom = mZoom;
8|mapBounds = map.getBounds();
8|StatusChange("ZoomTo:"+newCP.lat()+":"+newCP.lng()+":"+mapZoom);
6|}
4|}
4|function RefreshLog() {
6|var newCP = map.getCenter();
6|var mZoom = map.getZoom();
6|var mType = map.getCurrentMapType();
6|StatusChange("RefreshStatus:"+mType.getName()+":"+mZoom+":"+newCP.lat()+":"+newCP.lng()+":"+curPOIID+":"+bullonOn);
4|}
4|function POIPropertyLog(poiID) {
6|StatusChange("POIProperyEdit:"+poiID);
4|}
4|function WindowZoomLog() {
6|StatusChange("WindowZommTo:maximum");
4|}
4|function FindMapType(typeName) {
6|var i=0;
6|for (i=0; i<mapTypes.length; i++) {
8|if (typeName == mapTypes[i].getName())
10|return i;
6|}
6|return 0;
4|}
4|function StatusChange(message) {
6|window.status = message;
6|window.location = "cmd:"+message;
4|}
4|window.onload = GetMap;
4|window.onunload = GUnload;
2|//]]>
2|</script>
2|</head>
2|<body>
2|<div id='gMap'></div>
)page";

// Appends a listing of fixed texts.
void appendListing(QString &out, const char *listing)
{
    // Each listing line is decoded in turn: "4|var map = null;" gives four blanks, the text and a
    // line break. "0~if (poi != null) {" gives the text with no blanks and no break, so the next
    // line carries on from it.
    for (const char *line = listing; *line != '\0';) {
        // The blank count may have several digits ("10|" gives 10); a line with no digits gets
        // none.
        int blanks = 0;
        while (*line >= '0' && *line <= '9')
            blanks = blanks * 10 + (*line++ - '0');
        // Consumes the marker character. Anything other than "|" is treated as a continuation.
        const bool endsLine = *line++ == '|';
        const char *end = line;
        while (*end != '\n' && *end != '\0')
            ++end;
        // A line with no text, such as "6|" in kHead, still adds its six blanks and a line break.
        out += QString(blanks, u' ');
        out += QLatin1String(line, end - line);
        if (endsLine)
            out += u'\n';
        // Steps past the line break, or stops on the listing's closing NUL, which ends the loop.
        line = *end == '\n' ? end + 1 : end;
    }
}

// Adds statements inside GetMap's open body that bring back the view a RefreshStatus command
// reported. If the state does not parse, nothing is added and the page keeps its fitted first
// view.
void appendViewRestore(QString &out, const MapPageInput_S &input)
{
    MapViewState_S state;
    if (!ParseMapViewState(input.viewState, state))
        return;
    // This has to come before SelectPOI, because SelectPOI triggers the marker's click, and so
    // opens its info window, only when bullonOn is already true.
    if (state.balloonOpen)
        out += QStringLiteral("        bullonOn = true;\n");
    // A marker id of "0" means no marker was open; curPOIID is reset to 0 whenever the info window
    // closes.
    if (state.placeMarkId != QLatin1String("0"))
        out += QStringLiteral("        SelectPOI(%1, %2);\n")
                   .arg(input.selectionType)
                   .arg(state.placeMarkId);
    // FindMapType returns 0 for a name it does not know, so an unknown type falls back to the
    // first map type.
    out += QStringLiteral("        if (mapTypes.length > 0) {\n          var i = FindMapType(\"") +
           ScriptString(state.mapType, LineBreaks::Blank) +
           QStringLiteral("\");\n        map.setMapType(mapTypes[i]);\n        }\n");
    // These run after SelectPOI, so the saved centre and zoom replace any pan that SelectPOI's
    // double-click caused. mapBounds is refreshed to match because PanCheck reads it.
    out += QStringLiteral("        mapZoom = %1;\n        map.setCenter(new GLatLng(%2, %3), mapZoom);\n"
                          "        mapBounds = map.getBounds();\n")
               .arg(state.zoom, state.latitude, state.longitude);
}

} // namespace

QString LegacyPageText(ObjStore *project, const MapPageInput_S &input)
{
    QString out;
    out.reserve(8192);
    const QString &folder = input.programFolder;
    const QString folderHtml = HtmlText(folder);
    out += QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"  "
                          "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:v=\"urn:schemas-microsoft-com:vml\">\n");
    appendListing(out, kHead);
    // Without a program folder the slide-show files, the locate icon image and the toolbar images
    // are all left out.
    if (!folder.isEmpty()) {
        out += QStringLiteral("  <script type=\"text/javascript\" src=\"%1imgctrl\\lytebox.js\"></script>\n").arg(folderHtml);
        out += QStringLiteral("  <link rel=\"stylesheet\" href=\"%1imgctrl\\lytebox.css\" type=\"text/css\" media=\"screen\" />\n")
                   .arg(folderHtml);
    }
    // The same API script path is loaded from one of two hosts, depending on useChinaMap.
    out += QStringLiteral("  <script src=\"%1/maps?file=api&amp;v=2.x\" type=\"text/javascript\"></script>\n")
               .arg(input.useChinaMap ? QLatin1String("https://ditu.google.cn") : QLatin1String("https://maps.google.com"));
    out += QStringLiteral("  <script type=\"text/javascript\">\n  //<![CDATA[\n");
    if (!folder.isEmpty()) {
        // The 64 by 64 icon is anchored at its centre (32, 32) so that it sits over the marked
        // point.
        out += QStringLiteral("    var locateIcon = new GIcon();\n    locateIcon.image = \"") +
               ScriptString(QString(folder + QStringLiteral("imgctrl\\images\\select.png")), LineBreaks::Blank) +
               QStringLiteral("\";    locateIcon.iconSize = new GSize(64, 64);\n"
                              "    locateIcon.iconAnchor = new GPoint(32, 32);\n");
    } else {
        out += QStringLiteral("    var locateIcon = null;\n");
    }
    appendListing(out, kGlobals);
    GeoBox bounds;
    if (project != nullptr) {
        MapRecords records(*project, input, false);
        records.appendMarkers(out, bounds);
        records.appendLines(out, bounds);
    } else {
        // Without a project these declarations keep DrawLineMarkers, DrawPointMarkers and
        // SlideShow working on empty arrays.
        out += QStringLiteral("    var markerHash = new Array;\n    var markers = [\n    ];\n"
                              "    var lineHash = new Array;\n    var lines = [\n\n    ];\n");
    }
    out += QStringLiteral("    var fitBound = new GLatLngBounds(new GLatLng(%1,%2), new GLatLng(%3,%4));\n")
               .arg(PrintfFixed(bounds.minY), PrintfFixed(bounds.minX), PrintfFixed(bounds.maxY), PrintfFixed(bounds.maxX));
    // The centre is the middle of the fit box: for minY 10 and maxY 20 the latitude is 15. ZoomTo
    // and ZoomLog compare the view against this value.
    out += QStringLiteral("    var centerPoint = new GLatLng(%1, %2);\n")
               .arg(PrintfFixed((bounds.minY + bounds.maxY) / 2), PrintfFixed((bounds.minX + bounds.maxX) / 2));
    appendListing(out, kStart);
    appendViewRestore(out, input);
    appendListing(out, kScript);
    if (!folder.isEmpty()) {
        // The toolbar buttons run RefreshLog, which reports the view for the page to be rebuilt,
        // and SlideShow.
        out += QStringLiteral("  <div id='tBar'><a href='javascript:OnClick=RefreshLog()' title='Refresh'><img "
                              "src='%1imgctrl\\images\\refresh.png' class='cButton' /></a><a "
                              "href='javascript:OnClick=SlideShow()' title='Slide show'><img "
                              "src='%1imgctrl\\images\\show.png' class='cButton' /></a></div>\n")
                   .arg(folderHtml);
    } else {
        out += QStringLiteral("  <div id='tBar'><a href='javascript:OnClick=RefreshLog()' >Refresh</a></div>\n");
    }
    out += QStringLiteral("  </body>\n</html>");
    return out;
}

} // namespace pictrail
