/*
 * Tests of the document's commands, run through the ADocument fixture. Each test first queues the
 * user's answers in the scripted UI (files, ticks, answers, shifts), then runs a command. It then
 * checks the CommandOutcome, the texts the UI was given, the project's tracks and photos, the
 * title's unsaved-changes star, and the change notifications that Listener collected. The final
 * test checks the link progress adapter directly over a ScriptedProgress.
 */
#include "document_fixture.h"

#include "export/kmz.h"
#include "store/settings.h"

#include <QFile>
#include <QFileInfo>

using namespace pictrail;

namespace {

// Records what the panes would be told.
struct Listener {
    std::vector<std::pair<int, int>> changes; // kind, sub-kind
    // The sub-kind is read from the parameter only for photo changes and object edits; every other
    // kind is recorded with -1.
    ChangeListenerScope scope{[this](int, int kind, const void *parameter) {
        changes.emplace_back(kind,
                             kind == kChangePhotos || kind == kChangeObjectsEdited ? ChangeSubKind(parameter) : -1);
    }};
    // With the default of -1, this matches a notification of a kind that carries no sub-kind.
    bool got(int kind, int subKind = -1) const
    {
        return std::find(changes.begin(), changes.end(), std::make_pair(kind, subKind)) != changes.end();
    }
};

} // namespace

TEST_F(ADocument, titlesTheProjectByNameAndStarsUnsavedChanges)
{
    // Without a project the title is "Untitled", and a modified flag adds no star.
    EXPECT_EQ(doc->title(), "Untitled");
    doc->SetModifiedFlag(true);
    EXPECT_EQ(doc->title(), "Untitled");

    newProject("Trip");
    doc->SetModifiedFlag(true);
    EXPECT_EQ(doc->title(), "Trip*");
    EXPECT_EQ(doc->pathName(), "Trip");
    doc->SetModifiedFlag(false);
    EXPECT_EQ(doc->title(), "Trip");
}

TEST_F(ADocument, enablesCommandsByWhatTheProjectHolds)
{
    struct Case {
        int id;
        bool withoutProject, emptyProject, withTrack, withPhoto;
    };
    // Each row gives a command id and whether it is enabled in four states reached in turn. The id
    // 12345 matches no command and must stay disabled throughout.
    const Case cases[] = {
        {kCmdReadLog, true, true, true, true},
        {kCmdReadLogButton, true, true, true, true},
        {kCmdOpenProject, true, true, true, true},
        {kCmdSaveProject, false, true, true, true},
        {kCmdExportKmz, false, true, true, true},
        {kCmdAddPhotosFromFolderButton, false, true, true, true},
        {kCmdExportTracks, false, false, true, true},
        {kCmdWriteGps, false, false, false, true},
        {kCmdShiftPhotoTimeButton, false, false, false, true},
        {kCmdRemovePhoto, false, false, false, true},
        {kCmdRemoveSelectedObject, false, false, false, false}, // no map view here
        {12345, false, false, false, false},
    };
    // `column` is a pointer to one of the bool members, so one loop checks every command against
    // the state just reached.
    auto check = [&](auto column, const char *state) {
        for (const Case &c : cases)
            EXPECT_EQ(doc->isCommandEnabled(c.id), c.*column) << "command " << c.id << " " << state;
    };
    check(&Case::withoutProject, "without a project");
    newProject("Trip");
    check(&Case::emptyProject, "in an empty project");
    // No ticks are queued here, so the scripted chooser ticks every track the log offers.
    ASSERT_EQ(doc->OnReadLog(), CommandOutcome::Done);
    check(&Case::withTrack, "with a track");
    photos.AddFile(photoAt(fixes[10], "a.jpg"));
    check(&Case::withPhoto, "with a photo");
}

