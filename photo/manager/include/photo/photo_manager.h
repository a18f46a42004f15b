#pragma once

#include "core/geo.h"
#include "core/time_ticks.h"
#include "core/user_interaction.h"
#include "imaging/photo_files.h"
#include "imaging/photo_sidecars.h"
#include "photo/camera_clock.h"
#include "store/obj_store.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace pictrail {

class ProjectIconMgr;
class SystemPoolIconMgr;

// Progress of a long photo operation: (percent 0..100, text line) → false when cancelled.
using ProgressSink = std::function<bool(int percent, const QString &text)>;

// Why a photo's file was not written, for the user (empty for Ok).
QString PhotoWriteReason(PhotoWrite result);

// What adding photos did, for the command to tell the user.
struct PhotoAddReport_S {
    int added = 0;
    int alreadyThere = 0;   // the same file (by any path) was in the project already: skipped
    int takenAnew = 0;      // in the project, but changed or away since: taken as it is now
    QStringList unreadable; // photo files (by their names) that could not be read
};

// How photos find their place on the tracks.
enum class MatchMethod {
    EarlierPoint = 0, // the point before the capture time, else the one after, within the greatest difference
    NearestPoint = 1, // the point nearest in time (an exact time wins), within the greatest difference
    Interpolate = 2,  // between the points around the capture time when they are close enough
};

struct MatchRule_S {
    MatchMethod method = MatchMethod::EarlierPoint;
    // Interpolation: only between points at most this far apart...
    int maxGapSeconds = 300;
    // ...and at most this far before the first or after the last point of a stretch (that point's place).
    int beyondEndSeconds = 300;
};

// How the last matching placed a photo, for the user to check it.
enum class MatchHow {
    NotMatched,   // not matched since it was added or the project opened
    Kept,         // its place mark is not where matching would put it now (placed earlier, or by hand)
    TrackPoint,   // at a logged point
    Interpolated, // between two logged points
    StretchEnd,   // interpolation: at the end of a stretch, within the allowed time beyond it
    OwnGps,       // from the GPS tags the file already had
    NoCaptureTime,
    NoTrack,      // the project has no timed points
    BeforeTrack,  // earlier than the first point by more than is allowed
    AfterTrack,   // later than the last point by more than is allowed
    InGap,        // between points further apart than is allowed, and far from both
    Missing,      // the file could not be read
};

struct PhotoMatch_S {
    MatchHow how = MatchHow::NotMatched;
    // The point's time minus the photo's (ticks): to the point used, or the earlier of the two interpolated
    // between; for the reasons not to match, to the nearest point.
    std::int64_t toPoint = 0;
    std::int64_t toLaterPoint = 0; // Interpolated: to the later point
    std::int64_t clockOffset = 0;  // the camera clock's offset added to the capture time
    bool daylightSavingApplied = false;
    // The photo was taken in the zone's summer time, by a camera kept on standard time.
    bool inSummerTime = false;
    TimeTicks photoUtc = 0; // the capture time in UTC, clock and zone applied; 0 when not worked out

    bool placed() const
    {
        return how == MatchHow::TrackPoint || how == MatchHow::Interpolated || how == MatchHow::StretchEnd;
    }
};

// One photo of the open project.
class CPhoto {
public:
    // Reads the file; a valid photo without a photo object gets one in `store`, and a photo
    // stored sideways (Orientation 6 or 8 on an image wider than high) is turned upright when that is lossless.
    CPhoto(const QString &path, int photoZoneBias, int displayZoneBias, ObjStore *store, FileD *photoObject);
    virtual ~CPhoto();
    CPhoto(const CPhoto &) = delete;
    CPhoto &operator=(const CPhoto &) = delete;

    bool ReadMetadata(const QString &path);
    // Turns the photo as it is shown by 0, 90, 180 or 270 degrees clockwise (lossless unless `loss` allows
    // otherwise); the Orientation tag becomes 1. One still stored sideways is shown turned by its tag, so
    // that turn is added, and a turn by 0 makes the file what is shown.
    PhotoWrite Rotate(int clockwiseDegrees, RotationLoss loss = RotationLoss::Refuse);
    PhotoWrite ShiftTime(std::int64_t ticks);
    // Writing the position is split so that the manager can write several photos at once: the tags go in
    // on any thread, the photo's own state changes on the caller's once they are in.
    bool HasGpsToWrite() const { return !missing && hasPosition && positionDirty; }
    void MarkGpsWritten(GpsPrecision precision);
    const QImage &GetThumbnail();
    bool SaveThumbnail(const QString &file);
    // A copy scaled to `greatestSide` pixels on its longer side (0: unchanged), tags kept.
    bool SaveResizedCopy(const QString &target, int greatestSide) const;
    // "p%d.jpg" with the photo object's id; empty without one.
    QString ExportFileName() const;
    bool HasCaptureTime() const;
    // The capture time in the display zone, in the system's short formats.
    QString DisplayTime() const;
    QString DisplayDate() const;

