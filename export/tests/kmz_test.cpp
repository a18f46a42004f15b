/*
 * Tests of KMZ packing and of the view path. Each test gets a project with photos, a seeded icon
 * pool and TMPDIR redirected to its own folder, so any staging folder an export leaves behind can
 * be seen. The zip helpers read archive entries back with libzip, and unzip checks the whole
 * archive. Tests cover entry order, photo scaling, progress steps, cancelling, write failures,
 * symlinks and pipes at the target, references in the KML, and the worker started by
 * ViewInGoogleEarth.
 */
#include "export_fixture.h"
#include "test_photos.h"

#include "export/kmz.h"

#include <QFile>
#include <QImage>

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <set>

using namespace pictrail;
namespace fs = std::filesystem;

namespace {

// One call of the progress callback. Defaulted equality lets a whole sequence be compared at once.
struct ProgressReport {
    int percent;
    QString text;
    bool operator==(const ProgressReport &) const = default;
};

// A project with photos, the shipped icon pool (plus a nested folder and an "image" folder), and
// the temporary folder pointed at a folder of the test, so that what an export leaves there shows.
class AKmzProject : public ::testing::Test {
protected:
    pictrail::testing::TempDir dir;
    fs::path temp = dir.path() / "tmp";
    fs::path photos = dir.path() / "photos";
    fs::path pool = dir.path() / "system-icons";
    std::unique_ptr<ObjStore> store;
    std::unique_ptr<SystemPoolIconMgr> systemIcons;
    ProjectIconMgr projectIcons;
    std::unique_ptr<CPhotoManager> manager;
    // Set only if TMPDIR existed before SetUp, so TearDown can tell restoring it apart from
    // unsetting it.
    std::optional<QByteArray> previousTmpdir;

    void SetUp() override
    {
        if (qEnvironmentVariableIsSet("TMPDIR"))
            previousTmpdir = qgetenv("TMPDIR");
        fs::create_directories(temp);
        // Staging folders go under TMPDIR, so pointing it at temp keeps them inside the test
        // folder where tempEntries can list them.
        qputenv("TMPDIR", QFile::encodeName(q(temp)));
        fs::create_directories(photos);
        fs::create_directories(dir.path() / "work" / "icon");
        fs::create_directories(dir.path() / "project" / "icon");
        ASSERT_TRUE(SystemPoolIconMgr::seed(q(pool), q(pictrail::testing::sourceDir() / "data" / "icon")));
        // The pool gets a top-level "image" folder, which poolFiles skips, and a nested "extra"
        // folder, so tests can check that packing skips the one and recurses into the other.
        fs::create_directories(pool / "image");
        pictrail::testing::writeBytes(pool / "image" / "old.png", std::string("old"));
        fs::create_directories(pool / "extra");
        pictrail::testing::writeBytes(pool / "extra" / "deep.png", std::string("deep"));
        systemIcons = std::make_unique<SystemPoolIconMgr>(q(pool));
        projectIcons.open(q(dir.path() / "work" / "icon"), q(dir.path() / "project" / "icon"));
        store = ObjStore::open(q(dir.path() / "zvuser.poi"));
        ASSERT_NE(store, nullptr);
        manager = std::make_unique<CPhotoManager>();
        manager->setProject(store.get(), &projectIcons, systemIcons.get());
    }

    // Workers are waited for first, because they may still be using the opener, the manager or the
    // temporary folder.
    void TearDown() override
    {
        WaitForGoogleEarthWorkers();
        SetKmlOpenerForTesting({});
        manager.reset();
        if (previousTmpdir)
            qputenv("TMPDIR", *previousTmpdir);
        else
            qunsetenv("TMPDIR");
    }

    // Writes a picture carrying camera tags with the given time, adds it, and finds it in the
    // manager by path. It returns null and fails the test if the manager did not take the file.
    CPhoto *addPhoto(const std::string &name, int width = 64, int height = 48, const char *time = "2008:03:05 18:00:00")
    {
        writePicture(photos / name, width, height);
        writeCameraTags(photos / name, time);
        manager->AddFile(q(photos / name));
        for (const auto &photo : manager->photos()) {
            if (photo->path == q(photos / name))
                return photo.get();
        }
        ADD_FAILURE() << name << " was not taken";
        return nullptr;
    }

    std::set<std::string> tempEntries() const
    {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(temp))
            names.insert(entry.path().filename().string());
        return names;
    }