TEST_F(ADocument, readsTheLogKeepsTheTickedTracksAndMatchesThePhotos)
{
    newProject("Trip");
    photos.AddFile(photoAt(fixes[200], "walk.jpg"));
    Listener listener;
    // The log offers four tracks; ticking the first and third keeps two of them.
    ui.trackTicks.push_back(std::vector<bool>{true, false, true, false});

    EXPECT_EQ(doc->OnReadLog(), CommandOutcome::Done);

    EXPECT_EQ(ui.reminders, QStringList{UiText(kTextConnectReminder)});
    EXPECT_EQ(ui.progressTitles, QStringList{"Connecting to GPS module..."});
    EXPECT_TRUE(ui.progressSteps.contains("Read log ... "));
    EXPECT_EQ(ui.trackPrompts, QStringList{"Please select tracks to add to current project:"});
    ASSERT_EQ(tracks().size(), 2u);
    ASSERT_NE(photos.photo(0)->placeMark, nullptr);
    // The tolerance allows for the logger rounding positions to whole metres.
    EXPECT_NEAR(photos.photo(0)->latitude, fixes[200].position.latitude, 1e-4); // whole metres on the logger
    EXPECT_TRUE(listener.got(kChangeTracksAdded));
    EXPECT_EQ(doc->title(), "Trip*");
    EXPECT_EQ(GetGPSPortName(), pictrail::testing::DevicePort::kName);
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
}

TEST_F(ADocument, importsTrackFilesMatchesThePhotosAndTellsWhatWasWrongWithTheOthers)
{
    newProject("Trip");
    photos.AddFile(photoAt(fixes[200], "walk.jpg"));
    // The logger's fixes 150 to 250 as a phone's GPX.
    QByteArray gpx = "<gpx version=\"1.1\"><trk><name>Phone</name><trkseg>";
    for (std::size_t i = 150; i <= 250; ++i) {
        const CalendarTime_S at = CalendarFromTicks(fixes[i].utc);
        gpx += QString::asprintf("<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele>"
                                 "<time>%04d-%02d-%02dT%02d:%02d:%02dZ</time></trkpt>",
                                 fixes[i].position.latitude, fixes[i].position.longitude, fixes[i].position.altitude,
                                 at.year, at.month, at.day, at.hour, at.minute, at.second)
                   .toUtf8();
    }
    gpx += "</trkseg></trk></gpx>";
    const QString good = q(root.path() / "phone.gpx");
    const QString bad = q(root.path() / "broken.gpx");
    // The broken file is the first half of the good one's bytes, so its XML stops in the middle.
    for (const auto &[path, bytes] : {std::pair{good, gpx}, std::pair{bad, gpx.left(gpx.size() / 2)}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    Listener listener;
    // The broken file comes first: the import goes on to the good file, yet the command as a whole
    // reports Failed.
    ui.openFiles.push_back(QStringList{bad, good});

    EXPECT_EQ(doc->runCommand(kCmdImportTrackFiles), CommandOutcome::Failed);

    ASSERT_EQ(tracks().size(), 1u); // the broken file added nothing
    EXPECT_EQ(ui.progressTitles.value(0), QStringLiteral("Importing track file..."));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].startsWith(QStringLiteral("broken.gpx is damaged"))) << ui.messages[0].toStdString();
    EXPECT_EQ(ui.results.value(0), QStringLiteral("phone.gpx: 1 tracks with 101 points and 0 place marks imported."));
    ASSERT_NE(photos.photo(0)->placeMark, nullptr);
    EXPECT_NEAR(photos.photo(0)->latitude, fixes[200].position.latitude, 1e-4); // the earlier point of the two around the photo
    EXPECT_TRUE(listener.got(kChangeTracksAdded));
    EXPECT_EQ(doc->title(), "Trip*");
}

TEST_F(ADocument, leavesTheProjectAsItWasWhenTheTrackChoiceIsCancelled)
{
    newProject("Trip");
    ui.trackTicks.push_back(std::vector<bool>{true, false, false, false});
    ASSERT_EQ(doc->OnReadLog(), CommandOutcome::Done);
    doc->SetModifiedFlag(false);
    Listener listener;

    // A null answer is the user cancelling the track chooser.
    ui.trackTicks.push_back(std::nullopt);
    EXPECT_EQ(doc->OnReadLog(), CommandOutcome::Cancelled);
    EXPECT_EQ(tracks().size(), 1u);
    EXPECT_EQ(doc->title(), "Trip");
    EXPECT_TRUE(listener.changes.empty());
}

