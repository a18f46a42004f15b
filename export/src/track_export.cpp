/*
 * Turns tracks of the object store into GPX, NMEA or KML files, and ExportTracks picks the writer
 * from the file's extension. WriteGpx builds one GPX document in memory, with one trk per track
 * and one trkpt per point. It adds time and speed only when a point has a GPS record, and saves
 * the text behind a UTF-8 byte order mark. WriteNmea walks the tracks in start-time order and lets
 * NmeaText add an RMC, a GGA and a fixed GSA sentence for each timed point. Both writers build
 * their text with the small append helpers and save it whole in one call.
 */
#include "export/track_export.h"

#include "export/kml_writer.h"

#include "fixed_number.h"
#include "nmea_p.h"
#include "track_order.h"
#include "whole_file.h"
#include "xml_text.h"

#include <QFileInfo>

#include <cmath>

namespace pictrail {

namespace {

// Kilometres per hour in one knot. The RMC speed is fGPSSpeed divided by it, so 18.52 becomes 10
// knots.
constexpr double kKmhPerKnot = 1.852;

// The fixed opening of every document WriteGpx writes. The closing "</gpx>" is appended after the
// tracks.
constexpr const char *kGpxHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<gpx version=\"1.1\" creator=\"Korvane Inc. - https://pictrail.example.org\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns=\"http://www.topografix.com/GPX/1/1\""
    " xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd"
    " http://www.topografix.com/GPX/gpx_overlay/0/3 http://www.topografix.com/GPX/gpx_overlay/0/3/gpx_overlay.xsd"
    " http://www.topografix.com/GPX/gpx_modified/0/1 "
    "http://www.topografix.com/GPX/gpx_modified/0/1/gpx_modified.xsd\">";

// A complete GSA sentence, checksum included, appended unchanged after each point's RMC and GGA.
constexpr const char *kGsaLine = "$GPGSA,A,3,,,,,,,,,,,,,0.0,0.0,0.0*32\n";

void appendFixed(std::string &out, double value)
{
    // Fixed notation of the largest double runs past 300 digits, so 400 characters hold any value.
    char text[400];
    out.append(text, formatFixed6(text, text + sizeof text, value));
}

// Digits padded on the left with zeros to `width` ("%0*d" and "%0*.0f" for what is never negative).
void appendZeroPadded(std::string &out, const char *digits, const char *end, int width)
{
    // Adds one zero per missing digit, so "7" at width 2 reads "07". A text already as wide or
    // wider, such as "123" at width 2, is appended unchanged.
    for (auto length = end - digits; length < width; ++length)
        out += '0';
    out.append(digits, end);
}

void appendPadded(std::string &out, int value, int width)
{
    char text[16];
    // to_chars writes no terminator, and the returned end pointer marks the digits.
    appendZeroPadded(out, text, std::to_chars(text, text + sizeof text, value).ptr, width);
}

// Whole degrees stay a double, so that a damaged position far outside the globe still prints
// instead of overflowing an int.
void appendPaddedDegrees(std::string &out, double degrees, int width)
{
    char text[400];
    // Printed with no decimals, so 8 at width 3 reads "008" and 25 at width 2 reads "25".
    appendZeroPadded(out, text, std::to_chars(text, text + sizeof text, degrees, std::chars_format::fixed, 0).ptr,
                     width);
}

CalendarTime_S utcOf(const GPSLog &record)
{
    return CalendarFromTicks(record.utc());
}

// Writes one trkpt: position and elevation always, time and speed only when record is not null,
// and a desc that repeats the numbers as text.
void appendGpxPoint(std::string &out, const WP &point, const GPSLog *record)
{
    out += "<trkpt lat=\"";
    appendFixed(out, point.fLatitude);
    out += "\" lon=\"";
    appendFixed(out, point.fLongitude);
    out += "\"><ele>";
    appendFixed(out, point.fAltitude);
    out += "</ele>";
    if (record != nullptr) {
        const CalendarTime_S utc = utcOf(*record);
        // Written as year-month-dayThour:minute:second with a Z suffix, each field zero padded.
        out += "<time>";
        appendPadded(out, utc.year, 4);
        out += '-';
        appendPadded(out, utc.month, 2);
        out += '-';
        appendPadded(out, utc.day, 2);
        out += 'T';
        appendPadded(out, utc.hour, 2);
        out += ':';
        appendPadded(out, utc.minute, 2);
        out += ':';
        appendPadded(out, utc.second, 2);
        out += "Z</time>";
    }
    out += "<desc>lat.=";
    appendFixed(out, point.fLatitude);
    out += ", lon.=";
    appendFixed(out, point.fLongitude);
    out += ", Alt.=";
    appendFixed(out, point.fAltitude);
    if (record != nullptr) {
        out += "m. Speed=";
        // The same fGPSSpeed value goes both into the description and into the speed element.
        appendFixed(out, record->fGPSSpeed);
        out += "m/h.</desc><speed>";
        appendFixed(out, record->fGPSSpeed);
        out += "</speed></trkpt>";
    } else {
        out += "m.</desc></trkpt>";
    }
}

// Degrees and minutes with four decimals. Minutes that round up to 60 carry into the degrees,
// so 25.99999999 reads 2600.0000 and never the impossible 2560.0000.
void appendNmeaAngle(std::string &out, double value, int degreeDigits, char positive, char negative)
{
    // Worked through for latitude 25.5: degrees 25, minutes 30.0000, giving "2530.0000,N". For
    // longitude 8.05 with three degree digits: "008", then "3.0000" becomes "03.0000", giving
    // "00803.0000,E".
    const double magnitude = std::fabs(value);
    double degrees = std::trunc(magnitude);
    char minutes[400];
    char *end =
        std::to_chars(minutes, minutes + sizeof minutes, (magnitude - degrees) * 60.0, std::chars_format::fixed, 4).ptr;
    std::string_view minutesText(minutes, static_cast<std::size_t>(end - minutes));
    // Four-decimal rounding can turn 59.99999 into "60.0000". The carry moves that minute into the
    // degrees.
    if (minutesText.starts_with("60.")) {
        degrees += 1.0;
        minutesText = "0.0000";
    }
    appendPaddedDegrees(out, degrees, degreeDigits);
    // A single integer digit of minutes gets a leading zero, so the minutes always take two
    // places.
    if (minutesText.find('.') == 1)
        out += '0';
    out += minutesText;
    out += ',';
    // The sign picks the hemisphere letter; zero counts as positive.
    out += value >= 0 ? positive : negative;
}

// The fix time as hhmmss, with no fraction.
void appendHhmmss(std::string &out, const CalendarTime_S &utc)
{
    appendPadded(out, utc.hour, 2);
    appendPadded(out, utc.minute, 2);
    appendPadded(out, utc.second, 2);
}

// The sentences of the timed points; the buffers are kept from point to point.
class NmeaText {
public:
    // Adds the RMC, GGA and GSA sentences for one timed point. The course is the bearing from
    // previous to this point, and 0.0 when previous is null, which happens at each track's first
    // point.
    void addPoint(const WP &point, const GPSLog &record, const WP *previous)
    {
        const CalendarTime_S utc = utcOf(record);
        const GeoPos_S here{point.fLongitude, point.fLatitude, point.fAltitude};
        const double course =
            previous != nullptr ? GeoBearingDeg({previous->fLongitude, previous->fLatitude, previous->fAltitude}, here)
                                : 0.0;
        // The position reads the same in both sentences.
        m_position.clear();
        appendNmeaLatitude(m_position, point.fLatitude);
        m_position += ',';
        appendNmeaLongitude(m_position, point.fLongitude);

        // RMC fields in order: time, status A, position, speed in knots, course, date as ddmmyy,
        // then empty magnetic variation.
        m_body = "GPRMC,";
        appendHhmmss(m_body, utc);
        m_body += ",A,";
        m_body += m_position;
        m_body += ',';
        // Converts fGPSSpeed from kilometres per hour to knots.
        appendFixed(m_body, record.fGPSSpeed / kKmhPerKnot);
        m_body += ',';
        appendFixed(m_body, course);
        m_body += ',';
        appendPadded(m_body, utc.day, 2);
        appendPadded(m_body, utc.month, 2);
        // The two-digit year; the remainder keeps it two digits in any century.
        appendPadded(m_body, utc.year % 100, 2);
        m_body += ",,";
        appendNmeaSentence(m_text, m_body);

        // GGA fields: time, position, fix quality 1, a zero satellite count and dilution, and the
        // altitude in metres.
        m_body = "GPGGA,";
        appendHhmmss(m_body, utc);
        m_body += ',';
        m_body += m_position;
        m_body += ",1,00,0.0,";
        appendFixed(m_body, point.fAltitude);
        m_body += ",M,0.0,M,,";
        appendNmeaSentence(m_text, m_body);

        // Appended once per point, after the point's own two sentences.
        m_text += kGsaLine;
    }

