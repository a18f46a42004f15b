/*
 * Keeps the program's list of photos, each tied to its file and, when a project store is set, to a
 * store object and place mark. It also drives every write into the photo files: GPS positions,
 * time shifts, rotations and restores of original tags. Photos come from chosen files, scanned
 * folders or the store. They are put at the head of the list and sorted by capture time only when
 * SortByTime finds m_needsSort set. Each photo's file size, modification time and capture time are
 * recorded in the store, so a write refuses a file another program changed since. Before a write,
 * the original tags go to the journal, and the written file state is noted afterwards;
 * RestoreOriginalTags compares against both before it puts tags back.
 */
#include "photo/photo_manager.h"
#include "photo/match_evidence.h"
#include "photo/shift_time.h"

#include "ordered_workers_p.h"
#include "originals_texts_p.h"
#include "photo_originals.h"

#include "core/time_zone.h"
#include "core/ui_text.h"
#include "imaging/photo_writes.h"
#include "store/settings.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>

namespace pictrail {

namespace {

// Shared by every caller and atomic, so concurrent callers get distinct numbers; the first number
// handed out is 1.
std::atomic<int> placeMarkCounter{1};

// A per-run folder for thumbnails: "TMP" in the temporary folder, or the first free "TMP%d".
QString makeThumbnailFolder()
{
    const QDir temp(QDir::tempPath());
    // Tries "TMP", "TMP1" up to "TMP9999"; a name already taken by a file or folder is skipped.
    for (int n = 0; n < 10000; ++n) {
        const QString name = n == 0 ? QStringLiteral("TMP") : QStringLiteral("TMP%1").arg(n);
        if (QFileInfo::exists(temp.filePath(name)))
            continue;
        // mkdir fails when someone made the name meanwhile; then the next name is tried.
        if (temp.mkdir(name))
            return temp.filePath(name);
    }
    // An empty name turns thumbnails off: addFile and LoadFromProject save none, and nothing is
    // removed at the end.
    return {};
}

} // namespace

// fetch_add returns the value before the increment, so calls return 1, 2, 3 and so on.
int CPhotoManager::nextPlaceMarkNumber()
{
    return placeMarkCounter.fetch_add(1);
}

// m_originals starts default-made; setOriginalsJournal replaces it with one bound to a journal
// path.
CPhotoManager::CPhotoManager()
    : m_originals(std::make_unique<PhotoOriginals>()), m_thumbnailFolder(makeThumbnailFolder())
{
    // The evidence, clock and original-tag texts are told by the front ends, which all have a manager.
    RegisterMatchTexts();
}

// The thumbnail folder goes with everything in it, and only when one was made.
CPhotoManager::~CPhotoManager()
{
    m_photos.clear();
    if (!m_thumbnailFolder.isEmpty())
        QDir(m_thumbnailFolder).removeRecursively();
}

// Clearing the name after removal stops later saves into the folder and a second removal in the
// destructor.
void CPhotoManager::disableThumbnails()
{
    if (!m_thumbnailFolder.isEmpty())
        QDir(m_thumbnailFolder).removeRecursively();
    m_thumbnailFolder.clear();
}

// One manager for the whole program, made on the first call.
CPhotoManager &CPhotoManager::Instance()
{
    static CPhotoManager manager;
    return manager;
}

// Only a different store drops the photos and reloads the camera clocks from it; the same store
// keeps the photos. Photos are not loaded here: LoadFromProject does that. The icon managers,
// photo icon name and selected place mark are reset in either case.
void CPhotoManager::setProject(ObjStore *store, ProjectIconMgr *projectIcons, const SystemPoolIconMgr *systemIcons)
{
    if (store != m_store) {
        Clear();
        m_cameraClocks.clear();
        if (store != nullptr)
            m_cameraClocks.load(*store);
    }
    m_store = store;
    m_projectIcons = projectIcons;
    m_systemIcons = systemIcons;
    m_photoIconName.clear();
    m_selectedPlaceMark = nullptr;
}

void CPhotoManager::showMessage(const QString &text, MessageKind kind)
{
    if (m_ui != nullptr)
        m_ui->showMessage(text, kind);
}

// Counts in the list's current order, which is by time only after SortByTime; an index outside
// 0..count()-1 gives nullptr.
CPhoto *CPhotoManager::photo(int index) const
{
    return index >= 0 && index < count() ? m_photos[static_cast<std::size_t>(index)].get() : nullptr;
}

// A photo becomes current only if none is. Pushing to the front puts the list out of time order,
// so m_needsSort is set.
void CPhotoManager::putAtHead(std::unique_ptr<CPhoto> photo)
{
    if (m_current == nullptr)
        m_current = photo.get();
    m_byFile.insert(fileKey(photo->path), photo.get());
    m_photos.push_front(std::move(photo));
    m_needsSort = true;
}

// canonicalFilePath resolves links, "." and ".." but is empty for a file that does not exist. A
// missing photo then still gets a stable key: from folder /p, "a/../b.jpg" becomes "/p/b.jpg".
QString CPhotoManager::fileKey(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// A file the user chose is reported as unreadable whatever its name.
void CPhotoManager::AddFile(const QString &path)
{
    addFile(path, true);
}

// A known key is not added twice. An unchanged, present file only counts as already there. A
// changed or returned file is read again, its position retaken and its file re-recorded. A new
// file becomes a photo only when its metadata reads as valid. An unreadable file is reported only
// when chosen or named like a photo, so a folder scan does not list every other file it meets.
void CPhotoManager::addFile(const QString &path, bool chosen)
{
    if (CPhoto *known = m_byFile.value(fileKey(path))) {
        if (!known->missing && isAsRecorded(*known)) {
            ++m_addReport.alreadyThere;
            return;
        }
        // Changed since it was added, or back after it was away: taken as the file is now.
        if (!known->ReadMetadata(known->path)) {
            m_addReport.unreadable << known->path;
            return;
        }
        known->missing = false;
        // The old thumbnail showed the file as it was.
        known->thumbnail = QImage();
        takePlaceMarkPosition(*known);
        recordFile(*known);
        m_needsSort = true;
        ++m_addReport.takenAnew;
        return;
    }
    auto photo = std::make_unique<CPhoto>(path, m_photoZoneBias, m_displayZoneBias, m_store, nullptr);
    if (!photo->valid) {
        if (chosen || IsPhotoFileName(path))
            m_addReport.unreadable << path;
        return;
    }
    recordFile(*photo);
    // Needs both a thumbnail folder and a store object for the photo.
    if (!m_thumbnailFolder.isEmpty() && photo->photoObject != nullptr)
        photo->SaveThumbnail(QDir(m_thumbnailFolder).filePath(photo->ExportFileName()));
    putAtHead(std::move(photo));
    ++m_addReport.added;
}

// The record is "size modification-ms capture-time", for example "52311 1234 987". isAsRecorded
// compares the file against it.
void CPhotoManager::recordFile(const CPhoto &photo)
{
    if (m_store == nullptr || photo.photoObject == nullptr)
        return;
    const QFileInfo info(photo.path);
    m_store->setTextAttribute(photo.photoObject, QString::fromLatin1(kPhotoFileRecordAttribute),
                              QStringLiteral("%1 %2 %3")
                                  .arg(info.size())
                                  .arg(info.lastModified().toMSecsSinceEpoch())
                                  .arg(photo.captureTime));
}

// Nothing to compare (no store, no object, no record) counts as unchanged, as does a file that is
// gone. Otherwise the path must be a regular file and all three fields must match; an edit by
// another program that changes the size or the time makes this false.
bool CPhotoManager::isAsRecorded(const CPhoto &photo) const
{
    if (m_store == nullptr || photo.photoObject == nullptr)
        return true;
    const PropText *record = m_store->textAttribute(photo.photoObject, QString::fromLatin1(kPhotoFileRecordAttribute));
    if (record == nullptr)
        return true;
    const QStringList fields = record->fValue.str().split(QLatin1Char(' '));
    const QFileInfo info(photo.path);
    if (!info.exists())
        return true; // gone rather than changed: whatever tries to write it finds out so
    return fields.size() == 3 && info.isFile() && fields[0] == QString::number(info.size()) &&
           fields[1] == QString::number(info.lastModified().toMSecsSinceEpoch()) &&
           fields[2] == QString::number(photo.captureTime);
}

// Tells the user, with the photo's name, why the write is refused.
bool CPhotoManager::mayWrite(const CPhoto &photo)
{
    if (isAsRecorded(photo))
        return true;
    showMessage(UiTextWith(kTextPhotoChangedSinceAdded, photo.name), MessageKind::Error);
    return false;
}

// The file is re-recorded after a rotation, since the rotation changes its size and time; without
// that, the next check would take the program's own write for a change by another program.
PhotoWrite CPhotoManager::RotatePhoto(CPhoto &photo, int clockwiseDegrees, RotationLoss loss)
{
    if (photo.missing)
        return PhotoWrite::CannotRead;
    if (!isAsRecorded(photo))
        return PhotoWrite::ChangedSinceAdded;
    const PhotoWrite rotated = photo.Rotate(clockwiseDegrees, loss);
    if (rotated == PhotoWrite::Ok)
        recordFile(photo);
    return rotated;
}

// Hidden files and folders are included. The percentage is computed in 64 bits, so i*100 cannot
// overflow: entry 3 of 8 reports 37. The stopped flag is shared with each nested call, so a stop
// inside a subfolder also ends every folder above it.
void CPhotoManager::addFolder(const QString &folder, bool recursive, const ProgressSink &progress, bool &stopped)
{
    // Linked folders are not descended into: a link to a folder above would never end.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    const int n = static_cast<int>(entries.size());
    for (int i = 0; i < n && !stopped; ++i) {
        const QFileInfo &entry = entries[i];
        if (progress && !progress(static_cast<int>(static_cast<qint64>(i) * 100 / n), entry.filePath())) {
            stopped = true;
            return;
        }
        if (entry.isDir()) {
            if (recursive && !entry.isSymLink())
                addFolder(entry.filePath(), recursive, progress, stopped);
        } else {
            // Files met in a scan are not counted as chosen, so an unreadable non-photo is not
            // reported.
            addFile(entry.filePath(), false);
        }
    }
}

// Sorting and the current photo are set only when the list was empty before. Otherwise the new
// photos wait at the head, with m_needsSort set, until SortByTime runs.
void CPhotoManager::AddFolder(const QString &folder, bool recursive, const ProgressSink &progress)
{
    const bool wasEmpty = m_photos.empty();
    bool stopped = false;
    addFolder(folder, recursive, progress, stopped);
    m_needsSort = true;
    if (wasEmpty) {
        SortByTime();
        m_current = m_photos.empty() ? nullptr : m_photos.front().get();
    }
}

// A pointer not in the list is ignored.
void CPhotoManager::RemovePhoto(CPhoto *photo)
{
    const auto found = std::find_if(m_photos.begin(), m_photos.end(),
                                    [photo](const std::unique_ptr<CPhoto> &p) { return p.get() == photo; });
    if (found == m_photos.end())
        return;
    // The current photo moves to the next one, or to the previous one when the photo was last; it
    // is nullptr when the photo was the only one.
    if (m_current == photo) {
        const auto next = std::next(found);
        m_current =
            next != m_photos.end() ? next->get() : (found != m_photos.begin() ? std::prev(found)->get() : nullptr);
    }
    if (photo->photoObject != nullptr && m_store != nullptr) {
        m_store->detachPhoto(photo->photoObject);
        m_store->deleteObject(photo->photoObject);
        // The place mark matching made for the photo goes with it, unless another photo shares it.
        POI *placeMark = photo->placeMark;
        if (placeMark != nullptr && placeMark->isLive() && m_store->linksFrom(kFTag, refOf(*placeMark)).empty())
            m_store->deletePlaceMark(placeMark);
    }
    // The key is taken before erase, since erase destroys the photo whose path it reads.
    m_byFile.remove(fileKey(photo->path));
    m_photos.erase(found);
}

// Only the list is emptied: the store and the camera clocks stay as they are.
void CPhotoManager::Clear()
{
    m_byFile.clear();
    m_photos.clear();
    m_current = nullptr;
    m_needsSort = false;
}

// Every photo object in the store becomes a photo, readable or not. The list is then sorted, and
// its first photo is made current.
void CPhotoManager::LoadFromProject()
{
    Clear();
    if (m_store == nullptr)
        return;
    m_cameraClocks.load(*m_store);
    for (FileD *object : m_store->photos()) {
        auto photo =
            std::make_unique<CPhoto>(object->fDescription.str(), m_photoZoneBias, m_displayZoneBias, m_store, object);
        if (!photo->valid) {
            // A file away for now (a card, a disk) must not cost the user the photo's record, match
            // and comment: the photo stays, marked as missing.
            photo->missing = true;
            photo->name = QFileInfo(photo->path).fileName();
        }
        // The store's user text wins over anything read from the file.
        photo->description = object->fUserText.str();
        takePlaceMarkPosition(*photo);
        // Photos of projects made before files were recorded: the file is taken as it is now.
        if (!photo->missing &&
            m_store->textAttribute(object, QString::fromLatin1(kPhotoFileRecordAttribute)) == nullptr)
            recordFile(*photo);
        if (!m_thumbnailFolder.isEmpty() && !photo->missing)
            photo->SaveThumbnail(QDir(m_thumbnailFolder).filePath(photo->ExportFileName()));
        putAtHead(std::move(photo));
    }
    SortByTime();
    m_current = m_photos.empty() ? nullptr : m_photos.front().get();

    // The evidence of how each photo stands: where matching would put it now, when that is where it is.
    evaluateMatches();
    // A photo keeps its matched state only when its place mark still sits exactly where matching
    // puts it, or when its match is Missing or OwnGps. Example: matching put it at P and the user
    // moved the place mark to Q; P differs from Q, so it becomes Kept and loses its matched point.
    for (const auto &photo : m_photos) {
        PhotoMatch_S &match = photo->match;
        const std::optional<GeoPos_S> matched = photo->matchedPosition();
        const bool placedThere = match.placed() && photo->placeMark != nullptr && matched &&
                                 photo->latitude == matched->latitude && photo->longitude == matched->longitude;
        if (placedThere || match.how == MatchHow::Missing || match.how == MatchHow::OwnGps)
            continue;
        // A photo neither placed nor with a place mark keeps the how evaluateMatches gave it.
        if (match.placed() || photo->placeMark != nullptr)
            match.how = photo->placeMark != nullptr ? MatchHow::Kept : MatchHow::NotMatched;
        photo->matchedPoint = nullptr;
        photo->matchedPlace.reset();
    }
}

// One entry per camera key, in list order; missing photos are skipped.
std::vector<CameraId_S> CPhotoManager::cameras() const
{
    std::vector<CameraId_S> found;
    QSet<QString> keys;
    for (const auto &photo : m_photos) {
        if (photo->missing)
            continue;
        const CameraId_S camera = photo->camera();
        if (!keys.contains(camera.key())) {
            keys.insert(camera.key());
            found.push_back(camera);
        }
    }
    return found;
}

bool CPhotoManager::saveCameraClocks()
{
    return m_store != nullptr && m_cameraClocks.save(*m_store);
}

// All clocks are copied before the change. If saving fails, the copy comes back and nothing is
// matched again. Otherwise every photo is matched again under the new clock.
bool CPhotoManager::changeCameraClock(const QString &cameraKey, const std::function<void(CameraClock_S &)> &change)
{
    const CameraClocks before = m_cameraClocks;
    change(m_cameraClocks.edit(cameraKey));
    if (!saveCameraClocks()) {
        m_cameraClocks = before;
        return false;
    }
    MatchPhotos();
    return true;
}

bool CPhotoManager::ShiftCameraClock(const QString &cameraKey, std::int64_t ticks)
{
    return changeCameraClock(cameraKey, [ticks](CameraClock_S &clock) { clock.shift(ticks); });
}

// An empty zone name gives 0. With a 60-minute summer shift, a summer reading asks once, gets 60,
// then asks again an hour earlier in standard time. That second answer is what is returned, in
// ticks; it alone decides near a change of season.
std::int64_t CPhotoManager::summerShiftAt(TimeTicks wallTime) const
{
    if (m_photoZoneName.isEmpty())
        return 0;
    // The zone's rules are asked in standard time: a summer reading is an hour ahead of it.
    int minutes = DaylightSavingMinutes(m_photoZoneName, wallTime).value_or(0);
    if (minutes > 0)
        minutes = DaylightSavingMinutes(m_photoZoneName, wallTime - minutes * kTicksPerMinute).value_or(0);
    return minutes * static_cast<std::int64_t>(kTicksPerMinute);
}

// Each sync's clock reading is converted. Following adds the zone's summer minutes at that
// reading; not following takes away summerShiftAt. When the setting is unchanged no sync moves,
// but changeCameraClock still saves and matches again.
bool CPhotoManager::SetCameraFollowsDaylightSaving(const QString &cameraKey, bool follows)
{
    return changeCameraClock(cameraKey, [this, follows](CameraClock_S &clock) {
        if (clock.followsDaylightSaving == follows)
            return;
        // The clock readings stay what the clocks showed: in the camera's own time, summer time or not.
        for (ClockSync_S &sync : clock.syncs) {
            if (follows)
                sync.clockTime += DaylightSavingMinutes(m_photoZoneName, sync.clockTime).value_or(0) * kTicksPerMinute;
            else
                sync.clockTime -= summerShiftAt(sync.clockTime);
        }
        clock.followsDaylightSaving = follows;
    });
}

// Drops the offset and every sync for that camera.
bool CPhotoManager::ResetCameraClock(const QString &cameraKey)
{
    return changeCameraClock(cameraKey, [](CameraClock_S &clock) {
        clock.offset = 0;
        clock.syncs.clear();
    });
}

bool CPhotoManager::SyncCameraClock(const CPhoto &photo, TimeTicks clockTime)
{
    // A capture time below kNoCaptureTime is refused, with no clock changed.
    if (photo.captureTime < kNoCaptureTime)
        return false;
    // The clock showed the zone's time of day, summer time included; a camera kept on standard time is
    // compared with the standard time of that moment.
    const bool standardTime = !m_cameraClocks.of(photo.camera().key()).followsDaylightSaving;
    // For a camera kept on standard time, a clock read as 14:00 in a zone an hour into summer time
    // is stored as 13:00.
    const ClockSync_S sync{photo.captureTime, standardTime ? clockTime - summerShiftAt(clockTime) : clockTime,
                           photo.path};
    return changeCameraClock(photo.camera().key(), [&sync](CameraClock_S &clock) { clock.addSync(sync); });
}

// m_store is used whenever the photo has a store object. Only the first of the photo's place marks
// is taken.
void CPhotoManager::takePlaceMarkPosition(CPhoto &photo)
{
    const std::vector<POI *> placeMarks =
        photo.photoObject != nullptr ? m_store->placeMarksOf(photo.photoObject) : std::vector<POI *>();
    if (placeMarks.empty())
        return;
    POI *placeMark = placeMarks.front();
    photo.placeMark = placeMark;
    photo.latitude = placeMark->fRealLati;
    photo.longitude = placeMark->fRealLong;
    photo.altitude = placeMark->fAltitude;
    photo.hasPosition = true;
    // The place mark of a photo whose own tags gave its position holds just those: nothing to write
    // unless the user moved it. A missing photo has nothing to write to.
    photo.positionDirty =
        !photo.missing && photo.differsFromFile(photo.latitude, photo.longitude, photo.altitude, m_gpsPrecision);
}

// A missing photo whose file is back and reads again becomes present, and its position is retaken
// from its place mark. Its file record is left as it was.
void CPhotoManager::reviveReturnedPhotos()
{
    for (const auto &photo : m_photos) {
        if (!photo->missing || !QFileInfo::exists(photo->path) || !photo->ReadMetadata(photo->path))
            continue;
        photo->missing = false;
        m_needsSort = true;
        if (m_store != nullptr)
            takePlaceMarkPosition(*photo);
    }
}

// Stable, so photos with equal capture times keep their order. The photos themselves do not move,
// so m_current stays valid.
void CPhotoManager::SortByTime()
{
    if (!m_needsSort || m_photos.empty())
        return;
    std::stable_sort(m_photos.begin(), m_photos.end(),
                     [](const std::unique_ptr<CPhoto> &a, const std::unique_ptr<CPhoto> &b) {
                         return a->captureTime < b->captureTime;
                     });
    m_needsSort = false;
}

// The photo zone bias is pushed to every photo, not only to new ones.
void CPhotoManager::ApplySettings(int photoZoneBias, int displayZoneBias, int maxDiffMinutes)
{
    m_photoZoneBias = photoZoneBias;
    m_maxDiffMinutes = maxDiffMinutes;
    for (const auto &photo : m_photos)
        photo->photoZoneBias = photoZoneBias;
    SetDisplayZoneBias(displayZoneBias);
}

// An option value of 1 picks Hundredths or BaseName, and any other value picks the other choice. A
// zone name whose standard bias is unknown counts as bias 0.
void CPhotoManager::ApplySettingsFromOptions()
{
    setPhotoZoneName(GetPresetPhotoTimeZone());
    setMatchRule({static_cast<MatchMethod>(GetPhotoMatchMethod()), GetInterpolationMaxGap(), GetInterpolationBeyondEnd()});
    setGpsPrecision(GetGpsWritePrecision() == 1 ? GpsPrecision::Hundredths : GpsPrecision::WholeSeconds);
    setSidecars(GetSidecarNaming() == 1 ? SidecarNaming::BaseName : SidecarNaming::FullName, GetSidecarsForJpegs());
    ApplySettings(StandardBiasMinutes(GetPresetPhotoTimeZone()).value_or(0),
                  StandardBiasMinutes(GetPresetDispTimeZone()).value_or(0), GetMaxDiffPhotoTime());
}

void CPhotoManager::SetDisplayZoneBias(int displayZoneBias)
{
    m_displayZoneBias = displayZoneBias;
    for (const auto &photo : m_photos)
        photo->displayZoneBias = displayZoneBias;
}

namespace {

// How many photos' writes run ahead of the one whose result is taken.
// Photos whose new files are flushed to the disk together, and then put in place.
constexpr std::size_t kPhotosCommittedTogether = 32;
// The thread count is hardware_concurrency held to 1..4; hardware_concurrency can report 0.
constexpr unsigned kMostWriteThreads = 4;

// The time stamp a position is written with: its track point's, when it is still where matching put it.
TimeTicks fixTimeOf(const CPhoto &photo)
{
    // Exact equality: after any move, even a tiny one, the function returns 0 instead of the track
    // point's time.
    const std::optional<GeoPos_S> matched = photo.matchedPosition();
    return matched && matched->latitude == photo.latitude && matched->longitude == photo.longitude
               ? photo.matchedTime()
               : 0;
}

// Prepares the write of one photo's position, into its own tags or into its sidecar so named; any failure
// of the preparation itself counts as unreadable.
PreparedPhotoWrite prepareGpsWrite(const QString &path, std::optional<SidecarNaming> sidecar, double latitude,
                                   double longitude, double altitude, const GpsWriteOptions_S &options)
{
    try {
        return sidecar ? PrepareGpsSidecar(path, *sidecar, latitude, longitude, altitude, options)
                       : PrepareGpsTags(path, latitude, longitude, altitude, options);
    } catch (const std::exception &) { // out of memory for the photo's bytes
        return PreparedPhotoWrite();
    }
}

} // namespace

// Ok maps to an empty string, and RestoreOriginalTags takes an empty reason to mean success.
QString PhotoWriteReason(PhotoWrite result)
{
    switch (result) {
    case PhotoWrite::Ok:
        break;
    case PhotoWrite::Unsupported:
        return UiText(kTextPhotoUnsupported);
    case PhotoWrite::CannotRead:
        return UiText(kTextPhotoUnreadable);
    case PhotoWrite::CannotWrite:
        return UiText(kTextPhotoNotWritable);
    case PhotoWrite::CannotReplace:
        return UiText(kTextPhotoNotReplaced);
    case PhotoWrite::ChangedSinceAdded:
        return UiText(kTextPhotoChangedReason);
    case PhotoWrite::NotLossless:
        return UiText(kTextPhotoNotLossless);
    case PhotoWrite::DamagedTiffHeader:
        return UiText(kTextPhotoDamagedTiffHeader);
    case PhotoWrite::DamagedImageDirectory:
        return UiText(kTextPhotoDamagedImageDirectory);
    case PhotoWrite::DamagedExifDirectory:
        return UiText(kTextPhotoDamagedExifDirectory);
    case PhotoWrite::DamagedGpsDirectory:
        return UiText(kTextPhotoDamagedGpsDirectory);
    case PhotoWrite::ExifSegmentFull:
        return UiText(kTextPhotoExifSegmentFull);
    case PhotoWrite::SidecarNotXmp:
        return UiText(kTextPhotoSidecarNotXmp);
    }
    return {};
}

namespace {

// Pairs each photo's file key with its path, in the photos' order.
std::vector<std::pair<QString, QString>> keysAndPaths(const std::vector<const CPhoto *> &photos,
                                                      const std::function<QString(const QString &)> &keyOf)
{
    std::vector<std::pair<QString, QString>> pairs;
    for (const CPhoto *photo : photos)
        pairs.emplace_back(keyOf(photo->path), photo->path);
    return pairs;
}

// The file a write changed: the sidecar of a position kept in one, the photo's own file otherwise.
QString changedFileOf(const CPhoto &photo, const PhotoOriginals::Entry *entry)
{
    // The sidecar is named relative to the photo's folder: photo /p/a.cr2 with sidecar "a.xmp"
    // gives /p/a.xmp.
    if (entry != nullptr && entry->tags.sidecar)
        return QFileInfo(photo.path).dir().filePath(QString::fromStdString(entry->tags.sidecar->name));
    return photo.path;
}

// Whether the file still holds what the journal recorded before the first write.
bool holdsOriginals(const CPhoto &photo, const PhotoOriginals::Entry &entry)
{
    // A sidecar is compared byte for byte with the recorded text; one that cannot be opened
    // compares as empty.
    if (entry.tags.sidecar) {
        QFile file(changedFileOf(photo, &entry));
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return text.toStdString() == entry.tags.sidecar->text;
    }
    return ReadOriginalTags(photo.path) == entry.tags;
}

} // namespace

// A header counting restored against asked, then one line per photo left alone, with its reason.
QString RestoreReportText(const RestoreReport_S &report, std::size_t asked)
{
    QString text = UiText(kTextRestored).arg(report.restored).arg(asked);
    if (!report.leftAlone.empty())
        text += QLatin1Char('\n') + UiText(kTextLeftAlone);
    for (const auto &[name, why] : report.leftAlone)
        text += QStringLiteral("\n%1: %2").arg(name, why);
    return text;
}

QString RestoreQuestion(std::size_t count)
{
    return UiText(kTextRestoreQuestion).arg(count);
}

QString NoOriginalTagsText()
{
    return UiText(kTextNoOriginalTags);
}

// A new journal replaces the old one, so the entries kept by the old one are no longer found.
void CPhotoManager::setOriginalsJournal(const QString &path)
{
    m_originals = std::make_unique<PhotoOriginals>(path);
}

bool CPhotoManager::hasOriginalTags(const CPhoto &photo) const
{
    return m_originals->find(fileKey(photo.path)) != nullptr;
}

// Returns false only after telling the user; callers then write nothing.
bool CPhotoManager::keepOriginalTags(const std::vector<const CPhoto *> &photos)
{
    // Without a journal (a front end that keeps none) nothing can be put back, and nothing is kept.
    if (m_originals->journal().isEmpty() || photos.empty())
        return true;
    if (m_originals->recordBeforeWriting(keysAndPaths(photos, fileKey)))
        return true;
    showMessage(UiText(kTextOriginalsNotKept).arg(QDir::toNativeSeparators(m_originals->journal())),
                MessageKind::Error);
    return false;
}

// Each key is paired with the file the write changed, the sidecar or the photo itself; the result
// of recordWritten is not used.
void CPhotoManager::noteWritten(const std::vector<const CPhoto *> &photos)
{
    // A note that does not get written only means those files are taken as changed by another program.
    if (m_originals->journal().isEmpty() || photos.empty())
        return;
    std::vector<std::pair<QString, QString>> keysAndFiles;
    for (const CPhoto *photo : photos) {
        const QString key = fileKey(photo->path);
        keysAndFiles.emplace_back(key, changedFileOf(*photo, m_originals->find(key)));
    }
    (void)m_originals->recordWritten(keysAndFiles);
}

// Checks run in order. With no entry, or a failed write whose file still holds the recorded tags,
// there is nothing to undo. A file that cannot be read, or one changed since the noted write (for
// example edited by another program), is left alone. Only then are the tags put back.
RestoreReport_S CPhotoManager::RestoreOriginalTags(const std::vector<CPhoto *> &photos, const ProgressSink &progress)
{
    RestoreReport_S report;
    std::vector<const CPhoto *> restored;
    const std::size_t n = photos.size();
    for (std::size_t k = 1; k <= n; ++k) {
        CPhoto &photo = *photos[k - 1];
        const PhotoOriginals::Entry *entry = m_originals->find(fileKey(photo.path));
        const std::optional<FileState_S> now = FileStateOf(changedFileOf(photo, entry));
        QString why;
        // A record without a finished write belongs to a write that failed (or a crash): a file that still
        // holds the recorded tags was never written into.
        if (entry == nullptr || (!entry->lastWritten && holdsOriginals(photo, *entry)))
            why = UiText(kTextNeverWritten);
        else if (!now)
            why = UiText(kTextNotReadAgain);
        else if (entry->lastWritten != now)
            why = UiText(kTextChangedSinceWritten);
        else if (const PhotoWrite put = pictrail::RestoreOriginalTags(photo.path, entry->tags); put != PhotoWrite::Ok)
            why = PhotoWriteReason(put);
        if (why.isEmpty()) {
            // The photo is read again, so its position is compared anew with what the file holds
            // now.
            photo.ReadMetadata(photo.path);
            photo.positionDirty = photo.hasPosition && photo.differsFromFile(photo.latitude, photo.longitude,
                                                                             photo.altitude, m_gpsPrecision);
            recordFile(photo);
            restored.push_back(&photo);
            ++report.restored;
        } else {
            report.leftAlone.emplace_back(photo.name, why);
        }
        // Entry 3 of 4 reports 75. A stop keeps what was restored so far, and noteWritten below
        // still records it.
        if (progress && !progress(static_cast<int>(k * 100 / n), photo.name))
            break;
    }
    noteWritten(restored);
    return report;
}

// One failure gets its own message. More get a list of at most 20: with 23 failures, 20 are listed
// and 3 are counted as more.
void CPhotoManager::tellGpsFailures(int attempted)
{
    if (m_gpsFailures.empty())
        return;
    // One photo: its own message. More: one box listing each with its reason.
    if (m_gpsFailures.size() == 1) {
        showMessage(QStringLiteral("Can not save GPS data to %1\n%2")
                        .arg(m_gpsFailures.front().first, m_gpsFailures.front().second),
                    MessageKind::Error);
        return;
    }
    constexpr std::size_t kListed = 20;
    QString text = UiText(kTextGpsNotSavedTo).arg(m_gpsFailures.size()).arg(attempted);
    for (std::size_t i = 0; i < m_gpsFailures.size() && i < kListed; ++i)
        text += QStringLiteral("\n%1: %2").arg(m_gpsFailures[i].first, m_gpsFailures[i].second);
    if (m_gpsFailures.size() > kListed)
        text += QLatin1Char('\n') + UiText(kTextAndMore).arg(m_gpsFailures.size() - kListed);
    showMessage(text, MessageKind::Error);
}

void CPhotoManager::WriteGpsToPhotos(const ProgressSink &progress)
{
    // Files that came back since the last look can be written in this run.
    reviveReturnedPhotos();
    m_gpsFailures.clear();
    const std::size_t n = m_photos.size();
    int attempted = 0;
    // The photos are read and their new files made on worker threads, ahead of the batches committed here.
    std::vector<std::size_t> toWrite;
    std::vector<OrderedWorkers<PreparedPhotoWrite>::Job> jobs;
    // attempted counts every photo with a position to write, including photos changed since added;
    // those get no job and are reported below.
    for (std::size_t k = 0; k < n; ++k) {
        const CPhoto &photo = *m_photos[k];
        if (!photo.HasGpsToWrite())
            continue;
        ++attempted;
        if (!isAsRecorded(photo))
            continue;
        toWrite.push_back(k);
        std::optional<SidecarNaming> sidecar;
        if (writesSidecar(photo))
            sidecar = m_sidecarNaming;
        // The job holds copies of the photo's values, so worker threads never touch the CPhoto.
        jobs.emplace_back([path = photo.path, lat = photo.latitude, lon = photo.longitude, alt = photo.altitude,
                           options = GpsWriteOptions_S{m_gpsPrecision, fixTimeOf(photo)}, sidecar] {
            return prepareGpsWrite(path, sidecar, lat, lon, alt, options);
        });
    }
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostWriteThreads);
    // take() is called once per entry of toWrite, in the order the jobs were made; the pairing of
    // each result with its photo in the loop below rests on that.
    OrderedWorkers<PreparedPhotoWrite> workers(std::move(jobs), threads, 2 * kPhotosCommittedTogether);

    std::vector<std::pair<std::size_t, QString>> failures; // by photo, in the photos' order at the end
    std::vector<PreparedPhotoWrite> batch;
    std::vector<std::size_t> batchPhotos;
    bool wroteAny = false;
    // The batch's original tags go to the journal, flushed, before any of its photos is touched.
    const auto commitBatch = [&] {
        std::vector<std::pair<QString, OriginalTags_S>> originals;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (const std::optional<OriginalTags_S> &tags = batch[i].originals())
                originals.emplace_back(fileKey(m_photos[batchPhotos[i]]->path), *tags);
        }
        if (!m_originals->journal().isEmpty() && !m_originals->recordOriginals(originals))
            return false;
        const std::vector<PhotoWrite> results = CommitPhotoWrites(batch);
        std::vector<const CPhoto *> written;
        for (std::size_t i = 0; i < results.size(); ++i) {
            CPhoto &photo = *m_photos[batchPhotos[i]];
            if (results[i] != PhotoWrite::Ok) {
                failures.emplace_back(batchPhotos[i], PhotoWriteReason(results[i]));
                continue;
            }
            // The file is re-recorded after the write, so the program's own write is not later
            // taken for a change by another program.
            photo.MarkGpsWritten(m_gpsPrecision);
            recordFile(photo);
            written.push_back(&photo);
        }
        noteWritten(written);
        wroteAny = wroteAny || !written.empty();
        batchPhotos.clear();
        return true;
    };
    std::size_t taken = 0;
    bool journalFailed = false;
    for (std::size_t k = 0; k < n && !journalFailed; ++k) {
        CPhoto &photo = *m_photos[k];
        // toWrite was built in list order, so one walk over the photos meets its entries in turn.
        if (taken < toWrite.size() && toWrite[taken] == k) {
            ++taken;
            PreparedPhotoWrite prepared = workers.take();
            if (prepared.result() != PhotoWrite::Ok) {
                failures.emplace_back(k, PhotoWriteReason(prepared.result()));
            } else {
                batch.push_back(std::move(prepared));
                batchPhotos.push_back(k);
            }
            // The batch is committed each time 32 prepared writes have gathered.
            journalFailed = batch.size() == kPhotosCommittedTogether && !commitBatch();
        } else if (photo.HasGpsToWrite()) {
            // A photo changed since it was added is told with the others that could not be written.
            failures.emplace_back(k, PhotoWriteReason(PhotoWrite::ChangedSinceAdded));
        }
        // Stopped, the photos already made are seen through; those made ahead are dropped.
        if (progress && !progress(static_cast<int>((k + 1) * 100 / n), photo.name))
            break;
    }
    // What is left in the batch is committed after the loop, after a stop too.
    journalFailed = journalFailed || (!batch.empty() && !commitBatch());
    if (journalFailed) {
        const QString journal = QDir::toNativeSeparators(m_originals->journal());
        // If no file was written at all, only the journal message is shown, with no list of
        // photos.
        if (!wroteAny) {
            showMessage(UiText(kTextOriginalsNotKept).arg(journal), MessageKind::Error);
            return;
        }
        // Otherwise the batch that was not committed and each photo not yet taken are listed with
        // the journal as their reason.
        for (std::size_t i = 0; i < batchPhotos.size(); ++i)
            failures.emplace_back(batchPhotos[i], UiText(kTextOriginalNotKept).arg(journal));
        for (; taken < toWrite.size(); ++taken)
            failures.emplace_back(toWrite[taken], UiText(kTextOriginalNotKept).arg(journal));
    }
    // Failures from commits are added after preparation failures of later photos; this stable sort
    // by photo index lists them all in the photos' order.
    std::stable_sort(failures.begin(), failures.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[k, why] : failures)
        m_gpsFailures.emplace_back(m_photos[k]->name, why);
    tellGpsFailures(attempted);
}