TEST_F(ADocument, stillMatchesAndMarksTheProjectWhenEveryTrackIsUnticked)
{
    newProject("Trip");
    const Line *kept = nullptr;
    {
        ui.trackTicks.push_back(std::vector<bool>{true, false, false, false});
        ASSERT_EQ(doc->OnReadLog(), CommandOutcome::Done);
        kept = tracks().front();
    }
    photos.AddFile(photoAt(fixes[10], "early.jpg")); // on the kept track, not matched yet
    doc->SetModifiedFlag(false);
    Listener listener;

    // With every track unticked the command still returns Done: the track kept from before stays,
    // matching runs, and the title gets its star.
    ui.trackTicks.push_back(std::vector<bool>(4, false));
    EXPECT_EQ(doc->OnReadLog(), CommandOutcome::Done);
    EXPECT_EQ(tracks(), std::vector<Line *>{const_cast<Line *>(kept)});
    EXPECT_NE(photos.photo(0)->placeMark, nullptr); // matching ran
    EXPECT_TRUE(listener.got(kChangeTracksAdded));
    EXPECT_EQ(doc->title(), "Trip*");
}

TEST_F(ADocument, showsTheLoggersFailureAndChangesNothing)
{
    // A logger set up with the Silent fault, so the connection fails.
    setLogger(fixes, {256, {}, 1, {}, {logsim::SimFault::Silent}});
    newProject("Trip");
    EXPECT_EQ(doc->OnReadLog(), CommandOutcome::Failed);
    EXPECT_EQ(ui.messages, QStringList{"Failed to connect GPS module!"});
    EXPECT_TRUE(tracks().empty());
    EXPECT_EQ(doc->title(), "Trip");
    // A port is not remembered after a failed connection.
    EXPECT_TRUE(GetGPSPortName().isEmpty());
}

TEST_F(ADocument, touchesNothingWithoutItsProgressWindow)
{
    newProject("Trip");
    const QString photo = photoAt(fixes[100], "a.jpg");
    photos.AddFile(photo);
    photos.photo(0)->latitude = 25.0;
    photos.photo(0)->longitude = 121.5;
    // The photo is given a position by hand and marked dirty, so a GPS write would have something
    // to write if it ever got that far.
    photos.photo(0)->hasPosition = photos.photo(0)->positionDirty = true;
    const std::vector<std::uint8_t> before = pictrail::testing::readBytes(photo.toStdString());
    std::vector<std::string> loggerTraffic;
    device->setTrace([&](const std::string &line) { loggerTraffic.push_back(line); });
    // From here on startProgress returns null, and each of the three commands must stop before
    // touching the logger, the project or the photo file.
    ui.progressFails = true;

    EXPECT_EQ(doc->OnReadLog(), CommandOutcome::Failed);
    EXPECT_EQ(doc->OnWriteGps(), CommandOutcome::Failed);
    // A shift is queued so that the shift command would get past its dialog if it were reached.
    ui.shifts.push_back(PhotoTimeShift_S{true, 0, 1, 0, 0, {}, false});
    EXPECT_EQ(doc->OnShiftPhotoTime(), CommandOutcome::Failed);

    EXPECT_EQ(ui.messages, QStringList(3, "Couldn't show the progress window."));
    EXPECT_TRUE(loggerTraffic.empty());
    EXPECT_TRUE(tracks().empty());
    EXPECT_EQ(pictrail::testing::readBytes(photo.toStdString()), before);
    EXPECT_EQ(doc->title(), "Trip");
}

TEST_F(ADocument, writingGpsLeavesTheTitleAloneAndShiftingTimesStarsIt)
{
    newProject("Trip");
    ASSERT_EQ(doc->OnReadLog(), CommandOutcome::Done);
    const QString file = photoAt(fixes[300], "a.jpg");
    ui.openFiles.push_back(QStringList{file});
    ASSERT_EQ(doc->OnAddPhotosFromFiles(), CommandOutcome::Done);
    doc->SetModifiedFlag(false);
    Listener listener;

    // The preview shows what would be written; cancelled there, nothing is.
    const std::vector<std::uint8_t> before = pictrail::testing::readBytes(file.toStdString());
    // The first answer declines at the preview. The second call finds the queue empty, which
    // confirms the write.
    ui.gpsWriteAnswers.push_back(false);
    EXPECT_EQ(doc->OnWriteGps(), CommandOutcome::Cancelled);
    ASSERT_EQ(ui.gpsWritePlan.size(), 1u);
    EXPECT_EQ(ui.gpsWritePlan[0].photo, photos.photo(0));
    // The preview reports no position already stored in the photo's file.
    EXPECT_FALSE(ui.gpsWritePlan[0].inFile.has_value());
    EXPECT_EQ(pictrail::testing::readBytes(file.toStdString()), before);
    EXPECT_TRUE(photos.photo(0)->positionDirty);

    EXPECT_EQ(doc->OnWriteGps(), CommandOutcome::Done);
    EXPECT_EQ(ui.results.back(), "GPS written into 1 of 1 photos.");
    // Writing GPS into the files leaves the title unstarred, while shifting photo times below
    // stars it.
    EXPECT_EQ(doc->title(), "Trip");
    EXPECT_TRUE(listener.got(kChangePhotos, kPhotosGpsWritten));
    EXPECT_FALSE(photos.photo(0)->positionDirty);

    // This shift moves the photo's capture time 30 seconds earlier, as the capture-time check
    // below confirms.
    ui.shifts.push_back(PhotoTimeShift_S{false, 0, 0, 0, 30, {}, false});
    EXPECT_EQ(doc->OnShiftPhotoTime(), CommandOutcome::Done);
    EXPECT_EQ(doc->title(), "Trip*");
    EXPECT_TRUE(listener.got(kChangeObjectsEdited, kPhotoTimesShifted));
    EXPECT_EQ(ui.progressTitles.mid(ui.progressTitles.size() - 2),
              (QStringList{"Writing GPS info into photos...", "Shifting photo time..."}));
    EXPECT_EQ(photos.photo(0)->captureTime, fixes[300].utc - 30 * kTicksPerSecond);
}

