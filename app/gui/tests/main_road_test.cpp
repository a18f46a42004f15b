// The main road through the windows: the log read from the simulated logger, the tracks chosen,
// photos added from a folder and the positions written into them.

#include "document/commands.h"
#include "imaging/photo_metadata.h"
#include "logsim/sample_trip.h"
#include "logsim/simulator_process.h"
#include "photo_fixture.h"
#include "program_fixture.h"
#include "store/settings.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>

using namespace pictrail;
using pictrail::testing::AProgram;
using pictrail::testing::q;

namespace {

// Adds a logger simulator and a helper that fires a command the way its menu would.
class TheMainRoad : public AProgram {
protected:
    QString startSimulator()
    {
        const QString log = q(pictrail::testing::sourceDir() / "data" / "samples" / "trip.log");
        // The simulator replays the sample log at twenty times line speed. The port name it
        // returns is empty when it fails to start.
        return simulator.start(QString::fromStdString(pictrail::testing::programPath("pictrail-logger-sim")),
                               {"--log", log, "--line-speedup", "20"});
    }

    void trigger(int commandId)
    {
        QAction *action = program->window().action(commandId);
        ASSERT_NE(action, nullptr);
        // Updating first brings the action's enabling up to date with the document, so the check
        // below does not test a stale state.
        program->window().updateCommands();
        ASSERT_TRUE(action->isEnabled()) << commandId;
        action->trigger();
    }

    logsim::SimulatorProcess simulator;
};

TEST_F(TheMainRoad, geotagsPhotosFromTheLoggersTracksThroughTheWindows)
{
    const QString port = startSimulator();
    ASSERT_FALSE(port.isEmpty());
    // With auto-scan off, reading the log uses only the simulator's port.
    SetGPSAutoScan(false);
    SetGPSPortName(port);
    SetPresetPhotoTimeZone(QStringLiteral("Taipei Standard Time"));

    // Photos taken at some of the trip's fixes by a camera on Taipei time (UTC+8).
    const std::vector<logsim::LogFix_S> fixes = logsim::SampleTripFixes();
    const std::vector<std::size_t> taken = {100, 2000, 3500};
    QStringList files;
    QDir().mkpath(q(dir.path() / "photos"));
    for (const std::size_t index : taken) {
        // The camera time is the fix's UTC plus eight hours, matching the preset photo zone, and
        // is written in the EXIF form "YYYY:MM:DD hh:mm:ss".
        const CalendarTime_S local = CalendarFromTicks(fixes[index].utc + 8 * kTicksPerHour);
        PhotoTags tags;
        tags.dateTimeOriginal = QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", local.year, local.month, local.day,
                                                  local.hour, local.minute, local.second)
                                    .toStdString();
        // The files are named IMG_0100.jpg, IMG_2000.jpg and IMG_3500.jpg.
        files << makePhoto(dir.path() / "photos" / QString::asprintf("IMG_%04zu.jpg", index).toStdString(), tags);
    }

    ASSERT_TRUE(program->start({}));
    trigger(kCmdReadLog);
    // The sample trip is expected to give four tracks. On failure, the messages the program showed
    // are printed.
    ASSERT_EQ(program->document().store()->liveObjects<Line>().size(), 4u) << messagesShown().join('\n').toStdString();

    // The answer must be queued before the trigger, because the folder chooser opens inside the
    // command.
    answerFileDialog(q(dir.path() / "photos"));
    trigger(kCmdAddPhotosFromFolder);
    ASSERT_EQ(program->photos().count(), 3) << messagesShown().join('\n').toStdString();
    // The "*" marks the new project as changed but not yet saved.
    EXPECT_TRUE(program->window().windowTitle().startsWith("Untitled*"));

    trigger(kCmdWriteGps);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const PhotoMetadata_S written = ReadPhotoMetadata(files[static_cast<qsizetype>(i)]);
        ASSERT_TRUE(written.hasGps) << files[static_cast<qsizetype>(i)].toStdString();
        // The point logged last before the photo was taken, to the arc second written.
        const GeoPos_S &logged = fixes[taken[i] - 1].position;
        // The tolerance is one arc second plus 1e-4 degrees of margin.
        EXPECT_NEAR(written.latitude, logged.latitude, 1.0 / 3600 + 1e-4);
        EXPECT_NEAR(written.longitude, logged.longitude, 1.0 / 3600 + 1e-4);
    }
}

} // namespace
