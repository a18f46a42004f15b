// Feeds arbitrary bytes through the record decoder the way the program's download does,
// with a stream that hands out the bytes in pieces of a size the input chooses.

#include "lodex.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Replays a byte input as a log: the first byte picks a piece size and the rest is the log. The
// test function reads each two-byte header straight from PieceStream's buffer, then lets
// Decompress pull the body through PieceStream::read, so both advance the same position. It traps
// when a record reports more bytes than its type allows, when the position passes the end, or when
// any output is NaN. It stops at the end marker or a short body.
struct PieceStream {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t position;
    std::size_t piece;

    static std::size_t read(void *context, void *buffer, std::size_t count)
    {
        auto *self = static_cast<PieceStream *>(context);
        // n becomes the smallest of the bytes left, count and piece, so position never passes
        // size.
        std::size_t n = self->size - self->position;
        if (n > count)
            n = count;
        if (n > self->piece)
            n = self->piece;
        if (n > 0)
            std::memcpy(buffer, self->data + self->position, n);
        self->position += n;
        return n;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The piece size runs from 1 to 17: 17 covers a full 16-byte body in one call, while 1 makes
    // readFully loop byte by byte.
    PieceStream source{data + 1, size - 1, 0, static_cast<std::size_t>(data[0] % 17) + 1};
    LodexInStream_S in{&source, &PieceStream::read};
    LodexState_S state{};
    while (source.size - source.position >= 2) {
        std::uint16_t header =
            static_cast<std::uint16_t>((source.data[source.position] << 8) | source.data[source.position + 1]);
        source.position += 2;
        if (header == LODEX_END_OF_LOG)
            break;
        const std::uint8_t type = get_data_type(header);
        GpsTime_S time{};
        double longitude = 0.0;
        double latitude = 0.0;
        double altitude = 0.0;
        const int read = Decompress(type, &header, &in, &time, &state, &longitude, &latitude, &altitude);
        const int expected = lodex_body_size(type);
        if (read > expected || source.position > source.size)
            __builtin_trap();
        if (std::isnan(longitude) || std::isnan(latitude) || std::isnan(altitude))
            __builtin_trap();
        if (read != expected)
            break;
    }
    return 0;
}
