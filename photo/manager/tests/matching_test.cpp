/*
 * Tests how the photo manager matches photos to track points by capture time, and what it builds
 * from a match. Each test makes tracks with the fixture's track helper and adds generated photos.
 * It sets the zone offsets and the limit in minutes through ApplySettings, then calls MatchPhotos
 * and checks the matched point, the place marks, the via points and the photo's position flags.
 * The later tests go on to write GPS tags into the files and reopen the project, to check that the
 * written state holds.
 */
#include "photo_fixture.h"

#include "imaging/photo_metadata.h"

using namespace pictrail;

namespace {

using AMatch = APhotoProject;

// The points are at 10:00:00 and 10:00:10. A photo at 10:00:09 takes point 0, though point 1 is
// one second away. A photo before the track takes the first point and one after it takes the last.
// The limit counts the boundary as inside: with 5, 10:05:10 is exactly five minutes after the last
// point and matches, while 10:05:11 matches nothing.
TEST_F(AMatch, takesTheEarlierPointWithinTheLimitEvenWhenTheLaterIsNearer)
{
    track("t", {utc(10, 0, 0), utc(10, 0, 10)});
    struct Case {
        const char *what;
        std::string stamp;
        int limitMinutes;
        int expectedPoint; // index into the track's points, -1 for none
    } const cases[] = {
        {"earlier wins", "2018:05:03 10:00:09", 120, 0},
        {"limit 0 and no exact point", "2018:05:03 10:00:09", 0, -1},
        {"two minutes after the last point", "2018:05:03 10:02:10", 120, 1},
        {"a minute before the first point", "2018:05:03 09:59:00", 120, 0},
        {"exactly the limit away", "2018:05:03 10:05:10", 5, 1},
        {"just beyond the limit", "2018:05:03 10:05:11", 5, -1},
        {"exact time with limit 0", "2018:05:03 10:00:10", 0, 1},
    };
    // The points are read once, before the loop, and compared in every case, so the cases rely on
    // Clear leaving the track in the store.
    const std::vector<WP *> points = store->points(store->liveObjects<Line>().front());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing first means count() is 1 and photo(0) is this case's photo.
        manager->Clear();
        manager->ApplySettings(0, 0, c.limitMinutes);
        manager->AddFile(photo("p.jpg", {c.stamp}));
        manager->MatchPhotos();
        ASSERT_EQ(manager->count(), 1);
        const CPhoto *p = manager->photo(0);
        // A negative index stands for no match and is compared with nullptr.
        EXPECT_EQ(p->matchedPoint, c.expectedPoint < 0 ? nullptr : points[static_cast<std::size_t>(c.expectedPoint)]);
    }
}

// Per the inline comment, -480 in both zone settings means UTC+08:00. The photo's 18:00:00 becomes
// 10:00:00 UTC, and it takes the earlier point at 09:59:00, though 10:00:30 is nearer.
TEST_F(AMatch, turnsTheCameraClockIntoUtcWithThePhotoZone)
{
    track("t", {utc(9, 59, 0), utc(10, 0, 30)});
    manager->ApplySettings(-480, -480, 120); // the camera ran on UTC+08:00
    manager->AddFile(photo("p.jpg", {"2018:05:03 18:00:00"}));
    manager->MatchPhotos();
    EXPECT_EQ(manager->photo(0)->matchedPoint, store->points(store->liveObjects<Line>().front())[0]);
}

