/*
 * Checks the photo matching rules against small fixture tracks. Each fixture test builds a track
 * of timed points with track() and utc(), adds photos whose capture stamps are given as text, and
 * runs matching. It then checks the MatchHow, the signed time to the point, the matched point and
 * the place marks. Later tests cover camera clock shifts, offsets and drift from clock photos,
 * summer time, the evidence texts, parsing of clock readings, and saving camera clocks as project
 * text.
 */
#include "photo_fixture.h"

#include "photo/match_evidence.h"

using namespace pictrail;

namespace {

using AMatchRule = APhotoProject;

// Expectations are written in seconds and scaled to ticks by this factor.
constexpr auto kSecond = static_cast<std::int64_t>(kTicksPerSecond);

// Always the same day, in the "YYYY:MM:DD HH:MM:SS" form of a capture stamp. The 19 characters and
// the terminator fit the buffer.
std::string stamp(int hour, int minute, int second)
{
    char text[32];
    std::snprintf(text, sizeof text, "2018:05:03 %02d:%02d:%02d", hour, minute, second);
    return text;
}

TEST_F(AMatchRule, interpolatesOnlyBetweenPointsCloseEnoughAndAllowsSomeTimeBeyondTheEnds)
{
    Line *line = track("t", {utc(10, 0, 0), utc(10, 1, 0)});
    const std::vector<WP *> points = store->points(line);
    // toPoint is the point's time minus the photo's, so a negative value means the point is
    // earlier. For Interpolated it is measured to the earlier point.
    struct Case {
        const char *what;
        std::string taken;
        int maxGap;
        MatchHow how;
        int point;              // the point used, -1 for none
        std::int64_t toPoint;   // seconds
    } const cases[] = {
        {"midway, the gap just allowed", stamp(10, 0, 30), 60, MatchHow::Interpolated, -1, -30},
        {"the gap one second too long: the nearer end, the earlier on a tie", stamp(10, 0, 30), 59,
         MatchHow::StretchEnd, 0, -30},
        {"exactly at a point", stamp(10, 1, 0), 60, MatchHow::TrackPoint, 1, 0},
        {"the allowed time after the last point", stamp(10, 1, 30), 60, MatchHow::StretchEnd, 1, -30},
        {"one second more", stamp(10, 1, 31), 60, MatchHow::AfterTrack, -1, -31},
        {"the allowed time before the first point", stamp(9, 59, 30), 60, MatchHow::StretchEnd, 0, 30},
        {"one second more before", stamp(9, 59, 29), 60, MatchHow::BeforeTrack, -1, 31},
    };
    // Traces with points at 10:00:00 and 10:01:00. At 10:00:30 with a gap of 60, the points are 60
    // s apart, which is within the gap, so the photo is interpolated with toPoint −30 s. With a
    // gap of 59 both ends are 30 s away, so the tie goes to the earlier end, which is within the
    // 30 s beyond-end allowance. At 10:01:31 the only point is 31 s away, which exceeds 30, so the
    // result is AfterTrack with −31.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing first leaves the one new photo as photo(0).
        manager->Clear();
        manager->ApplySettings(0, 0, 120);
        // The third field is the time allowed beyond the ends; the cases at 10:01:30 and 10:01:31
        // pin it at 30 s.
        manager->setMatchRule({MatchMethod::Interpolate, c.maxGap, 30});
        manager->AddFile(photo("p.jpg", {c.taken}));
        manager->MatchPhotos();
        const CPhoto &p = *manager->photo(0);
        EXPECT_EQ(p.match.how, c.how);
        EXPECT_EQ(p.match.toPoint, c.toPoint * kSecond);
        EXPECT_EQ(p.matchedPoint, c.point < 0 ? nullptr : points[static_cast<std::size_t>(c.point)]);
        // along = 30 / 60 = 0.5, so the place lies midway between the two fixture points, and
        // toLaterPoint is 10:01:00 − 10:00:30 = +30 s.
        if (c.how == MatchHow::Interpolated) {
            ASSERT_TRUE(p.matchedPlace.has_value());
            EXPECT_NEAR(p.longitude, 121.0005, 1e-9);
            EXPECT_NEAR(p.altitude, 221.0005, 1e-9);
            EXPECT_EQ(p.match.toLaterPoint, 30 * kSecond);
        }
        // In these cases a position comes only from a matched point or an interpolated place.
        EXPECT_EQ(p.hasPosition, c.point >= 0 || c.how == MatchHow::Interpolated);
    }
}

