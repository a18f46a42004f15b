#pragma once

#include <cstdint>

namespace pictrail {

// Chooses the interface language at start and installs it: the "DisplayLanguage" setting when it
// names one, else the system's; a stored 0 is written back as 0. Returns the language loaded
// (English when its file cannot be read). Call it before the first window is built.
std::uint16_t LoadStartUiLanguage();

} // namespace pictrail