// The second track starts at 10:05, before the first ends at 10:10. Photo a at 10:06 would take
// the second track's 10:05 point if that point were in the table, but it gets the first track's
// 10:00. Photo b at 10:15 gets 10:10.
TEST_F(AMatch, leavesOutPointsOfALaterTrackThatOverlapTheOnesBefore)
{
    Line *first = track("first", {utc(10, 0, 0), utc(10, 10, 0)});
    // Starting at longitude 122 keeps its points apart from the first track's.
    Line *second = track("second", {utc(10, 5, 0), utc(10, 20, 0)}, 122.0);
    manager->ApplySettings(0, 0, 120);
    manager->AddFile(photo("a.jpg", {"2018:05:03 10:06:00"}));
    manager->AddFile(photo("b.jpg", {"2018:05:03 10:15:00"}));
    manager->MatchPhotos();
    // 10:05 of the second track goes back in time and is not in the table.
    EXPECT_EQ(photoNamed("a.jpg")->matchedPoint, store->points(first)[0]);
    EXPECT_EQ(photoNamed("b.jpg")->matchedPoint, store->points(first)[1]);
    // Leaving a point out of the match table does not delete it from the store: the second track
    // still has its second point.
    EXPECT_NE(store->points(second)[1], nullptr);
}

TEST_F(AMatch, givesPhotosOfOneIntervalOnePlaceMarkTiedToThePoint)
{
    Line *line = track("t", {utc(10, 0, 0), utc(10, 0, 10)});
    manager->ApplySettings(0, 0, 120);
    manager->AddFile(photo("a.jpg", {"2018:05:03 10:00:02"}));
    manager->AddFile(photo("b.jpg", {"2018:05:03 10:00:07"}));
    // The first new mark is expected to be named one more than nextPlaceMarkNumber() returns
    // before matching.
    const int firstNumber = CPhotoManager::nextPlaceMarkNumber() + 1;
    manager->MatchPhotos();
    const CPhoto *a = photoNamed("a.jpg");
    const CPhoto *b = photoNamed("b.jpg");
    ASSERT_NE(a->placeMark, nullptr);
    // a at 10:00:02 and b at 10:00:07 both fall between point 0 and point 1, so they share one
    // mark.
    EXPECT_EQ(a->placeMark, b->placeMark);
    EXPECT_EQ(a->placeMark->fName.str(), QString::number(firstNumber));
    const WP *point = store->points(line)[0];
    EXPECT_EQ(a->placeMark->fRealLong, point->fLongitude);
    // The fixture gives each point altitude 100 plus its longitude, here 221.0, and that value
    // reaches both the mark and the photo.
    EXPECT_EQ(a->placeMark->fAltitude, point->fAltitude);
    EXPECT_EQ(a->altitude, point->fAltitude);
    EXPECT_TRUE(a->hasPosition);
    // positionDirty is set because the position came from the track and is not yet in the file;
    // the tagged photo further down shows the opposite case.
    EXPECT_TRUE(a->positionDirty);
    // The mark is tied to the point through a via point: the point has one, that via point leads
    // to the mark, and b's photo object lists the same mark.
    ASSERT_NE(store->viaPointOf(point), nullptr);
    EXPECT_EQ(store->placeMarkOf(store->viaPointOf(point)), a->placeMark);
    EXPECT_EQ(store->placeMarksOf(b->photoObject).front(), a->placeMark);
    EXPECT_EQ(a->placeMark->fTypeID, store->placeMarkCategory()->fID);
    EXPECT_EQ(a->placeMark->fMapID, store->globalMap()->fID);
    // The photo icon was taken over into the project's pool.
    EXPECT_EQ(store->styleOf(a->placeMark)->fVSIconName.str(), "scenic_area1");
    EXPECT_TRUE(projectIcons.list().contains("scenic_area1"));
    EXPECT_TRUE(QFileInfo::exists(q(dir.path() / "work" / "icon" / "scenic_area1.png")));
}

