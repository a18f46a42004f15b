// lodex-convert LOGFILE: converts a raw logger log into the table and KML files, then says
// what the log holds.

#include "lodex.h"

#include "cmdline/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

namespace fs = std::filesystem;

// summarize starts a new track when GPS time jumps by more than this; a gap of exactly 3600 s
// stays in the old track.
constexpr std::int64_t kTrackGapSeconds = 3600;
// Seconds in one GPS week, used to turn week and time of week into one running count.
constexpr std::int64_t kGpsWeekSeconds = 604800;

struct MemoryInput {
    // Held by reference, so the vector must outlive this struct.
    const std::vector<std::uint8_t> &bytes;
    // Shared with summarize, which reads each two-byte header itself and moves past it before the
    // decoder reads the body.
    std::size_t position;
};

std::size_t readMemory(void *context, void *buffer, std::size_t count)
{
    auto *input = static_cast<MemoryInput *>(context);
    // position only ever grows by n, so it never passes the size and this subtraction cannot wrap.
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
    // The cast truncates the seconds and does not round them, so 48.5 prints as 48.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{time.year}, unsigned{time.month},
                  unsigned{time.day}, unsigned{time.hour}, unsigned{time.minute}, static_cast<unsigned>(time.second));
    return text;
}

struct TrackSummary {
    GpsTime_S first{};
    GpsTime_S last{};
    long records = 0;
};

struct LogSummary {
    std::vector<TrackSummary> tracks;
    long records = 0;
    std::size_t decodedBytes = 0; // the records' bytes, up to the end mark or a record cut short
    // Set only when the end-of-log header was met; main uses it to say why bytes are left over.
    bool endMark = false;
};

// Decodes the log the way the program's track assembly does: a new track after a gap of
// more than an hour, and nothing from a record cut short by the end of the file.
LogSummary summarize(const std::vector<std::uint8_t> &bytes)
{
    LogSummary summary;
    std::vector<TrackSummary> &tracks = summary.tracks;
    MemoryInput source{bytes, 0};
    LodexInStream_S in{&source, readMemory};
    LodexState_S state{};
    std::int64_t previous = 0;
    // A header needs two bytes, so a single trailing byte ends the loop and counts as left over.
    while (bytes.size() - source.position >= 2) {
        // Headers are big-endian: the first byte is the high half.
        std::uint16_t header = static_cast<std::uint16_t>((bytes[source.position] << 8) | bytes[source.position + 1]);
        source.position += 2;
        if (header == LODEX_END_OF_LOG) {
            summary.endMark = true;
            break;
        }
        const std::uint8_t type = get_data_type(header);
        const int expected = lodex_body_size(type);
        GpsTime_S time{};
        double longitude = 0.0;
        double latitude = 0.0;
        double altitude = 0.0;
        // A count other than the body size means the file ended inside the record, so decoding
        // stops and that record adds nothing.
        if (Decompress(type, &header, &in, &time, &state, &longitude, &latitude, &altitude) != expected)
            break;
        // The week is offset by 1024, as in the library's time conversion, so the count keeps
        // growing across weeks; week 436 at 100 s gives 1460 * 604800 + 100.
        const std::int64_t now = (state.week + 1024) * kGpsWeekSeconds + state.timeOfWeek;
        // Time going backwards gives a negative difference and stays in the current track; only a
        // forward jump of more than an hour splits it.
        if (tracks.empty() || now - previous > kTrackGapSeconds)
            tracks.push_back(TrackSummary{time, time, 0});
        tracks.back().last = time;
        ++tracks.back().records;
        ++summary.records;
        // Updated only after a whole record, so decodedBytes ends at the last record that decoded
        // fully.
        summary.decodedBytes = source.position;
        previous = now;
    }
    return summary;
}

std::string reasonOf(int error)
{
    return std::strerror(error);
}

