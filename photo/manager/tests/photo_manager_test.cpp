/*
 * Tests the photo manager's handling of lists and files: adding files and folders, removing
 * photos, reading camera tags, turning sideways images, writing GPS tags, shifting capture times,
 * and the journal of original tags that lets a later run put files back. A RecordingUi catches
 * every message so tests can check its text and kind. The AnUndo fixture adds a journal path and a
 * startAgain that replaces the manager, where reopen keeps it. Several tests force write failures
 * with read-only files, a journal swapped for a folder, or a small tmpfs. They then check that
 * each file is either written whole or unchanged byte for byte.
 */
#include "photo_fixture.h"

#include "imaging/original_tags.h"
#include "imaging/photo_metadata.h"
#include "photo/shift_time.h"

#include <QFile>
#include <QImageReader>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <deque>
#include <map>

using namespace pictrail;

namespace {

// Remembers the messages the program shows.
class RecordingUi : public UserInteraction_V {
public:
    std::vector<std::pair<QString, MessageKind>> messages;
    // Dialogs return nothing chosen and every message is answered Ok, so no test waits on a user.
    std::optional<QStringList> chooseOpenFiles(const QString &, const QString &, bool) override { return {}; }
    std::optional<QString> chooseSaveFile(const QString &, const QString &, bool) override { return {}; }
    std::optional<QString> chooseFolder(const QString &) override { return {}; }
    MessageAnswer showMessage(const QString &text, MessageKind kind) override
    {
        messages.emplace_back(text, kind);
        return MessageAnswer::Ok;
    }
    void showReminder(const QString &, const QString &, int) override {}
};

class APhotoList : public APhotoProject {
protected:
    RecordingUi ui;
    void SetUp() override
    {
        APhotoProject::SetUp();
        // Set in SetUp so that every message shown during a test ends up in ui.messages.
        manager->setUserInteraction(&ui);
    }
    std::vector<QString> names()
    {
        std::vector<QString> result;
        for (const auto &each : manager->photos())
            result.push_back(each->name);
        return result;
    }
};

// The top folder holds four entries (two photos, a text file and a sub-folder), so progress steps
// by 25%. The sub-folder's one photo gives a fifth report, picked out by its "day2/" text. The
// text file is not added, and the list comes out in capture order with the earliest photo current.
TEST_F(APhotoList, addsTheImagesOfAFolderInCaptureOrderWithTheirProgress)
{
    photo("late.jpg", {"2018:05:03 12:00:00"});
    photo("early.jpg", {"2018:05:03 08:00:00"});
    pictrail::testing::writeBytes(photos / "notes.txt", std::string("not a picture"));
    std::filesystem::create_directories(photos / "day2");
    makePhoto(photos / "day2" / "next.jpg", {"2018:05:04 09:00:00"});
    std::vector<std::pair<int, QString>> reports;
    manager->AddFolder(q(photos), true, [&reports](int percent, const QString &text) {
        reports.emplace_back(percent, text);
        return true;
    });
    EXPECT_EQ(names(), (std::vector<QString>{"early.jpg", "late.jpg", "next.jpg"}));
    EXPECT_EQ(manager->current()->name, "early.jpg");
    EXPECT_FALSE(manager->needsSort());
    // Four entries at the top (0, 25, 50, 75 %), one inside the sub-folder.
    ASSERT_EQ(reports.size(), 5u);
    std::vector<int> topLevel;
    for (const auto &[percent, text] : reports) {
        if (!text.contains("day2/"))
            topLevel.push_back(percent);
    }
    EXPECT_EQ(topLevel, (std::vector<int>{0, 25, 50, 75}));
}

TEST_F(APhotoList, stopsAddingWhenTheUserCancels)
{
    for (int i = 0; i < 4; ++i)
        photo("p" + std::to_string(i) + ".jpg", {"2018:05:03 08:00:0" + std::to_string(i)});
    int calls = 0;
    // The callback answers true for its first two calls and false on the third, which leaves two
    // photos added.
    manager->AddFolder(q(photos), false, [&calls](int, const QString &) { return ++calls <= 2; });
    EXPECT_EQ(manager->count(), 2);
}

// The same path twice, a symlink to it and a path through "." all count as the one file already
// added. The 300 × 400 image gets a thumbnail 120 high, whose width comes out at 89 as the inline
// comment works out.
TEST_F(APhotoList, addsAFileOnceWhicheverPathLeadsToItAndKeepsItsThumbnail)
{
    const QString path = makePhoto(photos / "tall.jpg", {"2018:05:03 08:00:00"}, 300, 400);
    std::filesystem::create_symlink(photos / "tall.jpg", dir.path() / "link.jpg");
    manager->AddFile(path);
    manager->AddFile(path);
    manager->AddFile(q(dir.path() / "link.jpg"));
    manager->AddFile(q(photos / "." / "tall.jpg"));
    ASSERT_EQ(manager->count(), 1);
    EXPECT_EQ(manager->addReport().added, 1);
    EXPECT_EQ(manager->addReport().alreadyThere, 3);
    EXPECT_EQ(store->photos().size(), 1u);
    const QString thumbnail = QDir(manager->thumbnailFolder()).filePath(manager->photo(0)->ExportFileName());
    QImageReader reader(thumbnail);
    EXPECT_EQ(reader.size(), QSize(89, 120)); // 120 / (400 / 300 in single precision) = 89.99..
    EXPECT_TRUE(manager->thumbnailFolder().contains("TMP"));
}

TEST_F(APhotoList, writesNoPhotoWhoseFileChangedSinceItWasAddedUntilItIsAddedAgain)
{
    track("t", {utc(0, 0, 0), utc(0, 0, 10)});
    const QString path = photo("p.jpg", {"2018:05:03 00:00:01"});
    manager->AddFile(path);
    manager->MatchPhotos();
    // Another file at the photo's path: an archive's path on another machine, or an edit since.
    makePhoto(photos / "p.jpg", {"2018:05:03 00:00:01"}, 80, 60);
    reopen();
    ASSERT_TRUE(photoNamed("p.jpg")->HasGpsToWrite());
    manager->WriteGpsToPhotos({});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].first, "Can not save GPS data to p.jpg\n"
                                    "It has changed since it was added to the project; add it again to take it as it "
                                    "is now.");
    // The refused write put no GPS tags into the file.
    EXPECT_FALSE(ReadPhotoMetadata(path).hasGps);

    manager->resetAddReport();
    // Adding the same path again takes the file as it is now. This is counted as takenAnew and
    // adds no second entry, and the next write succeeds without a further message.
    manager->AddFile(path);
    EXPECT_EQ(manager->addReport().takenAnew, 1);
    EXPECT_EQ(manager->count(), 1);
    manager->WriteGpsToPhotos({});
    EXPECT_TRUE(ReadPhotoMetadata(path).hasGps);
    EXPECT_EQ(ui.messages.size(), 1u);
}