TEST_F(AMatch, placesPhotosWithoutTimeOnlyWhenTheirFileKnowsWhere)
{
    // One timed point makes a timed track exist. The plain photo has neither time nor GPS and gets
    // no mark, while the tagged one is placed at its own coordinates without any capture time.
    track("t", {utc(10, 0, 0)});
    manager->AddFile(photo("plain.jpg", {}));
    manager->AddFile(photo("tagged.jpg", {"", true, 25.1234567, 121.7654321, 12.5}));
    manager->MatchPhotos();
    EXPECT_EQ(photoNamed("plain.jpg")->placeMark, nullptr);
    const CPhoto *tagged = photoNamed("tagged.jpg");
    ASSERT_NE(tagged->placeMark, nullptr);
    EXPECT_NEAR(tagged->placeMark->fRealLati, 25.1234567, 1e-7);
    EXPECT_NEAR(tagged->placeMark->fAltitude, 12.5, 1e-9);
    EXPECT_FALSE(tagged->positionDirty); // its own position: nothing to write
}

// The points are ten seconds apart: a at 10:00:02 gets point 0 and b at 10:00:12 gets point 1, so
// there are two marks. After b moves back ten seconds, both are at point 0. aMark is kept, bMark
// is no longer live, the point has a single via point, and the handler reports the selection
// moving to aMark.
TEST_F(AMatch, movesPlaceMarksWithTheirPhotosAndKeepsOnePerPoint)
{
    Line *line = track("t", {utc(10, 0, 0), utc(10, 0, 10), utc(10, 0, 20)});
    manager->ApplySettings(0, 0, 120);
    manager->AddFile(photo("a.jpg", {"2018:05:03 10:00:02"}));
    manager->AddFile(photo("b.jpg", {"2018:05:03 10:00:12"}));
    manager->MatchPhotos();
    POI *aMark = photoNamed("a.jpg")->placeMark;
    POI *bMark = photoNamed("b.jpg")->placeMark;
    ASSERT_NE(aMark, bMark);
    POI *selected = bMark;
    manager->setSelectedPlaceMark(bMark);
    // The handler is installed after bMark is selected, so only the second match can change
    // selected.
    manager->setSelectionHandler([&selected](POI *placeMark) { selected = placeMark; });

    // The second photo's clock is found ten seconds fast: it now falls on the first point,
    // where its place mark meets the first photo's, and one of them stays.
    photoNamed("b.jpg")->captureTime -= 10 * kTicksPerSecond;
    manager->MatchPhotos();
    const WP *first = store->points(line)[0];
    EXPECT_EQ(photoNamed("a.jpg")->placeMark, aMark);
    EXPECT_EQ(photoNamed("b.jpg")->placeMark, aMark);
    EXPECT_EQ(aMark->fRealLong, first->fLongitude);
    // A single entry shows that the point did not get a second via point when b's mark arrived.
    EXPECT_EQ(store->queryViaPoints(0, first->fID).size(), 1u);
    EXPECT_EQ(selected, aMark);
    EXPECT_FALSE(bMark->isLive());
    // No photo place mark was left behind.
    EXPECT_EQ(store->liveObjects<POI>().size(), 1u);
}

// a and b share point 0's mark, and c has point 1's. Removing c removes its mark and point 1's via
// point. Removing a keeps the shared mark, because b still uses it. Removing b leaves no place
// mark at all.
TEST_F(AMatch, takesAPhotosOwnPlaceMarkAwayWithItButKeepsOneAnotherPhotoShares)
{
    Line *line = track("t", {utc(10, 0, 0), utc(10, 0, 10), utc(10, 0, 20)});
    manager->ApplySettings(0, 0, 120);
    manager->AddFile(photo("a.jpg", {"2018:05:03 10:00:02"}));
    manager->AddFile(photo("b.jpg", {"2018:05:03 10:00:04"})); // shares a's point
    manager->AddFile(photo("c.jpg", {"2018:05:03 10:00:12"}));
    manager->MatchPhotos();
    POI *shared = photoNamed("a.jpg")->placeMark;
    POI *own = photoNamed("c.jpg")->placeMark;
    ASSERT_EQ(store->liveObjects<POI>().size(), 2u);

    manager->RemovePhoto(photoNamed("c.jpg"));
    EXPECT_FALSE(own->isLive());
    EXPECT_TRUE(store->queryViaPoints(0, store->points(line)[1]->fID).empty());
    manager->RemovePhoto(photoNamed("a.jpg"));
    EXPECT_TRUE(shared->isLive()); // b's still
    EXPECT_EQ(store->liveObjects<POI>().size(), 1u);
    manager->RemovePhoto(photoNamed("b.jpg"));
    EXPECT_TRUE(store->liveObjects<POI>().empty());
}

