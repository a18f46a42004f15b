/*
 * Commands that list, create, import, export and delete projects in the workspace. Each one builds
 * a Workbench and stops with setUp's code when that is not kExitOk, then works through the project
 * manager and the workbench's command object, and ends with bench.finish where its code needs one.
 * ProjectImport installs a project-manager handler and runs the document's import command, which
 * calls that handler to import the queued archives.
 */
#include "commands.h"

#include "core/ui_text.h"

#include <QFileInfo>

namespace pictrail::cli {

int ProjectList(Context &context, const CommandArgs &)
{
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    // Project names are printed one per line, after a note with the workspace and the count.
    const std::vector<ProjectMgr::ProjectEntry> projects = bench.projects().projectList();
    context.ui.note(
        QStringLiteral("Workspace %1: %2 project(s)").arg(bench.projects().workspace()).arg(projects.size()));
    for (const ProjectMgr::ProjectEntry &entry : projects)
        PrintOut(entry.name);
    return kExitOk;
}

int ProjectNew(Context &context, const CommandArgs &args)
{
    const QString name = args.arguments.front();
    // The name is checked before the workbench is set up.
    if (!ProjectMgr::isValidName(name))
        return UsageError(QStringLiteral("'%1' cannot be a project name (it must be a plain folder name)").arg(name),
                          "project new");
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    // An existing project is refused, never overwritten.
    if (bench.projects().projectExists(name)) {
        PrintError(QStringLiteral("error: a project named '%1' exists already (delete it first with 'pictrail-cli "
                                  "project delete')")
                       .arg(name));
        return kExitFailed;
    }
    if (!bench.commands()->NewPrj(name, args.value("template")))
        return bench.finish(kExitFailed, false);
    // The name is read before finish, which ends the command.
    const QString created = bench.projects().projectName();
    const int code = bench.finish(kExitOk);
    if (code == kExitOk)
        context.ui.note(QStringLiteral("Created project '%1' in %2").arg(created, bench.projects().workspace()));
    return code;
}

int ProjectImport(Context &context, const CommandArgs &args)
{
    QStringList archives;
    for (const QString &file : args.arguments) {
        // Every argument must be an existing file; the first that is not stops the command before
        // setup.
        if (!QFileInfo(file).isFile()) {
            PrintError(QStringLiteral("error: there is no archive file '%1'").arg(file));
            return kExitUsage;
        }
        archives << QFileInfo(file).absoluteFilePath();
    }
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    // The project manager's import: each archive in turn, the names reported. An archive that was not
    // imported (it failed, or the project it would replace was kept) fails the command.
    context.ui.queueOpenFiles(archives);
    // Cleared by any archive whose ImportPrj returns an empty name, so one failure fails the whole
    // command.
    bool importedAll = true;
    context.ui.setProjectManager([&](ProjectDialogMode) {
        // chooseOpenFiles hands back the archives queued above; when it gives none the loop does
        // nothing.
        for (const QString &archive :
             context.ui.chooseOpenFiles(QString::fromLatin1(kArchiveFilter), QStringLiteral("zvm"), true)
                 .value_or(QStringList())) {
            const QString name = bench.commands()->ImportPrj(archive);
            if (name.isEmpty())
                importedAll = false;
            else
                context.ui.note(QStringLiteral("Imported '%1' from %2").arg(name, archive));
        }
    });
    bench.doc().OnImportProject();
    return bench.finish(importedAll ? kExitOk : kExitFailed, false);
}

int ProjectExport(Context &context, const CommandArgs &args)
{
    const QString name = args.arguments[0];
    const QString archive = QFileInfo(args.arguments[1]).absoluteFilePath();
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    // A missing project is reported by open, and its code is returned.
    if (!bench.projects().projectExists(name))
        return bench.open(name); // names the missing project
    // An existing archive is replaced only if the user agrees; declining fails the command.
    if (QFileInfo::exists(archive) && !context.ui.ask(QStringLiteral("%1 already exists. Replace it?").arg(archive)))
        return kExitFailed;
    if (!bench.commands()->ExportPrj(archive, name))
        return kExitFailed;
    context.ui.note(QStringLiteral("Exported '%1' to %2").arg(name, archive));
    return bench.finish(kExitOk, false);
}

int ProjectDelete(Context &context, const CommandArgs &args)
{
    const QString name = args.arguments.front();
    Workbench bench(context.ui, context.globals);
    if (const int code = bench.setUp(); code != kExitOk)
        return code;
    if (!bench.projects().projectExists(name))
        return bench.open(name);
    // Deletion needs the user's confirmation; declining fails the command and nothing is deleted.
    if (!context.ui.ask(UiTextWith(kTextConfirmDelete, name)))
        return kExitFailed;
    // The note is printed only after DeletePrj succeeded.
    if (!bench.commands()->DeletePrj(name))
        return kExitFailed;
    context.ui.note(QStringLiteral("Deleted project '%1'").arg(name));
    return bench.finish(kExitOk, false);
}

} // namespace pictrail::cli