// Lists each write WriteGpsToPhotos would make without writing anything. Positions are rounded as
// the tags will hold them, and a fix time is given only at Hundredths.
std::vector<GpsWritePlan_S> CPhotoManager::PlanGpsWrites() const
{
    std::vector<GpsWritePlan_S> plans;
    for (const auto &photo : m_photos) {
        if (!photo->HasGpsToWrite())
            continue;
        GpsWritePlan_S &plan = plans.emplace_back();
        plan.photo = photo.get();
        if (photo->positionInFile)
            plan.inFile = GeoPos_S{photo->fileLongitude, photo->fileLatitude, photo->fileAltitude.value_or(0.0)};
        plan.toWrite = {StoredGpsDegrees(photo->longitude, m_gpsPrecision),
                        StoredGpsDegrees(photo->latitude, m_gpsPrecision),
                        StoredGpsAltitude(photo->altitude, m_gpsPrecision)};
        if (m_gpsPrecision == GpsPrecision::Hundredths)
            plan.fixTime = fixTimeOf(*photo);
        plan.changedSinceAdded = !isAsRecorded(*photo);
        plan.intoSidecar = writesSidecar(*photo);
    }
    return plans;
}

void CPhotoManager::setSidecars(SidecarNaming naming, bool forJpegs)
{
    m_sidecarNaming = naming;
    m_sidecarsForJpegs = forJpegs;
}