TEST_F(ADocument, setsOneCamerasClockByAShiftOrAClockPhotoAndLeavesTheFilesAlone)
{
    newProject("Trip");
    ASSERT_EQ(doc->OnReadLog(), CommandOutcome::Done);
    const QString file = photoAt(fixes[300], "a.jpg");
    ui.openFiles.push_back(QStringList{file});
    ASSERT_EQ(doc->OnAddPhotosFromFiles(), CommandOutcome::Done);
    const std::vector<std::uint8_t> before = pictrail::testing::readBytes(file.toStdString());
    doc->SetModifiedFlag(false);
    Listener listener;

    // Giving the shift a camera key sets that camera's clock offset, 2 minutes or 120 seconds, and
    // leaves the photos' own times as they are.
    PhotoTimeShift_S shift{true, 0, 0, 2, 0, {}, false};
    shift.camera = photos.photo(0)->camera().key();
    ui.shifts.push_back(shift);
    ASSERT_EQ(doc->OnShiftPhotoTime(), CommandOutcome::Done);
    ASSERT_EQ(ui.cameras.size(), 1u);
    EXPECT_EQ(ui.cameras.front().photos, 1);
    EXPECT_EQ(photos.photo(0)->match.clockOffset, 120 * static_cast<std::int64_t>(kTicksPerSecond));
    EXPECT_EQ(photos.photo(0)->captureTime, fixes[300].utc) << "the photo's own time is left as it is";
    EXPECT_EQ(pictrail::testing::readBytes(file.toStdString()), before);
    EXPECT_EQ(doc->title(), "Trip*");
    EXPECT_TRUE(listener.got(kChangeObjectsEdited, kPhotoTimesShifted));
    EXPECT_TRUE(ui.results.back().endsWith(": +2 min 0 s")) << ui.results.back().toStdString();

    // The photo showed a clock 45 seconds ahead of the camera.
    photos.setCurrent(photos.photo(0));
    // The clock photo shows a time 45 seconds after the photo's capture time, so the offset
    // becomes +45 s, replacing the 120 s set above.
    ui.clockReadings.push_back(fixes[300].utc + 45 * kTicksPerSecond);
    ASSERT_EQ(doc->OnSyncCameraClock(), CommandOutcome::Done);
    EXPECT_EQ(photos.photo(0)->match.clockOffset, 45 * static_cast<std::int64_t>(kTicksPerSecond));
    EXPECT_TRUE(ui.results.back().endsWith("+45 s (from a clock photo)")) << ui.results.back().toStdString();
    // The clock-reading queue is now empty, so the dialog answers null and the command is
    // cancelled.
    EXPECT_EQ(doc->OnSyncCameraClock(), CommandOutcome::Cancelled) << "no reading: nothing asked of the project";
    EXPECT_EQ(pictrail::testing::readBytes(file.toStdString()), before);
}

