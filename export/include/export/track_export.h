#pragma once

#include "store/obj_store.h"

#include <QString>

#include <vector>

namespace pictrail {

// GPX 1.1 on one line after the byte order mark, the tracks in the order given, every point of
// each (a point without a GPS record has no time and no speed). False for an empty list or when
// the file cannot be written.
bool WriteGpx(ObjStore &store, const std::vector<Line *> &tracks, const QString &file);

// NMEA 0183 sentences (RMC, GGA, GSA) for every timed point, the tracks in start-time order.
// False for an empty list or when the file cannot be written.
bool WriteNmea(ObjStore &store, const std::vector<Line *> &tracks, const QString &file);

// Writes the tracks in the format that the file name's extension names exactly ("gpx", "nmea",
// "kml"; "GPX" is none of them). False for any other extension or when the writer fails; the
// caller then shows "Failed to export track(s)!".
bool ExportTracks(ObjStore &store, const std::vector<Line *> &tracks, const QString &file);

} // namespace pictrail