// The photos are named p08, p09 and p10 from the hour digits at positions 11 and 12 of each stamp.
// Removing the current middle photo moves on to the next one. Removing the last photo falls back
// to the previous one. Removing the only photo leaves none current.
TEST_F(APhotoList, movesTheCurrentPhotoOnWhenItIsRemoved)
{
    for (const char *stamp : {"2018:05:03 08:00:00", "2018:05:03 09:00:00", "2018:05:03 10:00:00"})
        manager->AddFile(photo(std::string("p") + stamp[11] + stamp[12] + ".jpg", {stamp}));
    manager->SortByTime();
    manager->setCurrent(manager->photo(1));
    FileD *object = manager->photo(1)->photoObject;
    manager->RemovePhoto(manager->photo(1));
    EXPECT_EQ(manager->current()->name, "p10.jpg");
    // The photo's store object is deleted along with it.
    EXPECT_FALSE(object->isLive());
    manager->RemovePhoto(manager->current());
    EXPECT_EQ(manager->current()->name, "p08.jpg"); // the last one gone: the previous one
    manager->RemovePhoto(manager->current());
    EXPECT_EQ(manager->current(), nullptr);
}

// Renaming the photo folder makes both files absent while the project is reopened, matched and
// written. The absent photo keeps its description, place mark, position and via points, and no
// error is shown. Once the folder is back, MatchPhotos clears missing and matches 00:00:12 to the
// earlier point at 00:00:10.
TEST_F(APhotoList, keepsPhotosWhoseFilesAreAwayWithTheirPlaceMarksUntilTheFilesReturn)
{
    track("t", {utc(0, 0, 0), utc(0, 0, 10)});
    manager->AddFile(photo("near.jpg", {"2018:05:03 00:00:01"}));
    manager->AddFile(photo("away.jpg", {"2018:05:03 00:00:12"}));
    manager->MatchPhotos();
    CPhoto *away = photoNamed("away.jpg");
    ASSERT_NE(away->placeMark, nullptr);
    // The text set on the store object comes back as the photo's description after reopening.
    store->setText(away->photoObject, &FileD::fUserText, QStringLiteral("harbour"));
    const std::int32_t placeMarkId = away->placeMark->fID;
    const std::size_t viaPoints = store->liveObjects<VP>().size();

    // The memory card is out of the reader while the project is opened, matched and written.
    const std::filesystem::path card = dir.path() / "card";
    std::filesystem::rename(photos, card);
    reopen();
    ASSERT_EQ(manager->count(), 2);
    away = photoNamed("away.jpg");
    ASSERT_NE(away, nullptr);
    EXPECT_TRUE(away->missing);
    manager->MatchPhotos();
    manager->WriteGpsToPhotos({});
    reopen();
    away = photoNamed("away.jpg");
    ASSERT_NE(away, nullptr);
    EXPECT_TRUE(away->missing);
    EXPECT_EQ(away->description, "harbour");
    ASSERT_NE(away->placeMark, nullptr);
    EXPECT_EQ(away->placeMark->fID, placeMarkId);
    EXPECT_TRUE(away->hasPosition);
    EXPECT_EQ(store->liveObjects<VP>().size(), viaPoints);
    EXPECT_EQ(store->photos().size(), 2u);
    EXPECT_TRUE(ui.messages.empty());

    // Back in the reader: the photo is matched and written again.
    std::filesystem::rename(card, photos);
    manager->MatchPhotos();
    away = photoNamed("away.jpg");
    EXPECT_FALSE(away->missing);
    EXPECT_EQ(away->matchedPoint, store->points(store->liveObjects<Line>().front())[1]);
    EXPECT_TRUE(away->HasGpsToWrite());
}