    // Whether writing the position at `precision` would change what the file carries.
    bool differsFromFile(double lat, double lon, double alt, GpsPrecision precision) const;

    QString path;
    QString name;
    TimeTicks captureTime = 0; // local camera time; 0 when the file has none
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    POI *placeMark = nullptr;
    bool hasPosition = false;
    bool positionInFile = false;
    bool positionDirty = false;
    FileD *photoObject = nullptr;
    std::uint16_t orientation = 0; // the tag, on an image stored wider than high; else 0
    QString make;
    QString model;
    QString serialNumber;
    bool flashUsed = false;
    double focalLength = 0.0;
    std::int32_t exposureTime = 0;
    double aperture = 0.0;
    std::uint16_t isoSpeed = 0;
    double exposureBias = 0.0;
    int photoZoneBias = 0;
    int displayZoneBias = 0;
    QString description;
    bool valid = false;
    // The file could not be read when the project was opened (a card out of its reader, a disk not
    // mounted): the photo keeps its record, comment and place mark, and is neither matched nor written
    // until its file reads again. Only removing the photo removes its record.
    bool missing = false;
    QImage thumbnail;
    WP *matchedPoint = nullptr;
    // A place between two points (interpolated), which no single point holds.
    std::optional<GeoPos_S> matchedPlace;
    PhotoMatch_S match;

    CameraId_S camera() const { return {make, model, serialNumber}; }
    // Where the last matching put the photo: its point's place, or the place between two points; none
    // when it was not placed on a track.
    std::optional<GeoPos_S> matchedPosition() const;
    // The time (UTC) of that place: its point's, or the photo's own between two points; 0 when none.
    TimeTicks matchedTime() const;

    // What the file itself says about its position (the altitude when it has one).
    double fileLatitude = 0.0;
    double fileLongitude = 0.0;
    std::optional<double> fileAltitude;
};

// A photo whose position a GPS write would change, and how.
struct GpsWritePlan_S {
    CPhoto *photo = nullptr;
    std::optional<GeoPos_S> inFile;          // what the file carries now
    GeoPos_S toWrite;                        // as the tags will hold it
    TimeTicks fixTime = 0;                   // the GPS time stamp written with it (0: none)
    bool changedSinceAdded = false;          // the file was changed by another program: it will be left alone
    bool intoSidecar = false;                // the position goes into an XMP sidecar, the file stays as it is
};

class PhotoOriginals;

// What putting photos' original tags back did.
struct RestoreReport_S {
    int restored = 0;
    std::vector<std::pair<QString, QString>> leftAlone; // photo name, why
};
// "Original tags put back into %1 of %2 photos." and, when some were left alone, a line for each.
QString RestoreReportText(const RestoreReport_S &report, std::size_t asked);
// The question before putting back the original tags of `count` photos, and the text when no photo has any.
QString RestoreQuestion(std::size_t count);
QString NoOriginalTagsText();
// The progress window's title while tags are put back.
inline constexpr int kTextRestoringTags = 99148;

// The photos of the open project, kept in capture-time order, and the operations over them.
class CPhotoManager {
public:
    CPhotoManager();
    virtual ~CPhotoManager();
    CPhotoManager(const CPhotoManager &) = delete;
    CPhotoManager &operator=(const CPhotoManager &) = delete;

    // The program's one manager.
    static CPhotoManager &Instance();

    // The open project the photos belong to (none: no project is open).
    void setProject(ObjStore *store, ProjectIconMgr *projectIcons, const SystemPoolIconMgr *systemIcons);
    // Where messages for the user go.
    void setUserInteraction(UserInteraction_V *ui) { m_ui = ui; }
    // Told when matching moves the selection to the place mark kept of duplicates.
    void setSelectionHandler(std::function<void(POI *)> handler) { m_selectPlaceMark = std::move(handler); }
    // The place mark selected on the map (kept from the change notifications).
    void setSelectedPlaceMark(POI *placeMark) { m_selectedPlaceMark = placeMark; }

