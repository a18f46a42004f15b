// The library's stand-alone side: whole-file conversion, its KML writer, the time-out test
// and the version label.

#include "lodex.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

// The host's message hook, when the host defines one; a weak reference keeps it optional.
#pragma weak LodexShowMessage

namespace {

// Converts a raw log into a text table and a KML path. It reads each header itself and lets
// Decompress read each body through a FileInput stream that is bounded by the file length, and one
// LodexState_S carries across all records. The KML writers and tableLine format numbers with
// std::to_chars, independent of the locale. TIMEOUT_METHOD reports through the host's weak message
// hook or standard error, and Set hands the version label to a window callback.
constexpr std::string_view kVersionLabel = "Lodex 0.3.4";
constexpr std::string_view kTimeoutMessage = "Timeout: GPS device no response.";
// Only a difference of strictly more than this many milliseconds times out; exactly 7000 returns
// false.
constexpr uint32_t kTimeoutMs = 7000;

constexpr std::string_view kKmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                      "<kml xmlns=\"http://earth.google.com/kml/2.1\">\r\n"
                                      "<Placemark>\r\n"
                                      "  <styleUrl>#lineStyle</styleUrl>\r\n"
                                      "   <description>Plot Your Traveling Path</description>\r\n"
                                      "  <name>Trajectory</name>\r\n"
                                      "<visibility>1</visibility>\r\n"
                                      "  <open>0</open>\r\n"
                                      "  <Style>\r\n"
                                      "    <LineStyle>\r\n"
                                      "      <color>ff0000ff</color>\r\n"
                                      "    </LineStyle>\r\n"
                                      "    <PolyStyle>\r\n"
                                      "      <color>7f00ffff</color>\r\n"
                                      "    </PolyStyle>\r\n"
                                      "  </Style>\r\n"
                                      "  <LineString>\r\n"
                                      "    <extrude>1</extrude>\r\n"
                                      "    <tessellate>1</tessellate>\r\n"
                                      "    <coordinates>\r\n";

constexpr std::string_view kKmlTail = "    </coordinates>\r\n  </LineString>\r\n</Placemark>\r\n</kml>";

constexpr std::string_view kTableHeader =
    "WNO TOW Time Date DECEF_X DECEF_Y DECEF_Z ECEF_X ECEF_Y ECEF_Z Speed Longitude Latitude Altitude\r\n";

void writeText(LodexOutStream_S *out, std::string_view text)
{
    // A null stream or callback drops the text, and short writes are not retried.
    if (out != nullptr && out->write != nullptr)
        out->write(out->context, text.data(), text.size());
}

// printf's "%.<precision>f" without the process locale: a host that switched to a
// decimal-comma locale must still get points in the files.
void appendFixed(std::string &text, double value, int precision)
{
    // 400 characters hold the longest fixed rendering of a double: about 309 integer digits plus
    // sign, point and the up to 6 decimals used here.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    text.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

void appendInt(std::string &text, long long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

std::size_t writeToFile(void *context, const void *bytes, std::size_t count)
{
    auto *file = static_cast<std::FILE *>(context);
    // A file that failed to open takes 0 bytes, so a missing output file only loses its own text.
    return file != nullptr ? std::fwrite(bytes, 1, count, file) : 0;
}

// Reads the body of a record from the input file, never past the bytes still to convert.
struct FileInput {
    std::FILE *file;
    // Bytes of the file not yet read: it starts at the file length and only decreases.
    long remaining;
};

std::size_t readFromFile(void *context, void *buffer, std::size_t count)
{
    auto *input = static_cast<FileInput *>(context);
    // A negative remainder counts as none, so it is never converted to a huge size_t.
    const std::size_t allowed = input->remaining < 0 ? 0 : static_cast<std::size_t>(input->remaining);
    const std::size_t got = std::fread(buffer, 1, count < allowed ? count : allowed, input->file);
    input->remaining -= static_cast<long>(got);
    return got;
}

std::string outputBaseName(const char *path)
{
    std::string_view name(path);
#if defined(_WIN32)
    const auto slash = name.find_last_of("/\\:");
#else
    const auto slash = name.rfind('/');
#endif
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // Keeps only the final path component and appends g, so "logs/track.bin" gives "track.bing";
    // on Windows a drive colon also ends the directory part.
    return std::string(name) + "g";
}

// Builds one row in kTableHeader's column order: full week, time of week, h:m:s, month/day/year,
// the compact deltas, the coordinates, speed, then longitude, latitude and altitude with four
// decimals.
std::string tableLine(const LodexState_S &state, const GpsTime_S &time, double longitude, double latitude,
                      double altitude)
{
    std::string line;
    line.reserve(128);
    auto field = [&line](long long value, char separator) {
        appendInt(line, value);
        line += separator;
    };
    // The state keeps the 10-bit week, so 1024 is added here, matching what Decompress passes to
    // the time conversion.
    field(state.week + 1024, ' ');
    field(state.timeOfWeek, ' ');
    field(time.hour, ':');
    field(time.minute, ':');
    appendFixed(line, time.second, 0);
    line += ' ';
    field(time.month, '/');
    field(time.day, '/');
    field(time.year, ' ');
    field(state.dx, ' ');
    field(state.dy, ' ');
    field(state.dz, ' ');
    field(state.x, ' ');
    field(state.y, ' ');
    field(state.z, ' ');
    field(state.speed, ' ');
    appendFixed(line, longitude, 4);
    line += ' ';
    appendFixed(line, latitude, 4);
    line += ' ';
    appendFixed(line, altitude, 4);
    line += "\r\n";
    return line;
}

} // namespace

extern "C" {

void write_kml_ini(LodexOutStream_S *out)
{
    writeText(out, kKmlHead);
}

void write_kml_path(LodexOutStream_S *out, double longitude, double latitude)
{
    // Each point is indented six spaces and written as longitude,latitude,2 with six decimals, so
    // 121.5 and 25.03 give "121.500000,25.030000,2".
    std::string line = "      ";
    appendFixed(line, longitude, 6);
    line += ',';
    appendFixed(line, latitude, 6);
    line += ",2\r\n";
    writeText(out, line);
}

void write_kml_end(LodexOutStream_S *out)
{
    writeText(out, kKmlTail);
}

void DatalogDecompress(const char *path)
{
    if (path == nullptr)
        return;
    std::FILE *input = std::fopen(path, "rb");
    if (input == nullptr)
        return;
    // The length bounds every read through FileInput; if it cannot be measured or the file cannot
    // be rewound, no output file is created.
    long length = -1;
    if (std::fseek(input, 0, SEEK_END) == 0)
        length = std::ftell(input);
    if (length < 0 || std::fseek(input, 0, SEEK_SET) != 0) {
        std::fclose(input);
        return;
    }

    const std::string tableName = outputBaseName(path);
    const std::string kmlName = tableName + ".kml";
    // Both outputs go to the working folder and replace any existing file; either one may fail to
    // open while the other is still written.
    std::FILE *table = std::fopen(tableName.c_str(), "wb");
    std::FILE *kml = std::fopen(kmlName.c_str(), "wb");
    LodexOutStream_S kmlOut{kml, writeToFile};
    if (table != nullptr)
        std::fwrite(kTableHeader.data(), 1, kTableHeader.size(), table);

    FileInput source{input, length};
    LodexInStream_S in{&source, readFromFile};
    LodexState_S state{};
    bool first = true;
    for (;;) {
        std::uint8_t headerBytes[2];
        if (readFromFile(&source, headerBytes, 2) != 2)
            break;
        std::uint16_t header = static_cast<std::uint16_t>((headerBytes[0] << 8) | headerBytes[1]);
        if (header == LODEX_END_OF_LOG)
            break;
        const std::uint8_t type = get_data_type(header);
        const int expected = lodex_body_size(type);
        GpsTime_S time{};
        double longitude = 0.0;
        double latitude = 0.0;
        double altitude = 0.0;
        // For a non-position record both sides are 0, so the loop still writes a KML point and a
        // table row from the unchanged state, repeating the previous position.
        if (Decompress(type, &header, &in, &time, &state, &longitude, &latitude, &altitude) != expected)
            break; // the file ends inside this record
        // The KML head is written only once the first whole record has arrived.
        if (first) {
            write_kml_ini(&kmlOut);
            first = false;
        }
        write_kml_path(&kmlOut, longitude, latitude);
        if (table != nullptr) {
            const std::string line = tableLine(state, time, longitude, latitude, altitude);
            std::fwrite(line.data(), 1, line.size(), table);
        }
    }
    write_kml_end(&kmlOut);

    std::fclose(input);
    if (table != nullptr)
        std::fclose(table);
    if (kml != nullptr)
        std::fclose(kml);
}

bool TIMEOUT_METHOD(uint32_t startMs, uint32_t nowMs)
{
    // Unsigned subtraction: start 4294967000 and now 200 differ by 496, so there is no time-out;
    // start 5000 and now 4000 differ by 4294966296, which is a time-out.
    if (static_cast<uint32_t>(nowMs - startMs) <= kTimeoutMs)
        return false;
    // The weak reference is null when no host defines the hook, and the message then goes to
    // standard error.
    if (&LodexShowMessage != nullptr) {
        LodexShowMessage(kTimeoutMessage.data());
    } else {
        std::fprintf(stderr, "%s\n", kTimeoutMessage.data());
        std::fflush(stderr);
    }
    return true;
}

void Set(LodexWindow_S *window)
{
    if (window != nullptr && window->setText != nullptr)
        window->setText(window->context, kVersionLabel.data());
}

} // extern "C"
