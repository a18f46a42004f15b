/*
 * Escapes text for the map pages: HtmlText makes it safe as HTML element text or as a quoted
 * attribute value, ScriptString makes it safe inside a double-quoted script string placed in an
 * HTML page, and ScriptHtml applies both in that order.
 */
#include "mapview/page_text.h"

namespace pictrail {

QString ScriptString(QStringView text, LineBreaks breaks)
{
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        // Carriage returns are dropped, so "\r\n" gives one break, the same as "\n".
        case u'\r':
            break;
        case u'\n':
            escaped += breaks == LineBreaks::HtmlBreak ? QStringLiteral("\\x3Cbr />") : QStringLiteral(" ");
            break;
        case u'"':
            escaped += QStringLiteral("\\\"");
            break;
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'<':
            // Written as an escape so "</script>" in the text cannot end the page's script
            // element; the script still reads it as "<".
            escaped += QStringLiteral("\\x3C");
            break;
        // These two characters end a string literal in older script engines, so they are escaped
        // as well.
        case 0x2028:
            escaped += QStringLiteral("\\u2028");
            break;
        case 0x2029:
            escaped += QStringLiteral("\\u2029");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString HtmlText(QStringView text)
{
    // Qt's escaping leaves the single quote, which would end a single-quoted attribute.
    return text.toString().toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;"));
}

QString ScriptHtml(QStringView text, LineBreaks breaks)
{
    return ScriptString(HtmlText(text), breaks);
}

} // namespace pictrail