    // A file already in the project, by this path or another one that leads to it, is not added again:
    // it is skipped, or taken as it is now when it changed or was away since it was added.
    void AddFolder(const QString &folder, bool recursive, const ProgressSink &progress);
    void AddFile(const QString &path);
    // What the adding since the last reset did.
    const PhotoAddReport_S &addReport() const { return m_addReport; }
    void resetAddReport() { m_addReport = {}; }
    void RemovePhoto(CPhoto *photo);
    // Turns the photo's file (lossless where it can); a file changed since it was added is left alone.
    PhotoWrite RotatePhoto(CPhoto &photo, int clockwiseDegrees, RotationLoss loss = RotationLoss::Refuse);
    void Clear();
    void LoadFromProject();
    void SortByTime();
    void MatchPhotos();
    void WriteGpsToPhotos(const ProgressSink &progress);
    // What WriteGpsToPhotos would write, photo by photo in list order; nothing is changed.
    std::vector<GpsWritePlan_S> PlanGpsWrites() const;
    void setGpsPrecision(GpsPrecision precision);
    GpsPrecision gpsPrecision() const { return m_gpsPrecision; }
    // Camera RAW and HEIC photos get their positions in XMP sidecars named so; JPEGs too when `forJpegs`.
    void setSidecars(SidecarNaming naming, bool forJpegs);
    // Whether the photo's position goes into a sidecar rather than into its own file.
    bool writesSidecar(const CPhoto &photo) const;
    // Shifts every photo's capture time, in memory and in its file. Photos without a capture time are
    // left alone; a shift that would take any photo's time outside the years 1900 to 9999 is refused,
    // the user told why, and nothing changes. False when refused or when the shift is zero.
    bool ShiftPhotoTimes(int days, bool plus, int hours, int minutes, int seconds, const ProgressSink &progress);
    // The files whose capture time the last shift rewrote.
    int shiftedFiles() const { return m_shiftedFiles; }

    // The journal that keeps each photo file's tags from before this program first wrote into it (beside the
    // project; none: nothing is kept and nothing can be put back).
    void setOriginalsJournal(const QString &path);
    // Whether the photo's original tags are kept, so that they can be put back.
    bool hasOriginalTags(const CPhoto &photo) const;
    // Puts back the GPS tags and capture time each photo's file had before this program first wrote into it,
    // exactly; a photo never written, or changed by another program since, is left alone and reported. The
    // photos are read again afterwards (matching them again is the caller's).
    RestoreReport_S RestoreOriginalTags(const std::vector<CPhoto *> &photos, const ProgressSink &progress);

    // The time settings: the two zones' standard biases and the greatest time difference.
    void ApplySettings(int photoZoneBias, int displayZoneBias, int maxDiffMinutes);
    // The photos' zone by its name, for cameras that follow its daylight saving time.
    void setPhotoZoneName(const QString &zoneName) { m_photoZoneName = zoneName; }
    void setMatchRule(const MatchRule_S &rule) { m_matchRule = rule; }
    const MatchRule_S &matchRule() const { return m_matchRule; }

    // The clocks of the project's cameras, applied whenever photos are matched.
    const CameraClocks &cameraClocks() const { return m_cameraClocks; }
    // The project's cameras, as their photos name them, in the order first met.
    std::vector<CameraId_S> cameras() const;
    // Moves a camera's clock by `ticks` and matches again; false when the project did not take it.
    bool ShiftCameraClock(const QString &cameraKey, std::int64_t ticks);
    bool SetCameraFollowsDaylightSaving(const QString &cameraKey, bool follows);
    // Forgets the camera's offset and sync photos (its daylight-saving choice stays).
    bool ResetCameraClock(const QString &cameraKey);
    // The photo shows a clock reading `clockTime` (the time of day in the photos' zone, summer time included):
    // its camera's offset is taken from it (with a second such photo, the drift too) and photos are matched
    // again.
    bool SyncCameraClock(const CPhoto &photo, TimeTicks clockTime);
    // The capture time the clock offsets make of the photo's (local time, not yet in UTC).
    TimeTicks correctedCaptureTime(const CPhoto &photo) const;
    void ApplySettingsFromOptions();
    void SetDisplayZoneBias(int displayZoneBias);

