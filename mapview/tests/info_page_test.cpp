/*
 * Tests the object info pages by building place marks, categories, fields and tracks in a
 * temporary store and checking the HTML text that CObjInfoStylize gives for them. The fixture
 * registers the page texts, sets decimal degrees and metric units before each test, and restores
 * the defaults afterwards. A helper supplies the data folder and an attachment lookup that finds
 * only files that exist. Other tests cover the rotating temporary page files and the popup size.
 */
#include "mapview/info_page.h"

#include "store_fixture.h"

#include "core/ui_text.h"
#include "core/units.h"
#include "icons/icon_pools.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

// Readable failure messages.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace pictrail {
namespace {

QString q(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

class AnInfoPage : public AStore {
protected:
    // Both folders sit in the fixture's temporary directory; resource addresses are expected under
    // `data`.
    QString data = q(dir.path() / "data");
    QString attachments = q(dir.path() / "attachfile");

    void SetUp() override
    {
        AStore::SetUp();
        RegisterInfoPageTexts();
        // Unit 1 gives decimal degrees, such as "25.033900°". TearDown sets 0, which gives
        // degrees, minutes and seconds, so later tests start from that default.
        SetCurrentLatLongUnit(1);
        SetCurrentDistanceUnit(Metric);
        QDir().mkpath(attachments);
    }
    void TearDown() override
    {
        SetCurrentLatLongUnit(0);
        SetCurrentDistanceUnit(Metric);
    }

    InfoPageSources_S sources()
    {
        InfoPageSources_S s;
        s.store = store.get();
        s.dataFolder = data;
        // The project lists the attachments that exist in its folder.
        s.attachmentPath = [this](const QString &name) {
            const QString file = QDir(attachments).filePath(name);
            return QFile::exists(file) ? file : QString();
        };
        return s;
    }

    QString pageOf(ObjHeader *object)
    {
        std::unique_ptr<CObjInfoStylize> stylizer = CObjInfoStylize::forObject(object, sources());
        // EXPECT, not ASSERT, because gtest's ASSERT macros can be used only in functions that
        // return void.
        EXPECT_NE(stylizer, nullptr);
        return stylizer != nullptr ? stylizer->pageText() : QString();
    }

    QString res(const char *file) const { return "file://" + data + "/Res/" + file; }

    POI *placeMark(const QString &name, GeoPos_S position = {121.5, 25.0, 0.0})
    {
        // The default position is non-zero, so the page gets a position row; category
        // placeMarkCategory() unless changed later.
        return store->createPOI(name, 0, 0, position, store->placeMarkCategory(), nullptr);
    }

    void setField(ObjHeader *object, TypeD *category, const QString &name, int type, const QString &value)
    {
        ValD *field = store->appendPropertyDefinition(category, name);
        // An ASSERT failure here returns only from this helper. The test goes on and fails on its
        // page checks.
        ASSERT_NE(field, nullptr);
        store->setField(field, &ValD::fObjType, static_cast<std::uint8_t>(type));
        ASSERT_NE(store->createVal(object, field, value), nullptr);
    }

    QString picture(const QString &name, int width)
    {
        const QString file = QDir(attachments).filePath(name);
        // Only the width matters to the page: the tests expect 120 pixels to show as "normal" and
        // 300 as "small" inside a link.
        QImage image(width, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(file));
        return file;
    }
};

TEST_F(AnInfoPage, ofAPlaceMarkHoldsItsPositionCategoryAndFieldsWithNotesLast)
{
    POI *mark = placeMark("Taipei 101", {121.5645, 25.0339, 0.0});
    TypeD *category = store->placeMarkCategory();
    // The category memo's line break shows as "<br />" in the category row, with one "<br />"
    // before it.
    store->setMemo(category, "Tall buildings\nand towers");
    setField(mark, category, "_Note", 12, "first line\nsecond");
    setField(mark, category, "Floors", 1, "101");

    // GeoPos_S is given longitude first: {121.5645, 25.0339} shows latitude 25.033900 and
    // longitude 121.564500.
    EXPECT_EQ(
        pageOf(mark),
        "<html>\n<head>\n<title>POI Info</title>\n"
        "<link rel=\"stylesheet\" href=\"file://" +
            data +
            "/POI_Info.css\" type=\"text/css\">\n"
            "</head>\n<body>\n<span class=POIHdr>Taipei 101</span>\n"
            "<table width=100% border=0 cellspacing=6 cellpadding=0>\n"
            "<tr><td><span class=GoldLabel>Latitude:&nbsp;&nbsp;</span> <span "
            "class=ContentsColor>25.033900\u00B0</span>"
            "&nbsp;&nbsp;&nbsp;&nbsp;"
            "<span class=GoldLabel>Longitude:&nbsp;&nbsp;</span> <span class=ContentsColor>121.564500\u00B0</span>"
            "</td></tr>"
            "<tr><td><SPAN class=BodyText><img src=\"" +
            res("Generic_Type.png") +
            "\" alt=\"Place Mark\">&nbsp;"
            "<span class=TypeName><br />Tall buildings<br />and towers</span></span></td></tr>"
            "<tr><td><SPAN class=BodyText><span class=GoldLabel>Floors</span>&nbsp;&nbsp;"
            "<span class=ContentsColor>101</span></span></td></tr>"
            "<tr><td><SPAN class=BodyText><a href=\"addnote://" +
            QString::number(store->propertyValue(mark, store->propertyDefinitions(category).front())->fID) +
            "\"><img src=\"" + res("note.png") +
            "\"></a>&nbsp;&nbsp;"
            "<span class=ContentsColor>first line<br />second</span></span></td></tr>"
            "</table></body>\n</html>\n");
}

TEST_F(AnInfoPage, ofAPlaceMarkWithoutPositionKeepsItsCategoryRowAndShowsDegreesMinutesSecondsByDefault)
{
    // A 0,0 position is expected to drop the whole position row while keeping an empty category
    // row.
    const QString unplaced = pageOf(placeMark("Nowhere", {0.0, 0.0, 0.0}));
    EXPECT_FALSE(unplaced.contains("Latitude:"));
    EXPECT_TRUE(unplaced.contains("alt=\"Place Mark\">&nbsp;<span class=TypeName></span>"));

    SetCurrentLatLongUnit(0);
    // Negative values carry hemisphere letters: -34.25 becomes 34°15'0" S and -58.5 becomes
    // 58°30'0" W, with the quotes HTML-escaped.
    const QString south = pageOf(placeMark("South", {-58.5, -34.25, 0.0}));
    EXPECT_TRUE(south.contains(u"<span class=ContentsColor>34\u00B015&#39;0&quot;S</span>")) << south.toStdString();
    EXPECT_TRUE(south.contains(u"<span class=ContentsColor>58\u00B030&#39;0&quot;W</span>")) << south.toStdString();
}

TEST_F(AnInfoPage, showsEachKindOfFieldAsItsTypeSays)
{
    struct Case {
        int type;
        const char *value;
        QString expected; // the row between "<SPAN class=BodyText>" and "</span></td></tr>"
    };
    const QString link = "<span class=GoldLabel>Field</span>&nbsp;&nbsp;<span class=ContentsColor><a href=\"%1\"\"> %2 "
                         "</a></span>";
    const QString rating =
        "<span class=GoldLabel>Field</span>&nbsp;&nbsp;<span class=ContentsColor><img src=\"%1\"\">\n"
        "</span>";
    const QString plain = "<span class=GoldLabel>Field</span>&nbsp;&nbsp;<span class=ContentsColor>%1</span>";
    const Case cases[] = {
        {1, "<b>bold</b> & more", plain.arg("&lt;b&gt;bold&lt;/b&gt; &amp; more")},
        {8, "it's", plain.arg("it&#39;s")},
        {3, "1", plain.arg("Yes")},
        {3, "true", plain.arg("No")},
        {9, "None", ""},
        {9, "0", ""},
        {9, "Good", rating.arg(res("Rating_3.png"))},
        {9, "3", rating.arg(res("Rating_3.png"))},
        {9, "Excellent", rating.arg(res("Rating_5.png"))},
        {9, "Poor", rating.arg(res("Rating_1.png"))},
        {9, "superb", rating.arg(res("Rating_0.png"))},
        {16, "Cheap ", rating.arg(res("PriceRating_2.png"))},
        {16, "Cheap", rating.arg(res("PriceRating_0.png"))},
        {16, "5", rating.arg(res("PriceRating_5.png"))},
        {16, "None", ""},
        {10, "example.com/a?b=1&c=2", link.arg("http://example.com/a?b=1&amp;c=2", "example.com/a?b=1&amp;c=2")},
        {10, "ftp://files.example.com", link.arg("ftp://files.example.com", "ftp://files.example.com")},
        {10, "https://x.example/\"><script>",
         link.arg("https://x.example/&quot;&gt;&lt;script&gt;", "https://x.example/&quot;&gt;&lt;script&gt;")},
        {10, "javascript:alert(1)", link.arg("http://javascript:alert(1)", "javascript:alert(1)")},
        {10, "", ""},
        {12, "one line", plain.arg("one line")},
        {12, "two\r\n<lines>", plain.arg("<br />two<br />&lt;lines&gt;")},
        {13, "unknown type", ""},
    };
    // Each case gets a new mark and category, so its field is the mark's only field and must be
    // the last row before "</table>".
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " value " << c.value);
        POI *mark = placeMark("Mark");
        TypeD *category = store->createCategory("Sights", "", kPOI);
        store->setField(mark, &POI::fTypeID, category->fID);
        setField(mark, category, "Field", c.type, QString::fromUtf8(c.value));
        const QString page = pageOf(mark);
        const QString row = "<tr><td><SPAN class=BodyText>" + c.expected + "</span></td></tr></table>";
        EXPECT_TRUE(page.contains(row)) << page.toStdString();
    }
}

