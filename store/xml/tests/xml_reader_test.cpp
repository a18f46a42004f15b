/*
 * Tests zuXParser_C, which checks its DTD table of DtdEntry_S rows when it is built and then
 * parses description files against that table, building a tree of zuXmlElement_C, zuXmlAttribute_C
 * and zuXmlText_C nodes. The DtdTable tests look only at the table check and its log. The fixture
 * tests write each input into a fresh temporary folder, mostly as UTF-16 LE behind the mark. They
 * compare the whole log, which ends in one "Parsing ... failed" or "successed" line. Positions in
 * the log count the mark as column 0 of the first line, so text there starts at column 1.
 */
#include "xml/xml_reader.h"

#include "xml_test_files.h"

#include <gtest/gtest.h>

#include <expat.h>

#include <iterator>
#include <string>
#include <vector>

using namespace pictrail;
using namespace pictrail::testing;

namespace {

// A trip of legs; notes carry text and sit in the trip or in a leg.
constexpr DtdEntry_S kTripTable[] = {
    {"trip", 0, nullptr, 1, "name:S", 0},
    {"leg", 1, "trip", 2, "from:S;to:S", 0},
    {"note", 2, "trip:leg", 1, "lang:F:en:de", 1},
    {nullptr, 0, nullptr, 0, nullptr, 0},
};

// Each n may sit in the root or in another n, which the two-name parent list "root:n" with its
// count of 2 allows; no row takes attributes or text.
constexpr DtdEntry_S kNestTable[] = {
    {"root", 0, nullptr, 0, nullptr, 0},
    {"n", 2, "root:n", 0, nullptr, 0},
    {nullptr, 0, nullptr, 0, nullptr, 0},
};

// Expat's own message for an error code, which the reader copies into its log unchanged.
QString expat(XML_Error code)
{
    return QString::fromUtf8(XML_ErrorString(code));
}

// The closing line that every failed parse adds after its error lines.
QString failed(const QString &path)
{
    return QStringLiteral("--- Parsing %1 failed. \n").arg(path);
}

// Turns name and value views into std::string so that collected lists of them compare with
// EXPECT_EQ.
std::string str(std::string_view text)
{
    return std::string(text);
}

// Fixture owning one temporary folder per test; every file written there goes away with it.
class AnXmlReader : public ::testing::Test {
protected:
    // Writes the bytes as given, so a test can give a file any encoding or none, and returns the
    // path in the form parseFile takes.
    QString file(const char *name, const std::string &bytes)
    {
        const auto path = dir.path() / name;
        writeBytes(path, bytes);
        return qPath(path);
    }
    // Text files get the encoding the reader accepts: UTF-16 LE behind the mark FF FE.
    QString file(const char *name, const QString &text) { return file(name, utf16Le(text)); }

    TempDir dir;
};

} // namespace

// Each case is a table with faults; the reader must log each fault in table order and refuse the
// table. For example, B claims two parents but lists only A, "A:" ends in an empty parent name,
// and "name:S;poi" fails on its second attribute only. The last case shows one row giving two
// lines, one for its parent list and one for its attribute list.
TEST(DtdTable, reportsEveryFaultyEntryAndBecomesInvalid)
{
    struct Case {
        std::vector<DtdEntry_S> table;
        QString log;
    };
    const std::vector<Case> cases{
        {{{"A", 0, nullptr, 0, nullptr, 0}, {"B", 2, "A", 0, nullptr, 0}},
         "Error: (DTD table) parent no (2), and list (A) are not consistent in tag (B)\n"},
        {{{"A", 0, nullptr, 0, nullptr, 0}, {"B", 1, "C", 0, nullptr, 0}},
         "Error: (DTD table) can not find the parent tag (C) of tag (B)\n"},
        {{{"A", 0, nullptr, 0, nullptr, 0}, {"B", 2, "A:", 0, nullptr, 0}},
         "Error: (DTD table) can not find the parent tag () of tag (B)\n"},
        {{{"A", 0, nullptr, 2, "name:S", 0}},
         "Error: (DTD table) attribute no (2), and list (name:S) are not consistent in tag (A)\n"},
        {{{"A", 0, nullptr, 1, "name", 0}}, "Error: (DTD table), wrong attribute data (name).\n"},
        {{{"A", 0, nullptr, 1, "name:", 0}}, "Error: (DTD table), wrong attribute data (name:).\n"},
        {{{"A", 0, nullptr, 1, "name:SS", 0}}, "Error: (DTD table), wrong attribute data (name:SS).\n"},
        {{{"A", 0, nullptr, 1, "name:X", 0}}, "Error: (DTD table), wrong attribute data (name:X).\n"},
        {{{"A", 0, nullptr, 1, "name:s", 0}}, "Error: (DTD table), wrong attribute data (name:s).\n"},
        {{{"A", 0, nullptr, 2, "name:S;poi", 0}}, "Error: (DTD table), wrong attribute data (poi).\n"},
        {{{"A", 0, nullptr, 0, nullptr, 0}, {"B", 1, "X", 1, "a:Q", 0}},
         "Error: (DTD table) can not find the parent tag (X) of tag (B)\n"
         "Error: (DTD table), wrong attribute data (a:Q).\n"},
    };
    // The table is checked while the reader is built, so each case needs a reader of its own.
    for (const Case &c : cases) {
        const zuXParser_C reader(c.table);
        EXPECT_FALSE(reader.tableIsValid()) << c.log.toStdString();
        EXPECT_EQ(reader.log(), c.log);
    }
}