// The points are 10 s apart. At 10:00:09 the earlier rule takes point 0 (within the limit), while
// nearest compares 9 s to 1 s and takes point 1. At 10:00:10 the earlier candidate is still 0,
// while nearest finds 0 s to point 1. At 10:00:05 both points are 5 s away, so the tie goes to the
// earlier one.
TEST_F(AMatchRule, nearestPointTakesTheExactOrCloserPointWhereTheDefaultTakesTheEarlier)
{
    Line *line = track("t", {utc(10, 0, 0), utc(10, 0, 10)});
    const std::vector<WP *> points = store->points(line);
    struct Case {
        std::string taken;
        MatchMethod method;
        int point;
    } const cases[] = {
        {stamp(10, 0, 9), MatchMethod::EarlierPoint, 0}, {stamp(10, 0, 9), MatchMethod::NearestPoint, 1},
        {stamp(10, 0, 10), MatchMethod::EarlierPoint, 0}, {stamp(10, 0, 10), MatchMethod::NearestPoint, 1},
        {stamp(10, 0, 5), MatchMethod::NearestPoint, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.taken + (c.method == MatchMethod::NearestPoint ? " nearest" : " earlier"));
        manager->Clear();
        manager->setMatchRule({c.method, 300, 300});
        manager->AddFile(photo("p.jpg", {c.taken}));
        manager->MatchPhotos();
        EXPECT_EQ(manager->photo(0)->matchedPoint, points[static_cast<std::size_t>(c.point)]);
        EXPECT_EQ(manager->photo(0)->match.how, MatchHow::TrackPoint);
    }
}

// 5 s and 15 s into a 20 s span give along values of 0.25 and 0.75, so each photo gets its own
// place.
TEST_F(AMatchRule, givesInterpolatedPhotosPlaceMarksOfTheirOwnThatSnapBackToThePointUnderTheDefault)
{
    Line *line = track("t", {utc(10, 0, 0), utc(10, 0, 20)});
    manager->AddFile(photo("a.jpg", {stamp(10, 0, 5)}));
    manager->AddFile(photo("b.jpg", {stamp(10, 0, 15)}));
    manager->setMatchRule({MatchMethod::Interpolate, 60, 60});
    manager->MatchPhotos();
    POI *a = photoNamed("a.jpg")->placeMark;
    POI *b = photoNamed("b.jpg")->placeMark;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NEAR(a->fRealLong, 121.00025, 1e-9);
    EXPECT_NEAR(b->fRealLong, 121.00075, 1e-9);
    // An interpolated match sets no matchedPoint, so no via point is inserted for it.
    EXPECT_TRUE(store->queryReferencing(kVP, a).empty()) << "no point holds an interpolated place";

    // Under the default rule both photos take the first point. The first photo's old place mark is
    // reused and given a via point there, and the second photo then shares that place mark.
    manager->setMatchRule({});
    manager->MatchPhotos();
    const WP *first = store->points(line)[0];
    EXPECT_EQ(photoNamed("a.jpg")->placeMark, photoNamed("b.jpg")->placeMark);
    EXPECT_EQ(photoNamed("a.jpg")->placeMark->fRealLong, first->fLongitude);
    EXPECT_EQ(store->liveObjects<POI>().size(), 1u);
    EXPECT_EQ(store->placeMarkOf(store->viaPointOf(first)), photoNamed("a.jpg")->placeMark);
}

// The user's place mark does not wear the photo icon, so dropUnusedPlaceMark leaves it in place
// once the photo moves off it.
TEST_F(AMatchRule, leavesTheUsersOwnPlaceMarkThatAPhotoSharedWhenThePhotoIsNoLongerMatched)
{
    Line *line = track("t", {utc(10, 0, 0), utc(10, 0, 20)});
    WP *first = store->points(line)[0];
    POI *own = store->createPOI("Cafe", 0, 0, {first->fLongitude, first->fLatitude, first->fAltitude},
                                store->placeMarkCategory(), store->globalMap());
    ASSERT_NE(store->insertViaPoint("Cafe", store->placeMarkCategory(), own, first, line), nullptr);
    manager->AddFile(photo("a.jpg", {stamp(10, 0, 2)}));
    manager->MatchPhotos();
    ASSERT_EQ(photoNamed("a.jpg")->placeMark, own) << "the photo shares the place mark of its point";

    manager->ApplySettings(0, 0, 0);
    // Setting the time directly is enough, because each MatchPhotos pass recomputes the match from
    // captureTime.
    photoNamed("a.jpg")->captureTime = TicksFromCalendar(2018, 5, 3, 12, 0, 0); // now far from the track
    manager->MatchPhotos();
    EXPECT_EQ(photoNamed("a.jpg")->placeMark, nullptr);
    EXPECT_TRUE(own->isLive()) << "the user's own place mark stays";
    EXPECT_EQ(store->liveObjects<POI>().size(), 1u);
}