TEST_F(ADocument, keepsThePhotosAddedBeforeTheFolderWasCancelled)
{
    newProject("Trip");
    for (int i = 0; i < 6; ++i)
        photoAt(fixes[static_cast<std::size_t>(i * 50)], QStringLiteral("p%1.jpg").arg(i));
    ui.folders.push_back(photoFolder());
    // The scripted window reports Cancel once more than three positions were set: the initial
    // position plus three photos, so three of the six are kept.
    ui.cancelProgressAfter = 3; // the initial position and three photos
    Listener listener;

    EXPECT_EQ(doc->OnAddPhotosFromFolder(), CommandOutcome::Cancelled);
    EXPECT_EQ(photos.count(), 3);
    EXPECT_EQ(doc->photoFolder(), photoFolder());
    EXPECT_TRUE(listener.got(kChangePhotos, kPhotosAdded));
    EXPECT_EQ(doc->title(), "Trip*");
}

TEST_F(ADocument, exportsTracksByTheExtensionInAnyCaseAndTellsWhatItWrote)
{
    newProject("Trip");
    ASSERT_EQ(doc->OnReadLog(), CommandOutcome::Done);
    EXPECT_EQ(ui.results, QStringList{QStringLiteral("%1 track(s) read from the logger.").arg(tracks().size())});
    const QString text = q(root.path() / "trip.txt");
    ui.saveFiles.push_back(text);
    // ".txt" is not an export format, so nothing is written and the user is told the export
    // failed.
    EXPECT_EQ(doc->OnExportTracks(), CommandOutcome::Failed);
    EXPECT_EQ(ui.messages, QStringList{"Failed to export track(s)!"});
    EXPECT_FALSE(QFileInfo::exists(text));
    EXPECT_EQ(ui.trackPrompts.back(), "Please select tracks to export:");
    EXPECT_EQ(ui.saveFilters.back(), "GPX File(*.gpx)|*.gpx|NMEA0183 File(*.nmea)|*.nmea|KML File(*.kml)|*.kml||");

    // The extension is matched in any case, so ".GPX" exports as GPX.
    const QString upper = q(root.path() / "trip.GPX");
    ui.saveFiles.push_back(upper);
    EXPECT_EQ(doc->OnExportTracks(), CommandOutcome::Done);
    EXPECT_GT(QFileInfo(upper).size(), 1000);
    EXPECT_EQ(ui.results.back(), QStringLiteral("%1 track(s) written to %2.").arg(tracks().size()).arg(upper));

    // Cancelling the track chooser ends the export before the save dialog, so only two save
    // dialogs were ever shown.
    ui.trackTicks.push_back(std::nullopt);
    EXPECT_EQ(doc->OnExportTracks(), CommandOutcome::Cancelled);
    EXPECT_EQ(ui.saveDialogs, 2);
}

TEST_F(ADocument, offersToSaveThePackageWhenNoProgramShowsGoogleEarthFiles)
{
    newProject("Trip");
    ASSERT_EQ(doc->OnReadLog(), CommandOutcome::Done);
    // A desktop that knows no program for KML files (and a machine without xdg-mime knows none either).
    struct Environment {
        QByteArray name, value;
        // The destructor puts the saved values back when the test ends, so the emptied XDG paths
        // do not reach other tests.
        ~Environment() { qputenv(name.constData(), value); }
    };
    const QString empty = q(root.path() / "no-apps");
    std::vector<Environment> saved;
    for (const char *name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
        saved.push_back({name, qgetenv(name)});
        qputenv(name, QFile::encodeName(empty));
    }
    // The assertion below makes sure no KML viewer is found before the command runs.
    SetKmlOpenerForTesting({});
    ASSERT_FALSE(HasKmlViewer());

    // Answering No to saving the package cancels the command; answering Yes then asks where to
    // save the KMZ.
    ui.answers = {MessageAnswer::No};
    EXPECT_EQ(doc->OnViewInGoogleEarth(), CommandOutcome::Cancelled);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages.front().startsWith("No program that shows Google Earth files (KML) is installed here."));

    const QString file = q(root.path() / "trip.kmz");
    ui.answers = {MessageAnswer::Yes};
    ui.saveFiles.push_back(file);
    EXPECT_EQ(doc->OnViewInGoogleEarth(), CommandOutcome::Done);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(ui.results.back(), "Google Earth package written to " + file + ".");
}