// Every type letter is accepted, and spaces and tabs around the lists are dropped. Rows after the
// first one with a null name are not read, so C, with its parent "nowhere" and count 5, raises
// nothing.
TEST(DtdTable, acceptsEveryTypeLetterTrimsItsListsAndEndsAtTheEmptyTag)
{
    const DtdEntry_S table[] = {
        {"A", 0, nullptr, 7, "  a:S;b:F:1:2;c:O:x:y;d:A;e:P;f:T;g:N\t", 0},
        {"B", 2, " A:B ", 0, nullptr, 0},
        {nullptr, 0, nullptr, 0, nullptr, 0},
        {"C", 5, "nowhere", 0, nullptr, 0},
    };
    const zuXParser_C reader(table);
    EXPECT_TRUE(reader.tableIsValid());
    EXPECT_EQ(reader.log(), QString());
}

// With a refused table, parseFile fails at once. The log holds only the table error and the init
// line, with no line naming the file, and no root is built.
TEST_F(AnXmlReader, failsEveryParseOnAnInvalidTable)
{
    const DtdEntry_S table[] = {{"A", 0, nullptr, 0, nullptr, 0}, {"B", 2, "A", 0, nullptr, 0}};
    zuXParser_C reader(table);
    const QString path = file("a.xml", QStringLiteral("<A/>"));

    EXPECT_FALSE(reader.parseFile(path));
    EXPECT_EQ(reader.log(), "Error: (DTD table) parent no (2), and list (A) are not consistent in tag (B)\n"
                            "--- Parsing failed on init DTD table. \n");
    EXPECT_EQ(reader.root(), nullptr);
}

// Only files starting with FF FE are read. UTF-8 with or without its mark, UTF-16 LE without the
// mark, big-endian UTF-16, an empty file, a lone FF byte, a missing file and a folder all end in
// the same open error.
TEST_F(AnXmlReader, opensOnlyUtf16LittleEndianWithItsMark)
{
    const std::string valid = "<trip name=\"x\"/>";
    // Big-endian form: the mark FE FF, then each ASCII character after a zero byte.
    std::string bigEndian = "\xFE\xFF";
    for (const char c : valid)
        bigEndian += std::string{'\0', c};
    const std::vector<QString> paths{
        file("utf8-mark.xml", "\xEF\xBB\xBF" + valid),
        file("utf8.xml", valid),
        file("no-mark.xml", utf16Le(QString::fromStdString(valid), false)),
        file("big-endian.xml", bigEndian),
        file("empty.xml", std::string()),
        file("half-mark.xml", std::string("\xFF")),
        qPath(dir.path() / "missing.xml"),
        qPath(dir.path()),
    };
    for (const QString &path : paths) {
        zuXParser_C reader(kTripTable);
        EXPECT_FALSE(reader.parseFile(path));
        EXPECT_EQ(reader.log(), QStringLiteral("Error: open %1 file failed.\n").arg(path) + failed(path));
    }
}

