/*
 * Tests of KmlWriter's low-level output (indentation by depth, escaping, CDATA splitting, buffer
 * growth, style blocks, placemarks whose points all sit at 0,0), then of WriteProjectKml and
 * WriteTracksKml on whole stores. Whole documents are compared with golden files and also handed
 * to xmllint. The smaller tests search the written text for exact fragments.
 */
#include "export_fixture.h"

#include "export/kml_writer.h"

#include <QStringList>

using namespace pictrail;
using pictrail::testing::matchesGoldenFile;

namespace {

// Copies the writer's buffer so it can be compared with QStringLiteral values.
QString text(const KmlWriter &kml)
{
    return kml.text().toString();
}

} // namespace

// beginDocument writes the header and the kml and Document openings and leaves depth 1. Each open
// element indents its children by one more tab. Leaves with empty values are skipped entirely, and
// an empty id writes the tag without an id attribute.
TEST(KmlWriter, writesEachOperationAtItsDepth)
{
    KmlWriter kml;
    kml.beginDocument();
    EXPECT_EQ(kml.depth(), 1);
    kml.openElement(u"Folder");
    kml.leaf(u"name", u"A");
    kml.leaf(u"skipped", u"");
    kml.cdataLeaf(u"description", u"<b>x</b>");
    kml.cdataLeaf(u"skipped", u"");
    kml.openElement(u"Style", u"s_1");
    kml.openElement(u"Style", u"");
    EXPECT_EQ(kml.depth(), 4);
    kml.closeElement(u"Style");
    kml.closeElement(u"Style");
    kml.closeElement(u"Folder");
    kml.endDocument();
    EXPECT_EQ(kml.depth(), 0);
    EXPECT_EQ(text(kml), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<kml xmlns=\"http://earth.google.com/kml/2.0\">\n"
                                        "<Document>\n"
                                        "\t<Folder>\n"
                                        "\t\t<name>A</name>\n"
                                        "\t\t<description><![CDATA[<b>x</b>]]></description>\n"
                                        "\t\t<Style id=\"s_1\">\n"
                                        "\t\t\t<Style>\n"
                                        "\t\t\t</Style>\n"
                                        "\t\t</Style>\n"
                                        "\t</Folder>\n"
                                        "</Document>\n"
                                        "</kml>"));
}

// Without beginDocument the depth starts at 0, so the first element has no indentation.
TEST(KmlWriter, escapesValuesAndKeepsCdataSectionsClosedWhereTheyShouldBe)
{
    KmlWriter kml;
    kml.openElement(u"Style", u"a\"b<c");
    kml.leaf(u"name", u"Tom & Jerry's <b>\"best\"</b>");
    kml.cdataLeaf(u"description", u"a]]>b");
    // A bell character and a lone surrogate have no place in XML at all.
    kml.leaf(u"name", QStringLiteral("x") + QChar(7) + QChar(0xD800) + QStringLiteral("y"));
    EXPECT_EQ(text(kml), QStringLiteral("<Style id=\"a&quot;b&lt;c\">\n"
                                        "\t<name>Tom &amp; Jerry&apos;s &lt;b&gt;&quot;best&quot;&lt;/b&gt;</name>\n"
                                        "\t<description><![CDATA[a]]]]><![CDATA[>b]]></description>\n"
                                        "\t<name>xy</name>\n"));
}

// Each line is 9008 characters: 3 for "<v>", 9000 for the value, 4 for "</v>" and 1 for the
// newline. One line exceeds 8192, so the buffer grows to 16384. The second line brings the total
// to 18016, which forces 32768. The third line brings it to 27024, which still fits.
TEST(KmlWriter, doublesItsBufferFrom8192Characters)
{
    KmlWriter kml;
    EXPECT_EQ(kml.capacity(), 8192);
    const QString value(9000, u'x');
    kml.leaf(u"v", value);
    EXPECT_EQ(kml.capacity(), 16384);
    kml.leaf(u"v", value);
    kml.leaf(u"v", value);
    EXPECT_EQ(kml.capacity(), 32768);
    const QString line = "<v>" + value + "</v>\n";
    EXPECT_EQ(text(kml), line + line + line);
}