    const std::string &text() const { return m_text; }

private:
    // All sentences so far. m_body and m_position are only scratch space, reused so their capacity
    // carries over from point to point.
    std::string m_text;
    std::string m_body;
    std::string m_position;
};

bool saveText(const QString &file, const std::string &text)
{
    // Saves the whole string in one call, with no byte order mark.
    return saveWholeFile(file, {QByteArrayView(text.data(), static_cast<qsizetype>(text.size()))});
}

bool writeTracksKml(ObjStore &store, const std::vector<Line *> &tracks, const QString &file)
{
    // Reorders the arguments so WriteTracksKml fits the function type of the kTrackFormats table.
    return WriteTracksKml(store, file, tracks);
}

// The track formats by the extension that chooses them.
struct TrackFormat {
    const char *extension;
    bool (*write)(ObjStore &store, const std::vector<Line *> &tracks, const QString &file);
};

// ExportTracks tries these in order. The first extension that matches, ignoring case, chooses the
// writer.
constexpr TrackFormat kTrackFormats[] = {
    {"gpx", WriteGpx},
    {"nmea", WriteNmea},
    {"kml", writeTracksKml},
};

} // namespace

// The checksum is the exclusive-or of the body's bytes. For the body "AB", 0x41 ^ 0x42 = 0x03, and
// the sentence ends in "*03".
void appendNmeaSentence(std::string &out, std::string_view body)
{
    unsigned checksum = 0;
    for (const char c : body)
        checksum ^= static_cast<unsigned char>(c);
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '$';
    out += body;
    out += '*';
    // The high nibble goes first, so the two digits always read in order.
    out += kHex[(checksum >> 4) & 0xF];
    out += kHex[checksum & 0xF];
    out += '\n';
}

void appendNmeaLatitude(std::string &out, double latitude)
{
    appendNmeaAngle(out, latitude, 2, 'N', 'S');
}

void appendNmeaLongitude(std::string &out, double longitude)
{
    appendNmeaAngle(out, longitude, 3, 'E', 'W');
}

// Returns false without writing when the list is empty. Otherwise the result of saving the file.
bool WriteGpx(ObjStore &store, const std::vector<Line *> &tracks, const QString &file)
{
    if (tracks.empty())
        return false;
    std::string gpx = kGpxHeader;
    for (Line *track : tracks) {
        // Null entries are skipped. A list holding only nulls still writes a GPX with no tracks.
        if (track == nullptr)
            continue;
        gpx += "<trk><name>";
        // Track names are escaped, so markup characters in a name cannot break the XML.
        gpx += xmlEscaped(track->fName.str()).toStdString();
        gpx += "</name><trkseg>";
        for (const WP *point : store.points(track))
            appendGpxPoint(gpx, *point, store.gpsRecordOf(point));
        gpx += "</trkseg></trk>";
    }
    gpx += "</gpx>";
    return saveWholeFile(file, {kUtf8Bom, QByteArrayView(gpx.data(), static_cast<qsizetype>(gpx.size()))});
}

bool WriteNmea(ObjStore &store, const std::vector<Line *> &tracks, const QString &file)
{
    if (tracks.empty())
        return false;
    NmeaText nmea;
    // Tracks are walked in start-time order, so the sentences of a file run forward in time.
    for (Line *track : TracksByStartTime(store, tracks)) {
        // Reset for each track, so no course is taken across two tracks.
        const WP *previous = nullptr;
        for (const WP *point : store.points(track)) {
            // An untimed point gives no sentences but is still where the next course starts.
            if (const GPSLog *record = store.gpsRecordOf(point))
                nmea.addPoint(*point, *record, previous);
            previous = point;
        }
    }
    return saveText(file, nmea.text());
}

bool ExportTracks(ObjStore &store, const std::vector<Line *> &tracks, const QString &file)
{
    // "trip.GPX" is a GPX file as much as "trip.gpx".
    const QString extension = QFileInfo(file).suffix();
    // A file with no extension, or an extension in no table entry, returns false without writing.
    for (const TrackFormat &format : kTrackFormats) {
        if (extension.compare(QLatin1String(format.extension), Qt::CaseInsensitive) == 0)
            return format.write(store, tracks, file);
    }
    return false;
}

} // namespace pictrail
