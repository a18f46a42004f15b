#pragma once

#include "store/obj_store.h"

#include <QString>

namespace pictrail {

// The two pages the map view can show. The Leaflet page draws the project on map tiles of the
// user's choice; the legacy page is written for a map service that no longer answers and is
// kept for those who still have a way to serve it.
enum class MapService : int { Leaflet = 0, Legacy = 1 };

// Object type numbers the pages and their reports use.
inline constexpr int kPageTypePlaceMark = 9;
inline constexpr int kPageTypeLine = 11;

// The Leaflet page's own words, in the user's language.
struct MapPageTexts_S {
    QString edit = QStringLiteral("Edit");
    QString refresh = QStringLiteral("Refresh");
    QString slideShow = QStringLiteral("Slide show");
    QString tilesOffline = QStringLiteral("The map tiles cannot be loaded (no connection?): tracks and place marks are "
                                          "drawn without the map.");
};

// What one page is made of besides the project.
struct MapPageInput_S {
    // The page's own report of its last view ("RefreshStatus" fields 3 to 8), or empty.
    QString viewState;
    // The kind of the object shown as selected (a place mark's); 0 without a selection.
    int selectionType = 0;
    // Where the photos' thumbnails "p<id>.jpg" are; empty: the photo files themselves.
    QString photoWorkFolder;
    // Where the page's photo links lead: "p<id>.jpg" in this folder; empty: the photo files.
    QString photoLinkFolder;
    // The legacy page: the map service's endpoint in China.
    bool useChinaMap = false;
    // The program's data folder (ending with a separator), or an address ending with "/"; empty:
    // the legacy page without its slide show and buttons.
    QString programFolder;
    // The Leaflet page: the tiles' address template and the notice the tiles' owner asks for.
    QString tileUrl;
    QString tileAttribution;
    MapPageTexts_S texts;
    // The Leaflet page reports what the user does to the program ("cmd:" addresses); a page for a
    // browser does not, and offers no editing.
    bool reportsToProgram = true;
};

// The attribution OpenStreetMap's tiles require.
inline constexpr const char *kOpenStreetMapAttribution =
    "&copy; <a href=\"https://www.openstreetmap.org/copyright\">OpenStreetMap</a> contributors";

// The page's tiles and map service as the options set them (the program folder and the words are
// the caller's).
MapPageInput_S MapPageSettingsFromOptions();
MapService MapServiceFromOptions();

// Writes the map page of a project. Place marks come in time order along their tracks; lines
// carry their encoded points and levels; the page opens fitted to everything it shows, or at the
// view it reported before.
class MapPageWriter {
public:
    explicit MapPageWriter(MapService service = MapService::Leaflet) : m_service(service) {}

    // The whole page text.
    QString pageText(ObjStore *project, const MapPageInput_S &input);
    // Writes the page to `outputPath` in one go (the legacy page in UTF-16 with a byte order mark and
    // CR LF line ends, the Leaflet page in UTF-8); an earlier file is replaced only by a complete one.
    // False when the file cannot be written.
    bool generate(ObjStore *project, const QString &outputPath, const MapPageInput_S &input);

private:
    MapService m_service;
};

// The view state fields of a "RefreshStatus" report: map type, zoom, latitude, longitude, selected
// place mark id ("0": none), balloon open ("true"/"false"). Only a state of six fields whose numbers
// read as numbers is used; anything else is ignored and the page opens fitted to the project.
struct MapViewState_S {
    QString mapType;
    QString zoom;
    QString latitude;
    QString longitude;
    QString placeMarkId;
    bool balloonOpen = false;
};
bool ParseMapViewState(const QString &state, MapViewState_S &parsed);

} // namespace pictrail
