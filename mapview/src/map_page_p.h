#pragma once

#include "mapview/map_page.h"

#include <QString>

#include <optional>
#include <unordered_map>
#include <vector>

namespace pictrail {

// The data records both pages share: the place marks with their photos and the lines, each as a
// script object, and the page bounds they widen.
class MapRecords {
public:
    // With `fileUrls`, absolute paths of photos and thumbnails are written as file addresses.
    MapRecords(ObjStore &project, const MapPageInput_S &input, bool fileUrls);

    // "var markers = [...]": the place marks with a position, in time order along their tracks.
    void appendMarkers(QString &out, GeoBox &bounds);
    // "var lines = [...]": every line with points, its encoded points and levels and its style.
    void appendLines(QString &out, GeoBox &bounds);

    std::vector<POI *> placeMarksInTimeOrder();

private:
    const VP *firstViaPoint(const POI &placeMark) const;
    void appendMarker(QString &out, const POI &placeMark);
    QString address(const QString &path) const;
    QString photoAddress(const QString &folder, const FileD &photo) const;

    ObjStore &m_project;
    const MapPageInput_S &m_input;
    bool m_fileUrls;
    // One pass over each kind instead of one query per place mark.
    std::unordered_map<std::int32_t, const VP *> m_viaPoints; // by place mark id: the first
    std::unordered_map<std::uint64_t, std::vector<Val *>> m_values;
    std::unordered_map<std::uint64_t, std::vector<LinkObj *>> m_photoLinks;
};

// "%f" as C's printf writes it in the C locale: six decimals.
QString PrintfFixed(double value);

QString LegacyPageText(ObjStore *project, const MapPageInput_S &input);
QString LeafletPageText(ObjStore *project, const MapPageInput_S &input);

} // namespace pictrail
