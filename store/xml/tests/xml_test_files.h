#pragma once

#include "testsupport/testsupport.h"

#include <QString>

#include <filesystem>
#include <string>

namespace pictrail::testing {

// The bytes a description file has on disk: UTF-16 LE, optionally behind the mark FF FE.
inline std::string utf16Le(const QString &text, bool withMark = true)
{
    std::string bytes = withMark ? std::string("\xFF\xFE", 2) : std::string();
    for (const QChar unit : text) {
        bytes.push_back(static_cast<char>(unit.unicode() & 0xFF));
        bytes.push_back(static_cast<char>(unit.unicode() >> 8));
    }
    return bytes;
}

inline QString qPath(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

} // namespace pictrail::testing
