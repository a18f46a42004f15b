// Feeds arbitrary bytes to the archive reader as an archive file and checks that whatever it
// extracts stays inside the target folder. The target sits a few folders below a fresh folder
// that holds the archive, so a name that climbs out of it lands in one of those folders, where
// nothing else may appear; nothing inside the target may be a link or a special file.

#include "archive/project_archive.h"

#include <QString>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

bool onlyPlainFilesAndFolders(const fs::path &folder)
{
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory()))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string name = (fs::temp_directory_path() / "fuzz-archive-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr)
        std::abort();
    const fs::path root(name);
    const fs::path archive = root / "input.zvm";
    const std::array<fs::path, 5> chain = {root, root / "up3", root / "up3" / "up2", root / "up3" / "up2" / "up1",
                                           root / "up3" / "up2" / "up1" / "target"};
    const fs::path &target = chain.back();
    fs::create_directories(target);
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }

    const pictrail::ArchiveLimits limits{std::int64_t{8} << 20, 0};
    pictrail::ExtractProjectArchive(QString::fromStdString(archive.string()), QString::fromStdString(target.string()),
                                    limits);

    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        for (const auto &entry : fs::directory_iterator(chain[i])) {
            if (entry.path() != chain[i + 1] && entry.path() != archive)
                std::abort(); // written outside the target
        }
    }
    if (!onlyPlainFilesAndFolders(target))
        std::abort();
    fs::remove_all(root);
    return 0;
}
