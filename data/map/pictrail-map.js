// The project on a Leaflet map. The page that loads this script defines the data: markers, lines,
// fitBound, viewState, selectionType, tileUrl, tileAttribution, selectIconUrl, texts and
// reportsToProgram. The functions SelectPOI, ZoomTo, FocusLocation and RefreshLog are called by the
// program; what the user does goes back to it as "cmd:" addresses (StatusChange).
'use strict';

var map = null;
var myLytebox = null;
var markerHash = [];
var lineHash = [];
var clusters = null;
var locateMarker = null;
var curPOIID = 0;
var mapZoom = 14;
var centerPoint = null;
var appSelectFlag = false;
var bullonOn = false;
var mapTypeName = 'Map';
var colors = ['#5500ff', '#ff007f', '#555500', '#aa55ff', '#00aa7f', '#aaaa00', '#55ffff', '#ffff7f', '#550000', '#00557f'];

// The points of an encoded polyline (five-bit groups of zig-zag deltas of 1e-5 degrees).
function DecodePolyline(text) {
  var points = [];
  var index = 0, lat = 0, lng = 0;
  while (index < text.length) {
    var values = [0, 0];
    for (var k = 0; k < 2; k++) {
      var shift = 0, result = 0, chunk;
      do {
        chunk = text.charCodeAt(index++) - 63;
        result |= (chunk & 0x1f) << shift;
        shift += 5;
      } while (chunk >= 0x20 && index < text.length);
      values[k] = (result & 1) ? ~(result >> 1) : (result >> 1);
    }
    lat += values[0];
    lng += values[1];
    points.push([lat / 1e5, lng / 1e5]);
  }
  return points;
}

function StatusChange(message) {
  if (reportsToProgram)
    window.location = 'cmd:' + message;
}

function InfoHtml(poi) {
  var info = '<div class="pmInfo">';
  info += '<b>' + poi.name + '</b>';
  if (reportsToProgram)
    info += ' <a href="#" onclick="POIPropertyLog(' + poi.id + '); return false;">' + texts.edit + '</a>';
  info += '<div class="poiFiles">' + poi.memo;
  for (var i = 0; i < poi.photos.length; i++) {
    var photo = poi.photos[i];
    info += '<a href="' + photo.link + '" rel="lyteshow[Korvane]" title="' + photo.title + '"><img src="' +
      photo.thumb + '" alt="" onerror="this.classList.add(\'pmMissing\')" /></a>';
    if (photo.title)
      info += '<div class="pmTitle">' + photo.title + '</div>';
  }
  return info + '</div></div>';
}

function PlaceLocateMarker(latlng) {
  if (locateMarker == null) {
    var icon = L.icon({iconUrl: selectIconUrl, iconSize: [64, 64], iconAnchor: [32, 32]});
    locateMarker = L.marker(latlng, {icon: icon, interactive: false, keyboard: false, zIndexOffset: -1000}).addTo(map);
  } else {
    locateMarker.setLatLng(latlng);
  }
}

function OpenBalloon(marker, poi) {
  // A marker inside a cluster opens once the map is zoomed in far enough to show it.
  if (clusters.getVisibleParent(marker) !== marker) {
    clusters.zoomToShowLayer(marker, function () { OpenBalloon(marker, poi); });
    return;
  }
  PlaceLocateMarker(marker.getLatLng());
  marker.bindPopup(InfoHtml(poi), {minWidth: 240, maxWidth: 280, autoPanPadding: [20, 20]}).openPopup();
  // The balloon grows to its thumbnails once they are loaded, and stays on the map.
  var popup = marker.getPopup();
  popup.getElement().querySelectorAll('img').forEach(function (img) {
    img.addEventListener('load', function () { popup.update(); });
  });
  bullonOn = true;
  if (myLytebox)
    myLytebox.updateLyteboxItems();
  if (curPOIID != poi.id) {
    curPOIID = poi.id;
    if (!appSelectFlag)
      StatusChange('SelectPOI:' + poiType + ':' + poi.id);
  }
  appSelectFlag = false;
}

// A name as plain text (a marker's tooltip): the page holds it as HTML.
var textDecoder = document.createElement('textarea');
function PlainText(html) {
  textDecoder.innerHTML = html.replace(/<br \/>/g, ' ');
  return textDecoder.value;
}

function DrawPointMarkers() {
  clusters = L.markerClusterGroup({chunkedLoading: true, maxClusterRadius: 40, spiderfyOnMaxZoom: true});
  var all = [];
  markers.forEach(function (poi) {
    var marker = L.marker([poi.lat, poi.lon], {title: PlainText(poi.name)});
    marker.on('click', function () { OpenBalloon(marker, poi); });
    markerHash[poi.id] = marker;
    marker.poi = poi;
    all.push(marker);
  });
  clusters.addLayers(all);
  map.addLayer(clusters);
}

function DrawLineMarkers() {
  lines.forEach(function (line, i) {
    var styled = line.width > 0;
    var polyline = L.polyline(DecodePolyline(line.num), {
      color: styled ? line.color : colors[i % 10], weight: styled ? line.width : 5, opacity: 0.7
    }).addTo(map);
    polyline.on('click', function () { StatusChange('SelectPOI:' + lineType + ':' + line.id); });
    lineHash[line.id] = polyline;
  });
}