TEST_F(ADocument, reportsAKmzPackageThatCouldNotBeWritten)
{
    newProject("Trip");
    // The folder does not exist, so the file cannot be created.
    const QString file = q(root.path() / "no-such-folder" / "trip.kmz");
    ui.saveFiles.push_back(file);
    EXPECT_EQ(doc->OnExportKmz(), CommandOutcome::Failed);
    EXPECT_EQ(ui.messages, QStringList{UiTextWith(kTextCreateFileFailed, file)});
    EXPECT_EQ(ui.progressTitles, QStringList{"Generating KMZ file..."});
}

TEST_F(ADocument, savesToTheRememberedArchiveWithoutAskingAgain)
{
    newProject("Trip");
    const QString archive = q(root.path() / "Trip.zvm");
    ui.saveFiles.push_back(archive);
    doc->SetModifiedFlag(true);
    EXPECT_EQ(doc->OnSaveProject(), CommandOutcome::Done);
    EXPECT_EQ(doc->title(), "Trip");
    // Only the first save asks for the archive; the second writes to the remembered one without a
    // dialog.
    EXPECT_EQ(ui.saveDialogs, 1);
    EXPECT_TRUE(QFileInfo::exists(archive));

    doc->SetModifiedFlag(true);
    EXPECT_EQ(doc->OnSaveProject(), CommandOutcome::Done);
    EXPECT_EQ(ui.saveDialogs, 1);
    EXPECT_EQ(doc->title(), "Trip");

    // Save As always opens the dialog, and a null answer there makes the command fail.
    ui.saveFiles.push_back(std::nullopt);
    EXPECT_EQ(doc->OnSaveProjectAs(), CommandOutcome::Failed);
    EXPECT_EQ(ui.saveDialogs, 2);
}

TEST_F(ADocument, keepsUnsavedChangesWhenTheUserCancelsOpeningAnother)
{
    newProject("Other");
    newProject("Trip");
    projects.store()->createPOI("harbour", 0, 0, {}, nullptr, nullptr);
    doc->SetModifiedFlag(true);

    // Cancel at the save prompt keeps the current project together with its unsaved point; No
    // throws the changes away and opens the other project.
    ui.answers.push_back(MessageAnswer::Cancel);
    EXPECT_FALSE(doc->flows().openByName("Other"));
    EXPECT_EQ(ui.messages, QStringList{"Save changes to Trip?"});
    EXPECT_EQ(projects.projectName(), "Trip");
    EXPECT_EQ(projects.store()->liveObjects<POI>().size(), 1u);
    EXPECT_EQ(doc->title(), "Trip*");

    ui.answers.push_back(MessageAnswer::No);
    EXPECT_TRUE(doc->flows().openByName("Other"));
    EXPECT_EQ(doc->title(), "Other");
}

TEST_F(ADocument, showsThePhotosOfTheProjectItOpens)
{
    newProject("Trip");
    ui.openFiles.push_back(QStringList{photoAt(fixes[5], "a.jpg"), photoAt(fixes[6], "b.jpg")});
    ASSERT_EQ(doc->OnAddPhotosFromFiles(), CommandOutcome::Done);
    ASSERT_EQ(projects.saveProject(true), kPrjOk);
    doc->SetModifiedFlag(false);

    newProject("Empty");
    EXPECT_EQ(photos.count(), 0);
    // After each switch of project, the photo manager works on the same store as the project
    // manager.
    EXPECT_EQ(photos.store(), projects.store());

    ASSERT_TRUE(doc->flows().openByName("Trip"));
    EXPECT_EQ(photos.count(), 2);
    EXPECT_EQ(photos.store(), projects.store());
    EXPECT_EQ(doc->mapViews(), std::vector<Map *>{projects.store()->globalMap()});
}

TEST(ALinkProgressWindow, showsTheStepTextAndStopsOnCancelOrUnknownSteps)
{
    QStringList steps;
    // With cancelAfter set to 1, the window reports Cancel once a second position has been set.
    ScriptedProgress window(steps, 1);
    const LinkProgressFn progress = LinkProgressOver(window);
    EXPECT_TRUE(progress(30, kStepSector, 5));
    // An unknown step stops the operation by returning false.
    EXPECT_FALSE(progress(30, 999, 0));
    EXPECT_TRUE(progress(35, kStepScan, 2));
    EXPECT_EQ(steps, (QStringList{"Retrieve log data from 5th sector ...", "Scan 2th comport ... "}));
    EXPECT_FALSE(progress(40, kStepSector, 6)); // cancel was pressed after the second position
}
