#pragma once

#include <QString>
#include <QStringView>

namespace pictrail {

// Names and texts come from the user and from other programs' files: an ampersand, a "<" or a
// stray control character in a track name would make the whole document unreadable to Google
// Earth and to every GPX reader, so every value is made safe before it goes into the markup.

// The text with the five XML special characters as entities and the characters XML 1.0 cannot
// carry at all (C0 controls other than tab, line feed and carriage return, U+FFFE, U+FFFF,
// unpaired surrogates) left out.
QString xmlEscaped(QStringView text);

// The text for the inside of one CDATA section: "]]>" would end the section early, so it is split
// across two sections; characters XML cannot carry are left out as above.
QString cdataSafe(QStringView text);

} // namespace pictrail
