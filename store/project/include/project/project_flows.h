#pragma once

#include "core/user_interaction.h"
#include "project/project_mgr.h"
#include "recorder/cmd_obj.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace pictrail {

// What the project flows need of the document that shows the open project.
class ProjectDocument_V {
public:
    virtual ~ProjectDocument_V() = default;
    virtual bool isModified() const = 0;
    virtual void setModified(bool modified) = 0;
    // Asks the user to save unsaved changes; false when the user cancels.
    virtual bool mayClose() = 0;
    // Empties the document (no project shown), asking first to save unsaved changes; false
    // when the user cancels, and nothing changed.
    virtual bool deleteContents() = 0;
    virtual void setTitleAndPath(const QString &name) = 0;
    virtual void refreshViews() = 0;
    // Tells the panes that another project was opened.
    virtual void notifyProjectOpened() = 0;
    virtual QString archivePath() const = 0;
    virtual void setArchivePath(const QString &path) = 0;
    virtual UserInteraction_V &ui() = 0;
};

// The document-level project flows: each runs the project manager's operation, shows the
// message of a failure and keeps the document in step.
class prjCmdObj_C;

class ProjectFlows {
public:
    ProjectFlows(ProjectMgr &manager, ProjectDocument_V &document) : m_manager(manager), m_document(document) {}

    // Open Project: archives chosen by the user are imported; the last one is opened.
    void openProject();
    bool openByName(const QString &name);
    bool newProject(const QString &name, const QString &templateName);
    bool saveAs(const QString &name);
    bool saveAsTemplate(const QString &name);
    bool deleteProject(const QString &name);
    // The imported project's name; empty when nothing was imported (the failure shown, or the user
    // kept the project the archive would have replaced).
    QString importArchive(const QString &archivePath);
    // An archive named like a project of the workspace replaces that project: the user is asked
    // first, for the open project as for deleting it (and it is closed when the user agrees). False
    // when the user keeps the project.
    bool mayReplaceWithArchive(const QString &archivePath);
    bool exportArchive(const QString &archivePath, const QString &name);
    // Save Project (ask false) and Save Project As / Export Project (ask true).
    bool saveToArchive(bool ask);
    // The import dialog: each chosen archive imported in turn; the last project's name, or
    // empty when the user chose nothing.
    QString importChosenArchives();

    ProjectMgr &manager() { return m_manager; }
    ProjectDocument_V &document() { return m_document; }
    // The flows reach each other through the command object when there is one, so that the
    // log shows every operation.
    void setCommands(prjCmdObj_C *commands) { m_commands = commands; }

private:
    bool showFailure(int result);
    QString importThroughCommands(const QString &archivePath);
    bool openThroughCommands(const QString &name);
    bool exportThroughCommands(const QString &archivePath, const QString &name);
    bool saveAsThroughCommands(const QString &name);

    ProjectMgr &m_manager;
    ProjectDocument_V &m_document;
    prjCmdObj_C *m_commands = nullptr;
};

// Every project operation of the user goes through this object, which writes it into the
// command log first.
class prjCmdObj_C final : public cmdObj_V {
public:
    prjCmdObj_C(const QString &logFolder, ProjectFlows &flows);

    // The process-wide instance, installed by the application at start-up; nullptr before.
    static prjCmdObj_C *g_GetPrjCmdObj();
    static void g_SetPrjCmdObj(std::unique_ptr<prjCmdObj_C> instance);

    bool OpenPrj(const QString &name);
    bool SaveAsPrj(const QString &name);
    bool SavePrjAsTemplate(const QString &name);
    bool DeletePrj(const QString &name);
    QString ImportPrj(const QString &archivePath);
    bool ExportPrj(const QString &archivePath, const QString &name);
    bool NewPrj(const QString &name, const QString &templateName);

    ProjectFlows &flows() { return m_flows; }

private:
    ProjectFlows &m_flows;
};

} // namespace pictrail