TEST_F(AMatchRule, shiftsOneCamerasClockAndLeavesTheOthersAndTheFilesAlone)
{
    Line *line = track("t", {utc(10, 0, 0), utc(10, 5, 0)});
    const QString slowFile = photo("slow.jpg", {stamp(10, 0, 1), false, 0, 0, {}, 0, "Slow", "42"});
    manager->AddFile(slowFile);
    manager->AddFile(photo("right.jpg", {stamp(10, 0, 2), false, 0, 0, {}, 0, "Right"}));
    const auto slowBytes = pictrail::testing::readBytes(slowFile.toStdString());
    ASSERT_EQ(manager->cameras().size(), 2u);
    const CameraId_S slow = photoNamed("slow.jpg")->camera();
    EXPECT_EQ(slow.displayName(), "Slow #42");

    // 10:00:01 plus 5 min is 10:05:01, so the earlier-point rule lands on the second point. The
    // other camera stays at 10:00:02 and takes the first point.
    ASSERT_TRUE(manager->ShiftCameraClock(slow.key(), 5 * 60 * kSecond));
    EXPECT_EQ(photoNamed("slow.jpg")->matchedPoint, store->points(line)[1]);
    EXPECT_EQ(photoNamed("slow.jpg")->match.clockOffset, 5 * 60 * kSecond);
    EXPECT_EQ(photoNamed("right.jpg")->matchedPoint, store->points(line)[0]);
    EXPECT_EQ(photoNamed("right.jpg")->match.clockOffset, 0);
    // The shift lives in the project's camera clocks, so the photo file's bytes do not change.
    EXPECT_EQ(pictrail::testing::readBytes(slowFile.toStdString()), slowBytes);

    // The project keeps the clock.
    reopen();
    EXPECT_EQ(manager->cameraClocks().of(slow.key()).offset, 5 * 60 * kSecond);
    EXPECT_EQ(photoNamed("slow.jpg")->match.how, MatchHow::TrackPoint) << "reopened as placed";
    EXPECT_EQ(photoNamed("slow.jpg")->matchedPoint, store->points(store->liveObjects<Line>().front())[1]);
}