// Files that take sidecars always use them. JPEGs use them only when the option is on, going by a
// suffix in any case: "IMG.JPG" gives "jpg".
bool CPhotoManager::writesSidecar(const CPhoto &photo) const
{
    static const QStringList kJpegExtensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
                                                QStringLiteral("jfif")};
    return IsSidecarPhotoFileName(photo.path) ||
           (m_sidecarsForJpegs && kJpegExtensions.contains(QFileInfo(photo.path).suffix().toLower()));
}

// A position that matched the file at one precision can differ at the other, so pending writes are
// worked out again for every present photo with a position.
void CPhotoManager::setGpsPrecision(GpsPrecision precision)
{
    if (precision == m_gpsPrecision)
        return;
    m_gpsPrecision = precision;
    // What is pending depends on how finely the tags hold a position.
    for (const auto &photo : m_photos) {
        if (photo->hasPosition && !photo->missing)
            photo->positionDirty =
                photo->differsFromFile(photo->latitude, photo->longitude, photo->altitude, m_gpsPrecision);
    }
}

// Returns false when the shift is zero, out of range for any photo, or the originals cannot be
// kept. It returns true even if some photos failed; m_shiftedFiles counts the successes.
bool CPhotoManager::ShiftPhotoTimes(int days, bool plus, int hours, int minutes, int seconds,
                                    const ProgressSink &progress)
{
    m_shiftedFiles = 0;
    const std::int64_t ticks = ShiftTicks(plus, days, hours, minutes, seconds);
    if (ticks == 0)
        return false;
    // Checked for every photo before any is changed: a shift is all or nothing.
    const auto earliest = static_cast<std::int64_t>(TicksFromCalendar(1900, 1, 1, 0, 0, 0));
    const auto latest = static_cast<std::int64_t>(TicksFromCalendar(9999, 12, 31, 23, 59, 59));
    for (const auto &photo : m_photos) {
        if (!photo->HasCaptureTime())
            continue;
        const auto time = static_cast<std::int64_t>(photo->captureTime);
        // A forward shift needs the time to stay at or before the latest; a backward shift, where
        // ticks is negative, needs it to stay at or after the earliest. Missing photos are checked
        // too.
        const bool inRange = ticks > 0 ? time <= latest - ticks : time >= earliest - ticks;
        if (!inRange) {
            showMessage(UiTextWith(kTextShiftOutOfRange, photo->name), MessageKind::Error);
            return false;
        }
    }
    std::vector<const CPhoto *> toShift;
    for (const auto &photo : m_photos) {
        if (photo->HasCaptureTime() && !photo->missing && isAsRecorded(*photo))
            toShift.push_back(photo.get());
    }
    if (!keepOriginalTags(toShift))
        return false;
    std::vector<const CPhoto *> shifted;
    const int n = count();
    for (int k = 1; k <= n; ++k) {
        CPhoto *photo = m_photos[static_cast<std::size_t>(k - 1)].get();
        // A missing photo gets the message whether it has a capture time or not. A changed photo
        // is refused by mayWrite, with its own message.
        if (!photo->HasCaptureTime() && !photo->missing) {
            // No time to shift: nothing is made up for it.
        } else if (photo->missing) {
            showMessage(QStringLiteral("Can not change time of %1").arg(photo->name), MessageKind::Plain);
        } else if (mayWrite(*photo)) {
            if (const PhotoWrite result = photo->ShiftTime(ticks); result == PhotoWrite::Ok) {
                recordFile(*photo);
                shifted.push_back(photo);
                ++m_shiftedFiles;
            } else {
                showMessage(QStringLiteral("Can not change time of %1\n%2").arg(photo->name, PhotoWriteReason(result)),
                            MessageKind::Plain);
            }
        }
        // The loop runs only when n is at least 1, so the division is by a count of one or more.
        if (progress && !progress(k * 100 / n, photo->name))
            break;
    }
    noteWritten(shifted);
    return true;
}

} // namespace pictrail
