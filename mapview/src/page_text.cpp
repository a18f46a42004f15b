#include "mapview/page_text.h"

namespace pictrail {

QString ScriptString(QStringView text, LineBreaks breaks)
{
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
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
            escaped += QStringLiteral("\\x3C");
            break;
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
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            escaped += QStringLiteral("&amp;");
            break;
        case u'<':
            escaped += QStringLiteral("&lt;");
            break;
        case u'>':
            escaped += QStringLiteral("&gt;");
            break;
        case u'"':
            escaped += QStringLiteral("&quot;");
            break;
        case u'\'':
            escaped += QStringLiteral("&#39;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString ScriptHtml(QStringView text, LineBreaks breaks)
{
    return ScriptString(HtmlText(text), breaks);
}

} // namespace pictrail
