/*
 * Lodex: decoder for the compressed track log of the GPS data logger.
 *
 * Plain C interface. The library keeps no state between calls: every buffer, stream and
 * decoder state belongs to the caller.
 */
#ifndef LODEX_H
#define LODEX_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(LODEX_BUILDING)
#    define LODEX_API __declspec(dllexport)
#  else
#    define LODEX_API __declspec(dllimport)
#  endif
#elif defined(LODEX_BUILDING)
#  define LODEX_API __attribute__((visibility("default")))
#else
#  define LODEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A UTC calendar date and time as the decoder delivers it. */
typedef struct GpsTime_S {
    uint16_t year;  /* four digits */
    uint16_t month; /* 1 to 12 */
    uint16_t day;   /* 1 to 31 */
    uint8_t hour;   /* 0 to 23 */
    uint8_t minute; /* 0 to 59 */
    float second;   /* 0 up to but not including 60, with its fraction */
} GpsTime_S;

/* What compact records are relative to. Zero it before the first record of a stream and
 * pass the same state to every record of that stream. */
typedef struct LodexState_S {
    int32_t week;           /* 10-bit GPS week of the last full record */
    uint32_t timeOfWeek;    /* seconds */
    uint16_t lastIncrement; /* time-of-week increment of the last compact record */
    int32_t x, y, z;        /* earth-centred earth-fixed coordinates, metres */
    int16_t dx, dy, dz;     /* deltas of the last compact record, 0 after a full record */
    uint16_t speed;         /* speed field of the last position record */
} LodexState_S;

/* Record types returned by get_data_type. */
enum {
    LODEX_RECORD_OTHER = 0,  /* not a position record: the 2-byte header alone */
    LODEX_RECORD_FULL = 1,   /* 18 bytes, header included */
    LODEX_RECORD_COMPACT = 2 /* 8 bytes, header included */
};

/* Bytes that follow the header of each record type. */
enum { LODEX_FULL_BODY = 16, LODEX_COMPACT_BODY = 6 };

/* Bytes after the header of a record of the given type: what Decompress returns when the
 * whole record arrived. */
static inline int lodex_body_size(uint8_t type)
{
    return type == LODEX_RECORD_FULL ? LODEX_FULL_BODY : type == LODEX_RECORD_COMPACT ? LODEX_COMPACT_BODY : 0;
}

/* The header word that marks the end of the written log (erased flash). */
enum { LODEX_END_OF_LOG = 0xFFFF };

/* The byte stream the decoder reads a record's body from. `read` delivers up to `count`
 * bytes into `buffer` and returns how many it delivered; 0 means the stream has ended. */
typedef struct LodexInStream_S {
    void *context;
    size_t (*read)(void *context, void *buffer, size_t count);
} LodexInStream_S;

/* The byte sink the KML writer functions write to. */
typedef struct LodexOutStream_S {
    void *context;
    size_t (*write)(void *context, const void *bytes, size_t count);
} LodexOutStream_S;

/* A window whose text `Set` replaces. */
typedef struct LodexWindow_S {
    void *context;
    void (*setText)(void *context, const char *text);
} LodexWindow_S;

/* Record type of a big-endian header word: only bits 15 and 14 are looked at. */
LODEX_API uint8_t get_data_type(uint32_t header);

/* Reads the body of one record from `in`, updates `state`, and writes the state's time and
 * position. Returns the number of body bytes read: 16 for a full record, 6 for a compact
 * one, 0 for any other type. A smaller number means the stream ended inside the record; the
 * state is then left unchanged and the record must not be used. `header` is scratch
 * storage: its value afterwards is not defined. */
LODEX_API int Decompress(uint8_t type, uint16_t *header, LodexInStream_S *in, GpsTime_S *time, LodexState_S *state,
                         double *longitude, double *latitude, double *altitude);

/* Converts a full GPS week and a time of week in seconds to a UTC calendar time, with the
 * fixed GPS-minus-UTC offset of 13 seconds. */
LODEX_API void convert_gps_time_to_utc(int16_t week, double timeOfWeek, GpsTime_S *time);

/* Converts a whole raw log file into a text table ("<name>g") and a KML path
 * ("<name>g.kml") in the current working folder. Reports nothing. */
LODEX_API void DatalogDecompress(const char *path);

LODEX_API void write_kml_ini(LodexOutStream_S *out);
LODEX_API void write_kml_path(LodexOutStream_S *out, double longitude, double latitude);
LODEX_API void write_kml_end(LodexOutStream_S *out);

/* True, after showing "Timeout: GPS device no response.", when more than 7000 ms lie
 * between `startMs` and `nowMs` (unsigned difference, so a wrapped clock times out). */
LODEX_API bool TIMEOUT_METHOD(uint32_t startMs, uint32_t nowMs);

/* Sets the window's text to the library's version label. */
LODEX_API void Set(LodexWindow_S *window);

/*
 * Message hook. A host that wants TIMEOUT_METHOD's message in its own user interface
 * defines this function (with C linkage, visible to the dynamic linker); the library then
 * calls it instead of writing the text to standard error. It is not exported by the library.
 */
void LodexShowMessage(const char *text);

#ifdef __cplusplus
}
#endif

#endif /* LODEX_H */