// A zero UTF-16 unit ends the input. In the first file the text after it, which is not XML, is
// never parsed, and the parse succeeds. In the second file the closing tag after the zero is lost,
// so expat sees an unfinished document.
TEST_F(AnXmlReader, endsTheInputAtAZeroUnit)
{
    zuXParser_C complete(kTripTable);
    const QString path = file("zero.xml", utf16Le(QStringLiteral("<trip/>")) + std::string(2, '\0') +
                                              utf16Le(QStringLiteral("<<not xml"), false));
    EXPECT_TRUE(complete.parseFile(path));
    EXPECT_EQ(complete.log(), QStringLiteral("--- Parsing %1 successed. \n").arg(path));
    ASSERT_NE(complete.root(), nullptr);
    EXPECT_EQ(complete.root()->name(), "trip");

    zuXParser_C cut(kTripTable);
    const QString cutPath = file("cut.xml", utf16Le(QStringLiteral("<trip>")) + std::string(2, '\0') +
                                                utf16Le(QStringLiteral("</trip>"), false));
    EXPECT_FALSE(cut.parseFile(cutPath));
    // The mark counts as the first column; the end of input follows "<trip>".
    EXPECT_EQ(cut.log(),
              QStringLiteral("Error: %1 (ln:1, col:7).\n").arg(expat(XML_ERROR_NO_ELEMENTS)) + failed(cutPath));
}

// A text reaches the reader in pieces, and each piece is stored as its own zuXmlText_C. Here the
// 10000 characters give more than one piece, and joined in order they must give back the whole
// text.
TEST_F(AnXmlReader, keepsTextsThatSpanSeveralChunksWhole)
{
    const QString text(10000, QLatin1Char('x'));
    zuXParser_C reader(kTripTable);
    ASSERT_TRUE(reader.parseFile(file("long.xml", "<trip><note>" + text + "</note></trip>")));

    const zuXmlElement_C *note = reader.root()->children().first();
    std::string joined;
    for (const zuXmlText_C &piece : note->texts())
        joined += piece.text();
    EXPECT_EQ(joined, text.toStdString());
    EXPECT_GT(note->texts().count(), 1);
}

// Expat's errors are logged with its text, line and column. In the third case the mark no longer
// counts on the second line, so the junk after the seven units of "</trip>" is at column 7.
TEST_F(AnXmlReader, reportsMalformedXmlWithExpatsTextAndPosition)
{
    struct Case {
        QString text;
        XML_Error error;
        int line;
        int column;
    };
    const std::vector<Case> cases{
        {"<trip></leg>", XML_ERROR_TAG_MISMATCH, 1, 9},
        {"<trip>", XML_ERROR_NO_ELEMENTS, 1, 7},
        {"<trip>\r\n</trip>junk", XML_ERROR_JUNK_AFTER_DOC_ELEMENT, 2, 7},
    };
    for (const Case &c : cases) {
        zuXParser_C reader(kTripTable);
        const QString path = file("bad.xml", c.text);
        EXPECT_FALSE(reader.parseFile(path));
        EXPECT_EQ(reader.log(),
                  QStringLiteral("Error: %1 (ln:%2, col:%3).\n").arg(expat(c.error)).arg(c.line).arg(c.column) +
                      failed(path));
    }
}

// A tag is refused in three cases: its row does not list the enclosing element as a parent, it has
// no row at all (stop), or its case differs from the row (TRIP). The column is where the tag
// opens, e.g. 1 + 6 = 7 right after "<trip>", and 13 after "<trip><note>".
TEST_F(AnXmlReader, refusesTagsOutOfPlace)
{
    struct Case {
        QString text;
        QString tag;
        int column;
    };
    const std::vector<Case> cases{
        {"<leg from='a' to='b'/>", "leg", 1},
        {"<trip><stop/></trip>", "stop", 7},
        {"<trip><trip/></trip>", "trip", 7},
        {"<trip><note><leg/></note></trip>", "leg", 13},
        {"<TRIP/>", "TRIP", 1},
    };
    for (const Case &c : cases) {
        zuXParser_C reader(kTripTable);
        const QString path = file("place.xml", c.text);
        EXPECT_FALSE(reader.parseFile(path));
        EXPECT_EQ(reader.log(),
                  QStringLiteral("Error: Invalid tag name %1 (ln:1, col:%2).\n").arg(c.tag).arg(c.column) +
                      failed(path));
    }
}

