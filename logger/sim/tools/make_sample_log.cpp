// Writes the bundled sample log: the sample trip encoded as the logger keeps it in flash.

#include "logsim/record_encoder.h"
#include "logsim/sample_trip.h"

#include "cmdline/program.h"

#include <cstdio>
#include <fstream>

int main(int argc, char **argv)
{
    CLI::App app("Writes the sample trip (a day out around Taipei) encoded as the logger keeps it in its flash: "
                 "the log that data/samples/trip.log holds.",
                 "pictrail-make-sample-log");
    pictrail::cmdline::SetUpProgram(app);
    std::string output;
    app.add_option("OUTPUT", output, "the file to write")->required();
    // Parse gives a code when the program must end now, for help or a bad argument; that code
    // becomes the exit status.
    if (const std::optional<int> code = pictrail::cmdline::Parse(app, argc, argv))
        return *code;
    pictrail::logsim::RecordEncoder encoder;
    for (const pictrail::logsim::LogFix_S &fix : pictrail::logsim::SampleTripFixes()) {
        // One fix outside the logger's weeks ends the run with status 1 before the output file is
        // opened.
        if (!encoder.append(fix)) {
            std::fputs("pictrail-make-sample-log: a fix lies outside the logger's weeks\n", stderr);
            return 1;
        }
    }
    const std::vector<std::uint8_t> image = encoder.sectorImage();
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    // A failed open or write leaves the stream failed, so this single check covers both, and a
    // partly written file may remain.
    if (!out.flush()) {
        std::fprintf(stderr, "pictrail-make-sample-log: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %zu full and %zu compact records, %zu bytes\n", output.c_str(), encoder.fullRecords(),
                encoder.compactRecords(), image.size());
    return 0;
}
