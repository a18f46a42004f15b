// lodex-convert LOGFILE: converts a raw logger log into the table and KML files, then says
// what the log holds.

#include "lodex.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kTrackGapSeconds = 3600;
constexpr std::int64_t kGpsWeekSeconds = 604800;

struct MemoryInput {
    const std::vector<std::uint8_t> &bytes;
    std::size_t position;
};

std::size_t readMemory(void *context, void *buffer, std::size_t count)
{
    auto *input = static_cast<MemoryInput *>(context);
    const std::size_t left = input->bytes.size() - input->position;
    const std::size_t n = count < left ? count : left;
    if (n > 0)
        std::memcpy(buffer, input->bytes.data() + input->position, n);
    input->position += n;
    return n;
}

std::string timeText(const GpsTime_S &time)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{time.year}, unsigned{time.month},
                  unsigned{time.day}, unsigned{time.hour}, unsigned{time.minute}, static_cast<unsigned>(time.second));
    return text;
}

struct TrackSummary {
    GpsTime_S first{};
    GpsTime_S last{};
    long records = 0;
};

// Decodes the log the way the program's track assembly does: a new track after a gap of
// more than an hour, and nothing from a record cut short by the end of the file.
std::vector<TrackSummary> summarize(const std::vector<std::uint8_t> &bytes)
{
    std::vector<TrackSummary> tracks;
    MemoryInput source{bytes, 0};
    LodexInStream_S in{&source, readMemory};
    LodexState_S state{};
    std::int64_t previous = 0;
    while (bytes.size() - source.position >= 2) {
        std::uint16_t header = static_cast<std::uint16_t>((bytes[source.position] << 8) | bytes[source.position + 1]);
        source.position += 2;
        if (header == LODEX_END_OF_LOG)
            break;
        const std::uint8_t type = get_data_type(header);
        const int expected = lodex_body_size(type);
        GpsTime_S time{};
        double longitude = 0.0;
        double latitude = 0.0;
        double altitude = 0.0;
        if (Decompress(type, &header, &in, &time, &state, &longitude, &latitude, &altitude) != expected)
            break;
        const std::int64_t now = (state.week + 1024) * kGpsWeekSeconds + state.timeOfWeek;
        if (tracks.empty() || now - previous > kTrackGapSeconds)
            tracks.push_back(TrackSummary{time, time, 0});
        tracks.back().last = time;
        ++tracks.back().records;
        previous = now;
    }
    return tracks;
}

int usage(std::FILE *to)
{
    std::fputs("usage: lodex-convert LOGFILE\n"
               "Converts a raw log read from the GPS logger into a text table (LOGFILEg) and a\n"
               "KML path (LOGFILEg.kml) in the current folder, and prints what the log holds.\n",
               to);
    return to == stdout ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return usage(stdout);
    if (argc != 2)
        return usage(stderr);

    const char *path = argv[1];
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        std::fprintf(stderr, "lodex-convert: cannot open %s: %s\n", path,
                     error ? error.message().c_str() : "not a file");
        return 1;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "lodex-convert: cannot open %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

    // The library reports nothing, so make sure its two files can be written here first.
    const std::string base = std::filesystem::path(path).filename().string();
    for (const std::string &output : {base + "g", base + "g.kml"}) {
        std::FILE *probe = std::fopen(output.c_str(), "ab");
        if (probe == nullptr) {
            std::fprintf(stderr, "lodex-convert: cannot write %s in the current folder: %s\n", output.c_str(),
                         std::strerror(errno));
            return 1;
        }
        std::fclose(probe);
    }

    DatalogDecompress(path);

    const std::vector<TrackSummary> tracks = summarize(bytes);
    long records = 0;
    for (const TrackSummary &track : tracks)
        records += track.records;

    std::printf("%s: %zu bytes, %ld records, %zu tracks\n", path, bytes.size(), records, tracks.size());
    if (!tracks.empty())
        std::printf("time range: %s to %s UTC\n", timeText(tracks.front().first).c_str(),
                    timeText(tracks.back().last).c_str());
    for (std::size_t i = 0; i < tracks.size(); ++i)
        std::printf("  track %zu: %s to %s, %ld records\n", i + 1, timeText(tracks[i].first).c_str(),
                    timeText(tracks[i].last).c_str(), tracks[i].records);
    std::printf("wrote %sg and %sg.kml\n", base.c_str(), base.c_str());
    return 0;
}
