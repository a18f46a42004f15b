#pragma once

#include "mapview/map_page.h"

#include <QString>
#include <QStringList>

namespace pictrail {

// What writing a map folder did.
struct MapFolderReport_S {
    int photos = 0;        // photos copied (scaled) beside the page
    QStringList unreadable; // photo files that could not be read: their balloons show an empty frame
};

// Sizes of the photos a map folder carries: the balloon's thumbnail and the slide show's picture.
inline constexpr int kMapFolderThumbnailSide = 240;
inline constexpr int kMapFolderPhotoSide = 1600;

// A map of the project that works on its own in any browser, also when the folder is copied elsewhere:
// the Leaflet page `pageFile`, and beside it "lib/" (the script libraries and pictures from
// `dataFolder`) and "photos/" (each photo scaled for the slide show, and its thumbnail under
// "photos/thumbs/"). `settings` gives the tiles and the page's words; the page reports to no program.
// False, with the reason in `why`, when the page or the libraries cannot be written.
bool WriteMapFolder(ObjStore &project, const QString &pageFile, const QString &dataFolder, MapPageInput_S settings,
                    MapFolderReport_S &report, QString *why = nullptr);

} // namespace pictrail
