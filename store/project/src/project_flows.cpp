/*
 * Runs the document's project actions on top of ProjectMgr. Each action asks its questions through
 * the document's UI, calls the manager, shows any failure text and then updates the title, the
 * views and the modified flag. Open, import, Save As and export go through the registered
 * prjCmdObj_C when there is one: it logs the call and then runs the same ProjectFlows method, so
 * logged and direct use share one path. The command object registers itself with its ProjectFlows
 * when it is constructed, and is kept in one function-local static slot.
 */
#include "project/project_flows.h"

#include "core/ui_text.h"

#include <QFileInfo>

namespace pictrail {

namespace {

constexpr const char *kArchiveExtension = "zvm";

// One function-local static slot holds the command object and exists from first use;
// g_SetPrjCmdObj replaces it and destroys whatever it held before.
std::unique_ptr<prjCmdObj_C> &commandObject()
{
    static std::unique_ptr<prjCmdObj_C> instance;
    return instance;
}

} // namespace

// Returns true for any result other than kPrjOk and shows the manager's failure text. Codes that
// have no text, such as a cancelled import, fail without a message.
bool ProjectFlows::showFailure(int result)
{
    if (result == kPrjOk)
        return false;
    const QString message = m_manager.failureMessage(result);
    if (!message.isEmpty())
        m_document.ui().showMessage(message, MessageKind::Error);
    return true;
}

// These four run a flow through the command object when one is registered, so the call is logged
// before it runs; otherwise they call the flow directly. Both ways end in the same ProjectFlows
// method.
QString ProjectFlows::importThroughCommands(const QString &archivePath)
{
    return m_commands != nullptr ? m_commands->ImportPrj(archivePath) : importArchive(archivePath);
}

bool ProjectFlows::openThroughCommands(const QString &name)
{
    return m_commands != nullptr ? m_commands->OpenPrj(name) : openByName(name);
}

bool ProjectFlows::saveAsThroughCommands(const QString &name)
{
    return m_commands != nullptr ? m_commands->SaveAsPrj(name) : saveAs(name);
}

bool ProjectFlows::exportThroughCommands(const QString &archivePath, const QString &name)
{
    return m_commands != nullptr ? m_commands->ExportPrj(archivePath, name) : exportArchive(archivePath, name);
}

// Each chosen archive in turn becomes the document's archive path and is imported. Only the name
// from the last import comes back, and it is empty when that import failed or the dialog was
// cancelled. Choosing "A.zvm" and "B.zvm" therefore opens B.
QString ProjectFlows::importChosenArchives()
{
    const std::optional<QStringList> chosen = m_document.ui().chooseOpenFiles(
        QString::fromLatin1(kArchiveFilter), QString::fromLatin1(kArchiveExtension), true);
    QString last;
    if (!chosen)
        return last;
    for (const QString &path : *chosen) {
        m_document.setArchivePath(path);
        last = importThroughCommands(path);
    }
    return last;
}

// mayClose settles unsaved changes first. The modified flag is then cleared, so the later
// deleteContents in openByName has nothing to ask about.
void ProjectFlows::openProject()
{
    if (!m_document.mayClose())
        return;
    m_document.setModified(false);
    const QString name = importChosenArchives();
    if (name.isEmpty())
        return;
    if (openThroughCommands(name))
        m_document.notifyProjectOpened();
}

bool ProjectFlows::openByName(const QString &name)
{
    // Cancelled at the question to save: the open project stays, changes and all.
    if (!m_document.deleteContents())
        return false;
    if (showFailure(m_manager.openProject(name)))
        return false;
    m_document.setTitleAndPath(name);
    m_document.refreshViews();
    m_document.setModified(false);
    return true;
}

bool ProjectFlows::newProject(const QString &name, const QString &templateName)
{
    // The open project closes when the new one is made: its changes are saved or given up first.
    if (!m_document.mayClose())
        return false;
    m_document.setModified(false);
    QString finalName = name;
    // With a template the name is used as given. Only newProject may change it, to name_N when the
    // name is taken and the project of that name cannot be deleted.
    const int result =
        templateName.isEmpty() ? m_manager.newProject(name, &finalName) : m_manager.newFromTemplate(templateName, name);
    if (showFailure(result))
        return false;
    // The document lets go of its contents only after the manager has made and opened the new
    // project; mayClose has already settled its changes.
    m_document.deleteContents();
    m_document.setTitleAndPath(finalName);
    m_document.refreshViews();
    return true;
}

bool ProjectFlows::saveAs(const QString &name)
{
    if (showFailure(m_manager.saveAs(name)))
        return false;
    m_document.refreshViews();
    m_document.setTitleAndPath(name);
    m_document.setModified(false);
    return true;
}

bool ProjectFlows::saveAsTemplate(const QString &name)
{
    // An existing template of the name is replaced only after the user confirms.
    if (m_manager.templateExists(name) &&
        m_document.ui().showMessage(UiTextWith(kTextTemplateExists, name), MessageKind::QuestionOkCancel) !=
            MessageAnswer::Ok)
        return false;
    return !showFailure(m_manager.saveAsTemplate(name));
}

bool ProjectFlows::deleteProject(const QString &name)
{
    // Deleting the open project asks first, because its working state is lost. Any other project
    // is deleted here without a question.
    if (m_manager.isOpen() && m_manager.projectName() == name) {
        if (m_document.ui().showMessage(UiTextWith(kTextDeleteActiveProject, name), MessageKind::QuestionOkCancel) !=
            MessageAnswer::Ok)
            return false;
        if (showFailure(m_manager.deleteProject(name)))
            return false;
        m_document.setModified(false); // nothing left to save
        m_document.deleteContents();
        m_document.refreshViews();
        return true;
    }
    return !showFailure(m_manager.deleteProject(name));
}

bool ProjectFlows::mayReplaceWithArchive(const QString &archivePath)
{
    // The name comes from the archive's file name without its last extension, as in
    // ProjectMgr::importProject: "trip.v2.zvm" gives "trip.v2".
    const QString name = QFileInfo(archivePath).completeBaseName();
    if (!m_manager.projectExists(name))
        return true;
    // A saved project that is not open only needs a yes. The open one needs the delete question
    // and is closed before the import.
    if (!m_manager.isOpen() || m_manager.projectName() != name)
        return m_document.ui().showMessage(UiTextWith(kTextReplaceProjectWithArchive, name),
                                           MessageKind::QuestionOkCancel) == MessageAnswer::Ok;
    if (m_document.ui().showMessage(UiTextWith(kTextDeleteActiveProject, name), MessageKind::QuestionOkCancel) !=
        MessageAnswer::Ok)
        return false;
    // The project stays on disk until the archive is unpacked whole; the document lets go of it now.
    if (showFailure(m_manager.closeProject()))
        return false;
    m_document.setModified(false); // nothing left to save
    m_document.deleteContents();
    m_document.refreshViews();
    return true;
}

QString ProjectFlows::importArchive(const QString &archivePath)
{
    if (!mayReplaceWithArchive(archivePath))
        return {};
    QString name;
    if (showFailure(m_manager.importProject(archivePath, &name)))
        return {};
    return name;
}

bool ProjectFlows::exportArchive(const QString &archivePath, const QString &name)
{
    return !showFailure(m_manager.exportProject(name, archivePath));
}

// Packs the open project into its archive, then saves the workspace copy to match.
bool ProjectFlows::saveToArchive(bool ask)
{
    if (!m_manager.isOpen()) {
        showFailure(kPrjNoProject);
        return false;
    }
    // The file dialog appears when asked for, when the document has no archive yet, or when the
    // project has no name.
    if (ask || m_document.archivePath().isEmpty() || m_manager.projectName().isEmpty()) {
        const std::optional<QString> chosen = m_document.ui().chooseSaveFile(
            QString::fromLatin1(kArchiveFilter), QString::fromLatin1(kArchiveExtension), true);
        if (!chosen)
            return false;
        m_document.setArchivePath(*chosen);
    }
    const QString archivePath = m_document.archivePath();
    if (!exportThroughCommands(archivePath, m_manager.projectName()))
        return false;
    // The workspace copy is saved under the archive's name, so both stay in step. Saving under
    // a new name switches projects, so it runs the whole Save As flow with its reopen steps.
    const QString title = QFileInfo(archivePath).completeBaseName();
    // Example: archive "Hike.zvm" with project "Hike" open saves in place; with project "Trip"
    // open it runs Save As to "Hike".
    if (title == m_manager.projectName()) {
        // Nothing is written when the document has no changes.
        if (showFailure(m_manager.saveProject(m_document.isModified())))
            return false;
    } else if (!saveAsThroughCommands(title)) {
        return false;
    }
    m_document.setTitleAndPath(title);
    return true;
}

// ---- the command object ----

prjCmdObj_C::prjCmdObj_C(const QString &logFolder, ProjectFlows &flows) : cmdObj_V(logFolder), m_flows(flows)
{
    // From construction on, the flows route open, import, Save As and export through this object.
    m_flows.setCommands(this);
}

prjCmdObj_C *prjCmdObj_C::g_GetPrjCmdObj()
{
    return commandObject().get();
}

void prjCmdObj_C::g_SetPrjCmdObj(std::unique_ptr<prjCmdObj_C> instance)
{
    commandObject() = std::move(instance);
}

bool prjCmdObj_C::OpenPrj(const QString &name)
{
    // Each command method records its call and arguments through logCommand, then runs the
    // matching ProjectFlows method and returns its result.
    logCommand("\tbool bRet%d = prjCmdObj_C::g_GetPrjCmdObj()->OpenPrj(L\"%s\");\n", {name});
    return m_flows.openByName(name);
}

bool prjCmdObj_C::SaveAsPrj(const QString &name)
{
    logCommand("\tbool bRet%d = prjCmdObj_C::g_GetPrjCmdObj()->SaveAsPrj(L\"%s\");\n", {name});
    return m_flows.saveAs(name);
}

bool prjCmdObj_C::SavePrjAsTemplate(const QString &name)
{
    logCommand("\tbool bRet%d = prjCmdObj_C::g_GetPrjCmdObj()->SavePrjAsTemplate(L\"%s\");\n", {name});
    return m_flows.saveAsTemplate(name);
}

bool prjCmdObj_C::DeletePrj(const QString &name)
{
    logCommand("\tbool bRet%d = prjCmdObj_C::g_GetPrjCmdObj()->DeletePrj(L\"%s\");\n", {name});
    return m_flows.deleteProject(name);
}

QString prjCmdObj_C::ImportPrj(const QString &archivePath)
{
    logCommand("\tCString strRet%d = prjCmdObj_C::g_GetPrjCmdObj()->ImportPrj(L\"%s\");\n", {archivePath});
    return m_flows.importArchive(archivePath);
}

bool prjCmdObj_C::ExportPrj(const QString &archivePath, const QString &name)
{
    logCommand("\tbool bRet%d = prjCmdObj_C::g_GetPrjCmdObj()->ExportPrj(L\"%s\", L\"%s\");\n", {archivePath, name});
    return m_flows.exportArchive(archivePath, name);
}

bool prjCmdObj_C::NewPrj(const QString &name, const QString &templateName)
{
    logCommand("\tbool bRet%d = prjCmdObj_C::g_GetPrjCmdObj()->NewPrj(L\"%s\", \"%s\");\n", {name, templateName});
    return m_flows.newProject(name, templateName);
}

} // namespace pictrail
