/*
 * Commands on a project's photos: adding them, matching them to tracks, importing tracks, writing
 * GPS positions into the files, restoring original tags and shifting capture times. Most check
 * their arguments before the project opens, then run the document's own command inside OnProject
 * and print counts taken before and after it. matchRuleFrom builds the matching rule from the
 * options and the command's flags, storing it back when a flag changed it. listGpsWrites shows
 * what a write would change, photo by photo, without writing.
 */
#include "commands.h"

#include "cli_args.h"
#include "command_table.h"

#include "photo/match_evidence.h"
#include "store/settings.h"

#include <QFileInfo>

#include <algorithm>

namespace pictrail::cli {

namespace {

// The matching rule of the options, changed by the command's options (checked by the command line
// already). A rule given is kept in the options: the project's photos stay placed by it when they are
// matched again, and what 'info' says of them stays true.
MatchRule_S matchRuleFrom(const CommandArgs &args)
{
    // Starts from the stored options, so a flag not given keeps its stored value.
    MatchRule_S rule{static_cast<MatchMethod>(GetPhotoMatchMethod()), GetInterpolationMaxGap(),
                     GetInterpolationBeyondEnd()};
    if (args.hasValue("method")) {
        const std::vector<std::string> &names = MatchMethodNames();
        const auto named = std::find(names.begin(), names.end(), args.value("method").toStdString());
        // The name's index in MatchMethodNames becomes the method: the second name gives
        // MatchMethod 1.
        rule.method = static_cast<MatchMethod>(named - names.begin());
    }
    if (args.hasValue("max-gap"))
        rule.maxGapSeconds = args.value("max-gap").toInt();
    if (args.hasValue("beyond-end"))
        rule.beyondEndSeconds = args.value("beyond-end").toInt();
    // All three values are stored together whenever any flag is given, so the stored rule always
    // equals the one returned.
    if (args.hasValue("method") || args.hasValue("max-gap") || args.hasValue("beyond-end")) {
        SetPhotoMatchMethod(static_cast<int>(rule.method));
        SetInterpolationMaxGap(rule.maxGapSeconds);
        SetInterpolationBeyondEnd(rule.beyondEndSeconds);
    }
    return rule;
}

} // namespace

int AddPhotos(Context &context, const CommandArgs &args)
{
    QStringList files;
    QStringList folders;
    // Argument 0 is skipped; every other argument must exist.
    for (const QString &path : args.arguments.mid(1)) {
        const QFileInfo info(path);
        // A missing path stops the command before the project opens, so nothing is added.
        if (!info.exists()) {
            PrintError(QStringLiteral("error: there is no file or folder '%1'").arg(path));
            return kExitUsage;
        }
        (info.isDir() ? folders : files) << info.absoluteFilePath();
    }
    const MatchRule_S rule = matchRuleFrom(args);
    return OnProject(context, args, true, [&](Workbench &bench) {
        // The rule is set before adding, so the new photos are matched by it.
        bench.photos().setMatchRule(rule);
        const int before = bench.photos().count();
        int code = kExitOk;
        // Folders are queued and added one at a time; the first one that fails ends the command
        // without the summary.
        for (const QString &folder : folders) {
            context.ui.queueFolder(folder);
            code = OutcomeCode(bench.doc().OnAddPhotosFromFolder());
            if (code != kExitOk)
                return code;
        }
        if (!files.isEmpty()) {
            context.ui.queueOpenFiles(files);
            // All files go in one call; its code is returned after the summary.
            code = OutcomeCode(bench.doc().OnAddPhotosFromFiles());
        }
        // New photos are the count after minus the count before.
        PrintOut(QStringLiteral("Added %1 photo(s); %2 of %3 matched to tracks")
                     .arg(bench.photos().count() - before)
                     .arg(MatchedCount(bench.photos()))
                     .arg(bench.photos().count()));
        return code;
    });
}

int Match(Context &context, const CommandArgs &args)
{
    const MatchRule_S rule = matchRuleFrom(args);
    return OnProject(context, args, true, [&](Workbench &bench) {
        bench.photos().setMatchRule(rule);
        // Every photo is matched again with the rule; the change notice and modified flag mark the
        // project as edited.
        bench.photos().MatchPhotos();
        ChangeNotifier::Instance().Notify(bench.doc().listenerId(), kChangeObjectsEdited, kObjectChanged);
        bench.doc().SetModifiedFlag(true);
        PrintOut(QStringLiteral("%1 of %2 photo(s) matched to tracks; %3 with a position to write")
                     .arg(MatchedCount(bench.photos()))
                     .arg(bench.photos().count())
                     .arg(PendingCount(bench.photos())));
        return kExitOk;
    });
}

int ImportTracks(Context &context, const CommandArgs &args)
{
    QStringList files;
    for (const QString &file : args.arguments.mid(1))
        files << QFileInfo(file).absoluteFilePath();
    return OnProject(context, args, true, [&](Workbench &bench) {
        // The number of new tracks is the live track count after the import minus this one.
        const std::size_t before = bench.store().liveObjects<Line>().size();
        const int code = OutcomeCode(bench.doc().ImportTrackFiles(files));
        PrintOut(QStringLiteral("%1 track(s) added; %2 of %3 photo(s) matched to tracks")
                     .arg(bench.store().liveObjects<Line>().size() - before)
                     .arg(MatchedCount(bench.photos()))
                     .arg(bench.photos().count()));
        return code;
    });
}

namespace {

// Altitude has one decimal at hundredths precision and none otherwise: 123.46 gives "123.5 m" or
// "123 m".
QString positionText(const GeoPos_S &position, GpsPrecision precision)
{
    return QStringLiteral("%1, %2, %3 m")
        .arg(DegreesText(position.latitude), DegreesText(position.longitude))
        .arg(position.altitude, 0, 'f', precision == GpsPrecision::Hundredths ? 1 : 0);
}

// What a write would do, photo by photo.
int listGpsWrites(const CPhotoManager &photos)
{
    // Only photos the write would change have a plan, so the first count can be below the second.
    const std::vector<GpsWritePlan_S> plans = photos.PlanGpsWrites();
    const GpsPrecision precision = photos.gpsPrecision();
    PrintOut(QStringLiteral("A write would change %1 of %2 photo(s), %3; nothing was written:")
                 .arg(plans.size())
                 .arg(photos.count())
                 .arg(precision == GpsPrecision::Hundredths
                          ? QStringLiteral("in hundredths of a second and decimetres with a complete GPS record")
                          : QStringLiteral("in whole arc seconds and metres")));
    std::vector<QStringList> rows;
    for (const GpsWritePlan_S &plan : plans) {
        const CPhoto &photo = *plan.photo;
        // The photo's 1-based place in the project list, the same numbering as the info table.
        const auto number = std::find_if(photos.photos().begin(), photos.photos().end(),
                                         [&](const auto &each) { return each.get() == &photo; }) -
                            photos.photos().begin() + 1;
        QString match = MatchEvidenceLine(photo.match);
        // A photo whose file changed since it was added shows why it is left alone in place of its
        // match evidence.
        if (plan.changedSinceAdded)
            match = QStringLiteral("left alone: the file changed since it was added");
        rows.push_back({QString::number(number), photo.name,
                        plan.inFile ? positionText(*plan.inFile, GpsPrecision::Hundredths) : QStringLiteral("\u2014"),
                        positionText(plan.toWrite, precision),
                        IsoUtc(plan.fixTime), match});
    }
    PrintTable({"#", "Photo", "In the file now", "To write", "GPS time (UTC)", "Match"}, rows);
    return kExitOk;
}

} // namespace

int WriteGps(Context &context, const CommandArgs &args)
{
    // The precision is checked and stored as an option before the project opens: hundredths stores
    // 1, whole stores 0.
    if (args.hasValue("precision")) {
        const QString precision = args.value("precision");
        if (precision != QLatin1String("whole") && precision != QLatin1String("hundredths"))
            return UsageError(QStringLiteral("--precision takes whole or hundredths, not '%1'").arg(precision),
                              "write-gps");
        SetGpsWritePrecision(precision == QLatin1String("hundredths") ? 1 : 0);
    }
    const bool dryRun = args.has("dry-run");
    // A dry run passes false to OnProject.
    return OnProject(context, args, !dryRun, [&](Workbench &bench) {
        // Counted before the write: with 5 pending and 1 still pending after, the report says 4 of
        // 5.
        const int pending = PendingCount(bench.photos());
        if (bench.photos().count() == 0) {
            PrintOut(QStringLiteral("The project has no photos."));
            return kExitOk;
        }
        if (dryRun)
            return listGpsWrites(bench.photos());
        const int code = OutcomeCode(bench.doc().OnWriteGps());
        PrintOut(QStringLiteral("Wrote GPS into %1 of %2 photo(s) with a new position")
                     .arg(pending - PendingCount(bench.photos()))
                     .arg(pending));
        return code;
    });
}

int Restore(Context &context, const CommandArgs &args)
{
    // By default every photo is chosen.
    std::optional<TrackChoice_S> choice = TrackChoice_S{true, {}};
    QString error;
    // The parsed choice replaces the default; a choice that does not parse is a usage error.
    if (args.hasValue("photos") && !(choice = ParseTrackChoice(args.value("photos"), &error)))
        return UsageError(error, "restore");
    return OnProject(context, args, true, [&](Workbench &bench) {
        const auto &photos = bench.photos().photos();
        // One tick per photo, in list order; when TicksFor gives none, its error is shown and the
        // command fails.
        const std::optional<std::vector<bool>> ticks = TicksFor(*choice, photos.size(), &error);
        if (!ticks) {
            context.ui.showMessage(error, MessageKind::Error);
            return kExitFailed;
        }
        std::vector<CPhoto *> chosen;
        for (std::size_t i = 0; i < photos.size(); ++i) {
            // All: the photos with kept tags; numbers named: those, each told why when it cannot be.
            if ((*ticks)[i] && (!choice->all || bench.photos().hasOriginalTags(*photos[i])))
                chosen.push_back(photos[i].get());
        }
        // With nothing to restore, a note is printed and the command still succeeds.
        if (chosen.empty()) {
            PrintOut(NoOriginalTagsText());
            return kExitOk;
        }
        const int code = OutcomeCode(bench.doc().RestoreOriginalTags(chosen));
        if (code == kExitOk)
            PrintOut(RestoreReportText({static_cast<int>(chosen.size()), {}}, chosen.size()));
        return code;
    });
}

int ShiftTime(Context &context, const CommandArgs &args)
{
    QString error;
    // Argument 1 is the shift text, also repeated as given in the report.
    const QString shiftText = args.arguments[1];
    const std::optional<PhotoTimeShift_S> shift = ParseTimeShift(shiftText, &error);
    if (!shift)
        return UsageError(error, "shift-time");
    // With --camera the shift goes to ShiftCameraTime, and this command does nothing further.
    if (args.hasValue("camera"))
        return ShiftCameraTime(context, args, *shift);
    // The shift is handed to the UI before the document's command runs, so that command takes it
    // from there.
    context.ui.setTimeShift(*shift);
    return OnProject(context, args, true, [&](Workbench &bench) {
        if (bench.photos().count() == 0) {
            PrintOut(QStringLiteral("The project has no photos."));
            return kExitOk;
        }
        const int code = OutcomeCode(bench.doc().OnShiftPhotoTime());
        // A failure after some files were shifted still prints the report, then returns the
        // failure code.
        if (code != kExitOk && bench.photos().shiftedFiles() == 0)
            return code; // refused: the reason is told, nothing changed
        PrintOut(QStringLiteral("Shifted %1 of %2 photo(s) by %3 and rewrote their capture times in the files; "
                                "%4 matched to tracks")
                     .arg(bench.photos().shiftedFiles())
                     .arg(bench.photos().count())
                     .arg(shiftText)
                     .arg(MatchedCount(bench.photos())));
        return code;
    });
}

} // namespace pictrail::cli
