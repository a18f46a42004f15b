/*
 * Reads track files into tracks, points and place marks, and adds them to the project. GPX is
 * parsed with Expat as the bytes arrive, KML goes through a bounded QXmlStreamReader, KMZ is
 * unpacked to its KML first, NMEA logs are read line by line, and other formats are converted to
 * GPX by gpsbabel. Every reader hands what it finds to a TrackFileSink_V. A CollectingSink keeps a
 * whole file, a BatchQueue carries GPX points from a reading thread to the caller's thread, and a
 * TrackAdder puts them into the store through the track assembly. ImportTrackFile ties these
 * together and removes everything it added when the reading fails, is cancelled or the project
 * cannot be written; TrackImportNotes then turns the counts into messages.
 */
#include "export/track_import.h"

#include "core/ui_text.h"
#include "logger/log_download.h"
#include "logger/track_assembly.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

namespace pictrail {

namespace {

// Ids of the import's messages. They are registered through kImportTexts and looked up with
// importText.
enum TrackImportText : int {
    kTextCannotOpen = 99000,
    kTextNotATrackFile = 99001,
    kTextDamaged = 99002,
    kTextDocumentType = 99003,
    kTextTooDeep = 99004,
    kTextTooLong = 99005,
    kTextNothingInside = 99006,
    kTextNoGpsbabel = 99007,
    kTextGpsbabelFailed = 99008,
    kTextProjectNotWritten = 99009,
    kTextImported = 99010,
    kTextTimeless = 99011,
    kTextDroppedTimeless = 99012,
    kTextImplausibleTimes = 99013,
    kTextSkippedSentences = 99014,
    kTextTrackFiles = 99015,
    kTextKmzTooLarge = 99016,
};

// Message templates by id. %1 takes the file's name or a count, and %2 and %3 take a line number
// and a parser message where a text has them.
constexpr UiTextEntry_S kImportTexts[] = {
    {kTextCannotOpen, "%1 cannot be opened."},
    {kTextNotATrackFile, "%1 is no track file Pictrail can read (GPX, KML, KMZ, NMEA, or through gpsbabel FIT, TCX "
                         "and others)."},
    {kTextDamaged, "%1 is damaged (line %2): %3"},
    {kTextDocumentType, "%1 declares a document type, which no track file does; Pictrail does not read it."},
    {kTextTooDeep, "%1 nests its elements deeper than any track file; Pictrail does not read it."},
    {kTextTooLong, "%1 holds a text longer than any track file needs; Pictrail does not read it."},
    {kTextNothingInside, "%1 holds no track, route or waypoint."},
    {kTextNoGpsbabel, "Reading %1 needs gpsbabel, which is not installed: install the package \"gpsbabel\"."},
    {kTextGpsbabelFailed, "gpsbabel could not read %1: %2"},
    {kTextProjectNotWritten, "The project cannot be written; nothing of %1 was added."},
    {kTextImported, "%1 tracks with %2 points and %3 place marks imported."},
    {kTextTimeless, "%1 tracks have no times: they are kept without times, and no photo is matched to them."},
    {kTextDroppedTimeless, "%1 points without a time inside timed tracks were left out."},
    {kTextImplausibleTimes, "%1 points have times before 1990 or in the future; they are kept. Was the clock of the "
                            "recording device right?"},
    {kTextSkippedSentences, "%1 NMEA sentences with a wrong checksum or without a fix were skipped."},
    {kTextTrackFiles, "Track files"},
    {kTextKmzTooLarge, "%1 unpacks to more than any track needs; Pictrail does not read it."},
    {kTextImportingTracks, "Importing track file..."},
};

// Bounds against files made to hurt: no track file nests deeper or writes longer texts.
constexpr int kMaxDepth = 32;
// The longest text or attribute value accepted, 2^20 units: UTF-16 characters in the KML reader,
// bytes in the GPX reader.
constexpr qsizetype kMaxText = 1 << 20;
// The largest KML entry a KMZ may unpack to, 2^30 bytes. It is checked against the size the
// archive states before any byte is read.
constexpr qint64 kMaxKmlInKmz = qint64{1} << 30;
// Progress is asked only once per this many ticks, so reading a point stays cheap.
constexpr int kProgressEvery = 4096;
// 10 knots become 18.52 km/h.
constexpr double kKnotsToKmh = 1.852;
// 5 m/s become 18 km/h.
constexpr double kMetresPerSecondToKmh = 3.6;

QString fileLabel(const QIODevice &file)
{
    // A QFile is named by its file name without folders. Any other device, such as readKmz's
    // buffer, reads "the file", which readKmz then replaces.
    if (const auto *named = qobject_cast<const QFile *>(&file))
        return QFileInfo(named->fileName()).fileName();
    return QStringLiteral("the file");
}

// The import's texts, registered when first needed (the command line registers no windows' texts).
QString importText(int id)
{
    // A static local is initialised exactly once, on the first call, even when several threads
    // call at the same time.
    static const bool registered = (RegisterTrackImportTexts(), true);
    (void)registered;
    return UiText(id);
}

// A result that holds only the message for textId, naming the file.
TrackFileRead_S failure(int textId, const QIODevice &file)
{
    TrackFileRead_S read;
    read.error = importText(textId).arg(fileLabel(file));
    return read;
}

// Reports progress by the device's position; false when the user stopped.
class ProgressByPosition {
public:
    ProgressByPosition(QIODevice &file, const ImportProgressFn &progress) : m_file(file), m_progress(progress) {}
    bool tick()
    {
        // Without a callback nothing is counted. Otherwise only every 4096th call reaches the
        // callback.
        if (!m_progress || ++m_count % kProgressEvery != 0)
            return true;
        const qint64 size = m_file.size();
        // An empty or unsized device reports 0 instead of dividing by zero. At position 25 of a
        // size of 100 the callback gets 25.
        return m_progress(size > 0 ? static_cast<int>(100 * m_file.pos() / size) : 0);
    }

private:
    QIODevice &m_file;
    // Held by reference: the caller's function must outlive this object.
    const ImportProgressFn &m_progress;
    int m_count = 0;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads count decimal digits starting at from; two digits at 11 of "...T09:30:..." give 9. A
// missing or non-digit character sets ok to false and returns 0. Since ok is never set back to
// true, several calls can share one flag and be checked once.
int digits(std::string_view text, std::size_t from, int count, bool &ok)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = from + static_cast<std::size_t>(i);
        if (at >= text.size() || !isDigit(text[at])) {
            ok = false;
            return 0;
        }
        value = value * 10 + (text[at] - '0');
    }
    return value;
}

// Parses "YYYY-MM-DDThh:mm:ss" (a space may stand for the T), an optional fraction after '.' or
// ',', and an optional "Z", "+hh:mm" or "+hhmm" offset into UTC ticks. Any other trailing text
// gives nullopt.
std::optional<TimeTicks> IsoTimeOf(std::string_view text)
{
    bool ok = true;
    const int year = digits(text, 0, 4, ok);
    const int month = digits(text, 5, 2, ok);
    const int day = digits(text, 8, 2, ok);
    // size < 19 is tested before any separator is indexed, so a short text is refused without
    // reading past its end.
    if (!ok || text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' '))
        return std::nullopt;
    const int hour = digits(text, 11, 2, ok);
    const int minute = digits(text, 14, 2, ok);
    const int second = digits(text, 17, 2, ok);
    // A second of 60 is let through for a leap second. The day is checked only against 31, and
    // whatever TicksFromCalendar cannot place is caught by its 0 below.
    if (!ok || text[13] != ':' || text[16] != ':' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60)
        return std::nullopt;
    std::size_t at = 19;
    TimeTicks fraction = 0;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        // Each fraction digit counts a tenth of the one before, so ".25" adds 2 tenths and 5
        // hundredths of a second in ticks. Once the scale reaches zero, further digits add
        // nothing.
        TimeTicks scale = kTicksPerSecond / 10;
        for (++at; at < text.size() && isDigit(text[at]); ++at) {
            fraction += static_cast<TimeTicks>((text[at] - '0')) * scale;
            scale /= 10;
        }
    }
    std::int64_t offsetMinutes = 0;
    if (at < text.size()) {
        if (text[at] == 'Z' && at + 1 == text.size()) {
            // UTC
        } else if ((text[at] == '+' || text[at] == '-') && (text.size() - at == 6 || text.size() - at == 5)) {
            const bool colon = text.size() - at == 6;
            const int hours = digits(text, at + 1, 2, ok);
            const int minutes = digits(text, at + (colon ? 4 : 3), 2, ok);
            if (!ok || (colon && text[at + 3] != ':') || hours > 14 || minutes > 59)
                return std::nullopt;
            // "+02:00" gives 120 minutes and "-0130" gives -90; the sign covers both hours and
            // minutes.
            offsetMinutes = (text[at] == '+' ? 1 : -1) * (hours * 60 + minutes);
        } else {
            return std::nullopt;
        }
    }
    // For "...T12:00:00+02:00", local is 12:00 and subtracting 120 minutes yields 10:00 UTC.
    const TimeTicks local = TicksFromCalendar(year, month, day, hour, minute, second);
    if (local == 0)
        return std::nullopt;
    // The local time minus its offset is UTC.
    return static_cast<TimeTicks>(static_cast<std::int64_t>(local + fraction) -
                                  offsetMinutes * static_cast<std::int64_t>(kTicksPerMinute));
}

