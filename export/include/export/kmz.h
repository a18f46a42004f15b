#pragma once

#include "icons/icon_pools.h"
#include "photo/photo_manager.h"

#include <QString>

#include <functional>

namespace pictrail {

// Packs the open project for Google Earth. Everything is first laid out in a fresh staging folder
// "TMP" (or "TMP1", "TMP2", ...) in the temporary folder: "track.kml" (WriteProjectKml), "photo"
// with a copy of every photo that has a photo object, its longer side at most `greatestSide`
// pixels, named by ExportFileName, and "icon", a copy of the system icon pool. Progress: 5
// "Preparing kml file", 10 "Packing icons", 10 + 85 x k / n "Packing <name>" after the k-th of n
// photos, 100 "Done"; a false answer cancels.
//
// Packing (`view` false): the ZIP archive at `output` holds "track.kml", "photo/" and its files,
// "icon/" and its files (an "image" folder directly inside either left out), in that order. The
// archive replaces `output` only when complete, and the staging folder is removed in every case.
// False when cancelled or when the KML or the archive cannot be written; a photo that cannot be
// scaled is only missing from the package.
//
// Viewing (`view` true): `output` is not used. "track.kml" is opened with the program registered
// for KML files and true returned at once, while a worker thread writes the photo copies into the
// staging folder, which stays for Google Earth to read.
bool BuildKmz(CPhotoManager &photos, const SystemPoolIconMgr &icons, const QString &output, int greatestSide,
              const ProgressSink &progress, bool view);

// Whether a program to show KML files is installed (the one a test sets counts).
bool HasKmlViewer();

// BuildKmz for viewing, without progress.
bool ViewInGoogleEarth(CPhotoManager &photos, const SystemPoolIconMgr &icons, int greatestSide);

// Waits until every view worker has written its photos. The program calls it before it quits.
void WaitForGoogleEarthWorkers();

// How a KML file is handed to the program registered for it: QDesktopServices by default. Tests
// put their own in; an empty function restores the default.
using KmlOpener = std::function<bool(const QString &kmlFile)>;
void SetKmlOpenerForTesting(KmlOpener opener);

} // namespace pictrail
