#pragma once

#include "core/file_lock.h"
#include "icons/icon_pools.h"
#include "store/obj_store.h"
#include "xml/project_description.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace pictrail {

// Result codes of the project manager's operations.
enum PrjResult : int {
    kPrjOk = 0,
    kPrjCopyFailed = 1,
    kPrjCreateFolderFailed = 2,
    kPrjCreateFileFailed = 3,
    kPrjMapFailed = 4,
    kPrjDeleteFailed = 5,
    kPrjDeleteProjectFailed = 7,
    kPrjReplaceTemplateFailed = 8,
    kPrjNameInvalid = 9,
    kPrjWorkspaceIsFile = 11,
    kPrjMoveFailed = 13,
    kPrjNoProject = 14,
    kPrjOpenFailed = 15,
    kPrjNameExists = 16,
    kPrjMissing = 17,
    kPrjRenameFailed = 18,
    kPrjRenameFolderFailed = 19,
    kPrjFlushFailed = 20,
    kPrjTemplateMissing = 21,
    // This program's own: another running Pictrail has the project open.
    kPrjInUse = 40,
    kPrjCancelled = 41, // the user stopped it; nothing to tell
};

// The message the user sees for a result, `subject` (a project, file or folder name)
// filling its "%s".
QString PrjResultMessage(int result, const QString &subject);

// The open project: its description, its object store and the log of how it was opened.
struct Project {
    QString name;
    ProjectDescription_S description;
    std::unique_ptr<ObjStore> store;
    QString log;
};

// Folder entries carried between the project folder and the working copy: the image grids
// (folders) and the attachments (files).
class EntryList {
public:
    enum State : int { InProject = 0, Added = 1, Removed = 2 };
    struct Entry {
        QString name;
        State state = InProject;
    };

    void reset(const QString &projectFolder, const QString &workingFolder, bool folders);
    void clear();
    bool contains(const QString &name) const;
    void add(const QString &name, State state);
    void setState(const QString &name, State state);
    // The working-side path for an added entry, the project-side path otherwise; empty for a
    // name that is missing or removed.
    QString pathOf(const QString &name) const;
    const std::vector<Entry> &entries() const { return m_entries; }
    const QString &projectFolder() const { return m_projectFolder; }
    const QString &workingFolder() const { return m_workingFolder; }

private:
    QString m_projectFolder;
    QString m_workingFolder;
    std::vector<Entry> m_entries;
};

// Projects are folders in the workspace; the open one is worked on in a copy under the
// program's data folder ("ActiveProject"), and saving copies that back.
class ProjectMgr {
public:
    // `programFolder` holds "Template" and "ActiveProject"; stale working copies of earlier runs
    // (those no running copy of the program still holds open) are removed.
    int initialise(const QString &programFolder, const QString &systemIconFolder);
    // A project is used by one running Pictrail at a time. How long an operation on a project that
    // another one holds waits for it before it gives up with kPrjInUse (0: it does not wait).
    void setLockWait(int milliseconds) { m_lockWaitMs = milliseconds; }
    // True when another running Pictrail holds the project now.
    bool isInUseElsewhere(const QString &name) const;
    // Takes the workspace from the settings, or makes the default one and stores it.
    int useWorkspaceFromSettings();
    int setWorkspace(const QString &path);
    const QString &workspace() const { return m_workspace; }
    static QString defaultWorkspace();

    struct ProjectEntry {
        QString name;
        QString folder;
    };
    std::vector<ProjectEntry> projectList() const;
    bool projectExists(const QString &name) const;
    bool templateExists(const QString &name) const;
    // A project name must be a plain folder name.
    static bool isValidName(const QString &name);

    int newProject(const QString &name, QString *finalName = nullptr);
    int openProject(const QString &name);
    int closeProject();
    // Saves the working copy into the project folder when the document has unsaved changes.
    int saveProject(bool documentModified);
    int saveAs(const QString &newName);
    int saveAsTemplate(const QString &templateName);
    int newFromTemplate(const QString &templateName, const QString &name);
    int deleteProject(const QString &name);
    int exportProject(const QString &name, const QString &archivePath);
    int importProject(const QString &archivePath, QString *name);
    Map *insertMap(const QString &imageFile, int *result);
    int replaceMapImage(Map *map, const QString &imageFile);