// The XML readers' common checks: a document type, too deep, too long.
class BoundedXml {
public:
    // Callers loop over next() and read leaf texts with elementText, which keeps the depth count
    // in step with the reader.
    explicit BoundedXml(QIODevice &file) : reader(&file), m_file(file) {}

    // The next token within the bounds; false at the end or on an error (then `error` says which).
    bool next()
    {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        // Any document type declaration ends the reading with its own message.
        case QXmlStreamReader::DTD:
            fail(kTextDocumentType);
            return false;
        case QXmlStreamReader::StartElement:
            // The depth counts open elements; the first element nested deeper than 32 fails.
            if (++m_depth > kMaxDepth) {
                fail(kTextTooDeep);
                return false;
            }
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                if (attribute.value().size() > kMaxText) {
                    fail(kTextTooLong);
                    return false;
                }
            }
            return true;
        case QXmlStreamReader::EndElement:
            --m_depth;
            return true;
        case QXmlStreamReader::Invalid:
            // Only a parser error is worded here. When fail() raised the error, error already
            // holds the more specific text and is kept.
            if (reader.error() != QXmlStreamReader::NoError && error.isEmpty())
                error =
                    importText(kTextDamaged).arg(fileLabel(m_file)).arg(reader.lineNumber()).arg(reader.errorString());
            return false;
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            // Text, comments and other tokens continue the loop until the reader reaches its end.
            return !reader.atEnd();
        }
    }

    // The text of the element just started, bounded; empty and failed when too long.
    QString elementText()
    {
        QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
        // Without this decrement the depth would grow by one for every leaf text read, and deep
        // documents would fail early.
        --m_depth; // readElementText consumed the end element
        // The text is measured after the reader has collected it; a text too long fails the whole
        // reading.
        if (text.size() > kMaxText) {
            fail(kTextTooLong);
            return {};
        }
        return text.trimmed();
    }

    bool failed() const { return !error.isEmpty(); }
    QXmlStreamReader reader;
    QString error;

private:
    void fail(int textId)
    {
        error = importText(textId).arg(fileLabel(m_file));
        // Raising the error puts the reader into its error state, so its next token is Invalid and
        // the caller's loop ends.
        reader.raiseError(error);
    }

    QIODevice &m_file;
    int m_depth = 0;
};

// Cancellation wins over an error, an error over emptiness, and a file with neither tracks nor
// place marks reads as holding nothing.
TrackFileRead_S finishXml(BoundedXml &xml, TrackFile_S &contents, bool cancelled, const QIODevice &file)
{
    TrackFileRead_S read;
    if (cancelled) {
        read.cancelled = true;
        return read;
    }
    if (xml.failed()) {
        read.error = xml.error;
        return read;
    }
    if (contents.tracks.empty() && contents.placeMarks.empty())
        return failure(kTextNothingInside, file);
    read.contents = std::move(contents);
    return read;
}

double number(QStringView text, bool *ok = nullptr)
{
    // Trims first; a failed parse gives 0 and, when ok is given, sets it false.
    return text.trimmed().toDouble(ok);
}

// "lon,lat[,alt]" groups separated by white space, as KML writes them.
std::vector<ImportedPoint_S> kmlCoordinates(const QString &text)
{
    // "8.5,47.3,400 8.6,47.4" gives two points; the second keeps the altitude an ImportedPoint_S
    // starts with.
    std::vector<ImportedPoint_S> points;
    for (const QStringView group : QStringView(text).tokenize(u' ', Qt::SkipEmptyParts)) {
        const QStringView trimmed = group.trimmed();
        if (trimmed.isEmpty())
            continue;
        ImportedPoint_S point;
        int field = 0;
        bool ok = true;
        for (const QStringView value : trimmed.tokenize(u',')) {
            // Fields beyond the third are counted but not stored.
            double *target = field == 0   ? &point.position.longitude
                             : field == 1 ? &point.position.latitude
                                          : &point.position.altitude;
            if (field < 3)
                *target = number(value, &ok);
            ++field;
        }
        // A group needs at least longitude and latitude, so a lone number is dropped.
        if (ok && field >= 2)
            points.push_back(point);
    }
    return points;
}

// Reads a KMZ's KML document, bounded in size.
TrackFileRead_S readKmz(const QString &path, const ImportProgressFn &progress)
{
    // Used only for its name in messages; libzip opens the archive by path.
    QFile label(path);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (archive == nullptr)
        return failure(kTextNotATrackFile, label);
    zip_int64_t chosen = -1;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    // Takes the first entry ending in ".kml", ignoring case, unless one named exactly "doc.kml"
    // appears, which wins wherever it stands.
    for (zip_int64_t i = 0; i < entries; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
        if (name.endsWith(QLatin1String(".kml"), Qt::CaseInsensitive) &&
            (chosen < 0 || name == QLatin1String("doc.kml")))
            chosen = i;
    }
    zip_stat_t stat;
    if (chosen < 0 || zip_stat_index(archive, static_cast<zip_uint64_t>(chosen), 0, &stat) != 0) {
        zip_close(archive);
        return failure(kTextNothingInside, label);
    }
    // An archive that does not state the size, or states more than kMaxKmlInKmz, is refused before
    // anything is unpacked.
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > static_cast<zip_uint64_t>(kMaxKmlInKmz)) {
        zip_close(archive);
        return failure(kTextKmzTooLarge, label);
    }
    QByteArray document;
    document.resize(static_cast<qsizetype>(stat.size));
    zip_file_t *entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(chosen), 0);
    const zip_int64_t got = entry != nullptr ? zip_fread(entry, document.data(), stat.size) : -1;
    if (entry != nullptr)
        zip_fclose(entry);
    zip_close(archive);
    // A failed open or a short read gives a count other than the stated size, and the archive
    // counts as no track file.
    if (got != static_cast<zip_int64_t>(stat.size))
        return failure(kTextNotATrackFile, label);
    QBuffer buffer(&document);
    buffer.open(QIODevice::ReadOnly);
    TrackFileRead_S read = ReadKml(buffer, progress);
    // The buffer has no file name, so ReadKml's messages say "the file"; the KMZ's own name is put
    // in its place.
    if (!read.error.isEmpty())
        read.error.replace(QStringLiteral("the file"), QFileInfo(path).fileName());
    return read;
}