TEST_F(APhotoList, readsTheCameraDataOfAPhoto)
{
    const QString path = photo("camera.jpg", {"2018:05:03 08:00:00"});
    {
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Make"] = "Pentax";
        exif["Exif.Image.Model"] = "K-5";
        // Flash value 0x19 has bit 0 set, the Exif flag for a flash that fired.
        exif["Exif.Photo.Flash"] = std::uint16_t(0x19);
        exif["Exif.Photo.FocalLength"] = Exiv2::URational(355, 10);
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 320);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
        exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(400);
        exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-2, 3);
        image->setExifData(exif);
        image->writeMetadata();
    }
    manager->AddFile(path);
    const CPhoto *p = manager->photo(0);
    EXPECT_EQ(p->make, "Pentax");
    EXPECT_EQ(p->model, "K-5");
    EXPECT_TRUE(p->flashUsed);
    // 355/10 is 35.5 mm, yet the expected focal length is 35.0.
    EXPECT_EQ(p->focalLength, 35.0);
    // An exposure of 1/320 s is kept as its denominator, 320.
    EXPECT_EQ(p->exposureTime, 320);
    EXPECT_DOUBLE_EQ(p->aperture, 5.6);
    EXPECT_EQ(p->isoSpeed, 400);
    EXPECT_NEAR(p->exposureBias, -2.0 / 3.0, 1e-12);
    EXPECT_EQ(p->captureTime, TicksFromCalendar(2018, 5, 3, 8, 0, 0));
}

// This 64 × 48 image with orientation 6 has both sides as multiples of 16. Adding it turns the
// file to 48 × 64 with orientation 1, and a second add leaves the bytes unchanged.
TEST_F(APhotoList, turnsASidewaysPhotoUprightOnceWhenAdded)
{
    const QString path = makePhoto(photos / "side.jpg", {"2018:05:03 08:00:00", false, 0, 0, {}, 6}, 64, 48);
    manager->AddFile(path);
    EXPECT_EQ(QImageReader(path).size(), QSize(48, 64));
    EXPECT_EQ(ReadPhotoMetadata(path).orientation, 1);
    const auto turned = pictrail::testing::readBytes(path.toStdString());
    manager->AddFile(path);
    EXPECT_EQ(pictrail::testing::readBytes(path.toStdString()), turned);
}

TEST_F(APhotoList, leavesASidewaysPhotoAsItIsWhenAddedIfOnlyALossyTurnCouldRightIt)
{
    // 60 x 45 is no whole number of JPEG blocks: adding a photo never lowers its quality.
    const QString path = makePhoto(photos / "odd.jpg", {"2018:05:03 08:00:00", false, 0, 0, {}, 6}, 60, 45);
    const auto original = pictrail::testing::readBytes(path.toStdString());
    manager->AddFile(path);
    ASSERT_EQ(manager->count(), 1);
    EXPECT_EQ(pictrail::testing::readBytes(path.toStdString()), original);
    CPhoto &photo = *manager->photos().front();
    EXPECT_EQ(photo.orientation, 6);

    // It is shown upright by its tag, and a turn acts on what is shown: a left turn brings back the image as
    // stored, which only the tag has to say.
    EXPECT_EQ(photo.GetThumbnail().size(), QSize(89, 120));
    const auto stored = [](const QString &file) {
        QImageReader reader(file);
        reader.setAutoTransform(false);
        return reader.read();
    };
    const QImage before = stored(path);
    // 270 is a left turn. From orientation 6 that shows the image as stored, so only the tag
    // changes to 1 and the thumbnail becomes 160 × 120.
    EXPECT_EQ(manager->RotatePhoto(photo, 270), PhotoWrite::Ok);
    EXPECT_EQ(stored(path), before);
    EXPECT_EQ(ReadPhotoMetadata(path).orientation, 1);
    EXPECT_EQ(photo.GetThumbnail().size(), QSize(160, 120));

    // A right turn of another such photo turns the stored image half round, once the user allows the loss.
    const QString other = makePhoto(photos / "odd2.jpg", {"2018:05:03 08:00:00", false, 0, 0, {}, 6}, 60, 45);
    manager->AddFile(other);
    CPhoto &right = *photoNamed("odd2.jpg");
    // A right turn from orientation 6 means turning the stored pixels half round, which cannot be
    // done without loss at 60 × 45. The first call is refused with NotLossless, and the call that
    // allows loss writes the file, which stays 60 × 45.
    EXPECT_EQ(manager->RotatePhoto(right, 90), PhotoWrite::NotLossless);
    EXPECT_EQ(manager->RotatePhoto(right, 90, RotationLoss::Allow), PhotoWrite::Ok);
    EXPECT_EQ(QImageReader(other).size(), QSize(60, 45));
    EXPECT_EQ(ReadPhotoMetadata(other).orientation, 1);
}

