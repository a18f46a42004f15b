#!/usr/bin/env python3
"""Writes the expected export files of the export tests from the file formats' rules alone.

The projects below are the ones the tests build (export_fixture.h); the writers here follow the
rules of the KML, GPX and NMEA exports independently of the program's code. Run it from this folder
after a deliberate change of a format, and review the diff of the golden files.
"""

import math
from datetime import datetime

TICKS_EPOCH = datetime(1601, 1, 1)


def ticks(*fields):
    return int((datetime(*fields) - TICKS_EPOCH).total_seconds()) * 10_000_000


def calendar(t):
    seconds = t // 10_000_000
    return datetime.fromordinal(TICKS_EPOCH.toordinal() + seconds // 86400).replace(
        hour=seconds % 86400 // 3600, minute=seconds % 3600 // 60, second=seconds % 60)


def escaped(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;"))


def cdata(text):
    return text.replace("]]>", "]]]]><![CDATA[>")


def shown_altitude(alt):
    return 0.0 if alt <= -3000 else alt


class Kml:
    def __init__(self):
        self.text = ""
        self.depth = 0

    def indent(self):
        return "\t" * self.depth

    def begin(self):
        self.text += ('<?xml version="1.0" encoding="UTF-8"?>\n'
                      '<kml xmlns="http://earth.google.com/kml/2.0">\n<Document>\n')
        self.depth = 1

    def open(self, tag, ident=""):
        if ident:
            self.text += '%s<%s id="%s">\n' % (self.indent(), tag, escaped(ident))
        else:
            self.text += "%s<%s>\n" % (self.indent(), tag)
        self.depth += 1

    def leaf(self, tag, value):
        if value:
            self.text += "%s<%s>%s</%s>\n" % (self.indent(), tag, escaped(value), tag)

    def cdata_leaf(self, tag, value):
        if value:
            self.text += "%s<%s><![CDATA[%s]]></%s>\n" % (self.indent(), tag, cdata(value), tag)

    def close(self, tag):
        self.depth -= 1
        self.text += "%s</%s>\n" % (self.indent(), tag)

    def end(self):
        self.depth -= 1
        self.text += "</Document>\n</kml>"

    def style(self, s, with_icon):
        self.open("Style", "%s_%d" % (s["name"], s["id"]))
        if with_icon and s["icon"]:
            self.open("IconStyle")
            self.leaf("scale", "0.7")
            self.open("Icon")
            self.leaf("href", "%s/%s" % ("icon", s["icon"]))
            self.close("Icon")
            self.close("IconStyle")
        if s["color"] != 0 or s["width"] >= 1:
            self.open("LineStyle")
            self.leaf("color", "%8x" % (s["color"] & 0xFFFFFFFF))
            if s["width"] >= 1:
                self.leaf("width", "%d" % s["width"])
            self.close("LineStyle")
        self.close("Style")

    def folder(self):
        self.open("Folder")
        self.leaf("name", "Tracks")

    def point_placemark(self, name, description, style_ref, lon, lat, alt):
        self.open("Placemark")
        self.leaf("name", name)
        self.cdata_leaf("description", description)
        self.leaf("styleUrl", style_ref)
        self.open("LookAt")
        self.leaf("longitude", "%f" % lon)
        self.leaf("latitude", "%f" % lat)
        self.leaf("range", "6000")
        self.leaf("tilt", "45")
        self.leaf("heading", "0")
        self.close("LookAt")
        self.open("Point")
        self.leaf("coordinates", "%f,%f,%f" % (lon, lat, shown_altitude(alt)))
        self.close("Point")
        self.close("Placemark")

    def line_placemark(self, name, style_ref, points):
        self.open("Placemark")
        self.leaf("name", name)
        self.leaf("styleUrl", style_ref)
        self.open("LineString")
        self.leaf("tessellate", "1")
        self.text += "%s<%s>\n" % (self.indent(), "coordinates")
        for lon, lat, alt, *_ in points:
            if lon == 0 and lat == 0:
                continue
            self.text += "%f,%f,%f " % (lon, lat, shown_altitude(alt))
        self.text += "</coordinates>\n"
        self.close("LineString")
        self.close("Placemark")

    def save(self, path):
        with open(path, "wb") as f:
            f.write(b"\xEF\xBB\xBF" + self.text.encode("utf-8"))


# The sample project (export_fixture.h, ASampleProject). Styles in id order.
STYLES = [
    {"id": 1, "name": "TypeD_2", "icon": "", "color": 0x00FF0000, "width": 0},
    {"id": 2, "name": "POI_1", "icon": "cafe.png", "color": 0, "width": 0},
    {"id": 3, "name": "Line_1", "icon": "", "color": 0xFF0000FF, "width": 3},
    {"id": 4, "name": "system", "icon": "", "color": 0, "width": 0},
]
PHOTO = '<br /><img src="%s/p%d.jpg" /><br />'
PLACE_MARKS = [
    ("Tom & Jerry", "Great <b>view</b> ]]> here" + " <br />" + PHOTO % ("photo", 3), "#POI_1_2",
     121.5, 25.04, -9999.0),
    ("Lake shore", PHOTO % ("photo", 7) + "Lake" + "<br />" + PHOTO % ("photo", 9), "", 8.25, 5.5, 12.5),
    ("Nowhere", "", "", 0.0, 0.0, 10.0),
    ("West", "", "", -151.25, -33.5, 0.0),
]
LINES = {
    "morning": ("Morning <walk> & run", "#Line_1_3",
                [(121.0, 25.0, 10.0), (0.0, 0.0, 5.0), (121.001, 25.001, -3000.0), (121.002, 25.002, 12.345678)]),
    "null": ("Null island", "#TypeD_2_1", [(0.0, 0.0, 1.0), (0.0, 0.0, 2.0)]),
    "empty": ("Empty", "#TypeD_2_1", []),
    "evening": ("Evening", "#TypeD_2_1", [(121.5625, 25.125, 12.5)]),
}
LINE_ORDER = ["morning", "null", "empty", "evening"]  # store order
# Start times: morning 10:00:07, evening 09:00:00, null island none (time 0).
TRACK_EXPORT = ["morning", "null", "evening"]  # as listed; written null, evening, morning


def project_kml():
    kml = Kml()
    kml.begin()
    for s in STYLES:
        kml.style(s, True)
    for name, description, ref, lon, lat, alt in PLACE_MARKS:
        if lon != 0 or lat != 0:
            kml.point_placemark(name, description, ref, lon, lat, alt)
    kml.folder()
    for key in LINE_ORDER:
        name, ref, points = LINES[key]
        if points:
            kml.line_placemark(name, ref, points)
    kml.close("Folder")
    kml.end()
    kml.save("project.kml")


def tracks_kml():
    kml = Kml()
    kml.begin()
    for s in STYLES:
        kml.style(s, False)
    kml.folder()
    for key in ["null", "evening", "morning"]:
        name, ref, points = LINES[key]
        if points:
            kml.line_placemark(name, ref, points)
    kml.close("Folder")
    kml.end()
    kml.save("tracks.kml")


# The logged tracks (export_fixture.h, ALoggedTrackSet): points (lon, lat, alt, time or None, km/h).
T = lambda h, m, s: ticks(2008, 3, 5, h, m, s)
RIDE = ("Tom & Jerry's ride", T(10, 0, 7), [
    (121.5625, 25.125, 12.5, T(10, 0, 7), 18.52),
    (121.5635, 25.126, 13.0, T(10, 0, 12), 20.0),
    (121.5645, 25.1265, 13.5, None, 0.0),
    (121.565, 25.127, 14.0, T(10, 0, 20), 0.0),
])
SOUTH_WEST = ("South-west", T(9, 59, 0), [
    (-151.25, -5.5, -20.0, T(9, 59, 0), 3.704),
    (0.0, 0.0, 0.0, T(9, 59, 5), 1.0),
])
UNTIMED = ("Untimed", None, [(8.25, 5.5, 100.0, None, 0.0), (8.26, 5.51, 101.0, None, 0.0)])
LISTED = [RIDE, SOUTH_WEST, UNTIMED]


def gpx():
    text = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<gpx version="1.1" creator="%s - https://pictrail.example.org"'
            ' xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"'
            ' xmlns="http://www.topografix.com/GPX/1/1"'
            ' xsi:schemaLocation="http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd'
            ' http://www.topografix.com/GPX/gpx_overlay/0/3 http://www.topografix.com/GPX/gpx_overlay/0/3/gpx_overlay.xsd'
            ' http://www.topografix.com/GPX/gpx_modified/0/1 http://www.topografix.com/GPX/gpx_modified/0/1/gpx_modified.xsd">'
            % "Korvane Inc.")
    for name, _, points in LISTED:
        text += "<trk>" + "<name>%s</name>" % escaped(name) + "<trkseg>"
        for lon, lat, alt, t, speed in points:
            text += '<trkpt lat="%f" lon="%f">' % (lat, lon) + "<ele>%f</ele>" % alt
            if t is not None:
                c = calendar(t)
                text += "<time>%04d-%02d-%02dT%02d:%02d:%02dZ</time>" % (
                    c.year, c.month, c.day, c.hour, c.minute, c.second)
                text += "<desc>lat.=%f, lon.=%f, Alt.=%fm. Speed=%fm/h.</desc>" % (lat, lon, alt, speed)
                text += "<speed>%f</speed>" % speed
            else:
                text += "<desc>lat.=%f, lon.=%f, Alt.=%fm.</desc>" % (lat, lon, alt)
            text += "</trkpt>"
        text += "</trkseg>" + "</trk>"
    text += "</gpx>"
    with open("tracks.gpx", "wb") as f:
        f.write(b"\xEF\xBB\xBF" + text.encode("utf-8"))


def angle(value, digits, positive, negative):
    magnitude = abs(value)
    degrees = int(magnitude)
    minutes = (magnitude - degrees) * 60
    return "%0*d%07.4f,%s" % (digits, degrees, minutes, positive if value >= 0 else negative)


def bearing(a, b):
    # Initial great-circle bearing, as GeoBearingDeg in core computes it, in the same operation order.
    if a[0] == b[0] and a[1] == b[1]:
        return 0.0
    k = 3.141592653589793 / 180.0
    dl = (b[0] - a[0]) * k
    phi1 = a[1] * k
    phi2 = b[1] * k
    y = math.sin(dl) * math.cos(phi2)
    x = math.cos(phi1) * math.sin(phi2) - math.sin(phi1) * math.cos(phi2) * math.cos(dl)
    r = math.atan2(y, x)
    if r == 0.0:
        return 0.0
    return math.fmod(r * 180.0 / 3.141592653589793 + 360.0, 360.0)


def sentence(body):
    checksum = 0
    for c in body:
        checksum ^= ord(c)
    return "$%s*%02X\n" % (body, checksum)


def nmea():
    text = ""
    ordered = sorted(LISTED, key=lambda track: track[1] or 0)  # stable
    for _, _, points in ordered:
        previous = None
        for point in points:
            lon, lat, alt, t, speed = point
            if t is not None:
                c = calendar(t)
                course = bearing(previous, point) if previous else 0.0
                text += sentence("GPRMC,%02d%02d%02d,A,%s,%s,%f,%f,%02d%02d%02d,," % (
                    c.hour, c.minute, c.second, angle(lat, 2, "N", "S"), angle(lon, 3, "E", "W"),
                    speed / 1.852, course, c.day, c.month, c.year - 2000))
                text += sentence("GPGGA,%02d%02d%02d,%s,%s,1,00,0.0,%f,M,0.0,M,," % (
                    c.hour, c.minute, c.second, angle(lat, 2, "N", "S"), angle(lon, 3, "E", "W"), alt))
                text += "$GPGSA,A,3,,,,,,,,,,,,,0.0,0.0,0.0*32\n"
            previous = point
    with open("tracks.nmea", "wb") as f:
        f.write(text.encode("ascii"))


if __name__ == "__main__":
    project_kml()
    tracks_kml()
    gpx()
    nmea()