// FIT, TCX and the rest: gpsbabel writes GPX into a folder of this run, which is then read.
TrackFileRead_S readThroughGpsbabel(const QString &path, const QString &format, const ImportProgressFn &progress)
{
    // gpsbabel writes track.gpx into a temporary folder that is removed when folder goes out of
    // scope, and that GPX is then read with ReadGpx.
    QFile label(path);
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    // An empty result from findExecutable means no gpsbabel on the search path.
    if (gpsbabel.isEmpty()) {
        TrackFileRead_S read;
        read.error = importText(kTextNoGpsbabel).arg(QFileInfo(path).fileName());
        return read;
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        return failure(kTextCannotOpen, label);
    const QString gpx = folder.filePath(QStringLiteral("track.gpx"));
    QProcess process;
    // -t, -r and -w keep tracks, routes and waypoints; -i and -f name the input format and file,
    // -o and -F the GPX output.
    process.start(gpsbabel,
                  {QStringLiteral("-t"), QStringLiteral("-r"), QStringLiteral("-w"), QStringLiteral("-i"), format,
                   QStringLiteral("-f"), path, QStringLiteral("-o"), QStringLiteral("gpx"), QStringLiteral("-F"), gpx});
    // A program that cannot start is reported the same way as a missing one.
    if (!process.waitForStarted()) {
        TrackFileRead_S read;
        read.error = importText(kTextNoGpsbabel).arg(QFileInfo(path).fileName());
        return read;
    }
    // Waits in steps of 100 ms so progress can be asked between them, always with 0 since the
    // conversion's progress is unknown. A false answer kills the process and waits for it before
    // reporting cancelled.
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (progress && !progress(0)) {
            process.kill();
            process.waitForFinished();
            TrackFileRead_S read;
            read.cancelled = true;
            return read;
        }
    }
    // A crash or a non-zero exit code reports gpsbabel's standard error, trimmed.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        TrackFileRead_S read;
        read.error =
            importText(kTextGpsbabelFailed)
                .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return read;
    }
    QFile converted(gpx);
    if (!converted.open(QIODevice::ReadOnly))
        return failure(kTextCannotOpen, label);
    TrackFileRead_S read = ReadGpx(converted, progress);
    // ReadGpx names the converted file "track.gpx" in its messages; the original file's name
    // replaces it.
    if (!read.error.isEmpty())
        read.error.replace(QStringLiteral("track.gpx"), QFileInfo(path).fileName());
    return read;
}

// What the import reads itself; gpsbabel's formats come from gpsbabelFormat.
const QStringList &ownSuffixes()
{
    // gpx, kml and kmz have their own readers; ReadTrackFile sends every other suffix listed here
    // to ReadNmea.
    static const QStringList suffixes{"gpx", "kml", "kmz", "nmea", "nma", "log", "txt"};
    return suffixes;
}

// The formats gpsbabel reads for the import, by file extension.
constexpr std::pair<const char *, const char *> kGpsbabelFormats[] = {
    {"fit", "garmin_fit"}, {"tcx", "gtrnctr"}, {"crs", "gtrnctr"}, {"hst", "gtrnctr"},
    {"igc", "igc"},        {"gdb", "gdb"},     {"loc", "geo"},     {"ov2", "tomtom"},
    {"plt", "ozi"},        {"trk", "gtm"},     {"csv", "unicsv"},  {"geojson", "geojson"}};

QString gpsbabelFormat(const QString &suffix)
{
    // An exact, case-sensitive match, so callers lowercase the suffix first; "tcx" gives
    // "gtrnctr", and an unknown suffix gives an empty string.
    for (const auto &[extension, format] : kGpsbabelFormats) {
        if (suffix == QLatin1String(extension))
            return QString::fromLatin1(format);
    }
    return {};
}

bool implausible(TimeTicks utc, TimeTicks now)
{
    // A time before the start of 1990, or more than one day after now, counts as implausible.
    return utc < TicksFromCalendar(1990, 1, 1, 0, 0, 0) || utc > now + kTicksPerDay;
}

} // namespace

std::optional<TimeTicks> ParseIsoTime(QStringView text)
{
    // Trimmed and converted to Latin-1 so IsoTimeOf can work on plain bytes.
    const QByteArray latin1 = text.trimmed().toLatin1();
    return IsoTimeOf(std::string_view(latin1.constData(), static_cast<std::size_t>(latin1.size())));
}

namespace {

// GPX read with Expat, element by element as the bytes arrive: the largest track files are GPX, and
// Expat reads them several times faster than Qt's reader. The same bounds hold: no document type, a
// bounded depth, bounded texts.
class GpxReader {
public:
    // Created without namespace processing, so element names arrive with any prefix, which
    // localName strips. The static handlers find this reader through the user data pointer.
    GpxReader(QIODevice &file, TrackFileSink_V &sink, const ImportProgressFn &progress)
        : m_file(file), m_sink(sink), m_progress(progress)
    {
        m_parser = XML_ParserCreate(nullptr);
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &GpxReader::started, &GpxReader::ended);
        XML_SetCharacterDataHandler(m_parser, &GpxReader::characters);
        XML_SetStartDoctypeDeclHandler(m_parser, &GpxReader::documentType);
    }
    ~GpxReader() { XML_ParserFree(m_parser); }
    GpxReader(const GpxReader &) = delete;
    GpxReader &operator=(const GpxReader &) = delete;

    TrackStream_S read()
    {
        // Each loop parses at most 1 MiB and then reports progress.
        constexpr int kChunk = 1 << 20;
        const qint64 size = m_file.size();
        bool last = false;
        TrackStream_S stream;
        while (!last) {
            // Read straight into the parser's own buffer: a file of gigabytes is not copied twice.
            void *buffer = XML_GetBuffer(m_parser, kChunk);
            // A null buffer ends the loop; the parser's error code then decides the message below.
            if (buffer == nullptr)
                break;
            // A read error counts as zero bytes, which makes this chunk the last.
            const qint64 read = std::max<qint64>(0, m_file.read(static_cast<char *>(buffer), kChunk));
            last = read < kChunk || m_file.atEnd();
            // Fails both on broken XML and after XML_StopParser from fail, handOn or a non-GPX
            // root.
            if (XML_ParseBuffer(m_parser, static_cast<int>(read), last ? 1 : 0) != XML_STATUS_OK)
                break;
            if (m_progress && !m_progress(size > 0 ? static_cast<int>(100 * m_file.pos() / size) : 0)) {
                stream.cancelled = true;
                return stream;
            }
        }
        // A stop by the sink is no error; the sink knows why it stopped.
        if (m_sinkStopped)
            return stream;
        // A document whose root is no GPX, or bytes that never make one, is no track file at all.
        if (m_error.isEmpty() && !m_rootSeen)
            m_error = importText(kTextNotATrackFile).arg(fileLabel(m_file));
        // The parser's own error, with its line, is worded only when neither fail nor the root
        // check gave a reason first.
        if (m_error.isEmpty() && XML_GetErrorCode(m_parser) != XML_ERROR_NONE)
            m_error = importText(kTextDamaged)
                          .arg(fileLabel(m_file))
                          .arg(XML_GetCurrentLineNumber(m_parser))
                          .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(m_parser))));
        if (m_error.isEmpty() && m_points == 0 && m_marks == 0)
            m_error = importText(kTextNothingInside).arg(fileLabel(m_file));
        stream.error = m_error;
        return stream;
    }