// Each case is written as style id 5, hence "s_5". A LineStyle appears only when the colour or the
// width is nonzero. The colour is written in hex right-aligned to eight places with spaces, so 0
// becomes seven spaces and a 0. The width is written only when it is above zero, so neither 0 nor
// -1 appears. An icon file adds an IconStyle with scale 0.7 and an href under "icon/".
TEST(KmlWriter, writesTheLineStyleOnlyWithAColourOrAWidth)
{
    static const QString name = QStringLiteral("s");
    struct Case {
        std::uint32_t colour;
        std::int32_t width;
        const char *iconFile;
        const char *expected;
    };
    const Case cases[] = {
        {0, 0, "flag.png",
         "<Style id=\"s_5\">\n\t<IconStyle>\n\t\t<scale>0.7</scale>\n\t\t<Icon>\n"
         "\t\t\t<href>icon/flag.png</href>\n\t\t</Icon>\n\t</IconStyle>\n</Style>\n"},
        {0, 0, "", "<Style id=\"s_5\">\n</Style>\n"},
        {0xff0000ff, 3, "",
         "<Style id=\"s_5\">\n\t<LineStyle>\n\t\t<color>ff0000ff</color>\n\t\t<width>3</width>\n"
         "\t</LineStyle>\n</Style>\n"},
        {0x00ff0000, 0, "",
         "<Style id=\"s_5\">\n\t<LineStyle>\n\t\t<color>  ff0000</color>\n\t</LineStyle>\n</Style>\n"},
        {0, 2, "",
         "<Style id=\"s_5\">\n\t<LineStyle>\n\t\t<color>       0</color>\n\t\t<width>2</width>\n"
         "\t</LineStyle>\n</Style>\n"},
        {0x12, -1, "", "<Style id=\"s_5\">\n\t<LineStyle>\n\t\t<color>      12</color>\n\t</LineStyle>\n</Style>\n"},
    };
    for (const Case &c : cases) {
        VStyle style;
        style.fID = 5;
        style.fName = InternedText(&name);
        style.fVSFColor = static_cast<std::int32_t>(c.colour);
        style.fVSWidth = c.width;
        KmlWriter kml;
        kml.styleBlock(style, QString::fromLatin1(c.iconFile));
        EXPECT_EQ(text(kml), QString::fromLatin1(c.expected)) << std::hex << c.colour << " width " << c.width;
    }
}

// Both points are default WPs at 0,0, and b's altitude of 7 does not save it, so the coordinates
// element is empty but still present.
TEST(KmlWriter, writesAnEmptyCoordinateListWhenEveryPointIsAtZeroZero)
{
    WP a;
    WP b;
    b.fAltitude = 7.0;
    KmlWriter kml;
    kml.linePlaceMark(u"L", u"", {&a, &b});
    EXPECT_EQ(text(kml),
              QStringLiteral("<Placemark>\n\t<name>L</name>\n\t<LineString>\n\t\t<tessellate>1</tessellate>\n"
                             "\t\t<coordinates>\n</coordinates>\n\t</LineString>\n</Placemark>\n"));
}

// The whole sample project must match the golden file byte for byte and must also be well-formed
// XML.
TEST_F(ASampleProject, writesTheProjectDocument)
{
    ASSERT_TRUE(WriteProjectKml(*store, q(out("project.kml"))));
    EXPECT_TRUE(matchesGoldenFile(out("project.kml"), goldenFile("project.kml")));
    EXPECT_TRUE(xmllintAccepts(out("project.kml")));
}

// The tracks are listed morning, null island, evening; the golden file expects them by start time,
// with null island, which has no start time, first.
TEST_F(ASampleProject, writesTheChosenTracksByStartTime)
{
    ASSERT_TRUE(WriteTracksKml(*store, q(out("tracks.kml")), {morning, nullIsland, evening}));
    EXPECT_TRUE(matchesGoldenFile(out("tracks.kml"), goldenFile("tracks.kml")));
    EXPECT_TRUE(xmllintAccepts(out("tracks.kml")));
}

// A project without lines writes no Folder at all. A track export writes its "Tracks" folder even
// when the one line in it has no points.
TEST_F(AnExportProject, writesNoFolderWithoutLinesButTheTrackDocumentAlwaysHasOne)
{
    store->createPOI("Only", 0, 0, {1.0, 2.0, 3.0}, store->placeMarkCategory(), nullptr);
    ASSERT_TRUE(WriteProjectKml(*store, q(out("a.kml"))));
    EXPECT_EQ(readText(out("a.kml")).find("Folder"), std::string::npos);

    Line *group = store->createLine("Group", store->lineCategory(), nullptr);
    ASSERT_TRUE(WriteTracksKml(*store, q(out("b.kml")), {group}));
    EXPECT_NE(readText(out("b.kml")).find("\t<Folder>\n\t\t<name>Tracks</name>\n\t</Folder>\n"), std::string::npos);
}

// An empty track list fails before any file is made. A file in a folder that does not exist fails,
// and the folder is not created.
TEST_F(AnExportProject, writesNothingForAnEmptyTrackListOrAnUnwritableFile)
{
    EXPECT_FALSE(WriteTracksKml(*store, q(out("none.kml")), {}));
    EXPECT_FALSE(std::filesystem::exists(out("none.kml")));
    Line *line = track("T", {{1.0, 2.0, 3.0}}, std::nullopt);
    EXPECT_FALSE(WriteTracksKml(*store, q(out("missing") / "t.kml"), {line}));
    EXPECT_FALSE(WriteProjectKml(*store, q(out("missing") / "p.kml")));
    EXPECT_FALSE(std::filesystem::exists(out("missing")));
}