TEST_F(APhotoList, writesPositionsAndReportsThePhotosItCannotWrite)
{
    track("t", {utc(10, 0, 0)});
    manager->ApplySettings(0, 0, 120);
    const QString jpeg = photo("a.jpg", {"2018:05:03 10:00:05"});
    makePhoto(photos / "b.png", {}, 16, 16, "PNG");
    manager->AddFile(jpeg);
    manager->AddFile(q(photos / "b.png"));
    // The PNG has no capture time: place it by hand, as the user's place mark would.
    CPhoto *png = photoNamed("b.png");
    ASSERT_NE(png, nullptr);
    manager->MatchPhotos();
    // The position is set by hand after MatchPhotos, which leaves the untimed PNG unplaced.
    png->hasPosition = png->positionDirty = true;
    const auto pngBefore = pictrail::testing::readBytes((photos / "b.png").string());
    std::vector<int> percents;
    manager->WriteGpsToPhotos([&percents](int percent, const QString &) {
        percents.push_back(percent);
        return true;
    });
    // Two photos give one progress report each: 50, then 100.
    EXPECT_EQ(percents, (std::vector<int>{50, 100}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].first,
              "Can not save GPS data to b.png\nOnly JPEG and TIFF files take the tags this program writes.");
    EXPECT_EQ(ui.messages[0].second, MessageKind::Error);
    EXPECT_EQ(pictrail::testing::readBytes((photos / "b.png").string()), pngBefore);
    EXPECT_TRUE(ReadPhotoMetadata(jpeg).hasGps);
    // positionInFile is set after a successful write, so the second write below leaves the bytes
    // as they are.
    EXPECT_TRUE(photoNamed("a.jpg")->positionInFile);
    // Nothing pending any more: a second run writes nothing.
    const auto written = pictrail::testing::readBytes(jpeg.toStdString());
    manager->WriteGpsToPhotos({});
    EXPECT_EQ(pictrail::testing::readBytes(jpeg.toStdString()), written);
}

// Several failures make one message: a header with the count, then one "name: reason" line for
// each photo.
TEST_F(APhotoList, listsEveryPhotoItCannotWriteInOneMessageWithItsReason)
{
    track("t", {utc(10, 0, 0)});
    manager->ApplySettings(0, 0, 120);
    manager->AddFile(photo("a.jpg", {"2018:05:03 10:00:05"}));
    for (const char *name : {"b.png", "c.png"}) {
        makePhoto(photos / name, {}, 16, 16, "PNG");
        manager->AddFile(q(photos / name));
    }
    manager->MatchPhotos();
    for (const char *name : {"b.png", "c.png"})
        photoNamed(name)->hasPosition = photoNamed(name)->positionDirty = true;
    manager->WriteGpsToPhotos({});
    ASSERT_EQ(ui.messages.size(), 1u);
    const QStringList lines = ui.messages[0].first.split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "GPS data could not be saved to 2 of 3 photos:");
    for (const char *name : {"b.png", "c.png"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(name) +
                                   ": Only JPEG and TIFF files take the tags this program writes."))
            << name;
    EXPECT_TRUE(photoNamed("a.jpg")->positionInFile);
}

// The callback stops writing at its first report, so it is called only once. However many photos
// got written, each photo's positionInFile and positionDirty must match whether its file has GPS
// tags.
TEST_F(APhotoList, cancelledWritingLeavesEachPhotoAsItsFileIs)
{
    track("t", {utc(10, 0, 0), utc(10, 1, 0), utc(10, 2, 0)});
    manager->ApplySettings(0, 0, 120);
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        manager->AddFile(photo(name, {"2018:05:03 10:00:05"}));
    manager->MatchPhotos();
    int reports = 0;
    manager->WriteGpsToPhotos([&reports](int, const QString &) {
        ++reports;
        return false;
    });
    EXPECT_EQ(reports, 1);
    int written = 0;
    for (const auto &each : manager->photos()) {
        const bool inFile = ReadPhotoMetadata(each->path).hasGps;
        EXPECT_EQ(each->positionInFile, inFile) << each->name.toStdString();
        EXPECT_EQ(each->positionDirty, !inFile) << each->name.toStdString();
        written += inFile ? 1 : 0;
    }
    // The first photo at least; those already under way when the user cancelled are written too.
    EXPECT_GE(written, 1);
}