private:
    // In says which point-like element is open. Field says whose text is being gathered into
    // m_text.
    enum class In { Nothing, TrackPoint, RoutePoint, Waypoint };
    enum class Field { None, Elevation, Time, Speed, Name, Description };

    // The element's name without its namespace prefix.
    static std::string_view localName(const XML_Char *name)
    {
        // "gpx:trkpt" gives "trkpt"; a name without a colon is kept whole.
        const XML_Char *local = name;
        const XML_Char *end = name;
        for (; *end != '\0'; ++end) {
            if (*end == ':')
                local = end + 1;
        }
        return {local, static_cast<std::size_t>(end - local)};
    }

    // Whether `name` is `word`: compared at the word's known length, some million times a track.
    template <std::size_t N>
    static bool is(std::string_view name, const char (&word)[N])
    {
        return name.size() == N - 1 && std::memcmp(name.data(), word, N - 1) == 0;
    }
    // The same for a text ending in a zero, looked at no further than its first difference.
    template <std::size_t N>
    static bool is(const XML_Char *text, const char (&word)[N])
    {
        // Compares N characters, the word's terminating zero included, so "lat" matches only "lat"
        // and not "latitude". A shorter text differs at its own zero, so nothing past it is read.
        for (std::size_t i = 0; i < N; ++i) {
            if (text[i] != word[i])
                return false;
        }
        return true;
    }

    static double numberOf(std::string_view text, bool *ok = nullptr)
    {
        // from_chars accepts neither leading white space nor a '+', so both are removed first; "
        // +12.5" gives 12.5.
        while (!text.empty() &&
               (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
            text.remove_prefix(1);
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        double value = 0.0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ok != nullptr)
            *ok = error == std::errc() && end != text.data();
        return error == std::errc() ? value : 0.0;
    }

    void fail(int textId)
    {
        // The first reason is kept. Later failures only stop the parser again.
        if (m_error.isEmpty())
            m_error = importText(textId).arg(fileLabel(m_file));
        XML_StopParser(m_parser, XML_FALSE);
    }

    // What the sink said: false stops the reading.
    void handOn(bool taken)
    {
        // Only the first refusal stops the parser; later calls from the same element change
        // nothing.
        if (!taken && !m_sinkStopped) {
            m_sinkStopped = true;
            XML_StopParser(m_parser, XML_FALSE);
        }
    }

    static void documentType(void *self, const XML_Char *, const XML_Char *, const XML_Char *, int)
    {
        static_cast<GpxReader *>(self)->fail(kTextDocumentType);
    }

    static void started(void *self, const XML_Char *name, const XML_Char **attributes)
    {
        static_cast<GpxReader *>(self)->start(localName(name), attributes);
    }

    static void ended(void *self, const XML_Char *name) { static_cast<GpxReader *>(self)->end(localName(name)); }

    // Expat may split one text over several calls, so the text is appended, and only while a
    // wanted field is open. The bound counts the joined text.
    static void characters(void *self, const XML_Char *text, int length)
    {
        auto *reader = static_cast<GpxReader *>(self);
        if (reader->m_field == Field::None)
            return;
        if (reader->m_text.size() + static_cast<std::size_t>(length) > static_cast<std::size_t>(kMaxText)) {
            reader->fail(kTextTooLong);
            return;
        }
        reader->m_text.append(text, static_cast<std::size_t>(length));
    }

    void start(std::string_view name, const XML_Char **attributes)
    {
        // Depth is counted before the root check, so even a non-GPX root is counted.
        if (++m_depth > kMaxDepth) {
            fail(kTextTooDeep);
            return;
        }
        std::string_view latitude;
        std::string_view longitude;
        // The array alternates names and values and ends with a null name. lat and lon stay views
        // into Expat's strings, which are parsed before this handler returns.
        for (const XML_Char **attribute = attributes; *attribute != nullptr; attribute += 2) {
            const std::string_view value(attribute[1]);
            if (value.size() > static_cast<std::size_t>(kMaxText)) {
                fail(kTextTooLong);
                return;
            }
            if (is(attribute[0], "lat"))
                latitude = value;
            else if (is(attribute[0], "lon"))
                longitude = value;
        }
        if (!m_rootSeen) {
            // A first element other than gpx stops parsing; read then reports no track file
            // because m_rootSeen stays false.
            if (!is(name, "gpx")) {
                XML_StopParser(m_parser, XML_FALSE);
                return;
            }
            m_rootSeen = true;
            return;
        }
        m_field = Field::None;
        if (is(name, "trk")) {
            m_trackName.clear();
        } else if (is(name, "trkseg")) {
            // Each segment begins a track under its trk's name, so a trk with two segments gives
            // two tracks with one name.
            handOn(m_sink.beginTrack(m_trackName));
            m_inSegment = true;
        } else if (is(name, "trkpt") || is(name, "rtept") || is(name, "wpt")) {
            bool latOk = false;
            bool lonOk = false;
            m_point = {};
            m_mark = {};
            m_point.position.latitude = numberOf(latitude, &latOk);
            m_point.position.longitude = numberOf(longitude, &lonOk);
            // A point whose lat or lon does not parse is ignored together with its children, since
            // m_in stays Nothing.
            m_in = !latOk || !lonOk    ? In::Nothing
                   : is(name, "trkpt") ? In::TrackPoint
                   : is(name, "rtept") ? In::RoutePoint
                                       : In::Waypoint;
        } else if (m_in != In::Nothing && is(name, "ele")) {
            m_field = Field::Elevation;
        } else if (m_in != In::Nothing && is(name, "time")) {
            m_field = Field::Time;
        } else if (m_in == In::TrackPoint && is(name, "speed")) {
            m_field = Field::Speed;
        } else if (is(name, "name")) {
            m_field = Field::Name;
        } else if (m_in != In::Nothing && is(name, "desc")) {
            m_field = Field::Description;
        }
        // Cleared at every start, so text of an enclosing element that comes before a child is
        // dropped.
        m_text.clear();
    }

    void end(std::string_view name)
    {
        --m_depth;
        switch (m_field) {
        case Field::Elevation:
            m_point.position.altitude = numberOf(m_text);
            break;
        case Field::Time:
            // An unparseable time becomes 0, which the sinks treat as a point without time.
            m_point.utc = IsoTimeOf(trimmed(m_text)).value_or(0);
            break;
        case Field::Speed: {
            bool ok = false;
            const double metresPerSecond = numberOf(m_text, &ok);
            // Negative or unparseable speeds leave speedKmh as it was.
            if (ok && metresPerSecond >= 0)
                m_point.speedKmh = metresPerSecond * kMetresPerSecondToKmh;
            break;
        }
        case Field::Name:
            (m_in == In::Nothing ? m_trackName : m_mark.name) = QString::fromUtf8(trimmed(m_text));
            break;
        case Field::Description:
            m_mark.description = QString::fromUtf8(trimmed(m_text));
            break;
        case Field::None:
            break;
        }
        m_field = Field::None;
        // A track point reaches the sink only at its end, once its children have been read.
        if (is(name, "trkpt") && m_in == In::TrackPoint) {
            // A point outside any segment starts one of its own.
            if (!m_inSegment) {
                handOn(m_sink.beginTrack(m_trackName));
                m_inSegment = true;
            }
            handOn(m_sink.addPoint(m_point));
            ++m_points;
            m_in = In::Nothing;
        } else if ((is(name, "rtept") && m_in == In::RoutePoint) || (is(name, "wpt") && m_in == In::Waypoint)) {
            m_mark.position = m_point.position;
            if (m_mark.name.isEmpty())
                m_mark.name = m_in == In::Waypoint ? QStringLiteral("Waypoint %1").arg(++m_waypoints)
                                                   : QStringLiteral("Route point %1").arg(++m_routePoints);
            handOn(m_sink.addPlaceMark(m_mark));
            ++m_marks;
            m_in = In::Nothing;
        } else if (is(name, "trkseg")) {
            m_inSegment = false;
        }
    }

    static std::string_view trimmed(std::string_view text)
    {
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos)
            return {};
        // An all-blank text gives an empty view, so QString::fromUtf8 yields an empty name.
        return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    }

    QIODevice &m_file;
    TrackFileSink_V &m_sink;
    const ImportProgressFn &m_progress;
    XML_Parser m_parser = nullptr;
    QString m_error;
    // Set when the sink refused something; read then returns without an error.
    bool m_sinkStopped = false;
    std::int64_t m_points = 0;
    std::int64_t m_marks = 0;
    bool m_inSegment = false;
    bool m_rootSeen = false;
    // Open elements, checked against kMaxDepth in start.
    int m_depth = 0;
    In m_in = In::Nothing;
    Field m_field = Field::None;
    std::string m_text;
    QString m_trackName;
    ImportedPoint_S m_point;
    ImportedPlaceMark_S m_mark;
    int m_waypoints = 0;
    int m_routePoints = 0;
};

