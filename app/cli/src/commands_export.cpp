/*
 * Carries out the three export commands. Each turns the output path from the command line into an
 * absolute path before opening the project, then writes inside OnProject's callback with the flag
 * false. The KMZ and track exports go through the document's own export, which is given no path;
 * the path is queued on the terminal ui instead. The map page is written directly, either as a
 * legacy page or as a folder built with WriteMapFolder.
 */
#include "commands.h"

#include "cli_args.h"

#include "core/app_folders.h"
#include "core/output_file.h"
#include "mapview/map_folder.h"

#include <QDir>
#include <QFileInfo>

namespace pictrail::cli {

int ExportKmz(Context &context, const CommandArgs &args)
{
    const QString file = QFileInfo(args.arguments[1]).absoluteFilePath();
    return OnProject(context, args, false, [&](Workbench &bench) {
        // Queued before the export runs, because the document's export takes no path argument.
        context.ui.queueSaveFile(file);
        const int code = OutcomeCode(bench.doc().OnExportKmz());
        // Success is announced only when the file now exists; the count given is of all the
        // project's photos.
        if (code == kExitOk && QFileInfo::exists(file))
            PrintOut(QStringLiteral("Wrote %1 (%2 photo(s))").arg(file).arg(bench.photos().count()));
        return code;
    });
}

int ExportTracks(Context &context, const CommandArgs &args)
{
    if (args.hasValue("tracks")) {
        QString error;
        const std::optional<TrackChoice_S> choice = ParseTrackChoice(args.value("tracks"), &error);
        if (!choice)
            return UsageError(error, "export-tracks");
        // The choice is parsed and stored on the ui before the project opens, so a malformed
        // --tracks is a usage error and the project is never opened.
        context.ui.setTrackChoice(*choice);
    }
    const QString file = QFileInfo(args.arguments[1]).absoluteFilePath();
    return OnProject(context, args, false, [&](Workbench &bench) {
        // No live Line objects means no tracks. This is reported as a failure before any file is
        // queued.
        if (bench.store().liveObjects<Line>().empty()) {
            context.ui.showMessage(QStringLiteral("the project has no tracks to export"), MessageKind::Error);
            return kExitFailed;
        }
        context.ui.queueSaveFile(file);
        const int code = OutcomeCode(bench.doc().OnExportTracks());
        if (code == kExitOk && QFileInfo::exists(file))
            PrintOut(QStringLiteral("Wrote %1").arg(file));
        return code;
    });
}

int MapPage(Context &context, const CommandArgs &args)
{
    QString why;
    // ResolveOutputFile returns an empty path, with its reason in why, when the target cannot be
    // used.
    const QString file = ResolveOutputFile(QFileInfo(args.arguments[1]).absoluteFilePath(), &why);
    if (file.isEmpty())
        return UsageError(why, "map-page");
    return OnProject(context, args, false, [&](Workbench &bench) {
        const QString data = QDir(ShippedDataDir()).absolutePath();
        MapPageInput_S settings = MapPageSettingsFromOptions();
        if (args.has("legacy")) {
            // The legacy page gets the shipped data folder with a trailing slash and no photo work
            // folder.
            settings.programFolder = data + u'/';
            settings.photoWorkFolder.clear();
            if (!MapPageWriter(MapService::Legacy).generate(&bench.store(), file, settings)) {
                context.ui.showMessage(QStringLiteral("cannot write %1").arg(file), MessageKind::Error);
                return kExitFailed;
            }
            PrintOut(QStringLiteral("Wrote %1 (the legacy page)").arg(file));
            return kExitOk;
        }
        MapFolderReport_S report;
        if (!WriteMapFolder(bench.store(), file, data, settings, report, &why)) {
            context.ui.showMessage(why, MessageKind::Error);
            return kExitFailed;
        }
        // Unreadable photos do not fail the command: they are named in a warning and the page is
        // still reported as written.
        if (!report.unreadable.isEmpty())
            context.ui.showMessage(QStringLiteral("photos that could not be read show an empty frame: %1")
                                       .arg(report.unreadable.join(QStringLiteral(", "))),
                                   MessageKind::Warning);
        PrintOut(QStringLiteral("Wrote %1 with %2 photo(s); open it in a browser, or copy its folder anywhere")
                     .arg(file)
                     .arg(report.photos));
        return kExitOk;
    });
}

} // namespace pictrail::cli