// Attributes are checked in document order, and the first one missing from the tag's list is
// logged with its value. to is listed and via is not, so by and from, which follow, play no part.
// The column is 0 because leg opens the second line.
TEST_F(AnXmlReader, refusesTheFirstAttributeItsTagDoesNotList)
{
    zuXParser_C reader(kTripTable);
    const QString path = file("attr.xml", QStringLiteral("<trip>\r\n<leg to='b' via='c' by='d' from='a'/></trip>"));
    EXPECT_FALSE(reader.parseFile(path));
    EXPECT_EQ(reader.log(), "Error: Invalid tag (leg) attribute via=c (ln:2, col:0).\n" + failed(path));
}

// leg's row allows no text, so "on foot" is refused at the column where it starts, which is the
// length of the line before it. Text made only of spaces, tabs and line breaks is dropped instead,
// both between trip's tags and inside note, whose row does take text.
TEST_F(AnXmlReader, refusesTextInATagWithoutTextButIgnoresBlanks)
{
    zuXParser_C reader(kTripTable);
    const QString leg = QStringLiteral("  <leg from='a' to='b'>");
    const QString path = file("text.xml", "<trip>\r\n" + leg + "on foot</leg></trip>");
    EXPECT_FALSE(reader.parseFile(path));
    EXPECT_EQ(reader.log(),
              QStringLiteral("Error: invalid characters on foot in tag (leg) (ln:2, col:%1).\n").arg(leg.size()) +
                  failed(path));

    zuXParser_C blanks(kTripTable);
    ASSERT_TRUE(blanks.parseFile(file("blank.xml", QStringLiteral("<trip>\r\n\t  \r\n<note> \n\t</note>\r\n</trip>"))));
    EXPECT_TRUE(blanks.root()->texts().empty());
    EXPECT_TRUE(blanks.root()->children().first()->texts().empty());
}

// Children, attributes and text pieces keep file order. The root has depth 0 and its children
// depth 1; attributes share their element's depth, and text pieces sit one deeper than their
// element.
TEST_F(AnXmlReader, buildsTheTreeInDocumentOrder)
{
    zuXParser_C reader(kTripTable);
    ASSERT_TRUE(reader.parseFile(file("tree.xml", QStringLiteral("<trip name=\"Alps\">\r\n"
                                                                 "  <leg to=\"Chur\" from=\"Z\u00fcrich\">"
                                                                 "<note lang=\"de\">one &amp; two</note></leg>\r\n"
                                                                 "  <note>top</note>\r\n"
                                                                 "  <leg from=\"\" to=\"Davos\"/>\r\n"
                                                                 "</trip>\r\n"))))
        << reader.log().toStdString();

    const zuXmlElement_C *trip = reader.root();
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(trip->name(), "trip");
    EXPECT_EQ(trip->nodeType(), kXmlElementNode);
    EXPECT_EQ(trip->depth(), 0);
    EXPECT_EQ(trip->parent(), nullptr);
    EXPECT_TRUE(trip->texts().empty());

    std::vector<std::string> names;
    for (const zuXmlElement_C &child : trip->children()) {
        names.push_back(str(child.name()));
        EXPECT_EQ(child.depth(), 1);
        EXPECT_EQ(child.parent(), trip);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"leg", "note", "leg"}));
    EXPECT_EQ(trip->children().count(), 3);

    const zuXmlElement_C *leg = trip->children().first();
    std::vector<std::string> attributes;
    for (const zuXmlAttribute_C &attribute : leg->attributes()) {
        attributes.push_back(str(attribute.name()) + "=" + str(attribute.value()));
        EXPECT_EQ(attribute.nodeType(), kXmlAttributeNode);
        EXPECT_EQ(attribute.depth(), 1);
        EXPECT_EQ(attribute.parent(), leg);
    }
    // Attributes keep the file's order, to before from, not the table's; the value holds the UTF-8
    // bytes C3 BC for the u with umlaut.
    EXPECT_EQ(attributes, (std::vector<std::string>{"to=Chur", "from=Z\xC3\xBCrich"}));
    ASSERT_NE(leg->attribute("to"), nullptr);
    EXPECT_EQ(leg->attribute("to")->value(), "Chur");
    EXPECT_EQ(leg->attribute("via"), nullptr);

    // "&amp;" reaches the reader as a piece of its own.
    const zuXmlElement_C *inner = leg->children().first();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->depth(), 2);
    EXPECT_EQ(inner->attribute("lang")->value(), "de");
    std::vector<std::string> pieces;
    for (const zuXmlText_C &piece : inner->texts()) {
        pieces.push_back(str(piece.text()));
        EXPECT_EQ(piece.nodeType(), kXmlTextNode);
        EXPECT_EQ(piece.depth(), 3);
        EXPECT_EQ(piece.parent(), inner);
    }
    EXPECT_EQ(pieces, (std::vector<std::string>{"one ", "&", " two"}));

    const zuXmlElement_C *top = &*std::next(trip->children().begin());
    ASSERT_EQ(top->texts().count(), 1);
    EXPECT_EQ(top->texts().first()->text(), "top");
    // The note is a child of the root at depth 1, so its text is at 2.
    EXPECT_EQ(top->texts().first()->depth(), 2);

    const zuXmlElement_C *last = trip->children().last();
    // An empty attribute value is kept and reads back as an empty string, not as a missing
    // attribute.
    EXPECT_EQ(last->attribute("from")->value(), "");
    EXPECT_EQ(last->attribute("to")->value(), "Davos");
    EXPECT_TRUE(last->children().empty());
}