// The cases are one hour forward across midnight, back one day and thirty seconds across a month
// end, and forward 100 hours, which is four days and four hours.
TEST_F(APhotoList, shiftsEveryPhotosTimeInMemoryAndInItsFile)
{
    struct Case {
        const char *stamp;
        PhotoTimeShift_S shift;
        const char *expected;
    } const cases[] = {
        {"2008:03:05 23:30:00", {true, 0, 1, 0, 0, {}, false}, "2008:03:06 00:30:00"},
        {"2008:03:01 00:00:10", {false, 1, 0, 0, 30, {}, false}, "2008:02:28 23:59:40"},
        {"2008:03:01 00:00:00", {true, 0, 100, 0, 0, {}, false}, "2008:03:05 04:00:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        manager->Clear();
        const QString path = photo("shift.jpg", {c.stamp});
        manager->AddFile(path);
        ASSERT_TRUE(
            manager->ShiftPhotoTimes(c.shift.days, c.shift.plus, c.shift.hours, c.shift.minutes, c.shift.seconds, {}));
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        const auto tag = image->exifData().findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        ASSERT_NE(tag, image->exifData().end());
        EXPECT_EQ(tag->toString(), c.expected);
        // 20 bytes: the 19 characters of "YYYY:MM:DD HH:MM:SS" plus a terminating NUL.
        EXPECT_EQ(tag->count(), 20u);
        EXPECT_EQ(manager->photo(0)->captureTime, ReadPhotoMetadata(path).captureTime.value_or(0));
    }
    // A shift of zero is answered false.
    EXPECT_FALSE(manager->ShiftPhotoTimes(0, true, 0, 0, 0, {}));
}

// With the file read-only, the time moves two hours in memory only. No file counts as shifted, and
// a Plain message names the file.
TEST_F(APhotoList, keepsTheShiftInMemoryWhenTheFileCannotTakeIt)
{
    const QString path = photo("c.jpg", {"2008:03:01 00:00:00"});
    manager->AddFile(path);
    const TimeTicks before = manager->photo(0)->captureTime;
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    ASSERT_TRUE(manager->ShiftPhotoTimes(0, true, 2, 0, 0, {}));
    EXPECT_EQ(manager->photo(0)->captureTime, before + 2 * kTicksPerHour);
    EXPECT_EQ(manager->shiftedFiles(), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].first,
              "Can not change time of c.jpg\nThe photo is read-only, or another program changed it meanwhile.");
    EXPECT_EQ(ui.messages[0].second, MessageKind::Plain);
}

TEST_F(APhotoList, refusesAShiftThatTakesATimeOutOfTheYears1900To9999AndLeavesTimelessPhotosAlone)
{
    const QString dated = photo("dated.jpg", {"2008:03:01 00:00:00"});
    const QString timeless = photo("timeless.jpg", {});
    manager->AddFile(dated);
    manager->AddFile(timeless);
    // 2,147,483,648 seconds back (the largest shift an int of seconds cannot hold): 1940, inside.
    EXPECT_TRUE(manager->ShiftPhotoTimes(24855, false, 3, 14, 8, {}));
    EXPECT_EQ(manager->shiftedFiles(), 1);
    EXPECT_FALSE(ReadPhotoMetadata(timeless).captureTime.has_value()); // no time to shift: no 1601 written
    const TimeTicks shifted = photoNamed("dated.jpg")->captureTime;
    EXPECT_EQ(CalendarFromTicks(shifted).year, 1940);

    ui.messages.clear();
    // 3,000,000 days forward is more than 8,000 years, past 9999. The whole shift is refused
    // before any file changes, and the dated photo keeps its time both in memory and in its file.
    EXPECT_FALSE(manager->ShiftPhotoTimes(3000000, true, 0, 0, 0, {}));
    EXPECT_EQ(manager->shiftedFiles(), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(
        ui.messages[0].first,
        "The shift would take the capture time of dated.jpg outside the years 1900 to 9999: no photo was changed.");
    EXPECT_EQ(photoNamed("dated.jpg")->captureTime, shifted);
    EXPECT_EQ(ReadPhotoMetadata(dated).captureTime, shifted);
}

// ShiftFieldValue reads an optional sign and digits and stops at the first other character. "4x5"
// gives 4, text with no digits gives 0, and 99999999999 is clamped to 2147483647. ticks() turns
// the days, hours, minutes and seconds into signed ticks: back one day and thirty seconds is
// -(86400 + 30) s.
TEST(PhotoTimeShift, readsItsFieldsAsSignedDigitsUpToTheFirstOtherCharacter)
{
    struct Case {
        const char *text;
        int value;
    } const cases[] = {{"", 0}, {"12", 12}, {"+7", 7}, {"-3", -3}, {"4x5", 4}, {"x", 0}, {"99999999999", 2147483647}};
    for (const Case &c : cases)
        EXPECT_EQ(ShiftFieldValue(c.text), c.value) << c.text;
    EXPECT_EQ((PhotoTimeShift_S{false, 1, 0, 0, 30, {}, false}.ticks()),
              -(86400 + 30) * static_cast<std::int64_t>(kTicksPerSecond));
    EXPECT_EQ((PhotoTimeShift_S{true, 0, 100, 0, 0, {}, false}.ticks()), 100 * static_cast<std::int64_t>(kTicksPerHour));
    // The largest fields give the largest shift rather than an overflow.
    const std::int64_t most = PhotoTimeShift_S{true, 2147483647, 2147483647, 0, 0, {}, false}.ticks();
    EXPECT_GT(most, 0);
    EXPECT_EQ((PhotoTimeShift_S{false, 2147483647, 2147483647, 0, 0, {}, false}.ticks()), -most);
}

} // namespace

// ---- the photos' original tags ----

namespace {

// The journal sits in the project folder. SetUp adds one timed point at 12:00:00 with a 120-minute
// limit, so the photos near noon match it.
class AnUndo : public APhotoList {
protected:
    QString journal = q(dir.path() / "project" / "photo-originals.jsonl");

    void SetUp() override
    {
        APhotoList::SetUp();
        manager->setOriginalsJournal(journal);
        track("t", {utc(12, 0, 0)});
        manager->ApplySettings(0, 0, 120);
    }

    // A new run of the program on the same project: nothing but the project and the journal.
    void startAgain()
    {
        // The manager is replaced by a new object, and the journal path is set again before
        // LoadFromProject.
        manager->setProject(nullptr, nullptr, nullptr);
        store.reset();
        manager = std::make_unique<CPhotoManager>();
        manager->setUserInteraction(&ui);
        openStore();
        manager->setOriginalsJournal(journal);
        manager->LoadFromProject();
    }