// Every start time shares the upper 32 bits. The low halves 0x7FFFFFFF and 0x80000000 differ in
// the top bit, so "early" sorts before "late" only if the whole 64-bit value is compared unsigned.
// The expected order is no start time (0), early, late, then twin A, which ties with late and was
// listed after it.
TEST_F(AnExportProject, ordersTracksByTheWholeUnsignedStartTimeKeepingTiesInListedOrder)
{
    const TimeTicks high = TimeTicks{0x01C87E4A} << 32;
    Line *lateLow = track("late low half", {{1, 1, 0}}, high | 0x80000000u);
    Line *earlyLow = track("early low half", {{1, 1, 0}}, high | 0x7FFFFFFFu);
    Line *twinA = track("twin A", {{1, 1, 0}}, high | 0x80000000u);
    Line *noTime = track("no start time", {{1, 1, 0}}, std::nullopt);
    ASSERT_TRUE(WriteTracksKml(*store, q(out("t.kml")), {lateLow, twinA, earlyLow, noTime}));
    const std::string kml = readText(out("t.kml"));
    std::vector<std::size_t> at;
    for (const char *name : {"no start time", "early low half", "late low half", "twin A"})
        at.push_back(kml.find(std::string("<name>") + name + "</name>"));
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << kml;
    EXPECT_EQ(std::count(at.begin(), at.end(), std::string::npos), 0);

    // With the tie listed the other way round, twin A must now come first, which shows the sort is
    // stable.
    ASSERT_TRUE(WriteTracksKml(*store, q(out("u.kml")), {twinA, lateLow}));
    const std::string swapped = readText(out("u.kml"));
    EXPECT_LT(swapped.find("twin A"), swapped.find("late low half"));
}

// Three cases: a line with its own style is referred to as Line_<line id>_<style id>. A line whose
// category has a style is referred to as system_<style id>. A line in the plain line category with
// no style gets no styleUrl, so LineString follows the name directly.
TEST_F(AnExportProject, refersToTheOwnStyleThenTheCategoryStyleThenNone)
{
    TypeD *route = store->lineCategory();
    TypeD *category = store->createCategory("Hikes", "", kLine);
    Line *own = store->createLine("own", category, nullptr);
    store->appendPoint(own, {1.0, 1.0, 0.0});
    Line *fromCategory = store->createLine("from category", category, nullptr);
    store->appendPoint(fromCategory, {1.0, 1.0, 0.0});
    VStyle *ownStyle = styleFor(own, 1, 1);
    // A category's style given by its style id, without a link, counts as well.
    VStyle *categoryStyle = styleFor(nullptr, 2, 2);
    store->setField(category, &TypeD::fVStyleID, categoryStyle->fID);
    Line *bare = store->createLine("bare", route, nullptr);
    store->appendPoint(bare, {1.0, 1.0, 0.0});

    ASSERT_TRUE(WriteTracksKml(*store, q(out("s.kml")), {own, fromCategory, bare}));
    const QString kml = QString::fromStdString(readText(out("s.kml")));
    EXPECT_TRUE(kml.contains(
        QStringLiteral("<name>own</name>\n\t\t\t<styleUrl>#Line_%1_%2</styleUrl>").arg(own->fID).arg(ownStyle->fID)));
    EXPECT_TRUE(kml.contains(
        QStringLiteral("<name>from category</name>\n\t\t\t<styleUrl>#system_%1</styleUrl>").arg(categoryStyle->fID)));
    EXPECT_TRUE(kml.contains(QStringLiteral("<name>bare</name>\n\t\t\t<LineString>")));
}

// The expected bytes are the UTF-8 form of the name, with only the ampersand escaped.
TEST_F(AnExportProject, keepsEveryCharacterOfANameReadableAsUtf8)
{
    store->createPOI(QStringLiteral("台北 & Café"), 0, 0, {121.5, 25.0, 0.0}, store->placeMarkCategory(), nullptr);
    ASSERT_TRUE(WriteProjectKml(*store, q(out("u.kml"))));
    EXPECT_NE(readText(out("u.kml")).find("<name>\xE5\x8F\xB0\xE5\x8C\x97 &amp; Caf\xC3\xA9</name>"),
              std::string::npos);
    EXPECT_TRUE(xmllintAccepts(out("u.kml")));
}

// An icon name without an extension is matched to a file in the seeded pool and written with that
// file's ".png". A name the pool does not have is written as it was given.
TEST_F(AnExportProject, namesIconsByTheFilesOfThePool)
{
    const std::filesystem::path pool = dir.path() / "icons";
    ASSERT_TRUE(SystemPoolIconMgr::seed(q(pool), q(pictrail::testing::sourceDir() / "data" / "icon")));
    const SystemPoolIconMgr icons(q(pool));
    POI *known = store->createPOI("known", 0, 0, {1.0, 1.0, 0.0}, store->placeMarkCategory(), nullptr);
    styleFor(known, 0, 0, "scenic_area1");
    POI *unknown = store->createPOI("unknown", 0, 0, {1.0, 1.0, 0.0}, store->placeMarkCategory(), nullptr);
    styleFor(unknown, 0, 0, "mine.gif");

    ASSERT_TRUE(WriteProjectKml(*store, q(out("i.kml")), &icons));
    const std::string kml = readText(out("i.kml"));
    EXPECT_NE(kml.find("<href>icon/scenic_area1.png</href>"), std::string::npos);
    EXPECT_NE(kml.find("<href>icon/mine.gif</href>"), std::string::npos);
}
