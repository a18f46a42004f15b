#pragma once

#include <string>

namespace pictrail {

// "0.1.0"
const char *PictrailVersion();
// The day the program was built, "YYYY-MM-DD" (SOURCE_DATE_EPOCH's day when it is set).
const char *PictrailBuildDate();
// What --version prints: "pictrail-cli 0.1.0 (built 2026-12-13)".
std::string VersionLine(const std::string &program);

} // namespace pictrail
