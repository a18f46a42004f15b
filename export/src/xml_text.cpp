/*
 * Makes text fit for XML markup. forEachXmlPiece walks the UTF-16 text and passes on only what XML
 * 1.0 can carry: whole surrogate pairs, and single units that isXmlCharacter accepts. Lone
 * surrogate halves and forbidden controls are dropped. xmlEscaped turns the five markup characters
 * of each piece into entities. cdataSafe copies the pieces unchanged and then splits every "]]>"
 * across two CDATA sections.
 */
#include "xml_text.h"

namespace pictrail {

namespace {

// Holds for C0 controls and BMP code units; surrogates are sorted out by forEachXmlPiece before
// this is asked.
bool isXmlCharacter(char16_t c)
{
    if (c < 0x20)
        return c == u'\t' || c == u'\n' || c == u'\r';
    return c != 0xFFFE && c != 0xFFFF;
}

// Calls `put` with each piece of `text` that XML can carry: a character, or a whole surrogate pair.
template <class Put>
void forEachXmlPiece(QStringView text, Put &&put)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
                put(text.mid(i, 2));
                ++i;
            }
            // A high surrogate without a low one after it is dropped on its own; the next unit is
            // examined in the following round.
            continue;
        }
        if (QChar::isLowSurrogate(c) || !isXmlCharacter(c))
            continue;
        put(text.mid(i, 1));
    }
}

} // namespace

QString xmlEscaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    forEachXmlPiece(text, [&out](QStringView piece) {
        // Only the first unit is tested, and a surrogate pair never matches a special character,
        // so pairs are copied as they are.
        switch (piece.front().unicode()) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&apos;";
            break;
        default:
            out += piece;
        }
    });
    return out;
}

QString cdataSafe(QStringView text)
{
    QString out;
    out.reserve(text.size());
    forEachXmlPiece(text, [&out](QStringView piece) { out += piece; });
    // "]]>" becomes "]]" closing one section and ">" opening the next.
    out.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    return out;
}

} // namespace pictrail
