#include "export/kmz.h"

#include "core/output_file.h"
#include "export/kml_writer.h"
#include "imaging/resized_copy.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <sys/stat.h>
#include <zip.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace pictrail {

namespace {

namespace fs = std::filesystem;

// The folder every view and export leaves its work in. Taking a name is one mkdir, so a name that
// exists (another copy of the program, an earlier view, a file) is never used twice.
constexpr int kMaxStagingNumber = 100000;

// zip's own default level: the photos are JPEG already and the KML is small.
constexpr zip_uint32_t kDeflateLevel = 6;

fs::path pathOf(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString makeStagingFolder()
{
    const QString temp = QDir::tempPath();
    for (int number = 0; number < kMaxStagingNumber; ++number) {
        const QString folder = temp + QStringLiteral("/TMP") + (number == 0 ? QString() : QString::number(number));
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0)
            return folder;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

void removeFolder(const QString &folder)
{
    std::error_code ignored;
    fs::remove_all(pathOf(folder), ignored);
}

// One photo of the view worker's list: taken on the user-interface thread, so the worker never
// touches a CPhoto or the project while the user goes on working.
struct PhotoCopyJob {
    QString photoPath;
    QString target;
};

class ViewWorkers {
public:
    static ViewWorkers &instance()
    {
        static ViewWorkers workers;
        return workers;
    }

    ~ViewWorkers()
    {
        m_stopping = true;
        waitAll();
    }
    ViewWorkers(const ViewWorkers &) = delete;
    ViewWorkers &operator=(const ViewWorkers &) = delete;

    void start(const std::vector<PhotoCopyJob> &jobs, int greatestSide)
    {
        const std::lock_guard lock(m_mutex);
        reapFinished();
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto work = [this, greatestSide, done](const std::vector<PhotoCopyJob> &list) {
            for (const PhotoCopyJob &job : list) {
                if (m_stopping)
                    break;
                SaveResizedPhotoCopy(job.photoPath, job.target, greatestSide);
            }
            *done = true;
        };
        try {
            // The thread gets a copy: should it fail to start, the list is still here.
            std::thread thread(work, jobs);
            m_workers.push_back({std::move(thread), std::move(done)});
        } catch (const std::system_error &) {
            // No thread to be had: the photos are written now, and Google Earth waits a little longer.
            work(jobs);
        }
    }

    void waitAll()
    {
        std::vector<Worker> workers;
        {
            const std::lock_guard lock(m_mutex);
            workers.swap(m_workers);
        }
        for (Worker &worker : workers)
            worker.thread.join();
    }

private:
    ViewWorkers() = default;

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void reapFinished()
    {
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (*it->done) {
                it->thread.join();
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex m_mutex;
    std::vector<Worker> m_workers;
    // Set only when the program ends with workers still running: they stop after their current photo.
    std::atomic<bool> m_stopping = false;
};

KmlOpener &kmlOpener()
{
    static KmlOpener opener;
    return opener;
}

bool openKml(const QString &kmlFile)
{
    if (const KmlOpener &opener = kmlOpener())
        return opener(kmlFile);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(kmlFile));
}

// The archive side: libzip writes the whole archive into a temporary file beside `output` when it is
// closed and renames that over `output` only when every entry was written.
struct ZipDiscarder {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipDiscarder>;

std::string entryName(const QString &name)
{
    return name.toUtf8().toStdString();
}

bool addFile(zip_t *archive, const fs::path &file, const QString &name)
{
    zip_source_t *source = zip_source_file(archive, file.c_str(), 0, -1);
    if (source == nullptr)
        return false;
    const zip_int64_t index = zip_file_add(archive, entryName(name).c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel) == 0;
}

// The folder's own entry ("name/"), then its files and sub-folders as the file system lists them,
// each sub-folder with its entry before its contents. An "image" folder directly inside the top
// folder stays out.
bool addFolder(zip_t *archive, const fs::path &folder, const QString &name, bool top)
{
    if (zip_dir_add(archive, entryName(name).c_str(), ZIP_FL_ENC_UTF_8) < 0)
        return false;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path &path = it->path();
        const QString child = name + u'/' + QFile::decodeName(path.filename().c_str());
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return false;
        if (fs::is_directory(status)) {
            if (top && path.filename() == "image")
                continue;
            if (!addFolder(archive, path, child, false))
                return false;
        } else if (fs::is_regular_file(status) && !addFile(archive, path, child)) {
            return false;
        }
    }
    return !error;
}

bool writeArchive(const QString &staging, const QString &output)
{
    const QString target = ResolveOutputFile(output);
    if (target.isEmpty())
        return false;
    int error = 0;
    Archive archive(zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive)
        return false;
    const fs::path root = pathOf(staging);
    if (!addFile(archive.get(), root / "track.kml", QStringLiteral("track.kml")) ||
        !addFolder(archive.get(), root / "photo", QStringLiteral("photo"), true) ||
        !addFolder(archive.get(), root / "icon", QStringLiteral("icon"), true))
        return false;
    if (zip_close(archive.get()) != 0)
        return false;
    archive.release(); // zip_close freed it
    return true;
}

bool report(const ProgressSink &progress, int percent, const QString &text)
{
    return !progress || progress(percent, text);
}

bool hasPhotoObject(const CPhoto &photo)
{
    return photo.photoObject != nullptr && photo.photoObject->isLive();
}

QString photoTarget(const QString &photoFolder, const CPhoto &photo)
{
    return photoFolder + u'/' + photo.ExportFileName();
}

} // namespace

bool BuildKmz(CPhotoManager &photos, const SystemPoolIconMgr &icons, const QString &output, int greatestSide,
              const ProgressSink &progress, bool view)
{
    ObjStore *store = photos.store();
    if (store == nullptr)
        return false;
    const QString staging = makeStagingFolder();
    if (staging.isEmpty())
        return false;
    const QString photoFolder = staging + QStringLiteral("/photo");
    const QString iconFolder = staging + QStringLiteral("/icon");
    const QString kmlFile = staging + QStringLiteral("/track.kml");
    // Whatever stops the work from here on takes the staging folder with it.
    auto fail = [&staging] {
        removeFolder(staging);
        return false;
    };
    if (!QDir().mkdir(photoFolder) || !QDir().mkdir(iconFolder))
        return fail();

    if (!report(progress, 5, QStringLiteral("Preparing kml file")))
        return fail();
    // The balloons show each photo's comment, which the photo panes keep in the photo record.
    for (const auto &photo : photos.photos()) {
        if (hasPhotoObject(*photo))
            store->setText(photo->photoObject, &FileD::fUserText, photo->description);
    }

    if (!report(progress, 10, QStringLiteral("Packing icons")))
        return fail();
    std::error_code iconError;
    fs::copy(pathOf(icons.folder()), pathOf(iconFolder), fs::copy_options::recursive | fs::copy_options::skip_symlinks,
             iconError);

    if (!WriteProjectKml(*store, kmlFile, &icons))
        return fail();

    if (view) {
        // The worker goes through the photos by capture time.
        if (photos.needsSort())
            photos.SortByTime();
        std::vector<PhotoCopyJob> jobs;
        for (const auto &photo : photos.photos()) {
            if (hasPhotoObject(*photo))
                jobs.push_back({photo->path, photoTarget(photoFolder, *photo)});
        }
        if (!openKml(kmlFile))
            return fail();
        ViewWorkers::instance().start(jobs, greatestSide);
        return true;
    }

    const int count = photos.count();
    for (int k = 1; k <= count; ++k) {
        const CPhoto &photo = *photos.photo(k - 1);
        if (hasPhotoObject(photo))
            SaveResizedPhotoCopy(photo.path, photoTarget(photoFolder, photo), greatestSide);
        if (!report(progress, 10 + 85 * k / count, QStringLiteral("Packing %1").arg(photo.name)))
            return fail();
    }
    if (!writeArchive(staging, output))
        return fail();
    report(progress, 100, QStringLiteral("Done"));
    removeFolder(staging);
    return true;
}

bool HasKmlViewer()
{
    if (kmlOpener())
        return true;
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    // The desktop's file associations: xdg-open would only print an error for a type nothing opens.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/vnd.google-earth.kml+xml")});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit)
        return false;
    return !query.readAllStandardOutput().trimmed().isEmpty();
#else
    return true;
#endif
}

bool ViewInGoogleEarth(CPhotoManager &photos, const SystemPoolIconMgr &icons, int greatestSide)
{
    return BuildKmz(photos, icons, QString(), greatestSide, ProgressSink(), true);
}

void WaitForGoogleEarthWorkers()
{
    ViewWorkers::instance().waitAll();
}

void SetKmlOpenerForTesting(KmlOpener opener)
{
    kmlOpener() = std::move(opener);
}

} // namespace pictrail