// A phone's photo knows its position to a metre: taking that position, now or when the
// project opens again, is no change, and nothing is written that would cut it to whole
// arc seconds.
TEST_F(AMatch, keepsAPhonesOwnPositionThroughMatchWriteAndReopen)
{
    // The only point is at 06:00 and the photo is at 12:00, six hours beyond the 120-minute limit,
    // so the photo keeps the position from its own file.
    track("t", {utc(6, 0, 0)});
    manager->ApplySettings(0, 0, 120);
    const QString path = photo("phone.jpg", {"2018:05:03 12:00:00", true, 25.0345678, 121.5634567, 8.25});
    const auto before = pictrail::testing::readBytes(path.toStdString());
    manager->AddFile(path);
    manager->MatchPhotos();
    // The bytes stay unchanged although the file's seconds carry four decimals, finer than whole
    // arc seconds.
    manager->WriteGpsToPhotos({});
    EXPECT_EQ(pictrail::testing::readBytes(path.toStdString()), before);
    reopen();
    ASSERT_EQ(manager->count(), 1);
    EXPECT_FALSE(manager->photo(0)->positionDirty);
    EXPECT_NEAR(manager->photo(0)->altitude, 8.25, 1e-9);
    // The match and write run again after reopening, to check that the reloaded photo also leads
    // to no write.
    manager->MatchPhotos();
    manager->WriteGpsToPhotos({});
    EXPECT_EQ(pictrail::testing::readBytes(path.toStdString()), before);
    const PhotoMetadata_S metadata = ReadPhotoMetadata(path);
    EXPECT_NEAR(metadata.latitude, 25.0345678, 1e-7);
}

TEST_F(AMatch, writesTheTracksPositionIntoAMatchedPhoneShot)
{
    // The photo at 12:00:03 is three seconds after the only point, so the track's position
    // replaces the phone's own and the photo becomes dirty.
    Line *line = track("t", {utc(12, 0, 0)});
    manager->ApplySettings(0, 0, 120);
    const QString path = photo("phone.jpg", {"2018:05:03 12:00:03", true, 25.0345678, 121.5634567, 8.25});
    manager->AddFile(path);
    manager->MatchPhotos();
    ASSERT_TRUE(manager->photo(0)->positionDirty);
    manager->WriteGpsToPhotos({});
    const PhotoMetadata_S metadata = ReadPhotoMetadata(path);
    const WP *point = store->points(line)[0];
    // Whole arc seconds of the track's position.
    EXPECT_NEAR(metadata.latitude, point->fLatitude, 1.0 / 3600);
    EXPECT_NEAR(metadata.longitude, point->fLongitude, 1.0 / 3600);
    ASSERT_TRUE(metadata.altitude.has_value());
    // Altitude is written in whole metres: the floor of the point's 221.0.
    EXPECT_EQ(*metadata.altitude, std::floor(point->fAltitude));
    EXPECT_FALSE(manager->photo(0)->positionDirty);
    // The file now holds the track's position as far as the tags can: nothing is left to write
    // when the project opens again, though the place mark keeps the finer position.
    const auto written = pictrail::testing::readBytes(path.toStdString());
    // After reopening, a write must leave the bytes exactly as the first write left them.
    reopen();
    ASSERT_EQ(manager->count(), 1);
    EXPECT_FALSE(manager->photo(0)->positionDirty);
    manager->WriteGpsToPhotos({});
    EXPECT_EQ(pictrail::testing::readBytes(path.toStdString()), written);
}