// Hands a file read whole on to a sink, until the sink stops it.
void handOn(const TrackFile_S &contents, TrackFileSink_V &sink)
{
    // Tracks with their points first, then all place marks; the first refusal ends the handing on.
    for (const ImportedTrack_S &track : contents.tracks) {
        if (!sink.beginTrack(track.name))
            return;
        for (const ImportedPoint_S &point : track.points) {
            if (!sink.addPoint(point))
                return;
        }
    }
    for (const ImportedPlaceMark_S &mark : contents.placeMarks) {
        if (!sink.addPlaceMark(mark))
            return;
    }
}

// What a reader hands on, kept whole.
class CollectingSink final : public TrackFileSink_V {
public:
    bool beginTrack(const QString &name) override
    {
        // addPoint appends to the last track begun, so a beginTrack must come first; GpxReader
        // always calls one before a track point.
        contents.tracks.push_back({name, {}});
        return true;
    }
    bool addPoint(const ImportedPoint_S &point) override
    {
        contents.tracks.back().points.push_back(point);
        return true;
    }
    bool addPlaceMark(const ImportedPlaceMark_S &mark) override
    {
        contents.placeMarks.push_back(mark);
        return true;
    }

    TrackFile_S contents;
};

} // namespace

TrackFileRead_S ReadGpx(QIODevice &file, const ImportProgressFn &progress)
{
    CollectingSink sink;
    const TrackStream_S stream = GpxReader(file, sink, progress).read();
    TrackFileRead_S read;
    read.error = stream.error;
    read.cancelled = stream.cancelled;
    if (stream.error.isEmpty() && !stream.cancelled) {
        // Segments without points leave empty tracks, which are removed here.
        std::erase_if(sink.contents.tracks, [](const ImportedTrack_S &track) { return track.points.empty(); });
        read.contents = std::move(sink.contents);
    }
    return read;
}

TrackFileRead_S ReadKml(QIODevice &file, const ImportProgressFn &progress)
{
    // Reads KML in one pass. Names and descriptions collected in a Placemark apply to the Point,
    // coordinates or Track that follows.
    BoundedXml xml(file);
    ProgressByPosition ticks(file, progress);
    TrackFile_S contents;
    bool cancelled = false;
    bool rootSeen = false;
    QString placeName;
    QString description;
    std::vector<TimeTicks> whens;
    std::vector<ImportedPoint_S> coords;
    bool inPoint = false;
    while (!cancelled && xml.next()) {
        QXmlStreamReader &reader = xml.reader;
        if (reader.isStartElement()) {
            const QStringView name = reader.name();
            if (!rootSeen) {
                // The first element must be kml, or the file is no track file.
                if (name != u"kml")
                    return failure(kTextNotATrackFile, file);
                rootSeen = true;
            } else if (name == u"Placemark") {
                placeName.clear();
                description.clear();
            } else if (name == u"name") {
                // Every name element replaces placeName, so the latest one before the coordinates
                // names them.
                placeName = xml.elementText();
            } else if (name == u"description") {
                description = xml.elementText();
            } else if (name == u"Point") {
                inPoint = true;
            } else if (name == u"Track") {
                whens.clear();
                coords.clear();
            } else if (name == u"when") {
                // An unparseable time keeps its place in the list as 0, so the pairing with coord
                // stays in step.
                whens.push_back(ParseIsoTime(xml.elementText()).value_or(0));
            } else if (name == u"coord") {
                const QString text = xml.elementText();
                ImportedPoint_S point;
                // A coord holds "lon lat alt" separated by spaces. Fewer than two values still
                // adds a point, so the count keeps pairing with the times.
                const QList<QStringView> values = QStringView(text).split(u' ', Qt::SkipEmptyParts);
                if (values.size() >= 2) {
                    point.position.longitude = number(values[0]);
                    point.position.latitude = number(values[1]);
                    point.position.altitude = values.size() > 2 ? number(values[2]) : 0.0;
                }
                coords.push_back(point);
                cancelled = !ticks.tick();
            } else if (name == u"coordinates") {
                std::vector<ImportedPoint_S> points = kmlCoordinates(xml.elementText());
                // Inside a Point the first position becomes a place mark; anywhere else the
                // coordinates become a track.
                if (inPoint) {
                    if (!points.empty())
                        contents.placeMarks.push_back({placeName, description, points.front().position});
                } else if (!points.empty()) {
                    contents.tracks.push_back({placeName, std::move(points)});
                }
                cancelled = !ticks.tick();
            }
        } else if (reader.isEndElement()) {
            const QStringView name = reader.name();
            if (name == u"Point") {
                inPoint = false;
            } else if (name == u"Track" && !coords.empty()) {
                // Times and places pair in order; a track with fewer times keeps its places without.
                for (std::size_t i = 0; i < coords.size(); ++i)
                    coords[i].utc = i < whens.size() && whens.size() == coords.size() ? whens[i] : 0;
                contents.tracks.push_back({placeName, std::move(coords)});
                coords.clear();
            }
        }
    }
    // Reached for an empty file, where no start element ever came.
    if (!rootSeen && !xml.failed() && !cancelled)
        return failure(kTextNotATrackFile, file);
    return finishXml(xml, contents, cancelled, file);
}