TEST_F(AnInfoPage, showsTheFieldsOfTheParentCategoriesFirstAndLeavesOutFieldsWithoutValue)
{
    TypeD *top = store->createCategory("Places", "", kPOI);
    TypeD *middle = store->createCategory("Food", "", kPOI);
    TypeD *leaf = store->createCategory("Cafes", "", kPOI);
    // The category chain is top, then middle, then leaf. The fields are expected in that order,
    // not in the order they were set, and the definition that has no value must not appear.
    store->setField(middle, &TypeD::fParentID, top->fID);
    store->setField(leaf, &TypeD::fParentID, middle->fID);
    POI *mark = placeMark("Corner cafe");
    store->setField(mark, &POI::fTypeID, leaf->fID);
    setField(mark, leaf, "Seats", 1, "12");
    setField(mark, top, "Region", 1, "North");
    setField(mark, middle, "Cuisine", 1, "Tea");
    ASSERT_NE(store->appendPropertyDefinition(middle, "Unset"), nullptr);

    const QString page = pageOf(mark);
    const qsizetype region = page.indexOf("Region");
    const qsizetype cuisine = page.indexOf("Cuisine");
    const qsizetype seats = page.indexOf("Seats");
    EXPECT_TRUE(region > 0 && region < cuisine && cuisine < seats) << page.toStdString();
    EXPECT_FALSE(page.contains("Unset"));
}