    std::vector<CPhoto *> all()
    {
        std::vector<CPhoto *> every;
        for (const auto &each : manager->photos())
            every.push_back(each.get());
        return every;
    }
};

// The plain photo gets its first GPS tags and the phone photo has its own position replaced, so
// both files change. The later time shift writes again, but the record kept is the one from before
// the first write. After a new run, RestoreOriginalTags brings both files back, resets the capture
// time to 12:00:03 and clears positionInFile.
TEST_F(AnUndo, keepsEachFilesTagsFromBeforeTheFirstWriteAndPutsThemBackExactly)
{
    const QString plain = photo("plain.jpg", {"2018:05:03 12:00:03"});
    const QString phone = photo("phone.jpg", {"2018:05:03 12:00:04", true, 25.0345678, 121.5634567, 8.25});
    const std::optional<OriginalTags_S> plainBefore = ReadOriginalTags(plain);
    const std::optional<OriginalTags_S> phoneBefore = ReadOriginalTags(phone);
    ASSERT_TRUE(plainBefore && phoneBefore);
    manager->AddFile(plain);
    manager->AddFile(phone);
    manager->MatchPhotos();
    manager->WriteGpsToPhotos({});
    ASSERT_NE(ReadOriginalTags(plain), plainBefore);
    ASSERT_NE(ReadOriginalTags(phone), phoneBefore);
    // A later write keeps the first record: the originals are what the camera left.
    ASSERT_TRUE(manager->ShiftPhotoTimes(0, true, 0, 0, 30, {}));
    EXPECT_TRUE(manager->hasOriginalTags(*photoNamed("plain.jpg")));

    // Another run of the program: the journal brings the originals back.
    startAgain();
    const RestoreReport_S report = manager->RestoreOriginalTags(all(), {});
    EXPECT_EQ(report.restored, 2);
    EXPECT_TRUE(report.leftAlone.empty());
    EXPECT_EQ(ReadOriginalTags(plain), plainBefore);
    EXPECT_EQ(ReadOriginalTags(phone), phoneBefore);
    EXPECT_EQ(photoNamed("plain.jpg")->captureTime, TicksFromCalendar(2018, 5, 3, 12, 0, 3));
    EXPECT_FALSE(photoNamed("plain.jpg")->positionInFile);
    EXPECT_TRUE(ui.messages.empty());
}

// Three files are left alone. edited was written by the shift and then changed by a separate exiv2
// write. refused had its tags recorded, but its read-only file was not written. untouched was
// added after the shift and never recorded. The reports are sorted by name before checking.
TEST_F(AnUndo, leavesAFileChangedByAnotherProgramAndOneNeverWrittenAsTheyAre)
{
    const QString edited = photo("edited.jpg", {"2018:05:03 12:00:03"});
    manager->AddFile(edited);
    // A time shift records every photo's tags before it writes any; this one's write then fails.
    const QString refused = photo("refused.jpg", {"2018:05:03 12:00:06"});
    manager->AddFile(refused);
    QFile::setPermissions(refused, QFileDevice::ReadOwner);
    const auto refusedBytes = pictrail::testing::readBytes(refused.toStdString());
    ASSERT_TRUE(manager->ShiftPhotoTimes(0, true, 0, 0, 5, {}));
    ASSERT_TRUE(manager->hasOriginalTags(*photoNamed("refused.jpg")));
    ASSERT_EQ(pictrail::testing::readBytes(refused.toStdString()), refusedBytes);
    {
        auto image = Exiv2::ImageFactory::open(edited.toStdString());
        image->readMetadata();
        image->exifData()["Exif.Image.Artist"] = std::string("someone else");
        image->writeMetadata();
    }
    const QString untouched = photo("untouched.jpg", {"2018:05:03 12:00:05"});
    manager->AddFile(untouched);
    const auto editedBytes = pictrail::testing::readBytes(edited.toStdString());
    const auto untouchedBytes = pictrail::testing::readBytes(untouched.toStdString());

    RestoreReport_S report = manager->RestoreOriginalTags(all(), {});
    EXPECT_EQ(report.restored, 0);
    ASSERT_EQ(report.leftAlone.size(), 3u);
    std::sort(report.leftAlone.begin(), report.leftAlone.end());
    EXPECT_EQ(report.leftAlone[0], std::make_pair(QString("edited.jpg"),
                                                  QString("changed by another program since Pictrail wrote into it")));
    EXPECT_EQ(report.leftAlone[1],
              std::make_pair(QString("refused.jpg"), QString("Pictrail has not written into this file")));
    EXPECT_EQ(report.leftAlone[2],
              std::make_pair(QString("untouched.jpg"), QString("Pictrail has not written into this file")));
    EXPECT_EQ(pictrail::testing::readBytes(edited.toStdString()), editedBytes);
    EXPECT_EQ(pictrail::testing::readBytes(untouched.toStdString()), untouchedBytes);
}

TEST_F(AnUndo, keepsWritingTheOtherPhotosWhenOneCannotTakeTags)
{
    // The BMP gets no record of originals and one error message, while the JPEG is still written
    // and recorded.
    const QString bitmap = makePhoto(photos / "scan.bmp", {}, 64, 48, "BMP");
    const QString jpeg = photo("p.jpg", {"2018:05:03 12:00:03"});
    manager->AddFile(bitmap);
    manager->AddFile(jpeg);
    manager->MatchPhotos();
    photoNamed("scan.bmp")->latitude = 25.0;
    photoNamed("scan.bmp")->longitude = 121.0;
    photoNamed("scan.bmp")->hasPosition = photoNamed("scan.bmp")->positionDirty = true;
    manager->WriteGpsToPhotos({});
    EXPECT_TRUE(ReadPhotoMetadata(jpeg).hasGps);
    EXPECT_TRUE(manager->hasOriginalTags(*photoNamed("p.jpg")));
    EXPECT_FALSE(manager->hasOriginalTags(*photoNamed("scan.bmp")));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].first.startsWith("Can not save GPS data to scan.bmp")) << ui.messages[0].first.toStdString();
}