    // The files a package is expected to hold under "icon/". A top-level "image" folder is not
    // descended into, and only regular files are counted, not folders.
    std::set<std::string> poolFiles() const
    {
        std::set<std::string> names;
        for (auto it = fs::recursive_directory_iterator(pool); it != fs::recursive_directory_iterator(); ++it) {
            if (it.depth() == 0 && it->path().filename() == "image")
                it.disable_recursion_pending();
            else if (it->is_regular_file())
                names.insert("icon/" + it->path().lexically_relative(pool).generic_string());
        }
        return names;
    }

    fs::path kmz() const { return dir.path() / "out.kmz"; }
};

// Names are returned in archive order, so tests can check the sequence of entries. A file that
// cannot be opened yields an empty list.
std::vector<std::string> entryNames(const fs::path &archivePath)
{
    std::vector<std::string> names;
    int error = 0;
    zip_t *archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    zip_discard(archive);
    return names;
}

// Returns an empty array when the archive, the entry or a full read fails.
QByteArray entryBytes(const fs::path &archivePath, const std::string &name)
{
    int error = 0;
    zip_t *archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr)
        return {};
    QByteArray bytes;
    zip_stat_t stat;
    if (zip_stat(archive, name.c_str(), 0, &stat) == 0) {
        if (zip_file_t *file = zip_fopen(archive, name.c_str(), 0)) {
            bytes.resize(static_cast<qsizetype>(stat.size));
            if (zip_fread(file, bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
                bytes.clear();
            zip_fclose(file);
        }
    }
    zip_discard(archive);
    return bytes;
}

bool unzipAccepts(const fs::path &archivePath)
{
    const std::string command = "unzip -tq '" + archivePath.string() + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace

// Expected layout: track.kml, then "photo/", then the two known photos in either order, then
// "icon/", then every pool file except those under "image". A folder entry comes before the files
// in it.
TEST_F(AKmzProject, packsTheKmlThenThePhotosThenTheIcons)
{
    CPhoto *first = addPhoto("first.jpg", 400, 300, "2008:03:05 18:00:00");
    CPhoto *second = addPhoto("second.jpg", 300, 400, "2008:03:05 19:00:00");
    CPhoto *loose = addPhoto("loose.jpg");
    ASSERT_TRUE(first && second && loose);
    // A photo the project does not know is neither scaled nor packed.
    loose->photoObject = nullptr;
    const std::set<std::string> before = tempEntries();

    ASSERT_TRUE(BuildKmz(*manager, *systemIcons, q(kmz()), 24, {}, false));

    const std::vector<std::string> names = entryNames(kmz());
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "track.kml");
    EXPECT_EQ(names[1], "photo/");
    const std::set<std::string> photoEntries(names.begin() + 2, names.begin() + 4);
    EXPECT_EQ(photoEntries, (std::set<std::string>{"photo/" + first->ExportFileName().toStdString(),
                                                   "photo/" + second->ExportFileName().toStdString()}));
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(names[4], "icon/");
    std::set<std::string> iconFiles;
    for (auto it = names.begin() + 5; it != names.end(); ++it) {
        ASSERT_EQ(it->rfind("icon/", 0), 0u) << *it;
        if (it->back() != '/')
            iconFiles.insert(*it);
    }
    EXPECT_EQ(iconFiles, poolFiles());
    const auto folderEntry = std::find(names.begin(), names.end(), "icon/extra/");
    const auto deepEntry = std::find(names.begin(), names.end(), "icon/extra/deep.png");
    EXPECT_LT(folderEntry, deepEntry);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string &n) { return n.find("image") != n.npos; }),
              0);

    // Scaled to fit 24 pixels on the longer side while keeping the shape: 400x300 becomes 24x18,
    // and 300x400 becomes 18x24.
    EXPECT_EQ(QImage::fromData(entryBytes(kmz(), "photo/" + first->ExportFileName().toStdString())).size(),
              QSize(24, 18));
    EXPECT_EQ(QImage::fromData(entryBytes(kmz(), "photo/" + second->ExportFileName().toStdString())).size(),
              QSize(18, 24));
    EXPECT_TRUE(unzipAccepts(kmz()));
    // The temporary folder must look as it did before the build, with no staging folder left
    // behind.
    EXPECT_EQ(tempEntries(), before);
}

// The reports run 5, 10, one per photo at 10 + 85*k/20 in integer division, then 100. For k=1 this
// is 10 + 85/20 = 14, and for k=20 it is 95.
TEST_F(AKmzProject, reportsFiveTenEachPhotoAndDone)
{
    for (int i = 0; i < 20; ++i)
        addPhoto("p" + std::to_string(i) + ".jpg", 16, 12, ("2008:03:05 18:00:" + std::to_string(10 + i)).c_str());
    std::vector<ProgressReport> reports;
    ASSERT_TRUE(BuildKmz(
        *manager, *systemIcons, q(kmz()), 240,
        [&reports](int percent, const QString &text) {
            reports.push_back({percent, text});
            return true;
        },
        false));
    std::vector<ProgressReport> expected{{5, "Preparing kml file"}, {10, "Packing icons"}};
    for (int k = 1; k <= 20; ++k)
        expected.push_back({10 + 85 * k / 20, "Packing " + manager->photo(k - 1)->name});
    expected.push_back({100, "Done"});
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(reports[2].percent, 14);
    EXPECT_EQ(reports[21].percent, 95);
}