TEST_F(AMatchRule, takesTheOffsetFromAPhotoOfAClockAndTheDriftFromTwo)
{
    Line *line = track("t", {utc(10, 0, 0), utc(11, 0, 0), utc(12, 0, 0)});
    const std::vector<WP *> points = store->points(line);
    manager->setMatchRule({MatchMethod::NearestPoint, 300, 300});
    manager->AddFile(photo("clock1.jpg", {stamp(9, 59, 0)}));
    manager->AddFile(photo("middle.jpg", {stamp(10, 58, 0)}));
    manager->AddFile(photo("clock2.jpg", {stamp(11, 57, 0)}));

    // The camera ran a minute slow at ten...
    ASSERT_TRUE(manager->SyncCameraClock(*photoNamed("clock1.jpg"), utc(10, 0, 0)));
    // 10:00:00 − 9:59:00 gives an offset of +60 s.
    EXPECT_EQ(photoNamed("middle.jpg")->match.clockOffset, 60 * kSecond);
    // ...and three at twelve: the offset grows through the day.
    ASSERT_TRUE(manager->SyncCameraClock(*photoNamed("clock2.jpg"), utc(12, 0, 0)));
    const CameraClock_S &clock = manager->cameraClocks().of(photoNamed("middle.jpg")->camera().key());
    EXPECT_EQ(clock.offsetAt(photoNamed("clock1.jpg")->captureTime), 60 * kSecond);
    EXPECT_EQ(clock.offsetAt(photoNamed("clock2.jpg")->captureTime), 180 * kSecond);
    // The offset between two readings is interpolated. 10:58 is 59 of the 118 minutes from 9:59 to
    // 11:57, so the offset is 60 + 120 × 59 / 118 = 120 s. That puts the photo at exactly 11:00,
    // on the middle point.
    EXPECT_EQ(photoNamed("middle.jpg")->match.clockOffset, 120 * kSecond);
    EXPECT_EQ(photoNamed("middle.jpg")->matchedPoint, points[1]);
    EXPECT_EQ(photoNamed("middle.jpg")->match.toPoint, 0);
    // A rise of 120 s over 118 minutes, scaled to a day's 1440 minutes.
    EXPECT_NEAR(clock.driftPerDay(), 120.0 * kSecond * 24.0 * 60.0 / 118.0, 1.0);

    // Syncing the first photo again replaces its reading; a third photo replaces the nearer of the two.
    ASSERT_TRUE(manager->SyncCameraClock(*photoNamed("clock1.jpg"), utc(10, 0, 30)));
    EXPECT_EQ(manager->cameraClocks().of(clock.camera).syncs.size(), 2u);
    // The new reading gives 10:00:30 − 9:59:00 = 90 s.
    EXPECT_EQ(manager->cameraClocks().of(clock.camera).offsetAt(photoNamed("clock1.jpg")->captureTime), 90 * kSecond);
    ASSERT_TRUE(manager->SyncCameraClock(*photoNamed("middle.jpg"), utc(11, 0, 0)));
    const std::vector<ClockSync_S> &syncs = manager->cameraClocks().of(clock.camera).syncs;
    ASSERT_EQ(syncs.size(), 2u);
    // The remaining readings are ordered by capture time, with 10:58 before 11:57.
    EXPECT_EQ(syncs.front().photo, photoNamed("middle.jpg")->path);
    EXPECT_EQ(syncs.back().photo, photoNamed("clock2.jpg")->path);
}

TEST_F(AMatchRule, followsSummerTimeOnlyForCamerasThatSwitchTheirClocks)
{
    // Berlin: standard time UTC+1, summer time UTC+2 (3 May is summer).
    track("t", {utc(10, 0, 0), utc(11, 0, 0)});
    manager->ApplySettings(-60, -60, 10);
    manager->setPhotoZoneName(QStringLiteral("W. Europe Standard Time"));
    manager->setMatchRule({MatchMethod::NearestPoint, 300, 300});
    manager->AddFile(photo("p.jpg", {stamp(12, 0, 0)}));
    manager->MatchPhotos();
    const CPhoto &p = *manager->photo(0);
    // Without summer time, 12:00 local is 11:00 UTC. Because the clock has no syncs yet, the
    // summer-time hint is shown.
    EXPECT_EQ(p.matchedPoint, store->points(store->liveObjects<Line>().front())[1]) << "standard time: 11:00 UTC";
    EXPECT_TRUE(p.match.inSummerTime);
    EXPECT_FALSE(p.match.daylightSavingApplied);

    ASSERT_TRUE(manager->SetCameraFollowsDaylightSaving(p.camera().key(), true));
    // A clock that follows summer time has another 60 minutes taken from the bias, which gives
    // 10:00 UTC and the first point.
    EXPECT_EQ(p.matchedPoint, store->points(store->liveObjects<Line>().front())[0]) << "summer time: 10:00 UTC";
    EXPECT_TRUE(p.match.daylightSavingApplied);
    EXPECT_FALSE(p.match.inSummerTime);

    // A phone on the table showed 12:00:30 summer time when this camera, on summer time too, said 12:00:00.
    ASSERT_TRUE(manager->SyncCameraClock(p, utc(12, 0, 30)));
    EXPECT_EQ(p.match.clockOffset, 30 * kSecond);
    // Kept on standard time, the camera was right but for those 30 seconds: 11:00:00 + 30 s.
    ASSERT_TRUE(manager->SetCameraFollowsDaylightSaving(p.camera().key(), false));
    // The phone's reading is kept, so the offset is recomputed against standard time: 12:00:30 − 1
    // h − 12:00:00.
    EXPECT_EQ(p.match.clockOffset, -(3600 - 30) * kSecond) << "the reading stays what the phone showed";
    ASSERT_TRUE(manager->ResetCameraClock(p.camera().key()));
    ASSERT_TRUE(manager->SyncCameraClock(p, utc(13, 0, 30)));
    EXPECT_EQ(p.match.clockOffset, 30 * kSecond) << "13:00:30 summer time is 12:00:30 standard time";
    EXPECT_FALSE(p.match.inSummerTime) << "no hint where a clock photo settled the camera's time";
}