// True when the point lies outside the middle half of the map shown.
function PanCheck(lat, lng) {
  var bounds = map.getBounds();
  var center = bounds.getCenter();
  var dislat = (bounds.getNorth() - bounds.getSouth()) / 4;
  var dislng = (bounds.getEast() - bounds.getWest()) / 4;
  return lat < center.lat - dislat || lat > center.lat + dislat || lng < center.lng - dislng || lng > center.lng + dislng;
}

function SelectPOI(type, id) {
  var marker = markerHash[id];
  if (marker == null)
    return;
  PlaceLocateMarker(marker.getLatLng());
  var point = marker.getLatLng();
  if (PanCheck(point.lat, point.lng))
    map.panTo(point);
  if (bullonOn) {
    appSelectFlag = true;
    OpenBalloon(marker, marker.poi);
  }
}

function FocusLocation(lat, lng) {
  var point = L.latLng(Number(lat), Number(lng));
  PlaceLocateMarker(point);
  if (PanCheck(point.lat, point.lng))
    map.panTo(point);
}

function ZoomTo(strLat, strLng, strAppZoom) {
  var lat = Number(strLat), lng = Number(strLng);
  var zoom = Math.min(18, Math.max(0, Number(strAppZoom)));
  if (centerPoint.lat != lat || centerPoint.lng != lng || mapZoom != zoom) {
    mapZoom = zoom;
    centerPoint = L.latLng(lat, lng);
    map.setView(centerPoint, mapZoom);
  }
}

function ZoomLog() {
  var newCP = map.getCenter();
  var zoom = map.getZoom();
  if (centerPoint.lat != newCP.lat || centerPoint.lng != newCP.lng || mapZoom != zoom) {
    centerPoint = newCP;
    mapZoom = zoom;
    StatusChange('ZoomTo:' + newCP.lat + ':' + newCP.lng + ':' + mapZoom);
  }
}

function RefreshLog() {
  var newCP = map.getCenter();
  StatusChange('RefreshStatus:' + mapTypeName + ':' + map.getZoom() + ':' + newCP.lat + ':' + newCP.lng + ':' +
    curPOIID + ':' + bullonOn);
}

function POIPropertyLog(poiID) {
  StatusChange('POIProperyEdit:' + poiID);
}

function SlideShow() {
  var photoNo = 0;
  myLytebox.userResetImage();
  markers.forEach(function (poi) {
    if (poi.photos.length) {
      photoNo += poi.photos.length;
      myLytebox.userAppendImage(poi.photos);
    }
  });
  if (photoNo)
    myLytebox.userStart();
}

function ShowNotice(text) {
  var notice = document.getElementById('notice');
  notice.textContent = text;
  notice.hidden = false;
}

function AddToolBar() {
  var ToolBar = L.Control.extend({
    options: {position: 'topleft'},
    onAdd: function () {
      var bar = L.DomUtil.create('div', 'leaflet-bar pmToolBar');
      var buttons = [['refresh', texts.refresh, RefreshLog], ['show', texts.slideShow, SlideShow]];
      if (!reportsToProgram)
        buttons.shift();
      buttons.forEach(function (entry) {
        var button = L.DomUtil.create('a', 'pmButton pm-' + entry[0], bar);
        button.href = '#';
        button.title = entry[1];
        button.setAttribute('role', 'button');
        L.DomEvent.on(button, 'click', function (event) { L.DomEvent.preventDefault(event); entry[2](); });
      });
      L.DomEvent.disableClickPropagation(bar);
      return bar;
    }
  });
  map.addControl(new ToolBar());
}

function FitProject() {
  var empty = fitBound[0][0] == 0 && fitBound[0][1] == 0 && fitBound[1][0] == 0 && fitBound[1][1] == 0;
  if (empty)
    map.setView([20, 0], 2);
  else if (fitBound[0][0] == fitBound[1][0] || fitBound[0][1] == fitBound[1][1])
    map.setView([(fitBound[0][0] + fitBound[1][0]) / 2, (fitBound[0][1] + fitBound[1][1]) / 2], 14);
  else
    map.fitBounds(fitBound, {padding: [24, 24], maxZoom: 17});
}

function GetMap() {
  if (typeof LyteBox === 'function')
    myLytebox = new LyteBox();
  map = L.map('gMap', {preferCanvas: true, worldCopyJump: true, zoomSnap: 1});
  var tiles = L.tileLayer(tileUrl, {maxZoom: 19, attribution: tileAttribution, crossOrigin: false});
  var failed = 0;
  tiles.on('tileerror', function () {
    if (++failed == 1) {
      document.body.classList.add('pmOffline');
      ShowNotice(texts.tilesOffline);
    }
  });
  tiles.addTo(map);
  L.control.scale().addTo(map);
  AddToolBar();
  FitProject();
  DrawLineMarkers();
  DrawPointMarkers();
  if (viewState != null) {
    if (viewState.balloon)
      bullonOn = true;
    map.setView([viewState.lat, viewState.lng], viewState.zoom);
  }
  centerPoint = map.getCenter();
  mapZoom = map.getZoom();
  if (viewState != null && viewState.poi != 0) {
    curPOIID = viewState.poi;
    SelectPOI(selectionType, viewState.poi);
  }
  map.on('zoomend moveend', ZoomLog);
  map.on('popupclose', function () { bullonOn = false; curPOIID = 0; });
}