// The photos' names in the folder that end as a side file does.
std::vector<std::string> sideFilesIn(const std::filesystem::path &folder)
{
    // Collects names with the ".t" extension; the tests expect none in the photo folder after
    // failed writes.
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".t")
            found.push_back(entry.path().filename().string());
    }
    return found;
}

// Lines of the journal holding `key` ("original" or "written").
int journalLines(const QString &journal, const char *key)
{
    // Counts the lines that contain the key in double quotes, or returns -1 when the journal
    // cannot be opened.
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int lines = 0;
    while (!file.atEnd())
        lines += file.readLine().contains(QByteArray("\"") + key + "\"") ? 1 : 0;
    return lines;
}

// Every photo decodes and holds its new position or is byte for byte as it was, and the journal holds the
// originals of exactly those written and that each was written. Gives how many were.
int writtenOrUntouched(const std::map<QString, std::vector<std::uint8_t>> &before, const QString &journal)
{
    // before maps each path to the file's bytes from before the write. A photo counts as written
    // if its tags now carry GPS; otherwise its bytes must equal the old ones. Some photos but not
    // all must be written, and the journal must hold exactly one "original" line and one "written"
    // line per written photo.
    int written = 0;
    for (const auto &[path, bytes] : before) {
        QImageReader reader(path);
        EXPECT_FALSE(reader.read().isNull()) << path.toStdString() << " does not decode";
        if (ReadPhotoMetadata(path).hasGps)
            ++written;
        else
            EXPECT_EQ(pictrail::testing::readBytes(path.toStdString()), bytes) << path.toStdString();
    }
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<int>(before.size()));
    EXPECT_EQ(journalLines(journal, "original"), written);
    EXPECT_EQ(journalLines(journal, "written"), written);
    return written;
}

