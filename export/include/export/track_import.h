#pragma once

// Tracks from files: GPX 1.0 and 1.1, NMEA 0183 (RMC and GGA), KML and KMZ read by the program itself,
// streaming and bounded; FIT, TCX and the other formats gpsbabel reads through that program. A GPX goes
// into the project as it is read, never held whole; a file that turns out broken half-way, or an import
// cancelled, is taken out again, so the project stays as it was.

#include "core/geo.h"
#include "core/time_ticks.h"
#include "store/obj_store.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QIODevice;

namespace pictrail {

struct ImportedPoint_S {
    GeoPos_S position;
    TimeTicks utc = 0;       // 0: the file gives no time
    double speedKmh = -1.0; // below 0: the file gives no speed
};

// One recorded stretch: a GPX track segment, a KML track or line, an NMEA log.
struct ImportedTrack_S {
    QString name;
    std::vector<ImportedPoint_S> points;
};

struct ImportedPlaceMark_S {
    QString name;
    QString description;
    GeoPos_S position;
};

struct TrackFile_S {
    std::vector<ImportedTrack_S> tracks;
    std::vector<ImportedPlaceMark_S> placeMarks;
    int skippedLines = 0; // NMEA sentences with a wrong checksum or no fix
};

// What reading gave: the contents, or why there are none.
struct TrackFileRead_S {
    std::optional<TrackFile_S> contents;
    QString error;
    bool cancelled = false;
};

// The share of the file read so far (0 to 100) → false to stop.
using ImportProgressFn = std::function<bool(int percent)>;

// Where a reader puts what it reads, as it reads it.
class TrackFileSink_V {
public:
    virtual ~TrackFileSink_V() = default;
    // A stretch begins (a GPX track segment, a KML track, an NMEA log). Each call returns false to stop
    // the reading.
    virtual bool beginTrack(const QString &name) = 0;
    virtual bool addPoint(const ImportedPoint_S &point) = 0;
    virtual bool addPlaceMark(const ImportedPlaceMark_S &mark) = 0;
};

// How a streamed reading ended: an error for the user, cancelled, or whole (also when the sink stopped it).
struct TrackStream_S {
    QString error;
    bool cancelled = false;
    int skippedLines = 0;
};

// Reads a track file of any kind into `sink`: a GPX element by element, the others read first and then
// handed on.
TrackStream_S StreamTrackFile(const QString &path, TrackFileSink_V &sink, const ImportProgressFn &progress = {});

// The readers, by the file's extension: .gpx, .nmea/.nma/.log/.txt, .kml, .kmz; any other goes through
// gpsbabel, whose output is read as GPX.
TrackFileRead_S ReadTrackFile(const QString &path, const ImportProgressFn &progress = {});
TrackFileRead_S ReadGpx(QIODevice &file, const ImportProgressFn &progress = {});
TrackFileRead_S ReadKml(QIODevice &file, const ImportProgressFn &progress = {});
TrackFileRead_S ReadNmea(QIODevice &file, const ImportProgressFn &progress = {});

// An ISO 8601 time as GPX and KML write it ("2026-05-03T10:15:42Z", "…42.5+08:00"; no zone: UTC).
std::optional<TimeTicks> ParseIsoTime(QStringView text);

// The file types the import offers, for file choosers ("Track files (*.gpx *.kml …)").
QString TrackFileFilter();
// The file extensions the import reads, in lower case ("gpx", "kml", …).
QStringList TrackFileSuffixes();
// Whether a file's extension is one the import reads (a dropped file is then a track, not a photo).
bool IsTrackFileName(const QString &path);

// What an import added to the project.
struct TrackImport_S {
    std::vector<Line *> tracks;
    int points = 0;
    int placeMarks = 0;
    int timelessTracks = 0;    // tracks whose points have no times
    int droppedTimelessPoints = 0; // points without time inside a timed track
    int implausibleTimes = 0; // before 1990 or more than a day ahead of now
    int skippedLines = 0;     // NMEA sentences with a wrong checksum or no fix
    bool failed = false;      // the project could not be written: nothing of the file stays
    // Reading the file: what was wrong with it, or the user stopped it; nothing of the file stays.
    QString error;
    bool cancelled = false;
};

// Adds the file's tracks (through the same assembly as the logger's: gaps, names, colours, levels, GPS
// log records with speeds computed from the points where the file has none) and place marks.
TrackImport_S AddTrackFile(ObjStore &store, const TrackFile_S &contents, const QString &fallbackName,
                           TimeTicks now = 0);
// Reads the file and adds what it holds as it reads; on an error or a cancel, what was added goes again.
// `fallbackName` names timeless tracks the file does not name.
TrackImport_S ImportTrackFile(ObjStore &store, const QString &path, const QString &fallbackName,
                              const ImportProgressFn &progress = {}, TimeTicks now = 0);

// What the import tells the user of what it did and what was odd, in lines.
QStringList TrackImportNotes(const TrackImport_S &import);
// The message of an import the project could not take.
QString TrackImportFailure(const QString &fileName);

// The title of the import's progress window.
inline constexpr int kTextImportingTracks = 99017;

// Adds the English texts of the import to the string table.
void RegisterTrackImportTexts();

} // namespace pictrail