// Nesting up to kMaxDepth - 1 is accepted, and the innermost n then has that depth. Anything
// deeper is refused at the first element past the limit, so a file 100000 levels deep logs the
// same single error as one just over.
TEST_F(AnXmlReader, refusesNestingDeeperThanItsLimit)
{
    const auto nested = [](int levels) {
        QString text = QStringLiteral("<root>");
        for (int i = 0; i < levels; ++i)
            text += QStringLiteral("<n>");
        for (int i = 0; i < levels; ++i)
            text += QStringLiteral("</n>");
        return text + QStringLiteral("</root>");
    };

    zuXParser_C deepest(kNestTable);
    ASSERT_TRUE(deepest.parseFile(file("deepest.xml", nested(zuXParser_C::kMaxDepth - 1))));
    const zuXmlElement_C *element = deepest.root();
    while (!element->children().empty())
        element = element->children().first();
    EXPECT_EQ(element->depth(), zuXParser_C::kMaxDepth - 1);

    for (const int levels : {zuXParser_C::kMaxDepth, 100000}) {
        zuXParser_C reader(kNestTable);
        const QString path = file("deep.xml", nested(levels));
        EXPECT_FALSE(reader.parseFile(path));
        // The refused element follows "<root>" and 255 times "<n>", behind the mark.
        EXPECT_EQ(reader.log(),
                  QStringLiteral("Error: tag n nested deeper than 256 levels (ln:1, col:%1).\n").arg(1 + 6 + 255 * 3) +
                      failed(path));
    }
}

// Ten entities, each made of ten references to the one before. a is 10 characters, b 100, and j
// would be 10^10. The parse must fail with expat's amplification error, whose text only has to
// appear somewhere in the log.
TEST_F(AnXmlReader, keepsExpatsGuardAgainstEntityExpansion)
{
    QString text = QStringLiteral("<!DOCTYPE trip [\r\n<!ENTITY a \"aaaaaaaaaa\">\r\n");
    const QString names = QStringLiteral("abcdefghij");
    for (int i = 1; i < names.size(); ++i) {
        const QString reference = QStringLiteral("&%1;").arg(names[i - 1]);
        text += QStringLiteral("<!ENTITY %1 \"%2\">\r\n").arg(names[i], reference.repeated(10));
    }
    text += QStringLiteral("]>\r\n<trip><note>&j;</note></trip>");

    zuXParser_C reader(kTripTable);
    EXPECT_FALSE(reader.parseFile(file("laughs.xml", text)));
    EXPECT_TRUE(reader.log().contains(expat(XML_ERROR_AMPLIFICATION_LIMIT_BREACH))) << reader.log().toStdString();
}
