#pragma once

#include "lodex.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// An input stream over a byte vector that hands out at most `piece` bytes a read, the way a
// serial line or a slow file might.
struct ByteStream {
    explicit ByteStream(std::vector<std::uint8_t> data, std::size_t piece = SIZE_MAX)
        : bytes(std::move(data)), pieceSize(piece)
    {
    }

    LodexInStream_S stream() { return {this, &ByteStream::read}; }

    static std::size_t read(void *context, void *buffer, std::size_t count)
    {
        auto *self = static_cast<ByteStream *>(context);
        const std::size_t n = std::min({count, self->pieceSize, self->bytes.size() - self->position});
        if (n > 0)
            std::memcpy(buffer, self->bytes.data() + self->position, n);
        self->position += n;
        return n;
    }

    std::vector<std::uint8_t> bytes;
    std::size_t pieceSize;
    std::size_t position = 0;
};

inline void putWord(std::vector<std::uint8_t> &bytes, std::uint32_t word)
{
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word));
}

// The 16 body bytes of a full record.
inline std::vector<std::uint8_t> fullBody(std::uint32_t week10, std::uint32_t timeOfWeek, std::int32_t x,
                                          std::int32_t y, std::int32_t z)
{
    std::vector<std::uint8_t> body;
    putWord(body, (week10 & 0x3FF) | ((timeOfWeek & 0xF) << 12));
    putWord(body, (timeOfWeek >> 4) & 0xFFFF);
    for (const std::int32_t c : {x, y, z}) {
        putWord(body, static_cast<std::uint32_t>(c) & 0xFFFF);
        putWord(body, static_cast<std::uint32_t>(c) >> 16);
    }
    return body;
}

// The 6 body bytes of a compact record.
inline std::vector<std::uint8_t> compactBody(std::uint16_t v1, std::uint16_t v2, std::uint16_t v3)
{
    std::vector<std::uint8_t> body;
    putWord(body, v1);
    putWord(body, v2);
    putWord(body, v3);
    return body;
}
