// Decoding a full logger (256 sectors, 1 MiB) in memory, beside a plain copy of the same
// buffer as the floor no decoder can beat.

#include "bench_support.h"
#include "lodex.h"
#include "logsim/record_encoder.h"
#include "logsim/sample_trip.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace pictrail;
using namespace pictrail::bench;

// The cap on the encoded log: 256 sectors of logsim::kSectorSize bytes each, the size of a full
// logger.
constexpr std::size_t kFullLog = 256 * logsim::kSectorSize;

// Built on the first call only, through the function-local static, so both benchmarks share one
// buffer and neither pays for encoding inside its timed loop.
const std::vector<std::uint8_t> &fullLog()
{
    static const std::vector<std::uint8_t> log = [] {
        logsim::RecordEncoder encoder;
        for (const logsim::LogFix_S &fix : logsim::FullLoggerFixes(TicksFromCalendar(2018, 5, 3, 0, 0, 0))) {
            // Appending stops as soon as fewer than 18 bytes would be left under the cap before
            // the next fix, so the encoded bytes never pass kFullLog.
            if (encoder.bytes().size() + 18 > kFullLog)
                break;
            encoder.append(fix);
        }
        // The sector image is returned rather than the raw bytes, so the decoder meets the buffer
        // laid out as the logger's sectors.
        return encoder.sectorImage();
    }();
    return log;
}

// Adapts a byte range to the read callback of LodexInStream_S: the context pointer is the
// MemoryStream itself and position advances through data as bytes are read.
struct MemoryStream {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t position = 0;

    static std::size_t read(void *context, void *buffer, std::size_t count)
    {
        auto *self = static_cast<MemoryStream *>(context);
        // Clamps the request to what remains, so a read at the end copies and returns 0, and
        // position never passes size.
        const std::size_t n = std::min(count, self->size - self->position);
        std::memcpy(buffer, self->data + self->position, n);
        self->position += n;
        return n;
    }
};

// Each iteration builds a fresh stream, decoder state and outputs, so every pass decodes the whole
// log from its first byte.
void DecodeFullLog(benchmark::State &state)
{
    const std::vector<std::uint8_t> &log = fullLog();
    std::int64_t records = 0;
    for (auto _ : state) {
        MemoryStream source{log.data(), log.size()};
        LodexInStream_S in{&source, &MemoryStream::read};
        LodexState_S decoder{};
        GpsTime_S time{};
        double longitude = 0.0;
        double latitude = 0.0;
        double altitude = 0.0;
        // The loop reads each 2-byte header itself, high byte first (bytes 0x12 0x34 give 0x1234),
        // from the same buffer the stream reads. It steps position past the header so Decompress
        // pulls only the record body through in. It stops with fewer than 2 bytes left or at the
        // end-of-log marker.
        while (source.size - source.position >= 2) {
            std::uint16_t header = static_cast<std::uint16_t>((log[source.position] << 8) | log[source.position + 1]);
            source.position += 2;
            if (header == LODEX_END_OF_LOG)
                break;
            Decompress(get_data_type(header), &header, &in, &time, &decoder, &longitude, &latitude, &altitude);
            // Marks the decoded values as used, so the compiler cannot drop the decoding whose
            // results nothing else reads.
            benchmark::DoNotOptimize(longitude);
            benchmark::DoNotOptimize(time);
            ++records;
        }
    }
    // Counts the full buffer on every iteration, the same measure CopyFullLog reports, so the two
    // throughputs compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
    // records is summed over all iterations: kIsRate turns it into records per second, and
    // dividing by the iteration count gives the records in one log.
    state.counters["records"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
    state.counters["records_per_log"] =
        benchmark::Counter(static_cast<double>(records) / static_cast<double>(state.iterations()));
}

// The floor: the destination is allocated outside the loop so only the memcpy is timed, and
// ClobberMemory keeps the copy from being optimised away.
void CopyFullLog(benchmark::State &state)
{
    const std::vector<std::uint8_t> &log = fullLog();
    std::vector<std::uint8_t> copy(log.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), log.data(), log.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

} // namespace

BENCHMARK(DecodeFullLog)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyFullLog)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    BenchCommandLine commandLine(
        "bench-lodex-decode",
        "Decoding a full logger (256 sectors, 1 MiB) in memory with Lodex, beside a plain copy of the same "
        "buffer as the floor no decoder can beat.\n"
        "No goal: the ratio is reported. Takes about 5 seconds.");
    if (const std::optional<int> exitCode = commandLine.parse(argc, argv, true))
        return *exitCode;
    // An empty result means the benchmarks could not be run or their times read; the run then
    // exits with 2.
    const auto times = runGoogleBenchmarks(commandLine);
    if (!times)
        return 2;
    // The ratio is printed only when both benchmarks have a time in the results.
    if (times->count("DecodeFullLog") != 0 && times->count("CopyFullLog") != 0) {
        const double decode = times->at("DecodeFullLog").milliseconds;
        const double copy = times->at("CopyFullLog").milliseconds;
        commandLine.summarise("decoding a full logger (1 MiB)", decode, "ms", "memcpy of the buffer", copy);
    }
    return 0;
}