// Where an output goes: the file itself, or the regular file a link at its name leads to. Devices, pipes,
// folders and links that lead nowhere are refused, so that replacing the output never replaces them.
bool resolveOutput(const fs::path &name, fs::path *target, std::string *why)
{
    std::error_code error;
    // symlink_status examines the name itself, not its target, so a link is seen as a link.
    const fs::file_status status = fs::symlink_status(name, error);
    // A name that cannot be examined or does not exist yet is used as given.
    if (error || !fs::exists(status)) {
        *target = name;
        return true;
    }
    // canonical follows the whole chain of links and fails if it ends at nothing.
    const fs::path resolved = fs::is_symlink(status) ? fs::canonical(name, error) : name;
    if (error) {
        *why = "it is a link that leads nowhere";
        return false;
    }
    // Checked on the resolved path, so a link to a device or a folder is refused like the device
    // or folder itself.
    if (!fs::is_regular_file(fs::status(resolved, error)) || error) {
        *why = resolved.string() + " is not a regular file";
        return false;
    }
    *target = resolved;
    return true;
}

// Flushes a file the library wrote to the disk; false with the reason when that fails.
bool flushToDisk(const fs::path &file, std::string *why)
{
    // The descriptor is opened only to call fsync on it, and it is closed on every path.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *why = reasonOf(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        *why = reasonOf(errno);
        return false;
    }
    return true;
}

// Puts `staged` in the place of `target` at once: renamed over it, or, on another file system, copied
// beside it, flushed and renamed there.
bool replaceWith(const fs::path &staged, const fs::path &target, std::string *why)
{
    // rename replaces the target in one step when both paths are on the same file system.
    if (::rename(staged.c_str(), target.c_str()) == 0)
        return true;
    // EXDEV means the staging folder is on another file system; any other failure is reported.
    if (errno != EXDEV) {
        *why = reasonOf(errno);
        return false;
    }
    fs::path beside = target;
    // mkstemp replaces the six X's with a unique suffix, so the copy lands in the target's folder
    // and can be renamed over it in one step.
    beside += ".lodex-XXXXXX";
    std::string name = beside.string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        *why = reasonOf(errno);
        return false;
    }
    ::close(fd);
    std::error_code error;
    fs::copy_file(staged, name, fs::copy_options::overwrite_existing, error);
    // The order matters: the flush runs only after a good copy, and the rename only after a good
    // flush.
    if (error || !flushToDisk(name, why) || ::rename(name.c_str(), target.c_str()) != 0) {
        // A failed flush has already filled why; otherwise the failed rename left its reason in
        // errno.
        if (error)
            *why = error.message();
        else if (why->empty())
            *why = reasonOf(errno);
        // The partial copy is removed so that no temporary file stays beside the target.
        fs::remove(name, error);
        return false;
    }
    return true;
}

std::size_t lineCount(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    // Counts LF bytes; every table line ends in CR LF, so each line adds one.
    return static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

bool endsWith(const fs::path &file, const std::string &tail)
{
    // Opened at the end, so tellg gives the size without reading the file.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    // A file that could not be opened, or is shorter than the tail, counts as not ending with it.
    if (!in || size < static_cast<std::streamoff>(tail.size()))
        return false;
    in.seekg(size - static_cast<std::streamoff>(tail.size()));
    std::string end(tail.size(), '\0');
    in.read(end.data(), static_cast<std::streamsize>(end.size()));
    return in && end == tail;
}

// A folder of this run beside the outputs, removed with what is left in it.
class StagingFolder {
public:
    StagingFolder()
    {
        std::string name = ".lodex-convert-XXXXXX";
        // mkdtemp fills in the X's and creates the folder in the current directory; on failure the
        // path stays empty, which main checks.
        if (::mkdtemp(name.data()) != nullptr)
            m_path = fs::absolute(name);
    }
    ~StagingFolder()
    {
        std::error_code error;
        if (!m_path.empty())
            fs::remove_all(m_path, error);
    }
    // Copies are refused so that only one owner removes the folder.
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;
    const fs::path &path() const { return m_path; }

private:
    fs::path m_path;
};

} // namespace

