#pragma once

#include <QByteArrayView>
#include <QString>

#include <initializer_list>

namespace pictrail {

// Writes the parts one after another into `file`. The file is written beside its place and
// renamed over it only when complete, so a failed export leaves the old file or none, never half
// a file. False when it cannot be written.
bool saveWholeFile(const QString &file, std::initializer_list<QByteArrayView> parts);

// The byte order mark that opens our UTF-8 documents.
inline constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF", 3);

} // namespace pictrail