TEST_F(AKmzProject, leavesNoPackageAndNoStagingFolderWhenCancelled)
{
    for (int i = 0; i < 4; ++i)
        addPhoto("p" + std::to_string(i) + ".jpg");
    pictrail::testing::writeBytes(kmz(), std::string("the package of yesterday"));
    const std::set<std::string> before = tempEntries();
    // The callback refuses any percent of at least stopAt. With four photos the photo reports are
    // 31, 52, 73 and 95, so 52 stops at the second photo, while 5 and 10 stop before any photo is
    // packed.
    for (const int stopAt : {5, 10, 52}) {
        const bool built = BuildKmz(
            *manager, *systemIcons, q(kmz()), 24, [stopAt](int percent, const QString &) { return percent < stopAt; },
            false);
        EXPECT_FALSE(built) << stopAt;
        EXPECT_EQ(readText(kmz()), "the package of yesterday") << stopAt;
        EXPECT_EQ(tempEntries(), before) << stopAt;
    }
}

// Every href and every img src in the KML is collected; there must be exactly two (the flag icon
// and the photo), and each must name an entry in the archive.
TEST_F(AKmzProject, refersOnlyToImagesThePackageHolds)
{
    CPhoto *photo = addPhoto("p.jpg");
    POI *placeMark = store->createPOI("Flag", 0, 0, {121.0, 25.0, 0.0}, store->placeMarkCategory(), nullptr);
    store->attachPhoto(photo->photoObject, placeMark);
    VStyle *style = store->makeStyleFor(placeMark);
    store->setText(style, &VStyle::fVSIconName, QStringLiteral("flag"));

    ASSERT_TRUE(BuildKmz(*manager, *systemIcons, q(kmz()), 24, {}, false));
    const std::vector<std::string> names = entryNames(kmz());
    const std::string kml = entryBytes(kmz(), "track.kml").toStdString();
    std::vector<std::string> references;
    for (const auto &[open, close] : {std::pair{"<href>", "</href>"}, std::pair{"<img src=\"", "\""}}) {
        for (auto at = kml.find(open); at != std::string::npos; at = kml.find(open, at + 1)) {
            const auto start = at + std::string(open).size();
            references.push_back(kml.substr(start, kml.find(close, start) - start));
        }
    }
    EXPECT_EQ(references.size(), 2u) << kml;
    for (const std::string &reference : references)
        EXPECT_NE(std::find(names.begin(), names.end(), reference), names.end()) << reference;
}

// The PNG is known to the project but is not packed as a photo, and the archive is still built and
// valid.
TEST_F(AKmzProject, stillPacksWhenAPhotoCannotBeScaled)
{
    CPhoto *good = addPhoto("good.jpg");
    writePicture(photos / "picture.png", 32, 32, "PNG");
    manager->AddFile(q(photos / "picture.png"));
    ASSERT_EQ(manager->count(), 2);
    const CPhoto *png = manager->photo(0) == good ? manager->photo(1) : manager->photo(0);
    ASSERT_NE(png->photoObject, nullptr);

    ASSERT_TRUE(BuildKmz(*manager, *systemIcons, q(kmz()), 24, {}, false));
    const std::vector<std::string> names = entryNames(kmz());
    const auto has = [&names](const QString &name) {
        return std::find(names.begin(), names.end(), "photo/" + name.toStdString()) != names.end();
    };
    EXPECT_TRUE(has(good->ExportFileName()));
    EXPECT_FALSE(has(png->ExportFileName()));
    EXPECT_TRUE(unzipAccepts(kmz()));
}

// Without photos the three fixed entries are still written in order.
TEST_F(AKmzProject, packsAProjectWithoutPhotos)
{
    ASSERT_TRUE(BuildKmz(*manager, *systemIcons, q(kmz()), 240, {}, false));
    const std::vector<std::string> names = entryNames(kmz());
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "track.kml");
    EXPECT_EQ(names[1], "photo/");
    EXPECT_EQ(names[2], "icon/");
    EXPECT_TRUE(unzipAccepts(kmz()));
}

