#pragma once

#include "core/geo.h"
#include "core/time_ticks.h"
#include "logsim/record_encoder.h"

#include <QDate>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pictrail::sample {

// The command line of pictrail-make-sample-photos.
struct SamplePhotoOptions_S {
    std::filesystem::path outDir;
    int count = 12;
    QString cameraZone = QStringLiteral("Taipei Standard Time");
    int width = 1600;
    int height = 1200;
    std::optional<QDate> tripDate; // none: the sample trip's own day, 3 May 2018
    bool force = false;
};
struct SamplePhotoOptionsParse_S {
    SamplePhotoOptions_S options;
    std::string error;  // what is wrong with the command line, naming the option
    std::string output; // the help or version asked for: print it and end
};
SamplePhotoOptionsParse_S ParseSamplePhotoOptions(const std::vector<std::string> &args);

// One photo of the set, taken while the logger recorded `position`.
struct SamplePhoto_S {
    std::string file;         // "IMG_0001.jpg"
    TimeTicks utc = 0;        // the instant of the shot
    TimeTicks cameraTime = 0; // the camera's clock at that instant
    GeoPos_S position;        // the fix the shot belongs to
};

// `count` photos over fixes spread evenly along the whole list, each shot one second after its
// fix. The program matches a photo to the last fix before it within the limit, so a shot at the
// fix's very second would take the fix before; a second later it takes this fix, and so would a
// match to the nearest fix as long as fixes are more than two seconds apart. None when `count`
// is not 1 to the number of fixes.
std::vector<SamplePhoto_S> PlanSamplePhotos(const std::vector<logsim::LogFix_S> &fixes, int count,
                                            int cameraBiasMinutes);

// The line the tool prints for a photo written.
std::string DescribeSamplePhoto(const SamplePhoto_S &photo);

// "file,utc,latitude,longitude,altitude" and a line per photo.
std::string ExpectedCsv(const std::vector<SamplePhoto_S> &photos);

struct SamplePhotoRun_S {
    std::vector<SamplePhoto_S> photos;
    int cameraBiasMinutes = 0;
    std::vector<std::string> otherPhotos; // IMG_*.jpg files left in the folder that are not of this set
    std::string error;
};
// Writes the photos and "expected.csv" into the folder, making it when missing. Stops at the
// first failure. The lettering on the pictures needs a QGuiApplication.
SamplePhotoRun_S MakeSamplePhotos(const SamplePhotoOptions_S &options,
                                  const std::function<void(const SamplePhoto_S &)> &written = {});

} // namespace pictrail::sample