namespace {

// "ddmm.mmmm" with its hemisphere as signed degrees.
std::optional<double> nmeaDegrees(const QByteArray &value, const QByteArray &hemisphere, int degreeDigits)
{
    // "4807.038" with "N" gives 48 degrees plus 7.038 minutes, 48.1173. degreeDigits is only a
    // minimal length of the text.
    bool ok = false;
    const double raw = value.toDouble(&ok);
    if (!ok || value.size() < degreeDigits)
        return std::nullopt;
    const double degrees = std::floor(raw / 100.0);
    const double minutes = raw - degrees * 100.0;
    // Minutes of 60 or more name no position.
    if (minutes >= 60.0)
        return std::nullopt;
    const double signedDegrees = degrees + minutes / 60.0;
    if (hemisphere == "S" || hemisphere == "W")
        return -signedDegrees;
    if (hemisphere == "N" || hemisphere == "E")
        return signedDegrees;
    // Any hemisphere other than the four letters, an empty one included, gives no value.
    return std::nullopt;
}

bool checksumRight(const QByteArray &line, QByteArray &body)
{
    // The body lies between the leading '$' and the last '*'; for "$AB*03" it is "AB".
    const qsizetype star = line.lastIndexOf('*');
    body = line.mid(1, star < 0 ? -1 : star - 1);
    if (star < 0)
        return true; // sentences without a checksum are taken as they are
    bool ok = false;
    // The two characters after the star are read as hexadecimal; "Z9" does not parse and the
    // sentence is refused.
    const int stated = line.mid(star + 1, 2).toInt(&ok, 16);
    if (!ok)
        return false;
    std::uint8_t sum = 0;
    for (const char c : body)
        sum ^= static_cast<std::uint8_t>(c);
    return sum == stated;
}

} // namespace

TrackFileRead_S ReadNmea(QIODevice &file, const ImportProgressFn &progress)
{
    ProgressByPosition ticks(file, progress);
    TrackFile_S contents;
    ImportedTrack_S track;
    int dateYear = 0;
    int dateMonth = 0;
    int dateDay = 0;
    int sentences = 0;
    constexpr qint64 kMaxLine = 1024;
    while (!file.atEnd()) {
        QByteArray line = file.readLine(kMaxLine);
        // A line with no newline before the end of the file is longer than kMaxLine; it is skipped
        // and counted.
        if (!line.endsWith('\n') && !file.atEnd()) {
            // Longer than any sentence: skip the rest of it.
            while (!file.atEnd() && !file.readLine(kMaxLine).endsWith('\n')) {
            }
            ++contents.skippedLines;
            continue;
        }
        line = line.trimmed();
        // Lines that are no sentence are ignored without being counted.
        if (!line.startsWith('$'))
            continue;
        QByteArray body;
        if (!checksumRight(line, body)) {
            ++contents.skippedLines;
            continue;
        }
        const QList<QByteArray> fields = body.split(',');
        // The two talker letters are dropped, so GPRMC and GNRMC both read "RMC".
        const QByteArray kind = fields.value(0).mid(2);
        if (kind != "RMC" && kind != "GGA")
            continue;
        // Counts RMC and GGA sentences with a right checksum, whether they have a fix or not.
        ++sentences;
        if (!ticks.tick()) {
            TrackFileRead_S read;
            read.cancelled = true;
            return read;
        }
        const QByteArray time = fields.value(1);
        const std::string_view timeDigits(time.constData(), static_cast<std::size_t>(time.size()));
        bool ok = true;
        const int hour = digits(timeDigits, 0, 2, ok);
        const int minute = digits(timeDigits, 2, 2, ok);
        const int second = digits(timeDigits, 4, 2, ok);
        // In "093015.50" the part after the seconds, ".50", adds half a second.
        const double fraction = time.size() > 6 ? time.mid(6).toDouble() : 0.0;
        ImportedPoint_S point;
        std::optional<double> latitude;
        std::optional<double> longitude;
        if (kind == "RMC") {
            // The date is taken even from an RMC without a fix, so later sentences can use it.
            const QByteArray dateField = fields.value(9);
            const std::string_view date(dateField.constData(), static_cast<std::size_t>(dateField.size()));
            bool dateOk = true;
            const int day = digits(date, 0, 2, dateOk);
            const int month = digits(date, 2, 2, dateOk);
            const int year = digits(date, 4, 2, dateOk);
            if (dateOk) {
                dateDay = day;
                dateMonth = month;
                // A two-digit year below 80 gets 2000 added, any other 1900.
                dateYear = year < 80 ? 2000 + year : 1900 + year;
            }
            // Status A marks a valid fix; anything else is skipped.
            if (fields.value(2) != "A") {
                ++contents.skippedLines;
                continue;
            }
            latitude = nmeaDegrees(fields.value(3), fields.value(4), 4);
            longitude = nmeaDegrees(fields.value(5), fields.value(6), 5);
            bool speedOk = false;
            const double knots = fields.value(7).toDouble(&speedOk);
            if (speedOk)
                point.speedKmh = knots * kKnotsToKmh;
        } else {
            // Fix quality 0 means no fix.
            if (fields.value(6).toInt() == 0) {
                ++contents.skippedLines;
                continue;
            }
            latitude = nmeaDegrees(fields.value(2), fields.value(3), 4);
            longitude = nmeaDegrees(fields.value(4), fields.value(5), 5);
            point.position.altitude = fields.value(9).toDouble();
        }
        // Fixes before the first dated RMC, and times that do not parse, are skipped and counted.
        if (!ok || !latitude || !longitude || dateYear == 0) {
            ++contents.skippedLines;
            continue;
        }
        point.position.latitude = *latitude;
        point.position.longitude = *longitude;
        point.utc = TicksFromCalendar(dateYear, dateMonth, dateDay, hour, minute, second) +
                    static_cast<TimeTicks>(fraction * kTicksPerSecond);
        // RMC and GGA of one fix come as a pair: the second fills in what the first lacks.
        if (!track.points.empty() && track.points.back().utc == point.utc) {
            // Only the field the first sentence lacks is copied; the position stays as the first
            // sentence gave it.
            ImportedPoint_S &same = track.points.back();
            if (kind == "GGA")
                same.position.altitude = point.position.altitude;
            else
                same.speedKmh = point.speedKmh;
            continue;
        }
        track.points.push_back(point);
    }
    TrackFileRead_S read;
    // A file without one RMC or GGA sentence is no NMEA log at all, while one whose sentences all
    // failed holds nothing.
    if (sentences == 0) {
        read.error = importText(kTextNotATrackFile).arg(fileLabel(file));
        return read;
    }
    if (track.points.empty()) {
        read.error = importText(kTextNothingInside).arg(fileLabel(file));
        return read;
    }
    contents.tracks.push_back(std::move(track));
    read.contents = std::move(contents);
    return read;
}