// The PhotoMatch_S fields fill in order: how, toPoint, toLaterPoint, clockOffset, and whether
// summer time was applied. A negative time reads as "earlier", and spans of a minute or more are
// split into h, min and s.
TEST(AMatchEvidence, saysHowAPhotoWasPlacedInWordsAndKeys)
{
    struct Case {
        PhotoMatch_S match;
        const char *line;
        const char *key;
    } const cases[] = {
        {{MatchHow::TrackPoint, -12 * kSecond}, "Track point 12 s earlier", "trackPoint"},
        {{MatchHow::TrackPoint, 0}, "Track point at the same time", "trackPoint"},
        {{MatchHow::Interpolated, -4 * kSecond, 71 * kSecond}, "Interpolated (4 s earlier, 1 min 11 s later)",
         "interpolated"},
        {{MatchHow::AfterTrack, -(3 * 3600 + 5 * 60) * kSecond}, "Not matched: 3 h 5 min after the last track point",
         "afterTrack"},
        {{MatchHow::TrackPoint, 2 * kSecond, 0, -(3 * 60 + 12) * kSecond, true},
         "Track point 2 s later; camera clock \u22123 min 12 s, summer time applied", "trackPoint"},
        {{MatchHow::NoCaptureTime}, "Not matched: no capture time", "noCaptureTime"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MatchEvidenceLine(c.match), QString::fromUtf8(c.line));
        EXPECT_STREQ(MatchHowKey(c.match.how), c.key);
    }
}

TEST(AClockReading, isReadAsPeopleWriteItAndTakesThePhotosDayForATimeAlone)
{
    struct Case {
        const char *text;
        std::optional<TimeTicks> expected;
    } const cases[] = {
        {"2018-05-04 10:15:42", TicksFromCalendar(2018, 5, 4, 10, 15, 42)},
        {" 2018:05:04 10:15:42 ", TicksFromCalendar(2018, 5, 4, 10, 15, 42)},
        {"2018-05-04T10:15", TicksFromCalendar(2018, 5, 4, 10, 15, 0)},
        {"9:05:07", TicksFromCalendar(2018, 5, 3, 9, 5, 7)},
        {"23:59", TicksFromCalendar(2018, 5, 3, 23, 59, 0)},
        {"24:00:00", std::nullopt},
        {"2018-02-30 10:00:00", std::nullopt},
        {"noon", std::nullopt},
        {"", std::nullopt},
    };
    // A time given alone takes the day of the second argument. An hour of 24 or a day that does
    // not exist is rejected.
    for (const Case &c : cases)
        EXPECT_EQ(ParseClockReading(QString::fromLatin1(c.text), utc(18, 0, 0)), c.expected) << c.text;
    // Written with dashes and zero-padded fields, the first form the parser accepts.
    EXPECT_EQ(ClockReadingText(TicksFromCalendar(2018, 5, 4, 9, 5, 7)), "2018-05-04 09:05:07");
}

TEST(ACameraClockRecord, comesBackFromTheProjectsTextAndSkipsWhatItCannotRead)
{
    CameraClocks clocks;
    clocks.edit("Make|Model|1").shift(-90 * kSecond);
    CameraClock_S &drifting = clocks.edit("Make|Other|");
    drifting.addSync({utc(10, 0, 0), utc(10, 1, 0), "/a.jpg"});
    drifting.addSync({utc(12, 0, 0), utc(12, 3, 0), "/b.jpg"});
    drifting.followsDaylightSaving = true;
    clocks.edit("Plain||"); // nothing to keep

    const std::vector<CameraClock_S> back = CameraClocks::fromText(clocks.toText());
    // The clock with nothing to keep is left out of the text, so only two come back.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].offset, -90 * kSecond);
    EXPECT_EQ(back[1].syncs.size(), 2u);
    // 11:00 is halfway between readings of +60 s and +180 s, so the offset is 120 s.
    EXPECT_EQ(back[1].offsetAt(utc(11, 0, 0)), 120 * kSecond);
    EXPECT_TRUE(back[1].followsDaylightSaving);

    for (const char *broken : {"", "not json", "{\"camera\": 1}", "[{\"camera\": \"x\", \"offset\": 5}]"})
        EXPECT_TRUE(CameraClocks::fromText(QString::fromLatin1(broken)).empty()) << broken;
}

} // namespace
