#include "commands.h"

#include "cli_args.h"

#include <QFileInfo>

namespace pictrail::cli {

int ExportKmz(Context &context, const CommandArgs &args)
{
    const QString file = QFileInfo(args.arguments[1]).absoluteFilePath();
    return OnProject(context, args, false, [&](Workbench &bench) {
        context.ui.queueSaveFile(file);
        const int code = OutcomeCode(bench.doc().OnExportKmz());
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
        context.ui.setTrackChoice(*choice);
    }
    const QString file = QFileInfo(args.arguments[1]).absoluteFilePath();
    return OnProject(context, args, false, [&](Workbench &bench) {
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

} // namespace pictrail::cli
