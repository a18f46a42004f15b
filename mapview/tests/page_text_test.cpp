/*
 * Tests the escapers the map pages use for text. ScriptString produces the inside of a
 * double-quoted script string, and LineBreaks chooses whether CR LF becomes an escaped break tag
 * or a blank. HtmlText and ScriptHtml handle markup that must show as plain text. Each case pairs
 * an input with its exact expected output.
 */
#include "mapview/page_text.h"

#include <gtest/gtest.h>

namespace pictrail {
namespace {

struct EscapeCase {
    const char16_t *text;
    LineBreaks breaks;
    const char16_t *expected;
};

class AScriptString : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(AScriptString, keepsEveryTextInsideItsStringAndScript)
{
    const EscapeCase &c = GetParam();
    EXPECT_EQ(ScriptString(QStringView(c.text), c.breaks), QString::fromUtf16(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AScriptString,
    ::testing::Values(EscapeCase{u"Taipei 101", LineBreaks::HtmlBreak, u"Taipei 101"},
                      EscapeCase{u"say \"hi\"", LineBreaks::HtmlBreak, u"say \\\"hi\\\""},
                      EscapeCase{u"C:\\photos", LineBreaks::Blank, u"C:\\\\photos"},
                      EscapeCase{u"one\r\ntwo", LineBreaks::HtmlBreak, u"one\\x3Cbr />two"},
                      EscapeCase{u"one\r\ntwo", LineBreaks::Blank, u"one two"},
                      EscapeCase{u"</script><b>", LineBreaks::Blank, u"\\x3C/script>\\x3Cb>"},
                      EscapeCase{u"a\u2028b\u2029c", LineBreaks::Blank, u"a\\u2028b\\u2029c"},
                      EscapeCase{u"it's Zürich 台北", LineBreaks::Blank, u"it's Zürich 台北"}));

TEST(AHtmlText, showsMarkupAsWrittenText)
{
    EXPECT_EQ(HtmlText(u"<b>Tom & \"Jerry's\"</b>"),
              QStringLiteral("&lt;b&gt;Tom &amp; &quot;Jerry&#39;s&quot;&lt;/b&gt;"));
    // ScriptHtml first HTML-escapes, turning the tag's '<' into &lt;, then script-escapes, so only
    // the inserted break tag carries \x3C; a lone newline also becomes a break.
    EXPECT_EQ(ScriptHtml(u"<img onerror=x>\nline", LineBreaks::HtmlBreak),
              QStringLiteral("&lt;img onerror=x&gt;\\x3Cbr />line"));
}

} // namespace
} // namespace pictrail
