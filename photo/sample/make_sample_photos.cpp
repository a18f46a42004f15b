// Writes sample photos along the sample trip, for the demo and the end-to-end tests.

#include "sample_photos.h"

#include "cmdline/program.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Makes the sample photo set from the command-line options and reports what it wrote. Bad options
// are refused, and text that the option parse produces is printed in place of a run. Otherwise it
// sets up an offscreen Qt GUI application and calls MakeSamplePhotos, printing one line per photo.
// It ends with a summary of the camera clock offset and a note about unrelated photos already in
// the folder.
int main(int argc, char **argv)
{
    using namespace pictrail::sample;
    const SamplePhotoOptionsParse_S parse = ParseSamplePhotoOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parse.error.empty())
        return pictrail::cmdline::Refuse("pictrail-make-sample-photos", parse.error);
    if (!parse.output.empty()) {
        std::fputs(parse.output.c_str(), stdout);
        return EXIT_SUCCESS;
    }
    // The lettering on the pictures needs fonts, and fonts need a GUI application, but no screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name. qtArgc must outlive application.
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);

    const SamplePhotoOptions_S &options = parse.options;
    const SamplePhotoRun_S run = MakeSamplePhotos(options, [](const SamplePhoto_S &photo) {
        std::printf("%s\n", DescribeSamplePhoto(photo).c_str());
        std::fflush(stdout);
    });
    if (!run.error.empty()) {
        std::fprintf(stderr, "pictrail-make-sample-photos: %s\n", run.error.c_str());
        return EXIT_FAILURE;
    }
    const std::string dir = options.outDir.string();
    // The offset is the negated bias, so a bias of -90 minutes prints as UTC+01:30.
    const int offset = -run.cameraBiasMinutes;
    std::printf("%zu photo%s in %s, camera clock on %s (UTC%c%02d:%02d); the positions to expect are in %s\n",
                run.photos.size(), run.photos.size() == 1 ? "" : "s", dir.c_str(),
                options.cameraZone.toUtf8().constData(), offset < 0 ? '-' : '+', std::abs(offset) / 60,
                std::abs(offset) % 60, (options.outDir / "expected.csv").string().c_str());
    if (!run.otherPhotos.empty()) {
        std::fprintf(stderr, "pictrail-make-sample-photos: note: %zu other IMG_*.jpg in %s %s not of this set (%s",
                     run.otherPhotos.size(), dir.c_str(), run.otherPhotos.size() == 1 ? "is" : "are",
                     run.otherPhotos.front().c_str());
        // Only the first unrelated file is named, and ", ..." marks the rest.
        std::fputs(run.otherPhotos.size() > 1 ? ", ...)\n" : ")\n", stderr);
    }
    return EXIT_SUCCESS;
}
