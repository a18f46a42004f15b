#pragma once

#include <QString>
#include <QStringView>

namespace pictrail {

// What a line break in a text becomes inside the page.
enum class LineBreaks { HtmlBreak, Blank };

// The body of a double-quoted script string holding `text`: carriage returns dropped, line feeds as
// the chosen break, a double quote as \" and a backslash as \\. So that no text can close the script
// element or end the string early, "<" is written as \x3C and U+2028/U+2029 as \u2028/\u2029.
QString ScriptString(QStringView text, LineBreaks breaks);

// `text` as HTML: & < > " and ' as entities, so names, titles and paths show as written and
// never become markup.
QString HtmlText(QStringView text);

// A text the user wrote shown in a balloon: HTML-escaped, then put into a script string.
QString ScriptHtml(QStringView text, LineBreaks breaks);

} // namespace pictrail
