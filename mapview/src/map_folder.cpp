/*
 * Builds a self-contained map folder beside a page file: the page's script and style files are
 * copied into "lib/", each photo in the project is scaled into "photos/" with a thumbnail in
 * "photos/thumbs/", and the Leaflet page is then written with those relative folders. Photo
 * scaling runs on up to eight threads that take jobs from one shared counter. Each job writes only
 * its own `done` flag, and the flags are read only after every thread has joined. Failures while
 * copying or writing stop the run and give a reason, while photos that cannot be scaled are only
 * listed in the report.
 */
#include "mapview/map_folder.h"

#include "imaging/resized_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace pictrail {

namespace {

// The page's libraries and pictures, by their folder in the program's data.
constexpr const char *kLibraryFiles[] = {
    "leaflet/leaflet.js",     "leaflet/leaflet.css",           "leaflet/leaflet.markercluster.js",
    "leaflet/MarkerCluster.css", "leaflet/MarkerCluster.Default.css", "leaflet/images/layers.png",
    "leaflet/images/layers-2x.png", "leaflet/images/marker-icon.png", "leaflet/images/marker-icon-2x.png",
    "leaflet/images/marker-shadow.png", "imgctrl/lytebox.js", "imgctrl/lytebox.css",
    "imgctrl/images/refresh.png", "imgctrl/images/show.png", "imgctrl/images/select.png",
    "map/pictrail-map.js",    "map/pictrail-map.css",
};

// Makes the target's folder first and removes any old target, because QFile::copy does not
// overwrite an existing file; false if either the folder or the copy cannot be made.
bool copyReplacing(const QString &from, const QString &to)
{
    if (!QDir().mkpath(QFileInfo(to).path()))
        return false;
    QFile::remove(to);
    return QFile::copy(from, to);
}

// One photo to scale. `photo` is made from `source`, and `thumbnail` is then made from `photo`, so
// the second step decodes the smaller copy. `done` is true only if both files were written.
struct PhotoJob {
    QString source;
    QString photo;
    QString thumbnail;
    bool done = false;
};

// Scales the photos on every core: a trip's photos are many and each is decoded whole.
void scalePhotos(std::vector<PhotoJob> &jobs)
{
    // Each fetch-and-increment hands out one index, so every job is taken by exactly one thread
    // and no lock is needed. Each thread loops until an index runs past the end.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            PhotoJob &job = jobs[i];
            job.done = SaveResizedPhotoCopy(job.source, job.photo, kMapFolderPhotoSide) &&
                       SaveResizedPhotoCopy(job.photo, job.thumbnail, kMapFolderThumbnailSide);
        }
    };
    // hardware_concurrency may report 0, which the clamp turns into a single worker; the cap is 8.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> threads;
    // The calling thread is one of the workers, so only `workers - 1` threads are started, and
    // none are started when `workers` is 1.
    for (unsigned i = 1; i < workers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace

// `settings` is taken by value, so the folder and state overrides below do not reach the caller.
// `report` is added to, not reset. `why` may be null.
bool WriteMapFolder(ObjStore &project, const QString &pageFile, const QString &dataFolder, MapPageInput_S settings,
                    MapFolderReport_S &report, QString *why)
{
    const QDir folder = QFileInfo(pageFile).absoluteDir();
    const auto fail = [why](const QString &reason) {
        if (why != nullptr)
            *why = reason;
        return false;
    };
    if (!QDir().mkpath(folder.path()))
        return fail(QStringLiteral("cannot make the folder %1").arg(folder.path()));
    for (const char *file : kLibraryFiles) {
        const QString name = QLatin1String(file);
        if (!copyReplacing(QDir(dataFolder).filePath(name), folder.filePath(QStringLiteral("lib/") + name)))
            return fail(QStringLiteral("cannot copy %1 from %2").arg(name, dataFolder));
    }

    // The thumbnail folder's parent "photos" is made with it, so both output folders exist before
    // any thread writes.
    QDir().mkpath(folder.filePath(QStringLiteral("photos/thumbs")));
    std::vector<PhotoJob> jobs;
    for (const FileD *photo : project.liveObjects<FileD>(kFileD)) {
        if (photo->fObjType != kPhotoFileType)
            continue;
        // Named by id, for example id 12 gives "p12.jpg". This is the same name the page writer
        // builds from its photo folders, so the page's addresses match these files. `fDescription`
        // holds the photo's source path.
        const QString name = QStringLiteral("p%1.jpg").arg(photo->fID);
        jobs.push_back({photo->fDescription.str(), folder.filePath(QStringLiteral("photos/") + name),
                        folder.filePath(QStringLiteral("photos/thumbs/") + name)});
    }
    scalePhotos(jobs);
    for (const PhotoJob &job : jobs) {
        if (job.done)
            ++report.photos;
        else
            report.unreadable << QFileInfo(job.source).fileName();
    }

    // Relative folders keep the page working wherever the folder is moved. The view state and
    // selection are cleared so the page opens on its own bounds.
    settings.programFolder = QStringLiteral("lib/");
    settings.photoWorkFolder = QStringLiteral("photos/thumbs");
    settings.photoLinkFolder = QStringLiteral("photos");
    settings.reportsToProgram = false;
    settings.viewState.clear();
    settings.selectionType = 0;
    if (!MapPageWriter(MapService::Leaflet).generate(&project, pageFile, settings))
        return fail(QStringLiteral("cannot write %1").arg(pageFile));
    return true;
}

} // namespace pictrail