    // The open project.
    // Called before the open project is closed (also when another one replaces it), while its
    // store is still there: whoever holds its objects lets go of them.
    void setClosingHandler(std::function<void()> handler) { m_closing = std::move(handler); }

    bool isOpen() const { return m_project != nullptr; }
    Project *project() const { return m_project.get(); }
    ObjStore *store() const { return m_project != nullptr ? m_project->store.get() : nullptr; }
    QString projectName() const { return m_project != nullptr ? m_project->name : QString(); }
    const QString &projectFolder() const { return m_projectFolder; }
    const QString &workingFolder() const { return m_workingFolder; }
    QString workingGridFolder() const;
    QString workingAttachFolder() const;
    QString gridEntryPath(const QString &name) const { return m_grids.pathOf(name); }
    QString attachmentPath(const QString &name) const { return m_attachments.pathOf(name); }
    const EntryList &gridEntries() const { return m_grids; }
    const EntryList &attachmentEntries() const { return m_attachments; }
    TypeD *placeMarkCategory() const;
    TypeD *lineCategory() const;

    SystemPoolIconMgr &systemIcons() { return *m_systemIcons; }
    ProjectIconMgr &projectIcons() { return m_projectIcons; }

    const QString &templateFolder() const { return m_templateFolder; }
    const QString &activeFolder() const { return m_activeFolder; }
    // The subject of the last failure (the file, folder or project its message names).
    const QString &failureSubject() const { return m_failureSubject; }
    // The message of the last failure: the result's text, and on a second line why, when known.
    QString failureMessage(int result) const;
    // Asked while a long operation (an import) runs; true stops it with kPrjCancelled.
    void setCancelCheck(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

private:
    QString projectPath(const QString &name) const;
    QString templatePath(const QString &name) const;
    int fail(int result, const QString &subject, const QString &reason = {});
    // Staging folders of imports that ended midway, which no running copy holds any more.
    void removeAbandonedImports();
    int openFromFolder(const QString &name, const QString &folder, FileLock_C lock);
    QString lockPath(const QString &name) const;
    // Takes the lock of a project of the workspace (the open project's own lock when it is that one),
    // waiting for it as set; kPrjInUse when another running copy keeps it.
    int lockProject(const QString &name, FileLock_C &lock);
    int createFolderTree(const QString &folder);
    int convertOldLayout(const QString &folder);
    // Copies the open project (both files, grids and attachments by their lists, icons)
    // into a fresh folder tree.
    int copyOpenProjectTo(const QString &folder);
    int deleteFolder(const QString &folder, const QString &within, int failure);
    QString addGridEntry(const QString &imageFile);

    QString m_programFolder;
    QString m_templateFolder;
    QString m_activeFolder;
    QString m_workspace;
    std::unique_ptr<Project> m_project;
    FileLock_C m_projectLock; // held while the project is open
    int m_lockWaitMs = 0;
    QString m_projectFolder;
    QString m_workingFolder;
    EntryList m_grids;
    EntryList m_attachments;
    std::unique_ptr<SystemPoolIconMgr> m_systemIcons;
    ProjectIconMgr m_projectIcons;
    QString m_failureSubject;
    QString m_failureReason;
    std::function<bool()> m_cancelled;
    std::function<void()> m_closing;
};

inline constexpr const char *kDescriptionFileName = "zvuser.zvx";
inline constexpr const char *kDatabaseFileName = "zvuser.poi";
inline constexpr const char *kGridFolderName = "imagegrid";
inline constexpr const char *kIconFolderName = "icon";
inline constexpr const char *kAttachFolderName = "attachfile";
// The photo files' tags from before the program first wrote into them: kept in the saved project at once,
// never in the working copy, since the photo files change at once too.
inline constexpr const char *kPhotoOriginalsFileName = "photo-originals.jsonl";
inline constexpr const char *kOldImageFolderName = "image";
inline constexpr const char *kWorkspaceFolderName = "Pictrail_Workspace";
inline constexpr const char *kArchiveFilter = "Pictrail Project (*.zvm)|*.zvm||";

} // namespace pictrail
