/*
 * Prints a project's tracks, photos and place marks, either as one indented JSON document or as
 * plain text and tables. Info opens the project through OnProject, takes the live Line and POI
 * objects from the store and the photo list from the workbench, and builds each output list in one
 * pass over them. matchJson turns one photo's match into a JSON object, and adds point distances
 * only for the match kinds that carry them.
 */
#include "commands.h"

#include "flickr/flickr_upload.h"

#include "logger/track_rows.h"
#include "photo/match_evidence.h"
#include "store/settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace pictrail::cli {

namespace {

// Builds the "match" object of one photo for the JSON output; every time in it is a tick count
// turned into seconds.
QJsonObject matchJson(const PhotoMatch_S &match)
{
    // Divides as a double, so fractions of a second survive: one and a half times kTicksPerSecond
    // ticks gives 1.5, not 1.
    const auto seconds = [](std::int64_t ticks) { return static_cast<double>(ticks) / kTicksPerSecond; };
    QJsonObject json{{"how", MatchHowKey(match.how)},
                     {"evidence", MatchEvidenceLine(match)},
                     {"clockOffsetSeconds", seconds(match.clockOffset)},
                     {"daylightSavingApplied", match.daylightSavingApplied},
                     {"inSummerTime", match.inSummerTime}};
    // None of the six listed kinds gets secondsToPoint; any other kind gets it from toPoint, so a
    // reader must not expect the key on every match.
    if (match.how != MatchHow::NotMatched && match.how != MatchHow::Kept && match.how != MatchHow::OwnGps &&
        match.how != MatchHow::NoCaptureTime && match.how != MatchHow::NoTrack && match.how != MatchHow::Missing)
        json.insert("secondsToPoint", seconds(match.toPoint));
    // Only an interpolated match reports toLaterPoint; for every other kind the key is absent.
    if (match.how == MatchHow::Interpolated)
        json.insert("secondsToLaterPoint", seconds(match.toLaterPoint));
    return json;
}

} // namespace

int Info(Context &context, const CommandArgs &args)
{
    // Reading only: nothing is saved.
    return OnProject(context, args, false, [&](Workbench &bench) {
        ObjStore &store = bench.store();
        // Both lists are taken once and serve either output, so the JSON and the text report the
        // same tracks and place marks.
        const std::vector<Line *> tracks = store.liveObjects<Line>();
        const std::vector<POI *> placeMarks = store.liveObjects<POI>();
        // With --json, only the JSON document is printed, and the function returns before any text
        // output.
        if (args.has("json")) {
            QJsonArray trackList;
            for (Line *track : tracks) {
                // Each row is computed with the display zone bias and distance unit from the
                // options; start and end are still written as UTC ISO text.
                const TrackRow_S row = TrackRowOf(store, track, DisplayZoneBias(), GetDistanceUnit());
                trackList.append(QJsonObject{{"name", row.name},
                                             {"start", IsoUtc(row.start)},
                                             {"end", IsoUtc(row.end)},
                                             {"durationSeconds", static_cast<qint64>(row.durationSeconds)},
                                             {"lengthKm", row.lengthKm},
                                             {"points", static_cast<qint64>(row.pointCount)}});
            }
            QJsonArray photoList;
            for (const auto &photo : bench.photos().photos()) {
                // captureTime is written as local ISO text, unlike the tracks' UTC times;
                // "matched" is whether the match placed the photo.
                QJsonObject entry{{"file", photo->name},
                                  {"path", photo->path},
                                  {"missing", photo->missing},
                                  {"captureTime", IsoLocal(photo->captureTime)},
                                  {"matched", photo->match.placed()},
                                  {"positionPending", photo->positionDirty},
                                  {"camera", photo->camera().displayName()},
                                  {"match", matchJson(photo->match)}};
                // flickrId is added only when UploadedPhotoId finds one; otherwise the key is
                // absent.
                if (const std::optional<QString> uploaded = UploadedPhotoId(&bench.store(), *photo))
                    entry.insert("flickrId", *uploaded);
                // A photo without a position gets no latitude, longitude or altitude keys at all,
                // rather than zeros.
                if (photo->hasPosition) {
                    entry.insert("latitude", photo->latitude);
                    entry.insert("longitude", photo->longitude);
                    entry.insert("altitude", photo->altitude);
                }
                photoList.append(entry);
            }
            QJsonArray placeMarkList;
            for (POI *placeMark : placeMarks)
                placeMarkList.append(QJsonObject{{"name", placeMark->fName.str()},
                                                 {"latitude", placeMark->fRealLati},
                                                 {"longitude", placeMark->fRealLong},
                                                 {"altitude", placeMark->fAltitude}});
            const QJsonObject project{{"project", bench.projects().projectName()},
                                      {"folder", bench.projects().projectFolder()},
                                      {"tracks", trackList},
                                      {"photos", photoList},
                                      {"placeMarks", placeMarkList}};
            // trimmed drops the whitespace around the indented text before it is printed.
            PrintOut(QString::fromUtf8(QJsonDocument(project).toJson(QJsonDocument::Indented)).trimmed());
            return kExitOk;
        }
        // Text output: a header, the track list through PrintTracks, then a photo table and a
        // place mark table.
        PrintOut(
            QStringLiteral("Project '%1' (%2)").arg(bench.projects().projectName(), bench.projects().projectFolder()));
        PrintOut(QStringLiteral("Tracks: %1").arg(tracks.size()));
        PrintTracks(bench, tracks);
        PrintOut(QStringLiteral("Photos: %1").arg(bench.photos().count()));
        std::vector<QStringList> photoRows;
        for (const auto &photo : bench.photos().photos()) {
            // The first state that applies wins: a missing file beats a pending write, which beats
            // a position already in the file; otherwise the column is blank.
            const QString state = photo->missing          ? QStringLiteral("file missing")
                                  : photo->positionDirty  ? QStringLiteral("to write")
                                  : photo->positionInFile ? QStringLiteral("in the file")
                                                          : QString();
            // A photo without a capture time shows an em dash in place of date and time.
            const QString taken = photo->HasCaptureTime()
                                      ? photo->DisplayDate() + QLatin1Char(' ') + photo->DisplayTime()
                                      : QStringLiteral("\u2014");
            // The number is taken before the push, so the first row is 0 + 1 = 1 and the numbers
            // follow the project's photo order.
            photoRows.push_back({QString::number(photoRows.size() + 1), photo->name, taken,
                                 photo->hasPosition ? DegreesText(photo->latitude) : QString(),
                                 photo->hasPosition ? DegreesText(photo->longitude) : QString(),
                                 photo->hasPosition ? QString::number(photo->altitude, 'f', 1) : QString(), state,
                                 MatchEvidenceLine(photo->match)});
        }
        // A photo without a position has blank latitude, longitude and altitude cells.
        PrintTable({"#", "Photo", "Taken", "Latitude", "Longitude", "Altitude", "GPS", "Match"}, photoRows);
        PrintOut(QStringLiteral("Place marks: %1").arg(placeMarks.size()));
        std::vector<QStringList> markRows;
        // Place marks are listed in the order liveObjects returned them, altitude to one decimal.
        for (POI *placeMark : placeMarks)
            markRows.push_back({placeMark->fName.str(), DegreesText(placeMark->fRealLati), DegreesText(placeMark->fRealLong),
                                QString::number(placeMark->fAltitude, 'f', 1)});
        PrintTable({"Place mark", "Latitude", "Longitude", "Altitude"}, markRows);
        return kExitOk;
    });
}

} // namespace pictrail::cli
