// Writing positions into photos while the program is killed at random moments: afterwards
// every photo decodes and carries either its old tags or its new ones, never a broken file.

#include "photo_fixture.h"

#include "imaging/photo_metadata.h"

#include <QImageReader>

#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pictrail;

namespace {

constexpr int kPhotos = 200;
constexpr int kRounds = 20;

TEST(CrashSafety, leavesEveryPhotoOldOrNewWhenKilledWhileWriting)
{
    pictrail::testing::TempDir dir;
    const auto originals = dir.path() / "originals";
    std::filesystem::create_directories(originals);
    for (int i = 0; i < kPhotos; ++i)
        makePhoto(originals / ("p" + std::to_string(i) + ".jpg"), {"2018:05:03 10:00:00"}, 320, 240);

    std::mt19937 random(20181103);
    int written = 0;
    int untouched = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto work = dir.path() / ("round" + std::to_string(round));
        std::filesystem::copy(originals, work);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // The child is killed before it can clean up: its thumbnails go where the test cleans.
            qputenv("TMPDIR", QByteArray::fromStdString(work.string()));
            CPhotoManager manager;
            for (int i = 0; i < kPhotos; ++i)
                manager.AddFile(QString::fromStdString((work / ("p" + std::to_string(i) + ".jpg")).string()));
            for (const auto &photo : manager.photos()) {
                photo->latitude = 25.125;
                photo->longitude = 121.5625;
                photo->altitude = 12.7;
                photo->hasPosition = photo->positionDirty = true;
            }
            manager.WriteGpsToPhotos({});
            _exit(0);
        }
        // Somewhere between adding the photos and the end of the writing.
        usleep(std::uniform_int_distribution<useconds_t>(20'000, 900'000)(random));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        for (int i = 0; i < kPhotos; ++i) {
            const QString path = QString::fromStdString((work / ("p" + std::to_string(i) + ".jpg")).string());
            QImageReader reader(path);
            ASSERT_FALSE(reader.read().isNull()) << path.toStdString() << " does not decode";
            const PhotoMetadata_S metadata = ReadPhotoMetadata(path);
            ASSERT_TRUE(metadata.captureTime.has_value()) << path.toStdString();
            if (metadata.hasGps) {
                ASSERT_NEAR(metadata.latitude, 25.125, 1e-9) << path.toStdString();
                ++written;
            } else {
                ++untouched;
            }
        }
    }
    RecordProperty("written", written);
    RecordProperty("untouched", untouched);
    std::printf("crash safety: %d rounds of %d photos killed at random: %d written, %d untouched, 0 damaged\n", kRounds,
                kPhotos, written, untouched);
    EXPECT_GT(written, 0);
    EXPECT_GT(untouched, 0);
}

} // namespace
