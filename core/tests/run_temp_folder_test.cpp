/*
 * Tests RunTempFolder. A run gets its own "run-" folder under the user data folder's tmp, which
 * becomes QDir::tempPath(), so Qt's temporary files land inside it. Leftover run folders whose
 * lock nobody holds are removed, while one whose lock another run holds is kept. The run's own
 * folder disappears when the RunTempFolder is destroyed. Environment variables are redirected for
 * the test and restored afterwards.
 */
#include "core/app_folders.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <chrono>
#include <filesystem>

using namespace pictrail;

namespace {

namespace fs = std::filesystem;

// The environment a test changes, restored when it ends.
class ScopedVariable {
public:
    // Saves the variable's current value before overwriting it, so the destructor can put it back.
    ScopedVariable(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable() { qputenv(m_name, m_old); }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    QByteArray m_old;
};

TEST(ARunTempFolder, holdsTheRunsTemporaryFilesGoesWithItAndClearsRunsThatDied)
{
    pictrail::testing::TempDir dir;
    const ScopedVariable userData("PICTRAIL_USER_DATA_DIR", QByteArray::fromStdString((dir.path() / "user").string()));
    // Sets TMPDIR to its own value only so that it is saved and restored, since the run folder
    // becomes the temp path while it lives.
    const ScopedVariable temp("TMPDIR", qgetenv("TMPDIR"));
    const fs::path runs = dir.path() / "user" / "tmp";
    const auto oldRun = [&](const char *name) {
        fs::create_directories(runs / name / "TMP");
        pictrail::testing::writeBytes(runs / name / ".lock", std::string());
        pictrail::testing::writeBytes(runs / name / "TMP" / "p1.jpg", std::string("thumbnail"));
        // Backdates the leftover run folder by an hour.
        fs::last_write_time(runs / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return runs / name;
    };
    const fs::path died = oldRun("run-died00");
    const fs::path running = oldRun("run-alive0");
    FileLock_C otherRun;
    // Holding this lock makes "run-alive0" look like a live run, so it must survive the sweep.
    ASSERT_TRUE(otherRun.tryLock(QString::fromStdString((running / ".lock").string())));

    QString path;
    {
        const RunTempFolder run;
        path = run.path();
        EXPECT_TRUE(path.startsWith(QString::fromStdString((runs / "run-").string()))) << path.toStdString();
        EXPECT_EQ(QDir::tempPath(), path);
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        EXPECT_TRUE(file.fileName().startsWith(path));
        EXPECT_FALSE(fs::exists(died));
        EXPECT_TRUE(fs::exists(running));
    }
    // Checked after the scope ends, so destroying the RunTempFolder must remove its folder
    // together with the temporary file made inside it.
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