int main(int argc, char **argv)
{
    CLI::App app("Converts a raw log read from the GPS logger into a text table (LOGFILEg) and a KML path "
                 "(LOGFILEg.kml) in the current folder, and prints what the log holds.",
                 "lodex-convert");
    pictrail::cmdline::SetUpProgram(app);
    std::string logFile;
    app.add_option("LOGFILE", logFile, "the raw log, as read from the logger")->required();
    if (const std::optional<int> code = pictrail::cmdline::Parse(app, argc, argv))
        return *code;

    const char *path = logFile.c_str();
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        std::fprintf(stderr, "lodex-convert: cannot open %s: %s\n", path,
                     error ? error.message().c_str() : "not a file");
        return 1;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "lodex-convert: cannot open %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    // The whole log is read into memory once and used for the summary and for the byte counts
    // printed at the end.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

    // The library writes its two files into the current folder and reports nothing: it writes them into a
    // folder of this run here, where they are checked whole before they replace the outputs.
    const LogSummary summary = summarize(bytes);
    // Only the input's file name is kept; the outputs get g and g.kml added and belong in the
    // current folder.
    const std::string base = fs::path(path).filename().string();
    const std::string outputs[] = {base + "g", base + "g.kml"};
    fs::path targets[2];
    for (int i = 0; i < 2; ++i) {
        std::string why;
        // Both names are checked before anything is written, so a refusal ends the run with
        // nothing changed.
        if (!resolveOutput(outputs[i], &targets[i], &why)) {
            std::fprintf(stderr, "lodex-convert: will not write %s: %s\n", outputs[i].c_str(), why.c_str());
            return 1;
        }
    }
    const StagingFolder staging;
    // Made absolute before the folder change, since a relative input path would no longer resolve
    // from inside the staging folder.
    const fs::path input = fs::absolute(path);
    const fs::path here = fs::current_path(error);
    // A staging folder that could not be made, an unknown current folder or a failed folder change
    // all end the run before the library writes anything.
    if (staging.path().empty() || error || ::chdir(staging.path().c_str()) != 0) {
        std::fprintf(stderr, "lodex-convert: cannot write in the current folder: %s\n", std::strerror(errno));
        return 1;
    }
    // The library writes its outputs into the current folder, which is the staging folder at this
    // point.
    DatalogDecompress(input.c_str());
    if (::chdir(here.c_str()) != 0) {
        std::fprintf(stderr, "lodex-convert: cannot return to %s: %s\n", here.c_str(), std::strerror(errno));
        return 1;
    }
    const fs::path table = staging.path() / outputs[0];
    const fs::path kml = staging.path() / outputs[1];
    std::string why;
    // The table must hold the header line plus one line per record counted by summarize, and the
    // KML must end with its closing tag.
    const bool whole = lineCount(table) == 1 + static_cast<std::size_t>(summary.records) && endsWith(kml, "</kml>");
    // why is still empty when whole is false, so the message then falls back to a fixed text.
    if (!whole || !flushToDisk(table, &why) || !flushToDisk(kml, &why)) {
        std::fprintf(stderr, "lodex-convert: could not write %s and %s in the current folder: %s\n", outputs[0].c_str(),
                     outputs[1].c_str(), whole ? why.c_str() : "the disk took only part of them");
        return 1;
    }
    for (int i = 0; i < 2; ++i) {
        // Targets are the resolved paths, so a link at an output name is kept and the regular file
        // it leads to is replaced.
        if (!replaceWith(staging.path() / outputs[i], targets[i], &why)) {
            std::fprintf(stderr, "lodex-convert: could not write %s: %s\n", targets[i].c_str(), why.c_str());
            return 1;
        }
    }

    const std::vector<TrackSummary> &tracks = summary.tracks;
    std::printf("%s: %zu bytes, %ld records, %zu tracks\n", path, bytes.size(), summary.records, tracks.size());
    // decodedBytes stops at the last whole record, so an end mark, anything after it, or a cut
    // record all count as left over.
    const std::size_t leftOver = bytes.size() - summary.decodedBytes;
    if (leftOver > 0)
        std::printf("%zu of the bytes hold no record (%s)\n", leftOver,
                    summary.endMark ? "after the end of the log" : "a record cut short at the end of the file");
    if (!tracks.empty())
        std::printf("time range: %s to %s UTC\n", timeText(tracks.front().first).c_str(),
                    timeText(tracks.back().last).c_str());
    for (std::size_t i = 0; i < tracks.size(); ++i)
        std::printf("  track %zu: %s to %s, %ld records\n", i + 1, timeText(tracks[i].first).c_str(),
                    timeText(tracks[i].last).c_str(), tracks[i].records);
    std::printf("wrote %s and %s\n", outputs[0].c_str(), outputs[1].c_str());
    return 0;
}
