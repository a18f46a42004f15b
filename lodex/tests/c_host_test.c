/* A host written in C: the header must stand on its own as C, and the decoder must work
 * through it. Decodes one full record at (6378137, 0, 0) and checks the outputs. */
#include "lodex.h"

#include <stdio.h>
#include <string.h>

struct Memory {
    const unsigned char *bytes;
    size_t size;
    size_t position;
};

static size_t readMemory(void *context, void *buffer, size_t count)
{
    struct Memory *memory = (struct Memory *)context;
    size_t left = memory->size - memory->position;
    size_t n = count < left ? count : left;
    memcpy(buffer, memory->bytes + memory->position, n);
    memory->position += n;
    return n;
}

int main(void)
{
    /* Week field 436, time of week 277261, X = 6378137 (0x00615299), Y = Z = 0. */
    static const unsigned char body[16] = {0xD1, 0xB4, 0x43, 0xB0, 0x52, 0x99, 0x00, 0x61,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    struct Memory memory = {body, sizeof body, 0};
    LodexInStream_S in = {&memory, readMemory};
    LodexState_S state;
    GpsTime_S time;
    double longitude = -1, latitude = -1, altitude = -1;
    uint16_t header = 0x402D;
    int read;

    memset(&state, 0, sizeof state);
    read = Decompress(get_data_type(header), &header, &in, &time, &state, &longitude, &latitude, &altitude);
    if (read != lodex_body_size(LODEX_RECORD_FULL) || state.x != 6378137 || state.speed != 45 || longitude != 0.0 ||
        latitude != 0.0 || altitude < -1e-6 || altitude > 1e-6 || time.year != 2008 || time.month != 1 ||
        time.day != 2 || time.hour != 5 || time.minute != 0 || time.second != 48.0f) {
        fprintf(stderr, "decoded %d bytes: x %d speed %u, %f %f %f, %u-%u-%u %u:%u:%f\n", read, (int)state.x,
                (unsigned)state.speed, longitude, latitude, altitude, time.year, time.month, time.day, time.hour,
                time.minute, (double)time.second);
        return 1;
    }
    return 0;
}
