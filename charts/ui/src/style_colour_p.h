#pragma once

#include <QColor>

#include <cstdint>

namespace pictrail {

// A style's colour as the project keeps it (0x00BBGGRR) as Qt has it.
inline QColor StyleColour(std::int32_t bgr)
{
    const auto value = static_cast<std::uint32_t>(bgr);
    return {static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF), static_cast<int>((value >> 16) & 0xFF)};
}

} // namespace pictrail