TEST_F(AKmzProject, failsWithoutLeavingAnythingWhenThePackageCannotBeWritten)
{
    addPhoto("p.jpg");
    const std::set<std::string> before = tempEntries();
    EXPECT_FALSE(BuildKmz(*manager, *systemIcons, q(dir.path() / "missing" / "out.kmz"), 24, {}, false));
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
    EXPECT_EQ(tempEntries(), before);
}

// A link to a FIFO must fail and leave the FIFO as it was. A link to a regular file stays a link,
// and the file it points to receives the new archive.
TEST_F(AKmzProject, writesThroughALinkOnlyToAnEarlierPackageAndNeverReplacesAPipe)
{
    addPhoto("p.jpg");
    const fs::path pipe = dir.path() / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink(pipe, dir.path() / "out.kmz");
    EXPECT_FALSE(BuildKmz(*manager, *systemIcons, q(dir.path() / "out.kmz"), 24, {}, false));
    EXPECT_TRUE(fs::is_fifo(pipe));

    pictrail::testing::writeBytes(dir.path() / "earlier.kmz", std::string("old"));
    fs::create_symlink(dir.path() / "earlier.kmz", dir.path() / "latest.kmz");
    ASSERT_TRUE(BuildKmz(*manager, *systemIcons, q(dir.path() / "latest.kmz"), 24, {}, false));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "latest.kmz"));
    EXPECT_TRUE(unzipAccepts(dir.path() / "earlier.kmz"));
}

// Building copies the photo's description into its project object's user text, and the balloon
// shows it after the image.
TEST_F(AKmzProject, showsEachPhotosCommentInItsBalloon)
{
    CPhoto *photo = addPhoto("p.jpg");
    photo->description = QStringLiteral("Sunset & sea");
    ASSERT_NE(store->placeMarkCategory(), nullptr);
    POI *placeMark = store->createPOI("Beach", 0, 0, {121.0, 25.0, 0.0}, store->placeMarkCategory(), nullptr);
    store->attachPhoto(photo->photoObject, placeMark);

    ASSERT_TRUE(BuildKmz(*manager, *systemIcons, q(kmz()), 24, {}, false));
    EXPECT_EQ(photo->photoObject->fUserText.str(), "Sunset & sea");
    const QByteArray kml = entryBytes(kmz(), "track.kml");
    EXPECT_TRUE(kml.contains(
        QStringLiteral("<br /><img src=\"photo/%1\" /><br />Sunset & sea<br />").arg(photo->ExportFileName()).toUtf8()))
        << kml.toStdString();
}

// Staging folders are named TMP followed by a number. TMP1, which is a file, and TMP2, which is a
// folder, are taken, so the worker must use TMP3. Clearing the manager right after the call checks
// that the worker packs from its own copy of the photo list.
TEST_F(AKmzProject, viewOpensTheKmlAndFillsThePhotosFromItsOwnList)
{
    const QString first = addPhoto("a.jpg", 400, 300, "2008:03:05 19:00:00")->ExportFileName();
    const QString second = addPhoto("b.jpg", 300, 400, "2008:03:05 18:00:00")->ExportFileName();
    // Names already taken, by a file and a folder, are passed over.
    pictrail::testing::writeBytes(temp / "TMP1", std::string("someone's file"));
    fs::create_directories(temp / "TMP2");
    QString opened;
    SetKmlOpenerForTesting([&opened](const QString &file) {
        opened = file;
        return true;
    });

    ASSERT_TRUE(ViewInGoogleEarth(*manager, *systemIcons, 24));
    // The photo list may change at once; the worker has its own.
    manager->Clear();
    WaitForGoogleEarthWorkers();

    const fs::path staging = temp / "TMP3";
    EXPECT_EQ(opened, q(staging / "track.kml"));
    EXPECT_TRUE(xmllintAccepts(staging / "track.kml"));
    EXPECT_EQ(QImage(q(staging / "photo" / first.toStdString())).size(), QSize(24, 18));
    EXPECT_EQ(QImage(q(staging / "photo" / second.toStdString())).size(), QSize(18, 24));
    EXPECT_TRUE(fs::exists(staging / "icon" / "extra" / "deep.png"));
    EXPECT_EQ(readText(temp / "TMP1"), "someone's file");
}

// When the opener fails, the call returns false and the worker must leave no staging folder
// behind.
TEST_F(AKmzProject, viewLeavesNothingBehindWhenTheKmlCannotBeOpened)
{
    addPhoto("a.jpg");
    const std::set<std::string> before = tempEntries();
    SetKmlOpenerForTesting([](const QString &) { return false; });
    EXPECT_FALSE(ViewInGoogleEarth(*manager, *systemIcons, 24));
    WaitForGoogleEarthWorkers();
    EXPECT_EQ(tempEntries(), before);
}