// Hundredths of a second: a file written in whole seconds has something to write again, one written finely
// is no change when the project opens again, and the GPS time written is the track point's.
TEST_F(AMatch, writesFinerPositionsWithTheTrackPointsTimeWhenAskedTo)
{
    Line *line = track("t", {utc(12, 0, 0)}, 121.00123); // 4.428 arc seconds east of a whole degree
    manager->ApplySettings(0, 0, 120);
    const QString path = photo("p.jpg", {"2018:05:03 12:00:03"});
    manager->AddFile(path);
    manager->MatchPhotos();
    // With the default precision the longitude goes into the file in whole arc seconds, so 4.428
    // is stored as 4.
    manager->WriteGpsToPhotos({});
    ASSERT_FALSE(manager->photo(0)->positionDirty);

    manager->setGpsPrecision(GpsPrecision::Hundredths);
    // Raising the precision makes the photo dirty again, since the file holds 4 arc seconds where
    // hundredths would give 4.43.
    ASSERT_TRUE(manager->photo(0)->positionDirty);
    const std::vector<GpsWritePlan_S> plans = manager->PlanGpsWrites();
    ASSERT_EQ(plans.size(), 1u);
    // The fix time planned is the point's 12:00:00, not the photo's 12:00:03.
    EXPECT_EQ(plans[0].fixTime, utc(12, 0, 0));
    // inFile has a value here, after the first write put GPS tags into the file.
    ASSERT_TRUE(plans[0].inFile.has_value());
    const auto wholeSeconds = pictrail::testing::readBytes(path.toStdString());
    // Planning a second time gives the same single plan and leaves the file's bytes as they were.
    EXPECT_EQ(manager->PlanGpsWrites().size(), 1u) << "planning changes nothing";
    EXPECT_EQ(pictrail::testing::readBytes(path.toStdString()), wholeSeconds);

    manager->WriteGpsToPhotos({});
    const WP *point = store->points(line)[0];
    const PhotoMetadata_S metadata = ReadPhotoMetadata(path);
    EXPECT_NEAR(metadata.latitude, point->fLatitude, 0.01 / 3600);
    EXPECT_NEAR(metadata.longitude, point->fLongitude, 0.01 / 3600);
    // The latitude in the plan's toWrite is what the file reads back, within 1e-12.
    EXPECT_NEAR(plans[0].toWrite.latitude, metadata.latitude, 1e-12) << "the plan said what the file holds now";
    EXPECT_FALSE(manager->photo(0)->positionDirty);

    reopen();
    ASSERT_EQ(manager->count(), 1);
    EXPECT_FALSE(manager->photo(0)->positionDirty);
    // The precision is set again on the reloaded project, and still nothing is dirty or planned,
    // because the file already holds hundredths.
    manager->setGpsPrecision(GpsPrecision::Hundredths);
    EXPECT_FALSE(manager->photo(0)->positionDirty);
    EXPECT_TRUE(manager->PlanGpsWrites().empty());
}

TEST_F(AMatch, endsWithoutChangesWhenNoTrackHasTimedPoints)
{
    // Its point has no GPS log record and so no time, which means no track has timed points. Even
    // a photo with GPS tags then gets no place mark, unlike the untimed tagged photo in the
    // earlier test, which was placed while a timed track existed.
    Line *line = store->createLine("untimed", store->lineCategory(), nullptr);
    store->appendPoint(line, {121.0, 25.0, 0.0});
    manager->AddFile(photo("tagged.jpg", {"2018:05:03 12:00:00", true, 25.0, 121.0, {}}));
    manager->MatchPhotos();
    EXPECT_EQ(manager->photo(0)->placeMark, nullptr);
    EXPECT_TRUE(store->liveObjects<POI>().empty());
}

} // namespace
