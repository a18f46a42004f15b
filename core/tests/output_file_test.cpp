/*
 * Tests ResolveOutputFile. A path is accepted when it names a new file, an existing regular file,
 * or a chain of symbolic links ending at one, and it resolves to that file under a canonical
 * folder. Folders, named pipes, devices and dangling links are refused, and a reason is given.
 */
#include "core/output_file.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace pictrail;

namespace {

namespace fs = std::filesystem;

// Converts through std::string, the path's native narrow encoding.
QString q(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

TEST(AnOutputFile, goesToARegularFileOrThroughALinkToOneAndNowhereElse)
{
    pictrail::testing::TempDir dir;
    const fs::path file = dir.path() / "earlier.gpx";
    pictrail::testing::writeBytes(file, std::string("old"));
    const fs::path folder = dir.path() / "folder";
    fs::create_directory(folder);
    const fs::path pipe = dir.path() / "pipe";
    // Makes a named pipe so that a non-regular, non-folder file can be tried.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto link = [&](const char *name, const fs::path &to) {
        fs::create_symlink(to, dir.path() / name);
        return dir.path() / name;
    };

    struct Case {
        const char *what;
        fs::path path;
        fs::path resolved; // empty: refused
    } const cases[] = {
        {"a new file", dir.path() / "new.gpx", dir.path() / "new.gpx"},
        {"an earlier output", file, file},
        {"a link to an earlier output", link("to-file.gpx", file), file},
        {"a link to a link to it", link("to-link.gpx", dir.path() / "to-file.gpx"), file},
        {"a folder", folder, {}},
        {"a link to a folder", link("to-folder.gpx", folder), {}},
        {"a pipe", pipe, {}},
        {"a link to a pipe", link("to-pipe.gpx", pipe), {}},
        {"a link to a device", link("to-device.gpx", "/dev/null"), {}},
        {"a link that points nowhere", link("dangling.gpx", dir.path() / "gone"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        const QString resolved = ResolveOutputFile(q(c.path), &why);
        EXPECT_EQ(resolved,
                  c.resolved.empty() ? QString() : q(fs::canonical(c.resolved.parent_path()) / c.resolved.filename()));
        // A reason is filled in exactly when the path is refused.
        EXPECT_EQ(why.isEmpty(), !c.resolved.empty()) << why.toStdString();
    }
}

} // namespace
