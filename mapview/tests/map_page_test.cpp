/*
 * Checks MapPageWriter's page text for the Legacy and Leaflet services against exact fragments and
 * one reference file. The fixture creates place marks, timed tracks and marks placed on track
 * points in a store, then renders the page with a shared input whose thumbnail and program folders
 * are fixed. The tests cover file encoding and line ends, keeping the earlier file when writing
 * fails, and marker and line records with their escaping. They also cover the computed bounds,
 * marker order by track time, and the view state that is restored only when well formed.
 */
#include "mapview/map_page.h"

#include "core/time_ticks.h"
#include "store_fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace pictrail {
namespace {

QString sourceFile(const char *relative)
{
    // Reference files are located through the PICTRAIL_SOURCE_DIR environment variable; if it is
    // unset the path starts at /mapview and the read expectation fails.
    return qEnvironmentVariable("PICTRAIL_SOURCE_DIR") + QStringLiteral("/mapview/tests/") + QLatin1String(relative);
}

QString readUtf8(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The one text of `page` between `from` and the following `to`, both included.
QString section(const QString &page, const QString &from, const QString &to)
{
    const qsizetype start = page.indexOf(from);
    if (start < 0)
        return {};
    // The search for `to` begins after `from`, so text inside `from` never ends the section; if
    // either is missing the result is empty.
    const qsizetype end = page.indexOf(to, start + from.size());
    return end < 0 ? QString() : page.mid(start, end + to.size() - start);
}

class AMapPage : public AStore {
protected:
    MapPageInput_S input = defaultInput();

    static MapPageInput_S defaultInput()
    {
        MapPageInput_S made;
        // Thumbnails are expected at this folder plus "/p<id>.jpg".
        made.photoWorkFolder = QStringLiteral("/tmp/thumbs");
        made.programFolder = QStringLiteral("/opt/pictrail/");
        return made;
    }

    POI *placeMark(const QString &name, double longitude, double latitude)
    {
        return store->createPOI(name, 0, 0, {longitude, latitude, 12.0}, store->placeMarkCategory(), nullptr);
    }

    // A track whose points carry times, one minute apart from `start`.
    Line *timedTrack(const QString &name, TimeTicks start, std::initializer_list<GeoPos_S> positions)
    {
        Line *line = trackWithPoints(name, positions);
        TimeTicks time = start;
        for (WP *point : store->points(line)) {
            GPSLog *record = store->createGPSLog(time, 0.0);
            store->setField(point, &WP::fGPSLogID, record->fID);
            // One minute is 60 seconds of 10,000,000 ticks each.
            time += TimeTicks{60} * 10'000'000;
        }
        // The start time set here is what the ordering test sorts tracks by.
        store->setTrackStartTime(line, start);
        return line;
    }

    POI *placeMarkOn(Line *line, int pointIndex, const QString &name)
    {
        // pointIndex must lie within the track's points, since at() throws otherwise.
        WP *point = store->points(line).at(static_cast<std::size_t>(pointIndex));
        POI *mark = placeMark(name, point->fLongitude, point->fLatitude);
        // Linking the mark to the track point gives its marker the track's id as lineid and a
        // place in the track order.
        store->insertViaPoint(name, store->placeMarkCategory(), mark, point, line);
        return mark;
    }

    QString legacy() { return MapPageWriter(MapService::Legacy).pageText(store.get(), input); }
    QString leaflet() { return MapPageWriter(MapService::Leaflet).pageText(store.get(), input); }
    // Runs from the marker array's opening line to the first closing "    ];" line after it.
    QString markerSection(const QString &page) { return section(page, QStringLiteral("    var markers = ["), QStringLiteral("    ];\n")); }
};

TEST_F(AMapPage, matchesTheReferenceLegacyPageForAProjectWithNothingOnIt)
{
    EXPECT_EQ(legacy(), readUtf8(sourceFile("testdata/legacy_empty.htm")));
}

TEST_F(AMapPage, writesTheLegacyPageAsUtf16WithByteOrderMarkAndCrLf)
{
    placeMark(QStringLiteral("Zürich"), 8.5, 47.1);
    const QString file = QString::fromStdString((dir.path() / "GoogleMapTempFile0.htm").string());
    ASSERT_TRUE(MapPageWriter(MapService::Legacy).generate(store.get(), file, input));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    QStringDecoder fromUtf16(QStringConverter::Utf16LE);
    const QString text = fromUtf16(bytes.mid(2));
    // Every newline in the file is preceded by a carriage return.
    EXPECT_EQ(text.count(u'\n'), text.count(QStringLiteral("\r\n")));
    // Once the line ends are restored, the file matches pageText exactly, so the two differ only
    // in encoding and line ends.
    EXPECT_EQ(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), legacy());
    EXPECT_TRUE(text.endsWith(QStringLiteral("</html>")));
}

TEST_F(AMapPage, leavesTheEarlierPageWhenTheNewOneCannotBeWritten)
{
    const QString file = QString::fromStdString((dir.path() / "page.htm").string());
    ASSERT_TRUE(MapPageWriter().generate(store.get(), file, input));
    const QString before = readUtf8(file);
    // A path that runs through an existing file cannot be created.
    EXPECT_FALSE(MapPageWriter().generate(store.get(), file + QStringLiteral("/no/such/folder/page.htm"), input));
    // A directory cannot be written as the page file; neither failure touches the earlier page.
    EXPECT_FALSE(MapPageWriter().generate(store.get(), QString::fromStdString(dir.path().string()), input));
    EXPECT_EQ(readUtf8(file), before);
}

TEST_F(AMapPage, writesAMarkerForEveryPlaceMarkWithAPositionWithItsNotesAndPhotos)
{
    // A place mark at 0,0 counts as having no position and gets no marker.
    POI *origin = placeMark(QStringLiteral("Null Island"), 0.0, 0.0);
    POI *onEquator = placeMark(QStringLiteral("Equator"), 5.0, 0.0);
    FileD *photo = store->createFileD(kFileD, QStringLiteral("IMG_1.JPG"), QStringLiteral("/photos/IMG_1.JPG"), kPhotoFileType);
    store->setText(photo, &FileD::fUserText, QStringLiteral("Sunset"));
    store->attachPhoto(photo, onEquator);
    ValD *definition = store->appendPropertyDefinition(store->placeMarkCategory(), QStringLiteral("Note"));
    // The note's newline becomes a blank, and the value is followed by an escaped break tag, as
    // the memo below shows.
    store->createVal(onEquator, definition, QStringLiteral("warm\nand windy"));
    ASSERT_NE(origin, nullptr);

    const QString page = legacy();
    // Each record writes latitude before longitude with six decimals, and lineid 0 for a mark on
    // no track; thumb is the work folder path, link is the photo path and title is its user text.
    EXPECT_EQ(markerSection(page).toStdString(),
              QStringLiteral("    var markers = [\n"
                             "      {'id':%1,'lat':0.000000,'lon':5.000000,'name':\"Equator\",'memo':\"warm and windy \\x3Cbr />\","
                             "'lineid':0,'photos':[{'id':%2,'thumb':\"/tmp/thumbs/p%2.jpg\",'link':\"/photos/IMG_1.JPG\","
                             "'title':\"Sunset\"}      ]}\n"
                             "    ];\n")
                  .arg(onEquator->fID)
                  .arg(photo->fID)
                  .toStdString());
    // A single place mark has no extent: fitBound is that point.
    EXPECT_TRUE(page.contains(QStringLiteral(
        "    var fitBound = new GLatLngBounds(new GLatLng(0.000000,5.000000), new GLatLng(0.000000,5.000000));\n"
        "    var centerPoint = new GLatLng(0.000000, 5.000000);\n")));

    input.photoWorkFolder.clear();
    // Without a work folder, the thumbnail falls back to the photo's own path.
    EXPECT_TRUE(legacy().contains(QStringLiteral("'thumb':\"/photos/IMG_1.JPG\"")));
}

TEST_F(AMapPage, keepsNamesInsideTheirStringsAndShowsThemAsWritten)
{
    placeMark(QStringLiteral("Say \"hi\" \\ <b>&</b>\r\nnext line"), 8.5, 47.1);
    placeMark(QStringLiteral("</script><script>alert(1)</script>"), 8.6, 47.2);
    placeMark(QStringLiteral("台北 101 \u2028 Zürich"), 8.7, 47.3);
    const QString page = legacy();
    // Names are HTML-escaped first and then script-escaped: the backslash is doubled, and CR LF
    // becomes the escaped break tag.
    EXPECT_TRUE(page.contains(QStringLiteral("'name':\"Say &quot;hi&quot; \\\\ &lt;b&gt;&amp;&lt;/b&gt;\\x3Cbr />next line\",")));
    EXPECT_TRUE(page.contains(QStringLiteral("'name':\"&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;\",")));
    // U+2028 is a line terminator inside older script string literals, so it is written as an
    // escape.
    EXPECT_TRUE(page.contains(QStringLiteral("'name':\"台北 101 \\u2028 Zürich\",")));
    // Only the page's own script element ends.
    EXPECT_EQ(page.count(QStringLiteral("</script>")), 3);
    // Both counts are just the page's own script elements, so none of the names added a closing
    // tag.
    EXPECT_EQ(leaflet().count(QStringLiteral("</script>")), 5);
}

TEST_F(AMapPage, writesEachLineWithItsEncodedPointsAndStyleAndWidensTheBoundsOnlyByLinesWithExtent)
{
    Line *styled = trackWithPoints(QStringLiteral("Ridge"), {{8.0, 47.0, 0}, {8.5, 47.5, 0}, {9.0, 47.25, 0}});
    VStyle *style = store->makeStyleFor(styled);
    store->setField(style, &VStyle::fVSFColor, std::int32_t{0x0000A0FF}); // blue 0, green A0, red FF
    store->setField(style, &VStyle::fVSWidth, std::int32_t{4});
    // Both points share longitude 20, so this line's box has no width and must not widen fitBound.
    Line *meridian = trackWithPoints(QStringLiteral("Meridian"), {{20.0, 10.0, 0}, {20.0, 11.0, 0}});
    store->computeLevels(styled);
    store->computeLevels(meridian);

    const QString page = legacy();
    const auto [points, levels] = EncodeLine(store->points(styled));
    // The stored value is read as blue, green, red bytes and written as #rrggbb: red ff, green a0,
    // blue 00 gives "#ffa000".
    EXPECT_TRUE(page.contains(QStringLiteral("{'id':%1,'name':\"Ridge\",'num':\"%2\",'lev':\"%3\",'color':\"#ffa000\",'width':4},")
                                  .arg(styled->fID)
                                  .arg(QString::fromLatin1(points), QString::fromLatin1(levels))));
    EXPECT_TRUE(page.contains(QStringLiteral("{'id':%1,'name':\"Meridian\",").arg(meridian->fID)));
    // A line without a style gets colour "null" and width 0; here it is also the last record in
    // the array.
    EXPECT_TRUE(page.contains(QStringLiteral("'color':\"null\",'width':0}\n    ];\n")));
    // The meridian lies far outside, yet the page is fitted to the ridge alone.
    EXPECT_TRUE(page.contains(QStringLiteral(
        "    var fitBound = new GLatLngBounds(new GLatLng(47.000000,8.000000), new GLatLng(47.500000,9.000000));\n"
        "    var centerPoint = new GLatLng(47.250000, 8.500000);\n")));
}

TEST_F(AMapPage, ordersPlaceMarksByTheirTracksStartThenAlongTheTrackAndUntimedOnesLast)
{
    // The early track starts ten hours before the late one, so its marks come first even though
    // they were created last.
    const TimeTicks morning = TicksFromCalendar(2018, 5, 3, 8, 0, 0);
    const TimeTicks evening = TicksFromCalendar(2018, 5, 3, 18, 0, 0);
    Line *late = timedTrack(QStringLiteral("late"), evening, {{121.50, 25.0, 0}, {121.51, 25.01, 0}, {121.52, 25.02, 0}});
    Line *early = timedTrack(QStringLiteral("early"), morning, {{121.40, 25.0, 0}, {121.41, 25.01, 0}});
    placeMark(QStringLiteral("untimed"), 121.3, 25.1);
    placeMarkOn(late, 2, QStringLiteral("late-2"));
    // late-0 is created after late-2, yet it is listed before it because order follows the point
    // index along the track.
    placeMarkOn(late, 0, QStringLiteral("late-0"));
    placeMarkOn(early, 1, QStringLiteral("early-1"));

    const QString markers = markerSection(legacy());
    QStringList names;
    static const QRegularExpression name(QStringLiteral("'name':\"([^\"]*)\""));
    for (auto match = name.globalMatch(markers); match.hasNext();)
        names << match.next().captured(1);
    EXPECT_EQ(names, (QStringList{QStringLiteral("early-1"), QStringLiteral("late-0"), QStringLiteral("late-2"),
                                  QStringLiteral("untimed")}));
    // A mark placed on a track carries that track's id as lineid.
    EXPECT_TRUE(markers.contains(QStringLiteral("'name':\"late-0\",'memo':\"\",'lineid':%1,").arg(late->fID)));
}

struct ViewStateCase {
    const char *state;
    bool selection;
    const char *restored; // empty: nothing restored
};

class AMapPageViewState : public AMapPage, public ::testing::WithParamInterface<ViewStateCase> {};

// Only a state with exactly six colon-separated fields of the right kinds is restored; five or
// seven fields, a non-numeric zoom or a balloon value other than true or false restore nothing.
TEST_P(AMapPageViewState, restoresOnlyAStateOfSixWellFormedFields)
{
    const ViewStateCase &c = GetParam();
    POI *selected = placeMark(QStringLiteral("Here"), 8.5, 47.1);
    input.viewState = QString::fromUtf8(c.state);
    // The selection type becomes the first SelectPOI argument, and 0 is used when there is no
    // selection.
    input.selectionType = c.selection ? selected->typeId : 0;
    const QString page = legacy();
    // Restoring code, if any, sits between drawing the markers and adding the zoom listener.
    const QString restored = section(page, QStringLiteral("        DrawPointMarkers();\n"),
                                     QStringLiteral("        GEvent.addListener(map, 'zoomend'"));
    const QString expected = QStringLiteral("        DrawPointMarkers();\n") + QString::fromUtf8(c.restored) +
                             QStringLiteral("        GEvent.addListener(map, 'zoomend'");
    EXPECT_EQ(restored, expected);
}

// With balloon true, the restored code first sets bullonOn and calls SelectPOI with the selection
// type and the state's id, 17 here, which need not exist, before the map type and view are set.
INSTANTIATE_TEST_SUITE_P(
    States, AMapPageViewState,
    ::testing::Values(
        ViewStateCase{"", false, ""}, ViewStateCase{"Map:12:47.1:8.5:0", false, ""},
        ViewStateCase{"Map:12:47.1:8.5:0:false:x", false, ""},
        ViewStateCase{"Map:12:47.1:8.5:0:false", false,
                      "        if (mapTypes.length > 0) {\n          var i = FindMapType(\"Map\");\n"
                      "        map.setMapType(mapTypes[i]);\n        }\n        mapZoom = 12;\n"
                      "        map.setCenter(new GLatLng(47.1, 8.5), mapZoom);\n        mapBounds = map.getBounds();\n"},
        ViewStateCase{"Satellite:3:-33.9:151.2:17:true", true,
                      "        bullonOn = true;\n        SelectPOI(9, 17);\n        if (mapTypes.length > 0) {\n"
                      "          var i = FindMapType(\"Satellite\");\n        map.setMapType(mapTypes[i]);\n        }\n"
                      "        mapZoom = 3;\n        map.setCenter(new GLatLng(-33.9, 151.2), mapZoom);\n"
                      "        mapBounds = map.getBounds();\n"},
        ViewStateCase{"Map:12:47.1:8.5:17:true", false,
                      "        bullonOn = true;\n        SelectPOI(0, 17);\n        if (mapTypes.length > 0) {\n"
                      "          var i = FindMapType(\"Map\");\n        map.setMapType(mapTypes[i]);\n        }\n"
                      "        mapZoom = 12;\n        map.setCenter(new GLatLng(47.1, 8.5), mapZoom);\n"
                      "        mapBounds = map.getBounds();\n"},
        // Script in a field is no state at all.
        ViewStateCase{"Map:12);alert(1);(0:47.1:8.5:0:false", false, ""},
        ViewStateCase{"Map\"+alert(1)+\":12:47.1:8.5:0:maybe", false, ""}));

TEST_F(AMapPage, givesTheLeafletPageTheSameRecordsWithPhotoAddressesAndItsOwnLibraries)
{
    POI *mark = placeMark(QStringLiteral("Café #1"), 121.5, 25.03);
    FileD *photo = store->createFileD(kFileD, QStringLiteral("a#b.jpg"), QStringLiteral("/photos/a#b.jpg"), kPhotoFileType);
    store->attachPhoto(photo, mark);
    input.programFolder = QStringLiteral("file:///opt/pictrail/");
    input.tileUrl = QStringLiteral("https://tiles.example/{z}/{x}/{y}.png");
    input.viewState = QStringLiteral("Map:12:25.03:121.5:%1:true").arg(mark->fID);

    const QString page = leaflet();
    EXPECT_TRUE(page.contains(QStringLiteral("<script src=\"file:///opt/pictrail/leaflet/leaflet.js\"></script>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<script src=\"file:///opt/pictrail/map/pictrail-map.js\"></script>")));
    EXPECT_TRUE(page.contains(QStringLiteral("'name':\"Café #1\"")));
    // The Leaflet page turns paths into file URLs, so the '#' in the file name is written as %23
    // instead of starting a fragment.
    EXPECT_TRUE(page.contains(QStringLiteral("'thumb':\"file:///tmp/thumbs/p%1.jpg\",'link':\"file:///photos/a%23b.jpg\"").arg(photo->fID)));
    EXPECT_TRUE(page.contains(QStringLiteral("var tileUrl = \"https://tiles.example/{z}/{x}/{y}.png\";")));
    // Leaflet bounds are nested [latitude, longitude] arrays; a single mark gives the same corner
    // twice.
    EXPECT_TRUE(page.contains(QStringLiteral("var fitBound = [[25.030000, 121.500000], [25.030000, 121.500000]];")));
    EXPECT_TRUE(page.contains(
        QStringLiteral("var viewState = {mapType: \"Map\", zoom: 12, lat: 25.03, lng: 121.5, poi: %1, balloon: true};").arg(mark->fID)));
    // This page reports back to the program, unlike the exported folder's page, which sets the
    // flag to false.
    EXPECT_TRUE(page.contains(QStringLiteral("var reportsToProgram = true;")));
    EXPECT_FALSE(page.contains(QStringLiteral("google")));
}

} // namespace
} // namespace pictrail
