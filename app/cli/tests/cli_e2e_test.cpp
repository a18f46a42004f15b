// pictrail-cli as its users run it: a process against the simulated logger on a
// pseudo-terminal, photos made on disk, the written tags read back with exiv2.

#include "photo_fixture.h"

#include "logsim/sample_trip.h"
#include "logsim/simulator_process.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>

using namespace pictrail;

namespace {

// QString::fromStdString reads the path's bytes as UTF-8.
QString q(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// exitCode stays -1 for a run that crashed or had to be killed, so such runs fail every check on a
// real exit code.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Degrees from an EXIF degrees/minutes/seconds triple and its reference.
std::optional<double> exifDegrees(const Exiv2::ExifData &exif, const char *key, const char *refKey)
{
    // A missing value or reference key, or a value without exactly three parts, gives nullopt, and
    // the caller then fails naming the file.
    const auto value = exif.findKey(Exiv2::ExifKey(key));
    const auto ref = exif.findKey(Exiv2::ExifKey(refKey));
    if (value == exif.end() || ref == exif.end() || value->count() != 3)
        return std::nullopt;
    // Example: 25°0'36" gives 25 + 0/60 + 36/3600 = 25.01. A reference of S or W makes it
    // negative.
    const double degrees = value->toFloat(0) + value->toFloat(1) / 60.0 + value->toFloat(2) / 3600.0;
    const std::string side = ref->toString();
    return side == "S" || side == "W" ? -degrees : degrees;
}

class TheCommandLine : public ::testing::Test {
protected:
    // Every path the program touches during a test lives under this temporary folder, which the
    // fixture owns.
    pictrail::testing::TempDir dir;
    QString workspace = q(dir.path() / "workspace");
    QString photos = q(dir.path() / "photos");
    QString systemTemp = q(dir.path() / "system-temp");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    logsim::SimulatorProcess simulator;
    QString port;
    // The sample trip's fixes are used to predict where each photo must land.
    std::vector<logsim::LogFix_S> fixes = logsim::SampleTripFixes();

    void SetUp() override
    {
        // Settings, working copies and the command log of these runs stay in the test's folder.
        environment.insert("HOME", q(dir.path() / "home"));
        environment.insert("XDG_CONFIG_HOME", q(dir.path() / "config"));
        environment.insert("PICTRAIL_USER_DATA_DIR", q(dir.path() / "user"));
        // A fixed locale and UTC keep text output and time conversions the same on every machine.
        environment.insert("LC_ALL", "C.UTF-8");
        environment.insert("TZ", "UTC");
        // The system's shared temporary folder, which the program must leave alone.
        QDir().mkpath(systemTemp);
        // TMPDIR points the program's temporary files here, so a test can check that the folder
        // stays empty.
        environment.insert("TMPDIR", systemTemp);
    }

    void startSimulator(const QStringList &extra = {})
    {
        const QString log = q(pictrail::testing::sourceDir() / "data" / "samples" / "trip.log");
        // start returns the simulated port's name, or an empty name on failure. Extra arguments
        // such as a line speedup pass through to the simulator.
        port = simulator.start(QString::fromStdString(pictrail::testing::programPath("pictrail-logger-sim")),
                               QStringList{"--log", log} + extra);
        ASSERT_FALSE(port.isEmpty());
    }

    QProcess *launch(const QStringList &arguments)
    {
        // Every run gets --workspace first, so projects go to the test's workspace. The caller
        // owns the returned process.
        auto *cli = new QProcess;
        cli->setProcessEnvironment(environment);
        cli->start(QString::fromStdString(pictrail::testing::programPath("pictrail-cli")),
                   QStringList{"--workspace", workspace} + arguments);
        return cli;
    }

    CliRun run(const QStringList &arguments, int timeoutMs = 120000)
    {
        std::unique_ptr<QProcess> cli(launch(arguments));
        CliRun result;
        // A run that outlives the timeout is killed, and its abnormal exit status turns into
        // exitCode -1.
        if (!cli->waitForFinished(timeoutMs)) {
            cli->kill();
            cli->waitForFinished();
        }
        result.exitCode = cli->exitStatus() == QProcess::NormalExit ? cli->exitCode() : -1;
        result.out = QString::fromUtf8(cli->readAllStandardOutput());
        result.err = QString::fromUtf8(cli->readAllStandardError());
        return result;
    }

    // Photos taken at some of the trip's fixes by a camera on Taipei time (UTC+8).
    std::vector<std::size_t> makePhotos()
    {
        QDir().mkpath(photos);
        // Indices into fixes, in the order the photos are numbered from IMG_0001.
        const std::vector<std::size_t> taken = {100, 900, 2000, 3000, 3500};
        int number = 0;
        for (const std::size_t index : taken) {
            // The camera clock reads UTC+8, so each local time is the fix's UTC time plus eight
            // hours, written in EXIF's date format.
            const CalendarTime_S local = CalendarFromTicks(fixes[index].utc + 8 * kTicksPerHour);
            PhotoTags tags;
            tags.dateTimeOriginal = QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", local.year, local.month,
                                                      local.day, local.hour, local.minute, local.second)
                                        .toStdString();
            makePhoto(dir.path() / "photos" / QString::asprintf("IMG_%04d.jpg", ++number).toStdString(), tags);
        }
        return taken;
    }

    // A download from the simulated logger into the project, running on; back once the project is open.
    std::unique_ptr<QProcess> startDownloadInto(const QString &project)
    {
        // --yes answers any question, so the download never stops waiting for input.
        std::unique_ptr<QProcess> download(launch({"--yes", "read-log", project, "--port", port}));
        QElapsedTimer opening;
        opening.start();
        // A working copy under ActiveProject shows that the project is open. Polling every 50 ms
        // gives up after 20 s and returns anyway, so the caller's assertion reports the failure.
        while (activeCopies().isEmpty() && opening.elapsed() < 20000)
            QThread::msleep(50);
        return download;
    }

    QStringList activeCopies() const
    {
        // One folder per project opened by a running command; an empty list means no working copy
        // is left.
        return QDir(q(dir.path() / "user" / "ActiveProject")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

std::string explain(const CliRun &run)
{
    // Puts the exit code, stdout and stderr into a failure message.
    return "exit " + std::to_string(run.exitCode) + "\nstdout:\n" + run.out.toStdString() + "\nstderr:\n" +
           run.err.toStdString();
}

} // namespace

TEST_F(TheCommandLine, geotagsPhotosWithTheLoggersTracks)
{
    // A line speedup of 20 shortens the download.
    startSimulator({"--line-speedup", "20"});
    const std::vector<std::size_t> taken = makePhotos();

    // The photo time zone is set first, so add-photos reads the photos' times on the camera's
    // UTC+8 clock and each lands on its fix.
    CliRun step = run({"options", "PresetPhotoTimeZone", "Taipei Standard Time"});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    step = run({"project", "new", "Trip"});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    step = run({"read-log", "Trip", "--port", port});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    // The sample log holds four tracks, and the JSON check further on expects the same count.
    EXPECT_TRUE(step.out.contains("Added 4 track(s)")) << explain(step);
    step = run({"add-photos", "Trip", photos});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    EXPECT_TRUE(step.out.contains("Added 5 photo(s); 5 of 5 matched")) << explain(step);
    // A dry run lists what a write would do and leaves every file as it is.
    const auto photoBytes = [&] {
        std::vector<std::vector<std::uint8_t>> all;
        for (std::size_t i = 0; i < taken.size(); ++i)
            all.push_back(pictrail::testing::readBytes(
                dir.path() / "photos" / QString::asprintf("IMG_%04zu.jpg", i + 1).toStdString()));
        return all;
    };
    // Bytes of every photo before the dry run, compared after it to prove nothing was written.
    const auto before = photoBytes();
    step = run({"write-gps", "Trip", "--dry-run"});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    EXPECT_TRUE(step.out.contains("A write would change 5 of 5 photo(s), in whole arc seconds")) << explain(step);
    EXPECT_TRUE(step.out.contains("IMG_0005.jpg")) << explain(step);
    EXPECT_EQ(photoBytes(), before);
    step = run({"write-gps", "Trip"});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    EXPECT_TRUE(step.out.contains("Wrote GPS into 5 of 5")) << explain(step);

    // The files carry the positions of the points logged last before they were taken (the
    // earlier point wins), to the arc second written.
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const std::string file = (dir.path() / "photos" / QString::asprintf("IMG_%04zu.jpg", i + 1).toStdString());
        auto image = Exiv2::ImageFactory::open(file);
        image->readMetadata();
        const std::optional<double> latitude =
            exifDegrees(image->exifData(), "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef");
        const std::optional<double> longitude =
            exifDegrees(image->exifData(), "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef");
        ASSERT_TRUE(latitude && longitude) << file;
        // taken[i] - 1 is the fix just before the one whose time the photo carries.
        const GeoPos_S &logged = fixes[taken[i] - 1].position;
        // The tolerance is one arc second, the precision written, plus 1e-4 degrees for rounding.
        EXPECT_NEAR(*latitude, logged.latitude, 1.0 / 3600 + 1e-4) << file;
        EXPECT_NEAR(*longitude, logged.longitude, 1.0 / 3600 + 1e-4) << file;
    }

    step = run({"info", "Trip", "--json"});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    const QJsonObject project = QJsonDocument::fromJson(step.out.toUtf8()).object();
    EXPECT_EQ(project["tracks"].toArray().size(), 4);
    EXPECT_EQ(project["photos"].toArray().size(), 5);
    // As many place marks as photos, one for each placed photo.
    EXPECT_EQ(project["placeMarks"].toArray().size(), 5);
    for (const QJsonValue &photo : project["photos"].toArray())
        EXPECT_FALSE(photo["positionPending"].toBool()) << photo["file"].toString().toStdString();

    const QString gpx = q(dir.path() / "trip.gpx");
    // "2,4" picks the second and fourth tracks. The file is checked for two track names and for
    // the absence of a third.
    step = run({"export-tracks", "Trip", gpx, "--tracks", "2,4"});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    QFile written(gpx);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains("Track0503_0347") && text.contains("Track0503_1041") && !text.contains("Track0503_0032"));
    // The extension names the format in any case, as in the desktop program; one of no format fails.
    step = run({"export-tracks", "Trip", q(dir.path() / "upper.GPX")});
    EXPECT_EQ(step.exitCode, 0) << explain(step);
    EXPECT_TRUE(pictrail::testing::readBytes(dir.path() / "upper.GPX").size() > 1000);
    step = run({"export-tracks", "Trip", q(dir.path() / "trip.txt")});
    // Code 1 is an operation that failed, as opposed to code 2 for wrong arguments.
    EXPECT_EQ(step.exitCode, 1);
    EXPECT_TRUE(step.err.contains("Failed to export track(s)!")) << explain(step);
    // Even a failed export closes the project and removes its working copy.
    EXPECT_TRUE(activeCopies().isEmpty());

    // A package made with its photos: the staging went to the run's own folder, and that went at the end.
    step = run({"export-kmz", "Trip", q(dir.path() / "trip.kmz")});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    EXPECT_TRUE(QDir(systemTemp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << QDir(systemTemp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
    // user/tmp holds each run's own folder, which must be gone once the command ends.
    EXPECT_TRUE(QDir(q(dir.path() / "user" / "tmp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // The trip's map for any browser: the page with its libraries and photos beside it; the legacy page alone.
    step = run({"map-page", "Trip", q(dir.path() / "map" / "index.html")});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    EXPECT_TRUE(step.out.contains("Wrote")) << explain(step);
    // The page's libraries and photo thumbnails are written beside index.html.
    EXPECT_TRUE(QFile::exists(q(dir.path() / "map" / "lib" / "leaflet" / "leaflet.js")));
    EXPECT_FALSE(QDir(q(dir.path() / "map" / "photos" / "thumbs")).entryList({"p*.jpg"}).isEmpty());
    step = run({"map-page", "Trip", q(dir.path() / "legacy.htm"), "--legacy"});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    const std::vector<std::uint8_t> legacy = pictrail::testing::readBytes(dir.path() / "legacy.htm");
    ASSERT_GE(legacy.size(), 2u);
    EXPECT_EQ(std::vector<std::uint8_t>(legacy.begin(), legacy.begin() + 2), (std::vector<std::uint8_t>{0xFF, 0xFE}));

    // The photos get back the tags the camera left: no position, and every photo to be written again.
    step = run({"restore", "Trip", "--photos", "2-3"});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    // "--photos 2-3" restores just those two photos; the restore of all that follows reports 5.
    EXPECT_TRUE(step.out.contains("Original tags put back into 2 of 2 photos.")) << explain(step);
    step = run({"restore", "Trip"});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    EXPECT_TRUE(step.out.contains("of 5 photos")) << explain(step);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const std::string file = (dir.path() / "photos" / QString::asprintf("IMG_%04zu.jpg", i + 1).toStdString());
        auto image = Exiv2::ImageFactory::open(file);
        image->readMetadata();
        EXPECT_EQ(image->exifData().findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")), image->exifData().end())
            << file;
    }
    // After the restore every photo is to be written again, so a dry run would change all five.
    step = run({"write-gps", "Trip", "--dry-run"});
    EXPECT_TRUE(step.out.contains("A write would change 5 of 5 photo(s)")) << explain(step);
}

TEST_F(TheCommandLine, placesPhotosOfTwoCamerasByTheRuleChosenAndTheirClocksAndSaysHow)
{
    // A phone's track: a point every 20 seconds.
    const QString track = q(dir.path() / "walk.gpx");
    {
        // Three points 20 s apart on the same latitude, 0.002 degrees of longitude each.
        QFile gpx(track);
        ASSERT_TRUE(gpx.open(QIODevice::WriteOnly));
        gpx.write(R"(<?xml version="1.0"?><gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">
<trk><trkseg>
<trkpt lat="25.0" lon="121.0"><ele>10</ele><time>2026-05-03T10:00:00Z</time></trkpt>
<trkpt lat="25.0" lon="121.002"><ele>20</ele><time>2026-05-03T10:00:20Z</time></trkpt>
<trkpt lat="25.0" lon="121.004"><ele>30</ele><time>2026-05-03T10:00:40Z</time></trkpt>
</trkseg></trk></gpx>)");
    }
    QDir().mkpath(photos);
    // Five seconds after the first point, so the photo lies between the first two points.
    PhotoTags phone{"2026:05:03 10:00:05"};
    phone.model = "Phone";
    makePhoto(dir.path() / "photos" / "phone.jpg", phone);
    PhotoTags camera{"2026:05:03 09:58:10"}; // this camera runs two minutes slow
    camera.model = "Cam";
    camera.serial = "77";
    makePhoto(dir.path() / "photos" / "camera.jpg", camera);
    PhotoTags clock{"2026:05:03 09:59:00"}; // ...as its photo of the phone's clock shows
    clock.model = "Cam";
    clock.serial = "77";
    makePhoto(dir.path() / "photos" / "clock.jpg", clock);

    ASSERT_EQ(run({"options", "PresetPhotoTimeZone", "UTC"}).exitCode, 0);
    ASSERT_EQ(run({"project", "new", "Walk"}).exitCode, 0);
    CliRun step = run({"import-tracks", "Walk", track});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    // The match rule and its limits are given with add-photos.
    step = run({"add-photos", "Walk", photos, "--method", "interpolate", "--max-gap", "20", "--beyond-end", "60"});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    // A later match with another method is refused with the argument-error code 2.
    step = run({"match", "Walk", "--method", "closest"});
    EXPECT_EQ(step.exitCode, 2) << explain(step);

    const auto photoEntry = [&](const QString &name) {
        const CliRun info = run({"info", "Walk", "--json"});
        for (const QJsonValue &each : QJsonDocument::fromJson(info.out.toUtf8())["photos"].toArray()) {
            if (each["file"].toString() == name)
                return each.toObject();
        }
        ADD_FAILURE() << "no photo " << name.toStdString() << "\n" << explain(info);
        return QJsonObject();
    };
    QJsonObject entry = photoEntry("phone.jpg");
    EXPECT_EQ(entry["camera"].toString(), "Phone");
    EXPECT_EQ(entry["match"].toObject()["how"].toString(), "interpolated");
    // -5 and 15 put the photo 5 s after the earlier point and 15 s before the later one. 5/20 of
    // 0.002 degrees is 0.0005, hence 121.0005.
    EXPECT_EQ(entry["match"].toObject()["secondsToPoint"].toDouble(), -5.0);
    EXPECT_EQ(entry["match"].toObject()["secondsToLaterPoint"].toDouble(), 15.0);
    EXPECT_NEAR(entry["longitude"].toDouble(), 121.0005, 1e-9);
    // Uncorrected, the camera's 09:58:10 lies before the first point at 10:00:00.
    EXPECT_EQ(photoEntry("camera.jpg")["match"].toObject()["how"].toString(), "beforeTrack");

    // The clock in clock.jpg read 10:01:00: the camera's two minutes come into every photo of it.
    step = run({"sync-clock", "Walk", "clock.jpg", "2026-05-03 10:01:00"});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    EXPECT_TRUE(step.out.contains("Camera clock of Cam #77: +2 min 0 s (from a clock photo)")) << explain(step);
    entry = photoEntry("camera.jpg");
    EXPECT_EQ(entry["match"].toObject()["how"].toString(), "interpolated") << "10:00:10 with the clock set";
    EXPECT_EQ(entry["match"].toObject()["clockOffsetSeconds"].toDouble(), 120.0);
    EXPECT_EQ(photoEntry("phone.jpg")["match"].toObject()["clockOffsetSeconds"].toDouble(), 0.0) << "the other camera";

    // The lower-case "cam" still selects "Cam #77". The -10 s shift takes the offset from 120 to
    // 110.
    step = run({"shift-time", "Walk", "-10s", "--camera", "cam"});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    EXPECT_EQ(photoEntry("camera.jpg")["match"].toObject()["clockOffsetSeconds"].toDouble(), 110.0);
    // An unknown camera is an argument error, and its message names the cameras there are.
    step = run({"shift-time", "Walk", "+1s", "--camera", "Nikon"});
    EXPECT_EQ(step.exitCode, 2) << explain(step);
    EXPECT_TRUE(step.err.contains("'Cam #77'")) << explain(step);

    // --reset sets the offset back to 0. The output lists the cameras, the phone among them.
    step = run({"cameras", "Walk", "--camera", "Cam #77", "--reset"});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    EXPECT_TRUE(step.out.contains("Phone")) << explain(step);
    EXPECT_EQ(photoEntry("camera.jpg")["match"].toObject()["clockOffsetSeconds"].toDouble(), 0.0);
}

TEST_F(TheCommandLine, isCompletedInBashWithItsCommandsTheWorkspacesProjectsAndFilesOfTheRightKind)
{
    ASSERT_EQ(run({"project", "new", "Trip"}).exitCode, 0);
    ASSERT_EQ(run({"project", "new", "Alps"}).exitCode, 0);
    QDir().mkpath(q(dir.path() / "tracks"));
    // One file with a track extension in capitals and one of another kind; only the first must be
    // offered.
    for (const char *name : {"day.GPX", "notes.txt"})
        pictrail::testing::writeBytes(dir.path() / "tracks" / name, std::string());
    // The installed completion, given the words typed so far as bash gives them.
    const QString script = q(pictrail::testing::sourceDir() / "app" / "cli" / "completion" / "pictrail-cli.bash");
    // COMP_WORDS and COMP_CWORD are set as bash sets them before calling _pictrail_cli. Each word
    // is single-quoted, so an empty word stays a word, and COMPREPLY is printed one entry per
    // line.
    auto complete = [&](const QStringList &words) {
        QString line;
        for (const QString &word : words)
            line += " '" + word + "'";
        QProcess bash;
        bash.setProcessEnvironment(environment);
        bash.setWorkingDirectory(q(dir.path()));
        // The script path is passed as $1, with "bash" as $0, so the path needs no quoting inside
        // the command text.
        bash.start("bash", {"-c", "source \"$1\"; COMP_WORDS=(" + line + "); COMP_CWORD=" +
                                   QString::number(words.size() - 1) +
                                   "; _pictrail_cli; printf '%s\\n' \"${COMPREPLY[@]}\"",
                            "bash", script});
        bash.waitForFinished(30000);
        return QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    const QString cli = QString::fromStdString(pictrail::testing::programPath("pictrail-cli"));
    // Project names come from the workspace given on the line, sorted.
    EXPECT_EQ(complete({cli, "--workspace", workspace, "info", ""}), (QStringList{"Alps", "Trip"}));
    EXPECT_EQ(complete({cli, "--workspace", workspace, "write-gps", "T"}), (QStringList{"Trip"}));
    // With no workspace given, the file request still matches day.GPX whatever the case of its
    // extension, and leaves out notes.txt.
    EXPECT_EQ(complete({cli, "export-tracks", "Trip", "tracks/"}), (QStringList{"tracks/day.GPX"}));
    // "logger" is a command group, so its subcommands starting with "s" are offered.
    EXPECT_EQ(complete({cli, "logger", "s"}), (QStringList{"status"}));
}

TEST_F(TheCommandLine, namesWhatIsWrongWithItsArguments)
{
    ASSERT_EQ(run({"project", "new", "Trip"}).exitCode, 0);
    struct Case {
        QStringList arguments;
        const char *message;
    };
    const Case cases[] = {
        {{"info", "Nowhere"}, "there is no project named 'Nowhere'"},
        {{"add-photos", "Trip", q(dir.path() / "missing.jpg")}, "there is no file or folder"},
        {{"shift-time", "Trip", "1.5h"}, "is not a time shift"},
        {{"shift-time", "Trip", "0s"}, "shifts by nothing"},
        {{"read-log", "Trip", "--port", "/dev/ttyNOWHERE"}, "there is no serial port '/dev/ttyNOWHERE'"},
        {{"read-log", "Trip", "--tracks", "2-1"}, "is not a track choice"},
        {{"read-log", "Trip", "--speed", "9"}, "unknown option '--speed'"},
        {{"project", "new", "a/b"}, "cannot be a project name"},
        {{"options", "DistanceUnit", "7"}, "is not a value for DistanceUnit"},
        {{"export-kmz", "Trip"}, "takes a project name and a .kmz file"},
        {{"fly"}, "unknown command 'fly'"},
    };
    for (const Case &c : cases) {
        const CliRun result = run(c.arguments);
        // Every wrong argument ends with code 2 and a message naming what is wrong.
        EXPECT_EQ(result.exitCode, 2) << c.arguments.join(' ').toStdString() << "\n" << explain(result);
        EXPECT_TRUE(result.err.contains(QLatin1String(c.message))) << explain(result);
    }
    // A project of that name is not replaced.
    const CliRun again = run({"project", "new", "Trip"});
    // A name already taken is a failed operation, code 1, not an argument error.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("exists already")) << explain(again);
    const CliRun noTracks = run({"export-tracks", "Trip", q(dir.path() / "x.gpx")});
    EXPECT_EQ(noTracks.exitCode, 1);
    // A project without tracks fails to export with code 1.
    EXPECT_TRUE(noTracks.err.contains("no tracks to export")) << explain(noTracks);
    EXPECT_TRUE(activeCopies().isEmpty());
}

TEST_F(TheCommandLine, keepsAProjectThatAnArchiveWouldReplaceUnlessToldToReplaceIt)
{
    makePhotos();
    ASSERT_EQ(run({"project", "new", "Base"}).exitCode, 0);
    ASSERT_EQ(run({"add-photos", "Base", photos}).exitCode, 0);
    // An archive of another project, named like the first.
    const QString archive = q(dir.path() / "Base.zvm");
    ASSERT_EQ(run({"project", "new", "Other"}).exitCode, 0);
    ASSERT_EQ(run({"project", "export", "Other", archive}).exitCode, 0);
    const auto photosOfBase = [&] {
        const CliRun info = run({"info", "Base", "--json"});
        EXPECT_EQ(info.exitCode, 0) << explain(info);
        return QJsonDocument::fromJson(info.out.toUtf8()).object()["photos"].toArray().size();
    };

    // --no answers the replace question with no, so the import ends with 1 and Base keeps its five
    // photos.
    CliRun step = run({"--no", "project", "import", archive});
    EXPECT_EQ(step.exitCode, 1) << explain(step);
    EXPECT_TRUE(step.err.contains("Project Base exists.")) << explain(step);
    EXPECT_FALSE(step.err.contains("Imported")) << explain(step);
    EXPECT_EQ(photosOfBase(), 5);

    const QString damaged = q(dir.path() / "damaged" / "Base.zvm");
    QDir().mkpath(q(dir.path() / "damaged"));
    // A hundred bytes of one letter are no readable archive, so the import fails even with --yes
    // and Base is kept.
    pictrail::testing::writeBytes(damaged.toStdString(), std::string(100, 'z'));
    step = run({"--yes", "project", "import", damaged});
    EXPECT_EQ(step.exitCode, 1) << explain(step);
    EXPECT_FALSE(step.err.contains("Imported")) << explain(step);
    EXPECT_EQ(photosOfBase(), 5);

    step = run({"--yes", "project", "import", archive});
    EXPECT_EQ(step.exitCode, 0) << explain(step);
    EXPECT_TRUE(step.err.contains("Imported 'Base'")) << explain(step);
    // Once replaced by the other project's archive, Base has no photos.
    EXPECT_EQ(photosOfBase(), 0);
}

TEST_F(TheCommandLine, letsOneRunAtATimeUseAProjectAndTheNextWaitUntilItIsFreeOrItsHolderDies)
{
    startSimulator(); // the real line rate: the download keeps the project open for seconds
    makePhotos();
    ASSERT_EQ(run({"project", "new", "Trip"}).exitCode, 0);
    std::unique_ptr<QProcess> holder = startDownloadInto("Trip");
    ASSERT_FALSE(activeCopies().isEmpty()) << "the download never opened the project";

    // Without --wait, a second run fails at once with code 1 while the download holds the project.
    CliRun refused = run({"add-photos", "Trip", photos});
    EXPECT_EQ(refused.exitCode, 1) << explain(refused);
    EXPECT_TRUE(refused.err.contains("Project 'Trip' is in use by another Pictrail.")) << explain(refused);

    // With --wait, this run waits for the project instead of failing.
    std::unique_ptr<QProcess> waiting(launch({"--wait=60", "add-photos", "Trip", photos}));
    ASSERT_TRUE(waiting->waitForStarted());
    EXPECT_FALSE(waiting->waitForFinished(1000)); // still waiting for the holder
    holder->kill();                               // its lock goes with it
    holder->waitForFinished();
    // The killed holder's lock goes with it, and the waiting run then completes the add.
    ASSERT_TRUE(waiting->waitForFinished(60000));
    EXPECT_EQ(waiting->exitCode(), 0) << waiting->readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(waiting->readAllStandardOutput()).contains("Added 5 photo(s)"));
}

TEST_F(TheCommandLine, keepsPhotosWhoseFolderIsAwayAndShowsThemMissingUntilItReturns)
{
    makePhotos();
    // A photo with no tags, and so no time, makes six photos in the project.
    makePhoto(dir.path() / "photos" / "timeless.jpg", PhotoTags{});
    ASSERT_EQ(run({"project", "new", "Trip"}).exitCode, 0);
    CliRun step = run({"add-photos", "Trip", photos});
    ASSERT_EQ(step.exitCode, 0) << explain(step);
    // Added again, by a path through a link: skipped, and said so.
    const QString link = q(dir.path() / "link-to-photos");
    QFile::link(photos, link);
    step = run({"add-photos", "Trip", link, q(dir.path() / "photos" / "IMG_0001.jpg")});
    EXPECT_EQ(step.exitCode, 0) << explain(step);
    EXPECT_TRUE(step.out.contains("Added 0 photo(s)")) << explain(step);
    // The linked folder's six photos and the single file named again are each reported as skipped.
    EXPECT_TRUE(step.err.contains("6 photo(s) already in the project were skipped.")) << explain(step); // the folder
    EXPECT_TRUE(step.err.contains("1 photo(s) already in the project were skipped.")) << explain(step); // the file
    const auto photoList = [&] {
        const CliRun info = run({"info", "Trip", "--json"});
        EXPECT_EQ(info.exitCode, 0) << explain(info);
        return QJsonDocument::fromJson(info.out.toUtf8()).object()["photos"].toArray();
    };
    const auto missingCount = [](const QJsonArray &list) {
        return std::count_if(list.begin(), list.end(), [](const QJsonValue &p) { return p["missing"].toBool(); });
    };

    const QString away = q(dir.path() / "card-out");
    // With the folder renamed away, match and write-gps still run, and all six photos stay listed
    // as missing.
    ASSERT_TRUE(QDir().rename(photos, away));
    run({"match", "Trip"});
    run({"write-gps", "Trip"});
    QJsonArray list = photoList();
    EXPECT_EQ(list.size(), 6);
    EXPECT_EQ(missingCount(list), 6);

    // Back in place, the photos are found again without being added anew.
    ASSERT_TRUE(QDir().rename(away, photos));
    list = photoList();
    EXPECT_EQ(list.size(), 6);
    EXPECT_EQ(missingCount(list), 0);
    step = run({"info", "Trip"});
    const QStringList lines = step.out.split('\n');
    const auto timeless = std::find_if(lines.begin(), lines.end(),
                                       [](const QString &l) { return l.contains(" timeless.jpg "); });
    ASSERT_NE(timeless, lines.end()) << explain(step);
    // The photo without a time shows an em dash in its info line.
    EXPECT_TRUE(timeless->contains(QString::fromUtf8("\u2014"))) << timeless->toStdString();
    EXPECT_FALSE(step.out.contains("60056")) << explain(step);
}

TEST_F(TheCommandLine, keepsItsTemporaryFilesInARunFolderOfItsOwnThatTheNextRunClearsAfterACrash)
{
    startSimulator(); // the real line rate: the download keeps the program running for seconds
    ASSERT_EQ(run({"project", "new", "Trip"}).exitCode, 0);
    std::unique_ptr<QProcess> crashing = startDownloadInto("Trip");
    const QDir runs(q(dir.path() / "user" / "tmp"));
    const QStringList during = runs.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Exactly one run folder exists while the download runs.
    ASSERT_EQ(during.size(), 1) << "the running command's own folder";
    // Killing the process leaves its run folder behind, as a crash would.
    crashing->kill();
    crashing->waitForFinished();
    // Older than a run that is just starting.
    std::filesystem::last_write_time((dir.path() / "user" / "tmp" / during.front().toStdString()),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));

    // The next command, even "project list", removes the left-over folder and leaves the system
    // temporary folder empty.
    EXPECT_EQ(run({"project", "list"}).exitCode, 0);
    EXPECT_TRUE(runs.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QDir(systemTemp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(TheCommandLine, leavesNoWorkingCopyAndTheSavedProjectWhenInterrupted)
{
    ASSERT_EQ(run({"project", "new", "Trip"}).exitCode, 0);
    // The project's saved file before the download, compared byte for byte at the end.
    const std::vector<std::uint8_t> saved =
        pictrail::testing::readBytes(dir.path() / "workspace" / "Trip" / "zvuser.poi");
    startSimulator(); // at the real line rate: the download takes seconds

    std::unique_ptr<QProcess> cli(launch({"read-log", "Trip", "--port", port}));
    cli->setReadChannel(QProcess::StandardError);
    QByteArray err;
    // stderr is read until the download step's text appears, so the interrupt arrives while the
    // step is under way.
    while (!err.contains("Retrieve log data") && cli->waitForReadyRead(20000))
        err += cli->readAllStandardError();
    ASSERT_TRUE(err.contains("Retrieve log data")) << err.toStdString();
    ::kill(static_cast<pid_t>(cli->processId()), SIGINT);
    ASSERT_TRUE(cli->waitForFinished(30000));
    err += cli->readAllStandardError();
    // The run ends with 130 and prints both "Aborted..." and "Interrupted".
    EXPECT_EQ(cli->exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains("Aborted...") && err.contains("Interrupted")) << err.toStdString();
    EXPECT_TRUE(activeCopies().isEmpty());
    // Nothing of the interrupted download was saved: the project file is unchanged and no working
    // copy remains.
    EXPECT_EQ(pictrail::testing::readBytes(dir.path() / "workspace" / "Trip" / "zvuser.poi"), saved);
}