TEST_F(AnInfoPage, linksAttachmentsAndShowsPicturesByTheirWidth)
{
    const QString song = QDir(attachments).filePath("song.mp3");
    const QString notes = QDir(attachments).filePath("notes & plans.txt");
    // Empty files are enough, because the page looks only at names and existence.
    for (const QString &name : {song, notes, QDir(attachments).filePath("loud.MP3")}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString narrow = picture("narrow.png", 120);
    const QString wide = picture("wide.png", 300);
    QFile broken(QDir(attachments).filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    POI *mark = placeMark("Mark");
    TypeD *category = store->placeMarkCategory();
    // Type 11 attachments: a lowercase ".mp3" gets a play button. Other files get a plain link
    // with the space percent-encoded and "&" escaped. A name with no file is shown as text only.
    setField(mark, category, "Song", 11, "song.mp3");
    setField(mark, category, "Loud", 11, "loud.MP3");
    setField(mark, category, "Plan", 11, "notes & plans.txt");
    setField(mark, category, "Gone", 11, "../../etc/passwd");
    setField(mark, category, "Small", 15, "narrow.png");
    // Type 15 pictures: the first line names the file, and later lines become a caption in a row
    // of their own. A file that does not load gives an empty picture row but keeps its caption.
    setField(mark, category, "Large", 15, "wide.png\nThe view <north>");
    setField(mark, category, "Bad", 15, "broken.png\nStill told");
    const QString page = pageOf(mark);

    const QString row = "<tr><td><SPAN class=BodyText>%1</span></td></tr>";
    const QString label = "<span class=GoldLabel>%1</span>&nbsp;&nbsp;";
    EXPECT_TRUE(page.contains(row.arg("<div align=\"center\"> <a href=\"file://" + song + "\"><img src=\"" +
                                      res("play.png") + "\" alt=\"Song\"><br />song.mp3</a></div>")));
    // The sound endings count in lower case only.
    EXPECT_TRUE(page.contains(row.arg(label.arg("Loud") + "<span class=ContentsColor><a href=\"file://" + attachments +
                                      "/loud.MP3\">loud.MP3</a></span>")));
    EXPECT_TRUE(page.contains(row.arg(label.arg("Plan") + "<span class=ContentsColor><a href=\"file://" + attachments +
                                      "/notes%20&amp;%20plans.txt\">notes &amp; plans.txt</a></span>")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(row.arg(label.arg("Gone") + "<span class=ContentsColor>../../etc/passwd</span>")));
    EXPECT_TRUE(page.contains(row.arg("<img src=\"file://" + narrow + "\" alt=\"Small\" class=\"normal\">")));
    EXPECT_TRUE(page.contains(
        row.arg("<a href=\"file://" + wide + "\"><img src=\"file://" + wide + "\" alt=\"Large\" class=\"small\"></a>") +
        "<tr><td>" + label.arg("Large") + "<span class=ContentsColor>The view &lt;north&gt;</span></span></td></tr>"));
    EXPECT_TRUE(page.contains(row.arg("") + "<tr><td>" + label.arg("Bad") +
                              "<span class=ContentsColor>Still told</span></span></td></tr>"));
}

TEST_F(AnInfoPage, ofATrackHoldsItsLengthCategoryAndPlaceMarksInOrder)
{
    // Two points 0.1 degrees of longitude apart, so the track has a length and a distance row.
    Line *track = trackWithPoints("Hike <1>", {{121.0, 25.0, 0.0}, {121.1, 25.0, 0.0}});
    const std::vector<WP *> points = store->points(track);
    POI *start = placeMark("Start & gate");
    POI *end = placeMark("Summit");
    TypeD *peaks = store->createCategory("Peaks", "flag", kPOI);
    store->setField(end, &POI::fTypeID, peaks->fID);
    // The via points are inserted start first, and the page lists the place marks in that order
    // after the track row.
    ASSERT_NE(store->insertViaPoint("a", nullptr, start, points[0], track), nullptr);
    ASSERT_NE(store->insertViaPoint("b", nullptr, end, points[1], track), nullptr);
    SetCurrentDistanceUnit(Imperial);
    // The expected number comes from the same formatter in imperial units, so the test checks the
    // unit and the placement rather than the rounding.
    const UnitText_S distance = DistanceText(store->lineLength(track), Imperial);
    ASSERT_EQ(distance.unit, "mi");

    const QString page = pageOf(track);
    EXPECT_TRUE(page.startsWith("<html>\n<head>\n<title>Route Info</title>\n"));
    EXPECT_TRUE(page.contains("<span class=RouteHdr>Hike &lt;1&gt;</span>\n"));
    EXPECT_TRUE(page.contains(QString::fromStdString("<tr><td><span class=GoldLabel>Distance:&nbsp;&nbsp;</span> "
                                                     "<span class=ContentsColor>" +
                                                     distance.number + " mi</span></td></tr>")));
    EXPECT_TRUE(page.contains("<img src=\"" + res("Route_Type.png") + "\" alt=\"Route\">"));
    // Without an icon pool every category shows its default picture.
    EXPECT_TRUE(page.contains("<tr><td><img src=\"" + res("Generic_Type.png") +
                              "\" alt=\"Place Mark\">&nbsp;<span class=PoiAssociation>Start &amp; gate</span>"
                              "<span class=ArrowText> ?</span><br><img src=\"" +
                              res("Generic_Type.png") +
                              "\" alt=\"Peaks\">&nbsp;<span class=PoiAssociation>Summit</span></td></tr></table>"))
        << page.toStdString();
}

TEST_F(AnInfoPage, takesCategoryIconsFromTheIconPool)
{
    const QString pool = q(dir.path() / "icon");
    // Copies the test icons from the source tree into a fresh pool folder before the manager reads
    // it.
    ASSERT_TRUE(SystemPoolIconMgr::seed(pool, q(pictrail::testing::sourceDir() / "data" / "icon")));
    SystemPoolIconMgr icons(pool);
    InfoPageSources_S withIcons = sources();
    withIcons.icons = &icons;
    // A track with no points has no length.
    Line *track = trackWithPoints("Empty", {});
    const QString page = CObjInfoStylize::forObject(track, withIcons)->pageText();
    EXPECT_TRUE(page.contains("<img src=\"file://" + icons.fileOf(kRouteIconName) + "\" alt=\"Route\">"));
    // A track without length has no distance row.
    EXPECT_FALSE(page.contains("Distance:"));
}

TEST_F(AnInfoPage, isWrittenOnlyForPlaceMarksAndTracks)
{
    // A category and a null object get no stylizer.
    EXPECT_EQ(CObjInfoStylize::forObject(store->placeMarkCategory(), sources()), nullptr);
    EXPECT_EQ(CObjInfoStylize::forObject(nullptr, sources()), nullptr);
}

TEST_F(AnInfoPage, takesFiveTemporaryFilesInTurnAsUtf16Text)
{
    const QString folder = q(dir.path());
    QStringList paths;
    // Six writes over five names. The sixth reuses the first slot, so paths[0] ends up holding
    // page 5.
    for (int i = 0; i < 6; ++i)
        paths << WriteObjInfoTempFile(folder, QStringLiteral("<html>page %1 \u00FC</html>").arg(i));
    EXPECT_EQ(paths[5], paths[0]);
    QStringList distinct = paths.mid(0, 5);
    distinct.removeDuplicates();
    EXPECT_EQ(distinct.size(), 5);
    for (const QString &written : paths)
        EXPECT_TRUE(QFileInfo(written).fileName().contains(QRegularExpression("^ObjInfoTempFile[0-4]\\.htm$")))
            << written.toStdString();

    QFile file(paths[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // UTF-16LE with the byte order mark FF FE; the rest is read as UTF-16 code units.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2),
              QStringLiteral("<html>page 5 \u00FC</html>"));

    // A folder that does not exist gives an empty path instead of a file.
    EXPECT_TRUE(WriteObjInfoTempFile(q(dir.path() / "no such folder"), "page").isEmpty());
}

TEST(AnInfoPopup, growsForPagesLongerThanFiveHundredCharacters)
{
    // 500 characters still get the small popup, and one more character switches it to the large
    // size.
    EXPECT_EQ(InfoPopupSize(QString(500, u'x')), QSize(200, 100));
    EXPECT_EQ(InfoPopupSize(QString(501, u'x')), QSize(400, 300));
}

} // namespace
} // namespace pictrail