TrackFileRead_S ReadTrackFile(const QString &path, const ImportProgressFn &progress)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Handled before opening, since libzip opens the path itself.
    if (suffix == QLatin1String("kmz"))
        return readKmz(path, progress);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TrackFileRead_S read;
        // Unlike the other messages, this one names the full path in native form.
        read.error = importText(kTextCannotOpen).arg(QDir::toNativeSeparators(path));
        return read;
    }
    if (suffix == QLatin1String("gpx"))
        return ReadGpx(file, progress);
    if (suffix == QLatin1String("kml"))
        return ReadKml(file, progress);
    if (ownSuffixes().contains(suffix))
        return ReadNmea(file, progress);
    if (const QString format = gpsbabelFormat(suffix); !format.isEmpty())
        return readThroughGpsbabel(path, format, progress);
    // The file was opened only to be named in the message.
    return failure(kTextNotATrackFile, file);
}

namespace {

// What the reading thread hands over: points in order, and the tracks begun and place marks met, each
// before the point of its index.
struct ReadBatch {
    // Every point of the batch in the order read.
    std::vector<ImportedPoint_S> points;
    // Track names with the index of the point each begins before.
    std::vector<std::pair<std::size_t, QString>> tracks;
    // Place marks with the index of the point each comes before.
    std::vector<std::pair<std::size_t, ImportedPlaceMark_S>> marks;
};

// The reading thread's side: batches of a few thousand points, at most a few of them waiting, so that
// memory stays bounded whatever the file's size.
class BatchQueue final : public TrackFileSink_V {
public:
    bool beginTrack(const QString &name) override
    {
        // The index is the current point count, so the track begins before the next point.
        // Returning !m_stopped lets the reader stop at once.
        m_filling.tracks.emplace_back(m_filling.points.size(), name);
        return !m_stopped;
    }
    bool addPoint(const ImportedPoint_S &point) override
    {
        m_filling.points.push_back(point);
        // Only a full batch of 8192 points is handed over, and handing over may block.
        return m_filling.points.size() < kBatchPoints || handOver();
    }
    bool addPlaceMark(const ImportedPlaceMark_S &mark) override
    {
        m_filling.marks.emplace_back(m_filling.points.size(), mark);
        return !m_stopped;
    }

    // The reading ended: what is left goes, and the taker hears there is no more.
    void close()
    {
        // Hands over the rest, even when empty. After a stop nothing is queued, and the taker
        // still learns that the reading is closed.
        handOver();
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }
    // The taking side stops the reading (cancelled, or the project failed).
    void stop()
    {
        // Drops the waiting batches and wakes both sides: a reader blocked in handOver returns
        // false, a taker returns Ended.
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_waiting.clear();
        m_changed.notify_all();
    }
    bool stopped() const { return m_stopped; }

    enum class Taken { Batch, NothingYet, Ended };
    // The next batch into `batch`, waiting at most `patience` for one: a file may run long without a point
    // (a large header, long descriptions), and the user must still see it move and be able to stop it.
    Taken take(ReadBatch &batch, std::chrono::milliseconds patience)
    {
        std::unique_lock lock(m_mutex);
        // Returns NothingYet after patience without a batch, so the caller can report progress and
        // still stop the reading.
        m_changed.wait_for(lock, patience, [this] { return !m_waiting.empty() || m_closed || m_stopped; });
        if (m_waiting.empty())
            return m_closed || m_stopped ? Taken::Ended : Taken::NothingYet;
        batch = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Wakes a reader that waits for room.
        m_changed.notify_all();
        return Taken::Batch;
    }

private:
    static constexpr std::size_t kBatchPoints = 8192;
    static constexpr std::size_t kBatchesWaiting = 4;

    bool handOver()
    {
        std::unique_lock lock(m_mutex);
        // Blocks while four batches wait, which bounds memory to about five batches.
        m_changed.wait(lock, [this] { return m_waiting.size() < kBatchesWaiting || m_stopped; });
        if (m_stopped)
            return false;
        m_waiting.push_back(std::move(m_filling));
        // A moved-from vector is left in an unspecified state, so the batch is reset explicitly.
        m_filling = {};
        m_changed.notify_all();
        return true;
    }

    ReadBatch m_filling;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ReadBatch> m_waiting;
    bool m_closed = false;
    // Atomic because stopped() and the sink methods read it on the reading thread without the
    // mutex.
    std::atomic<bool> m_stopped = false;
};

// Hands a batch on in its order; false when the sink stopped.
bool handOn(const ReadBatch &batch, TrackFileSink_V &sink)
{
    auto track = batch.tracks.begin();
    auto mark = batch.marks.begin();
    // i runs up to size inclusive, so tracks and marks recorded after the last point are handed on
    // too.
    for (std::size_t i = 0; i <= batch.points.size(); ++i) {
        for (; track != batch.tracks.end() && track->first == i; ++track) {
            if (!sink.beginTrack(track->second))
                return false;
        }
        for (; mark != batch.marks.end() && mark->first == i; ++mark) {
            if (!sink.addPlaceMark(mark->second))
                return false;
        }
        if (i < batch.points.size() && !sink.addPoint(batch.points[i]))
            return false;
    }
    return true;
}

// A GPX parsed on a thread of its own while this one adds what it gives: the parsing and the adding
// each take one core. The sink and the progress are called on this thread only.
TrackStream_S streamGpx(const QString &path, TrackFileSink_V &sink, const ImportProgressFn &progress)
{
    TrackStream_S stream;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        stream.error = importText(kTextCannotOpen).arg(QDir::toNativeSeparators(path));
        return stream;
    }
    BatchQueue queue;
    // Written by the reading thread and read here, hence atomic.
    std::atomic<int> percent = 0;
    // Runs on the reading thread: it only stores the percentage and tells the reader whether to
    // stop.
    const ImportProgressFn readProgress = [&](int read) {
        percent = read;
        return !queue.stopped();
    };
    TrackStream_S read;
    // read is written on the reading thread and read here only after join.
    std::thread reader([&] {
        read = GpxReader(file, queue, readProgress).read();
        queue.close();
    });
    bool cancelled = false;
    bool sinkStopped = false;
    for (;;) {
        ReadBatch batch;
        // With 100 ms of patience, progress is asked at least that often even when no batch comes.
        const BatchQueue::Taken taken = queue.take(batch, std::chrono::milliseconds(100));
        if (taken == BatchQueue::Taken::Ended)
            break;
        sinkStopped = taken == BatchQueue::Taken::Batch && !handOn(batch, sink);
        // Progress is asked after every batch and every empty wait, with the last percentage the
        // reader gave.
        cancelled = !sinkStopped && progress && !progress(percent);
        if (sinkStopped || cancelled) {
            // Stopping unblocks a reader waiting in handOver, and its next progress call returns
            // false.
            queue.stop();
            break;
        }
    }
    // The thread uses this function's locals by reference, so it must end before they go.
    reader.join();
    // A sink that stopped gets an empty result with no error.
    if (sinkStopped)
        return stream;
    if (cancelled) {
        stream.cancelled = true;
        return stream;
    }
    // The reader's own result carries any parse error.
    return read;
}

} // namespace

TrackStream_S StreamTrackFile(const QString &path, TrackFileSink_V &sink, const ImportProgressFn &progress)
{
    TrackStream_S stream;
    if (QFileInfo(path).suffix().toLower() == QLatin1String("gpx"))
        return streamGpx(path, sink, progress);
    // The other kinds are smaller by nature (a KMZ is bounded, an NMEA log is a day or two): read, then
    // handed on.
    const TrackFileRead_S read = ReadTrackFile(path, progress);
    // Non-GPX files are read whole and then handed to the sink.
    stream.error = read.error;
    stream.cancelled = read.cancelled;
    if (!read.contents)
        return stream;
    // Carries NMEA's skipped sentence count into the stream result.
    stream.skippedLines = read.contents->skippedLines;
    // A refusal by the sink ends the handing on, and no flag records it.
    handOn(*read.contents, sink);
    return stream;
}