    int count() const { return static_cast<int>(m_photos.size()); }
    CPhoto *photo(int index) const;
    CPhoto *current() const { return m_current; }
    void setCurrent(CPhoto *photo) { m_current = photo; }
    const std::deque<std::unique_ptr<CPhoto>> &photos() const { return m_photos; }
    bool needsSort() const { return m_needsSort; }
    const QString &thumbnailFolder() const { return m_thumbnailFolder; }
    // No thumbnail files are made (a front end without photo panes); the folder goes.
    void disableThumbnails();
    int maxDiffMinutes() const { return m_maxDiffMinutes; }
    int photoZoneBias() const { return m_photoZoneBias; }
    int displayZoneBias() const { return m_displayZoneBias; }
    ObjStore *store() const { return m_store; }

    // The number the next photo place mark is named with (rising through the program run).
    static int nextPlaceMarkNumber();

private:
    void addFolder(const QString &folder, bool recursive, const ProgressSink &progress, bool &stopped);
    // `chosen`: the user named this file; a file met in a folder counts as unreadable only when it is
    // named as a photo.
    void addFile(const QString &path, bool chosen);
    void putAtHead(std::unique_ptr<CPhoto> photo);
    QString photoIconName();
    void givePlaceMark(CPhoto &photo, TypeD *category);
    void dropUnusedPlaceMark(POI *placeMark);
    // The photo takes the position of its place mark in the project, when it has one.
    void takePlaceMarkPosition(CPhoto &photo);
    // Missing photos whose files read again are back.
    void reviveReturnedPhotos();
    void showMessage(const QString &text, MessageKind kind);
    // Where matching would put each photo now, with its evidence (the store left as it is); the number of
    // timed points.
    std::size_t evaluateMatches();
    void placeAll(ObjStore &store);
    bool saveCameraClocks();
    // The ticks the photos' zone puts its clocks forward at a time of day read off a clock (0 in winter).
    std::int64_t summerShiftAt(TimeTicks wallTime) const;
    // Changes one camera's clock, keeps it in the project and matches again; as it was when the project fails.
    bool changeCameraClock(const QString &cameraKey, const std::function<void(CameraClock_S &)> &change);
    // False, with the user told, when the original tags of the photos about to be written could not be kept.
    bool keepOriginalTags(const std::vector<const CPhoto *> &photos);
    // Notes in the journal the state the files were just left in.
    void noteWritten(const std::vector<const CPhoto *> &photos);
    // The photos a GPS write could not take, in one message.
    void tellGpsFailures(int attempted);
    // Each photo's file as it was when it was added (or last written by this program): size, time of the
    // last change and capture time, kept in the project. A file that no longer matches is never written:
    // a project's paths may lead to other files on another machine, or the file was edited since.
    void recordFile(const CPhoto &photo);
    bool isAsRecorded(const CPhoto &photo) const;
    // False, with the user told, when the photo's file changed since it was added.
    bool mayWrite(const CPhoto &photo);
    // The key that finds a photo by its file, whichever path leads to it.
    static QString fileKey(const QString &path);

    std::deque<std::unique_ptr<CPhoto>> m_photos;
    QHash<QString, CPhoto *> m_byFile;
    PhotoAddReport_S m_addReport;
    int m_shiftedFiles = 0;
    std::vector<std::pair<QString, QString>> m_gpsFailures; // name, reason
    CPhoto *m_current = nullptr;
    bool m_needsSort = false;
    QString m_photoIconName;
    int m_maxDiffMinutes = 120;
    int m_photoZoneBias = 0;
    int m_displayZoneBias = 0;
    QString m_photoZoneName;
    MatchRule_S m_matchRule;
    GpsPrecision m_gpsPrecision = GpsPrecision::WholeSeconds;
    SidecarNaming m_sidecarNaming = SidecarNaming::FullName;
    bool m_sidecarsForJpegs = false;
    std::unique_ptr<PhotoOriginals> m_originals;
    CameraClocks m_cameraClocks;
    QString m_thumbnailFolder;
    ObjStore *m_store = nullptr;
    ProjectIconMgr *m_projectIcons = nullptr;
    const SystemPoolIconMgr *m_systemIcons = nullptr;
    UserInteraction_V *m_ui = nullptr;
    std::function<void(POI *)> m_selectPlaceMark;
    POI *m_selectedPlaceMark = nullptr;
};

inline constexpr const char *kPhotoIconName = "scenic_area1";
// The photo object's attribute that keeps its file's record: "size modified-ms capture-ticks".
inline constexpr const char *kPhotoFileRecordAttribute = "pictrailFileRecord";
inline constexpr TimeTicks kNoCaptureTime = kTicksPerDay; // times below one day after the epoch

} // namespace pictrail