// At the first progress report that finds the journal, it is renamed to .kept and a directory
// takes its name, so later appends fail. Photos whose originals reached the kept file are written,
// the rest stay unchanged, and one message counts them with the reason.
TEST_F(AnUndo, writesNoPhotoWhoseOriginalsCouldNotBeKeptOnceOthersWereWritten)
{
    // More photos than are flushed together: the journal goes missing after the first batch.
    constexpr int kPhotos = 40;
    std::vector<QString> paths;
    for (int i = 0; i < kPhotos; ++i) {
        paths.push_back(photo("p" + std::to_string(100 + i) + ".jpg", {"2018:05:03 12:00:03"}));
        manager->AddFile(paths.back());
    }
    manager->MatchPhotos();
    std::map<QString, std::vector<std::uint8_t>> before;
    for (const QString &path : paths)
        before[path] = pictrail::testing::readBytes(path.toStdString());
    const QString kept = journal + ".kept";
    manager->WriteGpsToPhotos([&](int, const QString &) {
        if (QFile::exists(journal) && !QFile::exists(kept)) {
            QFile::rename(journal, kept);
            QDir().mkdir(journal); // no longer a file anything can be appended to
        }
        return true;
    });

    const int written = writtenOrUntouched(before, kept);
    EXPECT_TRUE(sideFilesIn(photos).empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    const QString &message = ui.messages[0].first;
    EXPECT_TRUE(message.contains(QString("GPS data could not be saved to %1 of %2").arg(kPhotos - written).arg(kPhotos)))
        << message.toStdString();
    EXPECT_TRUE(message.contains("not written: its original tags could not be kept in")) << message.toStdString();
}

// A small file system of its own in `folder` for as long as it lives; none where this process may not mount one.
class SmallDisk {
public:
    explicit SmallDisk(const std::filesystem::path &folder) : m_folder(folder.string())
    {
        std::filesystem::create_directories(folder);
        // An 8 MiB tmpfs; mounting needs privileges, and the result decides what mounted()
        // reports.
        m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, "size=8m") == 0;
    }
    ~SmallDisk()
    {
        // MNT_DETACH unmounts even while files under the folder are still open.
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Leaves `bytes` free beyond what the files take now.
    bool leaveFree(std::uint64_t bytes) const
    {
        struct statvfs info {};
        if (::statvfs(m_folder.c_str(), &info) != 0)
            return false;
        // The bytes in use are the blocks not free, times the fragment size.
        const std::uint64_t used = (info.f_blocks - info.f_bfree) * info.f_frsize;
        const std::string options = "size=" + std::to_string(used + bytes);
        // Remounts with a size of the bytes in use plus the room wanted.
        return ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
    }

private:
    std::string m_folder;
    bool m_mounted = false;
};

TEST_F(AnUndo, leavesEveryPhotoWholeWhenTheDiskFillsUpWhileWriting)
{
    // The test is skipped when the mount is refused.
    const SmallDisk disk(dir.path() / "small");
    if (!disk.mounted())
        GTEST_SKIP() << "this process may not mount a small disk";
    constexpr int kPhotos = 12;
    std::vector<QString> paths;
    for (int i = 0; i < kPhotos; ++i) {
        paths.push_back(makePhoto(dir.path() / "small" / ("p" + std::to_string(100 + i) + ".jpg"),
                                  {"2018:05:03 12:00:03"}, 640, 480));
        manager->AddFile(paths.back());
    }
    manager->MatchPhotos();
    std::map<QString, std::vector<std::uint8_t>> before;
    for (const QString &path : paths)
        before[path] = pictrail::testing::readBytes(path.toStdString());
    // Room for the new copies of three photos, not of all.
    ASSERT_TRUE(disk.leaveFree(3 * (before.begin()->second.size() + 8192)));
    manager->WriteGpsToPhotos({});

    const int written = writtenOrUntouched(before, journal);
    EXPECT_TRUE(sideFilesIn(dir.path() / "small").empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    const QString &message = ui.messages[0].first;
    EXPECT_TRUE(message.contains(QString("GPS data could not be saved to %1 of %2").arg(kPhotos - written).arg(kPhotos)))
        << message.toStdString();
    // Each photo not written is listed once with "the disk is full".
    EXPECT_EQ(message.count("the disk is full"), kPhotos - written) << message.toStdString();
}

// FullName naming puts each sidecar at the photo's full path plus ".xmp". Neither file's bytes
// change, yet ReadPhotoMetadata finds GPS for both through the sidecars. After a new run nothing
// is left to write, and the restore removes both sidecars and leaves the JPEG as it was.
TEST_F(AnUndo, keepsPositionsInSidecarsForRawPhotosAndForJpegsWhenAskedAndTakesThemBack)
{
    manager->setSidecars(SidecarNaming::FullName, true);
    const QString raw = makePhoto(photos / "r.dng", {"2018:05:03 12:00:03"}, 64, 48, "TIFF");
    const QString jpeg = photo("j.jpg", {"2018:05:03 12:00:04"});
    manager->AddFile(raw);
    manager->AddFile(jpeg);
    ASSERT_EQ(manager->count(), 2);
    manager->MatchPhotos();
    const auto rawBytes = pictrail::testing::readBytes(raw.toStdString());
    const auto jpegBytes = pictrail::testing::readBytes(jpeg.toStdString());
    manager->WriteGpsToPhotos({});
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(pictrail::testing::readBytes(raw.toStdString()), rawBytes);
    EXPECT_EQ(pictrail::testing::readBytes(jpeg.toStdString()), jpegBytes);
    for (const QString &path : {raw, jpeg}) {
        EXPECT_TRUE(QFile::exists(path + ".xmp")) << path.toStdString();
        EXPECT_TRUE(ReadPhotoMetadata(path).hasGps) << path.toStdString();
    }
    // Read again, the sidecars hold what was written: nothing is left to write.
    startAgain();
    // The sidecar settings are set again on the new manager before checking.
    manager->setSidecars(SidecarNaming::FullName, true);
    for (const auto &each : manager->photos())
        EXPECT_FALSE(each->HasGpsToWrite()) << each->name.toStdString();

    const RestoreReport_S report = manager->RestoreOriginalTags(all(), {});
    EXPECT_EQ(report.restored, 2);
    EXPECT_TRUE(report.leftAlone.empty());
    EXPECT_FALSE(QFile::exists(raw + ".xmp"));
    EXPECT_FALSE(QFile::exists(jpeg + ".xmp"));
    EXPECT_EQ(pictrail::testing::readBytes(jpeg.toStdString()), jpegBytes);
}

TEST_F(AnUndo, writesNothingWhenTheOriginalsCannotBeKept)
{
    // The journal is placed in a folder that does not exist. The write and the shift both refuse
    // to change anything, the photo stays dirty, and two messages are shown, the first starting
    // with "Nothing was written".
    journal = q(dir.path() / "no such folder" / "photo-originals.jsonl");
    manager->setOriginalsJournal(journal);
    const QString path = photo("p.jpg", {"2018:05:03 12:00:03"});
    manager->AddFile(path);
    manager->MatchPhotos();
    const auto before = pictrail::testing::readBytes(path.toStdString());
    manager->WriteGpsToPhotos({});
    EXPECT_FALSE(manager->ShiftPhotoTimes(0, true, 0, 0, 30, {}));
    EXPECT_EQ(pictrail::testing::readBytes(path.toStdString()), before);
    EXPECT_TRUE(manager->photo(0)->positionDirty);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_TRUE(ui.messages[0].first.startsWith("Nothing was written: the photos' original tags could not be kept"))
        << ui.messages[0].first.toStdString();
}

} // namespace