QStringList TrackFileSuffixes()
{
    // The own suffixes first, then gpsbabel's.
    QStringList suffixes = ownSuffixes();
    for (const auto &[suffix, format] : kGpsbabelFormats)
        suffixes << QLatin1String(suffix);
    return suffixes;
}

QString TrackFileFilter()
{
    QStringList patterns;
    for (const QString &suffix : TrackFileSuffixes())
        patterns << QStringLiteral("*.") + suffix;
    // Built as "Track files (*.gpx *.kml ...)", with the translated label.
    return importText(kTextTrackFiles) + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

bool IsTrackFileName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Lowercased first, so "TRIP.GPX" counts.
    return ownSuffixes().contains(suffix) || !gpsbabelFormat(suffix).isEmpty();
}

namespace {

// Adds what a reader hands on to the project as it comes, through the logger's track assembly. A track's
// points without time are held until the track shows whether it has times at all: a timeless track is
// kept as one, stray timeless points of a timed track are left out.
class TrackAdder final : public TrackFileSink_V {
public:
    TrackAdder(ObjStore &store, QString fallbackName, TimeTicks now)
        : m_store(store), m_tracks(store), m_fallbackName(std::move(fallbackName)),
          m_now(now != 0 ? now : CurrentUtcTicks())
    {
    }

    bool beginTrack(const QString &name) override
    {
        // Closes the previous track's held points and breaks the assembly; a failure of either
        // stops the reader.
        if (!endTrack() || !m_tracks.breakTrack())
            return failed();
        m_name = name;
        m_timed = false;
        return true;
    }

    bool addPoint(const ImportedPoint_S &point) override
    {
        // Timeless points are held until the track shows a time. For untimed, untimed, timed, the
        // two held points are dropped, and every later timeless point is dropped at once.
        if (point.utc == 0) {
            if (m_timed)
                ++m_import.droppedTimelessPoints;
            else
                m_untimed.push_back(point);
            return true;
        }
        if (!m_timed) {
            m_timed = true;
            m_import.droppedTimelessPoints += static_cast<int>(m_untimed.size());
            m_untimed.clear();
        }
        // A speed the file does not give is worked out by the store from the way it adds.
        const double speed = point.speedKmh < 0 ? TimedFix_S::kSpeedFromWay : point.speedKmh;
        // Implausible times are counted but still added.
        if (implausible(point.utc, m_now))
            ++m_import.implausibleTimes;
        if (m_tracks.addFix(point.utc, point.position, speed) == TrackAssembler::Added::Failed)
            return failed();
        ++m_import.points;
        return true;
    }

    bool addPlaceMark(const ImportedPlaceMark_S &mark) override
    {
        // The place mark goes into the store's place mark category on its global map.
        POI *made = m_store.createPOI(mark.name, 0, 0, mark.position, m_store.placeMarkCategory(), m_store.globalMap());
        if (made == nullptr)
            return failed();
        m_marks.push_back(made);
        if (!mark.description.isEmpty())
            m_store.setMemo(made, mark.description);
        return true;
    }

    // What was added; all of it taken out again when the project failed.
    TrackImport_S finish()
    {
        // Any failure, earlier or now, removes everything that was added; otherwise the last track
        // is closed and the assembly finished.
        if (m_failed || !endTrack() || !m_tracks.finish()) {
            undo();
            return m_import;
        }
        m_import.tracks = m_tracks.newTracks();
        m_import.placeMarks = static_cast<int>(m_marks.size());
        return m_import;
    }

    // Takes out everything added so far.
    void undo()
    {
        (void)m_tracks.finish();
        // The assembly is finished first so newTracks lists every track to delete.
        for (Line *line : m_tracks.newTracks())
            m_store.deleteLine(line);
        for (POI *mark : m_marks)
            m_store.deleteObject(mark);
        // The failed flag survives the reset, so the caller can tell a project that could not be
        // written.
        const bool failedToWrite = m_failed;
        m_import = {};
        m_import.failed = failedToWrite;
    }

    bool hasFailed() const { return m_failed; }

private:
    // The track's held points, when it had no time at all, become a timeless track.
    bool endTrack()
    {
        if (!m_timed && !m_untimed.empty()) {
            // Unnamed timeless tracks take the fallback name.
            const QString name = m_name.isEmpty() ? m_fallbackName : m_name;
            for (const ImportedPoint_S &point : m_untimed) {
                if (m_tracks.addTimelessPoint(name, point.position) == TrackAssembler::Added::Failed)
                    return failed();
            }
            ++m_import.timelessTracks;
            m_import.points += static_cast<int>(m_untimed.size());
        }
        m_untimed.clear();
        return true;
    }

    bool failed()
    {
        // Records the failure and returns false, which tells a reader to stop.
        m_failed = true;
        return false;
    }

    ObjStore &m_store;
    TrackAssembler m_tracks;
    QString m_fallbackName;
    TimeTicks m_now;
    TrackImport_S m_import;
    std::vector<POI *> m_marks;
    QString m_name;
    bool m_timed = false;
    std::vector<ImportedPoint_S> m_untimed;
    bool m_failed = false;
};

} // namespace

TrackImport_S AddTrackFile(ObjStore &store, const TrackFile_S &contents, const QString &fallbackName, TimeTicks now)
{
    TrackAdder adder(store, fallbackName, now);
    handOn(contents, adder);
    TrackImport_S import = adder.finish();
    import.skippedLines = contents.skippedLines;
    return import;
}

TrackImport_S ImportTrackFile(ObjStore &store, const QString &path, const QString &fallbackName,
                              const ImportProgressFn &progress, TimeTicks now)
{
    TrackAdder adder(store, fallbackName, now);
    const TrackStream_S stream = StreamTrackFile(path, adder, progress);
    if (!adder.hasFailed() && (stream.cancelled || !stream.error.isEmpty())) {
        adder.undo();
        TrackImport_S import;
        import.error = stream.error;
        import.cancelled = stream.cancelled;
        return import;
    }
    TrackImport_S import = adder.finish();
    import.skippedLines = stream.skippedLines;
    return import;
}

QStringList TrackImportNotes(const TrackImport_S &import)
{
    QStringList notes{importText(kTextImported).arg(import.tracks.size()).arg(import.points).arg(import.placeMarks)};
    if (import.timelessTracks > 0)
        notes << importText(kTextTimeless).arg(import.timelessTracks);
    if (import.droppedTimelessPoints > 0)
        notes << importText(kTextDroppedTimeless).arg(import.droppedTimelessPoints);
    if (import.implausibleTimes > 0)
        notes << importText(kTextImplausibleTimes).arg(import.implausibleTimes);
    if (import.skippedLines > 0)
        notes << importText(kTextSkippedSentences).arg(import.skippedLines);
    return notes;
}

QString TrackImportFailure(const QString &fileName)
{
    return importText(kTextProjectNotWritten).arg(fileName);
}

void RegisterTrackImportTexts()
{
    RegisterUiTexts(kImportTexts);
}

} // namespace pictrail
