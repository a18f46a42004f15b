// Writes the bundled sample log: the sample trip encoded as the logger keeps it in flash.

#include "logsim/record_encoder.h"
#include "logsim/sample_trip.h"

#include <cstdio>
#include <fstream>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: pictrail-make-sample-log OUTPUT\n", stderr);
        return 2;
    }
    pictrail::logsim::RecordEncoder encoder;
    for (const pictrail::logsim::LogFix_S &fix : pictrail::logsim::SampleTripFixes()) {
        if (!encoder.append(fix)) {
            std::fputs("pictrail-make-sample-log: a fix lies outside the logger's weeks\n", stderr);
            return 1;
        }
    }
    const std::vector<std::uint8_t> image = encoder.sectorImage();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "pictrail-make-sample-log: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu full and %zu compact records, %zu bytes\n", argv[1], encoder.fullRecords(),
                encoder.compactRecords(), image.size());
    return 0;
}
