/*
 * Plans and writes a set of sample JPEG photos for a logged trip, together with a CSV of where
 * each shot should match. PlanSamplePhotos picks evenly spaced fixes and times each shot one
 * second after its fix. MakeSamplePhotos resolves the camera zone, loads the fixes, plans,
 * prepares the folder, then for each photo draws a scene, saves it and stamps its EXIF times. It
 * writes expected.csv last. Each step returns its failure as a message in SamplePhotoRun_S.error
 * and stops the run there. drawScene lights every picture by the trip's own local hour, whatever
 * zone the camera uses.
 */
#include "sample_photos.h"

#include "core/time_zone.h"
#include "logsim/sample_trip.h"
#include "logsim/simulator.h"

#include <exiv2/exiv2.hpp>

#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>

namespace pictrail::sample {

namespace {

constexpr int kJpegQuality = 90;
constexpr double kPi = 3.141592653589793;
// Taipei's clock, which lights the scenes: the trip happens there whatever the camera's zone.
constexpr int kTripBiasMinutes = -480;

// Joins pieces of a message; "literal" + std::string trips GCC's -Wrestrict at -O3.
std::string concat(std::initializer_list<std::string_view> pieces)
{
    std::string text;
    for (const std::string_view piece : pieces)
        text.append(piece);
    return text;
}

// Formats ticks as EXIF date and time, with colons in the date part. The caller passes ticks that
// are already on the camera's clock.
std::string exifTime(TimeTicks ticks)
{
    const CalendarTime_S t = CalendarFromTicks(ticks);
    return QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second)
        .toStdString();
}

// Formats ticks as ISO 8601 with a trailing Z. It is only ever given UTC instants.
std::string isoUtc(TimeTicks ticks)
{
    const CalendarTime_S t = CalendarFromTicks(ticks);
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute, t.second)
        .toStdString();
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Linear blend per channel. Clamping t keeps light values near 0 or 1 from overshooting either
// colour, and the result is always opaque.
QColor mix(const QColor &a, const QColor &b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// A landscape under the sky of the shot's hour in Taipei: the sun climbs and sets with the
// day, the hills differ from photo to photo, and a band names the photo and its camera time.
QImage drawScene(const SamplePhoto_S &photo, int number, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width;
    const double h = height;
    const double horizon = h * 0.62;

    // The scene's hour is found with the fixed trip bias rather than the camera bias, so a camera
    // set west of Greenwich gets the same daylight.
    const CalendarTime_S local = CalendarFromTicks(UtcToDisplay(photo.utc, kTripBiasMinutes));
    const double hour = local.hour + local.minute / 60.0;
    constexpr double kSunrise = 5.2;
    constexpr double kDayLength = 13.4;
    // For example, at 11.9 hours dayPart is (11.9 - 5.2) / 13.4 = 0.5, so elevation is 1, light is
    // 1 and lowSun is 0. At 5.2 hours elevation is 0, light is 0.25 and lowSun is 1. For every
    // hour from 0 to 24 outside that span the sine is negative.
    const double dayPart = (hour - kSunrise) / kDayLength;
    const double elevation = std::sin(kPi * dayPart); // below 0 at night
    const double light = 0.25 + 0.75 * std::sqrt(std::max(elevation, 0.0));
    // Rises from 0 toward 1 as the sun falls below a third of its height, which warms the sky near
    // the horizon at dawn and dusk.
    const double lowSun = 1.0 - std::clamp(elevation * 3.0, 0.0, 1.0);

    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, mix(QColor(18, 22, 58), QColor(38, 104, 196), light));
    sky.setColorAt(1, mix(QColor(170, 212, 240), QColor(250, 168, 108), lowSun));
    // Past the horizon the gradient holds its last colour: the sky seen through the valleys.
    painter.fillRect(QRectF(0, 0, w, h), sky);

    // The glow still shows just below the horizon, down to an elevation of -0.1.
    if (elevation > -0.1) {
        // x follows the day's progress across the frame, kept within 5 to 95 percent of the width.
        // The sun rises at most 80 percent of the way from the horizon to the top.
        const QPointF sun(w * std::clamp(dayPart, 0.05, 0.95), horizon - std::max(elevation, 0.0) * horizon * 0.8);
        const double radius = h / 16;
        QRadialGradient glow(sun, radius * 3);
        glow.setColorAt(0, QColor(255, 244, 200));
        glow.setColorAt(0.33, QColor(255, 226, 150, 200));
        glow.setColorAt(1, QColor(255, 226, 150, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(sun, radius * 3, radius * 3);
    }

    // Two ranges of hills, the far one paler, their shape seeded by the photo's number.
    for (int range = 0; range < 2; ++range) {
        const double base = horizon + range * h * 0.08;
        const double amplitude = h * (range == 0 ? 0.16 : 0.10);
        const double phase = number * 1.7 + range * 2.3;
        QPainterPath hills(QPointF(0, h));
        // The step gives about 200 segments on wide pictures and one pixel per step on narrow
        // ones, such as 96 wide.
        for (int x = 0; x <= width; x += std::max(1, width / 200)) {
            const double u = x / w;
            const double y = base - amplitude * (0.5 + 0.5 * std::sin(u * 3.1 + phase / 2)) *
                                        (0.6 + 0.4 * std::sin(u * 7.0 + phase));
            hills.lineTo(x, y);
        }
        // Closing down to the bottom-right corner covers the last strip when the width is not a
        // multiple of the step.
        hills.lineTo(w, h);
        hills.closeSubpath();
        const QColor green = range == 0 ? QColor(96, 138, 110) : QColor(52, 112, 58);
        painter.setBrush(mix(QColor(14, 26, 20), green, light));
        painter.drawPath(hills);
    }
    // Fades from clear to dark toward the bottom over the ground, starting a tenth of the height
    // below the horizon.
    QLinearGradient ground(0, horizon + h * 0.1, 0, h);
    ground.setColorAt(0, QColor(0, 0, 0, 0));
    ground.setColorAt(1, QColor(0, 0, 0, 110));
    painter.fillRect(QRectF(0, horizon, w, h - horizon), ground);

    // For example, a height of 1200 gives a 192-pixel band and 61-pixel text. A height of 64 gives
    // 3, which the minimum raises to 6.
    const double band = h * 0.16;
    painter.fillRect(QRectF(0, h - band, w, band), QColor(0, 0, 0, 140));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(6, static_cast<int>(band * 0.32)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString title =
        QString::fromStdString(photo.file) + QStringLiteral("   ") + QString::fromStdString(exifTime(photo.cameraTime));
    const QString place = fixed(photo.position.latitude, 5) + QStringLiteral("  ") +
                          fixed(photo.position.longitude, 5) + QStringLiteral("  ") +
                          fixed(photo.position.altitude, 0) + QStringLiteral(" m");
    const double margin = w * 0.03;
    painter.drawText(QRectF(margin, h - band, w - 2 * margin, band / 2), Qt::AlignLeft | Qt::AlignBottom, title);
    painter.drawText(QRectF(margin, h - band / 2, w - 2 * margin, band / 2), Qt::AlignLeft | Qt::AlignTop, place);
    // Painting finishes here, before the image is returned for saving.
    painter.end();
    return image;
}

// The tags a camera writes; exiv2 puts them in without touching the compressed picture.
std::string writeTags(const std::filesystem::path &file, const SamplePhoto_S &photo)
{
    try {
        // Reopens the file already saved by QImage.
        const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(file.string()).release());
        // Reading first keeps whatever metadata the saved file already holds when the tags are
        // added.
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        const std::string taken = exifTime(photo.cameraTime);
        exif["Exif.Image.Make"] = std::string("Korvane");
        exif["Exif.Image.Model"] = std::string("Trailcam 1");
        exif["Exif.Image.DateTime"] = taken;
        // Both times hold the camera clock. The test checks that they are equal.
        exif["Exif.Photo.DateTimeOriginal"] = taken;
        image->writeMetadata();
    } catch (const std::exception &error) {
        return concat({"cannot write the tags of ", file.string(), ": ", error.what()});
    }
    return {};
}

} // namespace

// Gives an empty plan for a count of zero or fewer, or one above the number of fixes.
// MakeSamplePhotos turns that into a --count message.
std::vector<SamplePhoto_S> PlanSamplePhotos(const std::vector<logsim::LogFix_S> &fixes, int count,
                                            int cameraBiasMinutes)
{
    if (count < 1 || static_cast<std::size_t>(count) > fixes.size())
        return {};
    const auto photos = static_cast<std::size_t>(count);
    std::vector<SamplePhoto_S> plan;
    plan.reserve(photos);
    for (std::size_t i = 0; i < photos; ++i) {
        // The middle of the i-th of `count` equal slices: never the same fix twice.
        const logsim::LogFix_S &fix = fixes[(2 * i + 1) * fixes.size() / (2 * photos)];
        SamplePhoto_S photo;
        photo.file = QString::asprintf("IMG_%04d.jpg", static_cast<int>(i + 1)).toStdString();
        // A bias of -480 puts the camera time 8 hours ahead of this UTC instant, as the plan test
        // checks.
        photo.utc = fix.utc + kTicksPerSecond;
        photo.cameraTime = UtcToDisplay(photo.utc, cameraBiasMinutes);
        photo.position = fix.position;
        plan.push_back(photo);
    }
    return plan;
}

// Uses the same decimals as expected.csv, so the printed line and the file agree.
std::string DescribeSamplePhoto(const SamplePhoto_S &photo)
{
    return concat({photo.file, "  camera ", exifTime(photo.cameraTime), "  UTC ", isoUtc(photo.utc), "  ",
                   fixed(photo.position.latitude, 7).toStdString(), " ",
                   fixed(photo.position.longitude, 7).toStdString(), " ",
                   fixed(photo.position.altitude, 1).toStdString(), " m"});
}

// Fields are written unquoted, which relies on file names and numbers containing no commas.
std::string ExpectedCsv(const std::vector<SamplePhoto_S> &photos)
{
    QString csv = QStringLiteral("file,utc,latitude,longitude,altitude\n");
    for (const SamplePhoto_S &photo : photos) {
        csv += QString::fromStdString(photo.file) + QLatin1Char(',') + QString::fromStdString(isoUtc(photo.utc)) +
               QLatin1Char(',') + fixed(photo.position.latitude, 7) + QLatin1Char(',') +
               fixed(photo.position.longitude, 7) + QLatin1Char(',') + fixed(photo.position.altitude, 1) +
               QLatin1Char('\n');
    }
    return csv.toStdString();
}

SamplePhotoRun_S MakeSamplePhotos(const SamplePhotoOptions_S &options,
                                  const std::function<void(const SamplePhoto_S &)> &written)
{
    SamplePhotoRun_S run;
    // The zone is resolved before anything touches the disk.
    const std::optional<int> bias = StandardBiasMinutes(options.cameraZone);
    if (!bias) {
        run.error = concat({"unknown time zone \"", options.cameraZone.toStdString(),
                            "\"; give a Windows standard-time name such as \"Taipei Standard Time\" or a zone id "
                            "such as Asia/Taipei"});
        return run;
    }
    run.cameraBiasMinutes = *bias;
    const std::vector<logsim::LogFix_S> fixes =
        options.tripDate ? logsim::SampleTripFixesOn(*options.tripDate) : logsim::SampleTripFixes();
    run.photos = PlanSamplePhotos(fixes, options.count, *bias);
    // This check also runs before the folder is made, so a bad count leaves nothing behind.
    if (run.photos.empty()) {
        run.error = concat({"--count takes 1 to ", std::to_string(fixes.size()), " (the trip's fixes)"});
        return run;
    }

    const std::filesystem::path &dir = options.outDir;
    std::error_code failure;
    // Creates every missing parent. The directory test also catches a path that exists but is not
    // a folder.
    std::filesystem::create_directories(dir, failure);
    if (failure || !std::filesystem::is_directory(dir)) {
        run.error =
            concat({"cannot make the folder ", dir.string(), failure ? ": " : "", failure ? failure.message() : ""});
        return run;
    }
    const QStringList present = QDir(QString::fromStdString(dir.string()))
                                    .entryList(QStringList(QStringLiteral("IMG_*.jpg")), QDir::Files, QDir::Name);
    // Any IMG_*.jpg already present stops the run unless --force is set, even one this set would
    // not overwrite. For example, two present files give "IMG_0001.jpg and 1 more IMG_*.jpg".
    if (!present.isEmpty() && !options.force) {
        const std::string more = present.size() > 1 ? std::to_string(present.size() - 1) : std::string();
        run.error = concat({dir.string(), " already holds ", present.front().toStdString(), more.empty() ? "" : " and ",
                            more, more.empty() ? "" : " more IMG_*.jpg", "; --force overwrites them"});
        return run;
    }
    std::set<std::string> ours;
    for (const SamplePhoto_S &photo : run.photos)
        ours.insert(photo.file);
    // Files outside this plan stay in place and are reported, so the caller can warn that the
    // folder mixes sets.
    for (const QString &name : present) {
        if (!ours.contains(name.toStdString()))
            run.otherPhotos.push_back(name.toStdString());
    }

    for (std::size_t i = 0; i < run.photos.size(); ++i) {
        const SamplePhoto_S &photo = run.photos[i];
        const std::filesystem::path file = dir / photo.file;
        // The 1-based photo number seeds the hill shapes, so each picture looks different.
        const QImage image = drawScene(photo, static_cast<int>(i + 1), options.width, options.height);
        if (!image.save(QString::fromStdString(file.string()), "JPEG", kJpegQuality)) {
            run.error = concat({"cannot write ", file.string()});
            return run;
        }
        // Tagging runs after the save because it rewrites the saved file. A failure leaves the
        // photos written so far in place.
        run.error = writeTags(file, photo);
        if (!run.error.empty())
            return run;
        // Reports each photo only after it is both saved and tagged.
        if (written)
            written(photo);
    }

    const std::filesystem::path csvFile = dir / "expected.csv";
    const std::string csv = ExpectedCsv(run.photos);
    // Truncating replaces any earlier list, and binary mode keeps the '\n' line ends as built.
    std::ofstream out(csvFile, std::ios::binary | std::ios::trunc);
    out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
    if (!out.flush())
        run.error = concat({"cannot write ", csvFile.string()});
    return run;
}

} // namespace pictrail::sample
