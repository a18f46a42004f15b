/*
 * Builds the script data for the map pages from a project store and writes the finished page to
 * disk. MapRecords indexes via points, field values and photo links once, then writes place marks
 * as script objects in time order along their tracks, and writes lines with their encoded points
 * and colour. Both calls widen a shared GeoBox that becomes the page bounds. MapPageWriter picks
 * the page text by service and saves it as UTF-16 with CRLF for the legacy page, or as UTF-8
 * otherwise. The settings helpers turn user options and a saved view-state string into page input.
 */
#include "mapview/map_page.h"
#include "store/live_object.h"

#include "map_page_p.h"
#include "mapview/page_text.h"

#include "core/time_ticks.h"
#include "store/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>

namespace pictrail {

namespace {

std::uint64_t refKey(std::uint8_t typeId, std::int32_t id)
{
    // Type in the high 32 bits, id in the low 32. The id is cast to unsigned first so a negative
    // id does not sign-extend over the type: type 3 with id 7 gives 0x300000007, and with id -1
    // gives 0x3FFFFFFFF.
    return (std::uint64_t{typeId} << 32) | static_cast<std::uint32_t>(id);
}

// Where a place mark lies along the tracks: the first via point that places it on a timed track
// point decides.
struct PlaceMarkTime {
    // Set only when the place mark's first via point lies on a track point with a live GPS record.
    // All other fields are meaningful only then.
    bool timed = false;
    // False when the line is not live or has no start time; `lineTime` is then 0.
    bool lineTimed = false;
    TimeTicks lineTime = 0;
    std::int32_t lineId = 0;
    TimeTicks pointTime = 0;
};

// Timed place marks first: by their line's start time (lines without one after those with one),
// then along one line by the time of their point. Lines of equal start time are told apart by id,
// which keeps the order a strict one (a sort with an inconsistent order may run out of bounds).
bool placedBefore(const PlaceMarkTime &a, const PlaceMarkTime &b)
{
    if (a.timed != b.timed)
        return a.timed;
    // Two untimed marks compare equal, so the stable sort keeps them in store order after all
    // timed ones.
    if (!a.timed)
        return false;
    if (a.lineId != b.lineId) {
        if (a.lineTimed != b.lineTimed)
            return a.lineTimed;
        if (a.lineTime != b.lineTime)
            return a.lineTime < b.lineTime;
        return a.lineId < b.lineId;
    }
    return a.pointTime < b.pointTime;
}

} // namespace

QString PrintfFixed(double value)
{
    // Not printf itself: it follows the locale, and a German one writes a decimal comma.
    char buffer[400];
    // Six decimals, fixed: 25.0339 gives "25.033900". 400 bytes hold the widest double, about 309
    // integer digits plus sign, point and decimals. A conversion error yields an empty string.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return QString::fromLatin1(buffer, written.ec == std::errc() ? written.ptr - buffer : 0);
}

MapRecords::MapRecords(ObjStore &project, const MapPageInput_S &input, bool fileUrls)
    : m_project(project), m_input(input), m_fileUrls(fileUrls)
{
    // Via points without a place mark are skipped. try_emplace keeps the first via point seen for
    // each place mark and ignores later ones.
    for (VP *viaPoint : project.liveObjects<VP>()) {
        if (viaPoint->fPOIID != 0)
            m_viaPoints.try_emplace(viaPoint->fPOIID, viaPoint);
    }
    // Field values and photo links are grouped by the object they start from, keyed as in refKey,
    // so appendMarker finds a mark's entries with one lookup.
    for (Val *value : project.liveObjects<Val>(kVal))
        m_values[refKey(value->fStartType, value->fStartID)].push_back(value);
    for (LinkObj *link : project.liveObjects<LinkObj>(kFTag))
        m_photoLinks[refKey(link->fStartType, link->fStartID)].push_back(link);
}

std::vector<POI *> MapRecords::placeMarksInTimeOrder()
{
    // Caches each line's start time by line id, so a line shared by many place marks is looked up
    // once. An empty optional records a line that is not live or has no time.
    std::unordered_map<std::int32_t, std::optional<TimeTicks>> lineTimes;
    std::vector<std::pair<PlaceMarkTime, POI *>> placed;
    for (POI *placeMark : m_project.liveObjects<POI>()) {
        PlaceMarkTime time;
        const VP *viaPoint = firstViaPoint(*placeMark);
        const WP *point = viaPoint != nullptr ? m_project.find<WP>(viaPoint->fWPID) : nullptr;
        const GPSLog *record = IsLiveObject(point) ? m_project.gpsRecordOf(point) : nullptr;
        if (IsLiveObject(record)) {
            time.timed = true;
            time.pointTime = record->utc();
            time.lineId = viaPoint->fParentID;
            auto [found, added] = lineTimes.try_emplace(time.lineId);
            if (added) {
                const Line *line = m_project.find<Line>(time.lineId);
                found->second = IsLiveObject(line) ? m_project.trackStartTime(line) : std::nullopt;
            }
            time.lineTimed = found->second.has_value();
            time.lineTime = found->second.value_or(0);
        }
        placed.emplace_back(time, placeMark);
    }
    // A stable sort is needed so equal keys keep store order. These are untimed marks and marks on
    // the same line at the same time.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto &a, const auto &b) { return placedBefore(a.first, b.first); });
    std::vector<POI *> ordered;
    ordered.reserve(placed.size());
    for (const auto &entry : placed)
        ordered.push_back(entry.second);
    return ordered;
}

const VP *MapRecords::firstViaPoint(const POI &placeMark) const
{
    const auto found = m_viaPoints.find(placeMark.fID);
    return found != m_viaPoints.end() ? found->second : nullptr;
}

QString MapRecords::address(const QString &path) const
{
    // Only absolute paths become file URLs, fully percent-encoded. Relative ones, such as the map
    // folder's "photos", stay as written.
    if (m_fileUrls && QDir::isAbsolutePath(path))
        return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    return path;
}

QString MapRecords::photoAddress(const QString &folder, const FileD &photo) const
{
    // No folder means the photo's own source path. Otherwise the address is the scaled copy, for
    // example "photos/thumbs" and id 12 give "photos/thumbs/p12.jpg".
    if (folder.isEmpty())
        return address(photo.fDescription.str());
    return address(QStringLiteral("%1/p%2.jpg").arg(folder).arg(photo.fID));
}

void MapRecords::appendMarker(QString &out, const POI &placeMark)
{
    // The first arg fills %1 with the id. The two-string arg then fills %2 with latitude and %3
    // with longitude.
    out += QStringLiteral("{'id':%1,'lat':%2,'lon':%3,")
               .arg(placeMark.fID)
               .arg(PrintfFixed(placeMark.fRealLati), PrintfFixed(placeMark.fRealLong));
    out += QStringLiteral("'name':\"") + ScriptHtml(placeMark.fName.str(), LineBreaks::HtmlBreak) + QStringLiteral("\",");
    // The program's own " <br />" joins stay markup; the values are shown as written.
    QString memo;
    if (const auto values = m_values.find(refKey(placeMark.typeId, placeMark.fID)); values != m_values.end()) {
        for (const Val *value : values->second) {
            // Only values whose end is a live field definition become memo lines. The values are
            // HTML-escaped here, so ScriptString below is not given HTML escaping a second time,
            // and the " <br />" separators stay markup.
            if (value->fEndType == kValD && IsLiveObject(m_project.find<ValD>(value->fEndID)))
                memo += HtmlText(value->fValue.str()) + QStringLiteral(" <br />");
        }
    }
    out += QStringLiteral("'memo':\"") + ScriptString(memo, LineBreaks::Blank) + QStringLiteral("\",");
    const VP *viaPoint = firstViaPoint(placeMark);
    // 0 when the mark lies on no line. The "photos" array is left open, and the caller closes it
    // with "]}".
    out += QStringLiteral("'lineid':%1,'photos':[").arg(viaPoint != nullptr ? viaPoint->fParentID : 0);
    bool first = true;
    if (const auto links = m_photoLinks.find(refKey(placeMark.typeId, placeMark.fID)); links != m_photoLinks.end()) {
        for (const LinkObj *link : links->second) {
            // Links that end at something other than a live photo file are skipped without leaving
            // a stray comma.
            const FileD *photo = link->fEndType == kFileD ? m_project.find<FileD>(kFileD, link->fEndID) : nullptr;
            if (!IsLiveObject(photo))
                continue;
            if (!first)
                out += u',';
            first = false;
            out += QStringLiteral("{'id':%1,").arg(photo->fID);
            out += QStringLiteral("'thumb':\"") +
                   ScriptHtml(photoAddress(m_input.photoWorkFolder, *photo), LineBreaks::HtmlBreak) +
                   QStringLiteral("\",");
            out += QStringLiteral("'link':\"") +
                   ScriptHtml(photoAddress(m_input.photoLinkFolder, *photo), LineBreaks::HtmlBreak) +
                   QStringLiteral("\",");
            out += QStringLiteral("'title':\"") + ScriptHtml(photo->fUserText.str(), LineBreaks::Blank) +
                   QStringLiteral("\"}");
        }
    }
}

void MapRecords::appendMarkers(QString &out, GeoBox &bounds)
{
    out += QStringLiteral("    var markerHash = new Array;\n    var markers = [\n");
    bool written = false;
    for (const POI *placeMark : placeMarksInTimeOrder()) {
        // A position of exactly 0,0 counts as unplaced. Such a mark is neither written nor allowed
        // to widen the bounds.
        if (placeMark->fRealLong == 0.0 && placeMark->fRealLati == 0.0)
            continue;
        bounds.extend(placeMark->fRealLong, placeMark->fRealLati);
        // Closes the previous mark's photos array and object before the next one starts. The last
        // mark is closed after the loop, and with no marks the array is left empty.
        if (written)
            out += QStringLiteral("]},\n");
        written = true;
        out += QStringLiteral("      ");
        appendMarker(out, *placeMark);
    }
    if (written)
        out += QStringLiteral("      ]}\n");
    out += QStringLiteral("    ];\n");
}

void MapRecords::appendLines(QString &out, GeoBox &bounds)
{
    out += QStringLiteral("    var lineHash = new Array;\n    var lines = [\n");
    bool written = false;
    for (Line *line : m_project.liveObjects<Line>()) {
        const std::vector<WP *> points = m_project.points(line);
        if (points.empty())
            continue;
        QString colour = QStringLiteral("null");
        int width = 0;
        if (const VStyle *style = m_project.styleOf(line); IsLiveObject(style)) {
            // The colour is stored with red in the low byte. For example 0x00FF8000 gives
            // "#0080ff". Without a live style the colour is the text "null" and the width is 0.
            const auto bgr = static_cast<std::uint32_t>(style->fVSFColor);
            colour = QString::asprintf("#%02x%02x%02x", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
            width = style->fVSWidth;
        }
        // A line along one meridian or parallel (or a single point) is drawn but does not widen the page.
        const GeoBox box = m_project.lineBox(line);
        if (!box.isDegenerate()) {
            bounds.extend(box.minX, box.minY);
            bounds.extend(box.maxX, box.maxY);
        }
        // Encoded before the comma is written; both results are written as Latin-1 text.
        const auto [encodedPoints, encodedLevels] = EncodeLine(points);
        if (written)
            out += u',';
        written = true;
        out += QStringLiteral("{'id':%1,'name':\"").arg(line->fID);
        out += ScriptHtml(line->fName.str(), LineBreaks::HtmlBreak);
        out += QStringLiteral("\",'num':\"") + QString::fromLatin1(encodedPoints) + QStringLiteral("\",'lev':\"") +
               QString::fromLatin1(encodedLevels) + QStringLiteral("\",'color':\"") + colour +
               QStringLiteral("\",'width':%1}").arg(width);
    }
    out += QStringLiteral("\n    ];\n");
}

MapPageInput_S MapPageSettingsFromOptions()
{
    MapPageInput_S input;
    input.useChinaMap = GetUseChinaGoogleMap();
    input.tileUrl = GetMapTileUrl();
    // Other tile services name themselves by their host until the user's own notice is asked for.
    input.tileAttribution = input.tileUrl == QLatin1String(kOpenStreetMapTileUrl)
                                ? QString::fromLatin1(kOpenStreetMapAttribution)
                                : QUrl(input.tileUrl).host().toHtmlEscaped();
    return input;
}

MapService MapServiceFromOptions()
{
    // Only option value 1 chooses the legacy page; any other value gives Leaflet.
    return GetMapService() == 1 ? MapService::Legacy : MapService::Leaflet;
}

bool ParseMapViewState(const QString &state, MapViewState_S &parsed)
{
    const QStringList fields = state.split(u':');
    // Six colon-separated fields, as in "road:12:25.03:121.56:7:true". The first field is taken as
    // it is, fields 1 and 4 must be integers, fields 2 and 3 must be numbers, and the last must be
    // exactly "true" or "false".
    if (fields.size() != 6)
        return false;
    // The fields go into the page's script, so each must be what it says it is.
    bool zoomOk = false;
    bool latitudeOk = false;
    bool longitudeOk = false;
    bool idOk = false;
    fields[1].toInt(&zoomOk);
    fields[2].toDouble(&latitudeOk);
    fields[3].toDouble(&longitudeOk);
    fields[4].toInt(&idOk);
    if (!zoomOk || !latitudeOk || !longitudeOk || !idOk)
        return false;
    if (fields[5] != QLatin1String("true") && fields[5] != QLatin1String("false"))
        return false;
    // The numeric fields are kept as their checked text. Only the last field is turned into a
    // bool.
    parsed = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5] == QLatin1String("true")};
    return true;
}

QString MapPageWriter::pageText(ObjStore *project, const MapPageInput_S &input)
{
    return m_service == MapService::Legacy ? LegacyPageText(project, input) : LeafletPageText(project, input);
}

bool MapPageWriter::generate(ObjStore *project, const QString &outputPath, const MapPageInput_S &input)
{
    // The text is built before the file is opened. QSaveFile writes to a temporary file and
    // replaces the target only on commit, so a failure leaves any earlier page as it was.
    QString text = pageText(project, input);
    QSaveFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (m_service == MapService::Legacy) {
        // The legacy page is written with CRLF line ends as UTF-16LE with a byte order mark; the
        // Leaflet page is written as UTF-8 with the line ends unchanged.
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        QStringEncoder toUtf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        const QByteArray bytes = toUtf16(text);
        file.write(bytes);
    } else {
        file.write(text.toUtf8());
    }
    return file.commit();
}

} // namespace pictrail
