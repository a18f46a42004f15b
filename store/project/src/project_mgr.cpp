/*
 * Keeps projects as folders of a workspace and edits each one through a working copy. Opening
 * copies the description and the database into a fresh folder under ActiveProject, and the store
 * works on that copy. saveProject copies them back, together with the map grids, icons and
 * attachments that changed. Grids and attachments are tracked in EntryList objects whose entries
 * are InProject, Added (in the working copy) or Removed, so unsaved changes never touch the
 * project folder. A hidden lock file per project, held through FileLock_C while the project is
 * open, keeps two running copies off the same project. Every failure goes through fail, which
 * records the subject and reason for failureMessage.
 */
#include "project/project_mgr.h"

#include "archive/project_archive.h"
#include "core/app_folders.h"
#include "core/file_lock.h"
#include "core/ui_text.h"
#include "file_ops_p.h"
#include "grid/image_grid.h"
#include "store/settings.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace pictrail {

namespace {

// Bounds the number-suffix searches for free names. openFromFolder tries name, name2 … name1001;
// newProject tries name, name_1 … name_1001; importProject tries base2 … base1001 before giving
// up.
constexpr int kMaxNameSuffix = 1001;
// addGridEntry tries title, then title1 … title1000.
constexpr int kMaxGridSuffix = 1000;

QString joined(const QString &folder, const char *name)
{
    return QDir(folder).filePath(QString::fromLatin1(name));
}

// A plain name can serve as a folder name: no separators, no "." or "..", no control
// characters. Names come from archive file names and from callers.
bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // Only separators and control characters are refused: "Hike 2" or "a:b" pass, while "a/b"
        // or a name holding a tab fail.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

// Maps a result code to the text shown for it. Codes not listed, kPrjOk and kPrjCancelled among
// them, give 0. PrjResultMessage turns that into an empty message, which ProjectFlows::showFailure
// then does not show.
int textIdOf(int result)
{
    switch (result) {
    case kPrjCopyFailed:
        return kTextCopyFileFailed;
    case kPrjCreateFolderFailed:
        return kTextCreateFolderFailed;
    case kPrjCreateFileFailed:
        return kTextCreateFileFailed;
    case kPrjMapFailed:
        return kTextCreateMapFailed;
    case kPrjDeleteFailed:
        return kTextDeleteFileFailed;
    case kPrjDeleteProjectFailed:
        return kTextDeleteProjectFailed;
    case kPrjReplaceTemplateFailed:
        return kTextDeleteTemplateFailed;
    case kPrjNameInvalid:
        return kTextNameInvalid;
    case kPrjWorkspaceIsFile:
        return kTextNotAFolder;
    case kPrjMoveFailed:
        return kTextMoveFileFailed;
    case kPrjNoProject:
        return kTextNoActiveProject;
    case kPrjOpenFailed:
        return kTextOpenProjectFailed;
    case kPrjNameExists:
        return kTextProjectExists;
    case kPrjMissing:
        return kTextProjectMissing;
    case kPrjRenameFailed:
        return kTextRenameProjectFailed;
    case kPrjRenameFolderFailed:
        return kTextRenameFolderFailed;
    case kPrjFlushFailed:
        return kTextSaveProjectFailed;
    case kPrjTemplateMissing:
        return kTextTemplateMissing;
    case kPrjInUse:
        return kTextProjectInUse;
    default:
        return 0;
    }
}

// Turns the kind of damage reported for an unreadable archive into the reason line under the
// failure message. None gives an empty reason, so failureMessage shows the bare message.
QString ArchiveDamageText(ArchiveDamage damage)
{
    switch (damage) {
    case ArchiveDamage::Unreadable:
        return UiText(kTextArchiveUnreadable);
    case ArchiveDamage::NotAnArchive:
        return UiText(kTextArchiveNotAnArchive);
    case ArchiveDamage::FailsCheck:
        return UiText(kTextArchiveFailsCheck);
    case ArchiveDamage::Damaged:
        return UiText(kTextArchiveDamaged);
    case ArchiveDamage::None:
        break;
    }
    return {};
}

} // namespace

QString PrjResultMessage(int result, const QString &subject)
{
    const int id = textIdOf(result);
    return id != 0 ? UiTextWith(id, subject) : QString();
}

// ---- entry lists ----

void EntryList::reset(const QString &projectFolder, const QString &workingFolder, bool folders)
{
    m_projectFolder = projectFolder;
    m_workingFolder = workingFolder;
    m_entries.clear();
    // Only what the project folder holds is listed, all of it as InProject; anything in the
    // working folder shows up only through add.
    for (const QString &name : fileops::entriesOf(projectFolder, folders))
        m_entries.push_back({name, InProject});
}

void EntryList::clear()
{
    m_projectFolder.clear();
    m_workingFolder.clear();
    m_entries.clear();
}

bool EntryList::contains(const QString &name) const
{
    for (const Entry &entry : m_entries) {
        if (entry.name == name)
            return true;
    }
    return false;
}

void EntryList::add(const QString &name, State state)
{
    // A name that is already listed just takes the new state, so no name appears twice, and a
    // Removed entry that is added again becomes live.
    for (Entry &entry : m_entries) {
        if (entry.name == name) {
            entry.state = state;
            return;
        }
    }
    m_entries.push_back({name, state});
}

void EntryList::setState(const QString &name, State state)
{
    // Names that are not in the list are ignored.
    for (Entry &entry : m_entries) {
        if (entry.name == name)
            entry.state = state;
    }
}

QString EntryList::pathOf(const QString &name) const
{
    // Resolves where an entry's current file lies. Added entries are in the working folder,
    // InProject entries in the project folder, and Removed or unknown names give an empty path.
    // For example, a grid "Hike" added in this session resolves to <working>/Hike.
    for (const Entry &entry : m_entries) {
        if (entry.name != name)
            continue;
        if (entry.state == Removed)
            return {};
        return QDir(entry.state == Added ? m_workingFolder : m_projectFolder).filePath(name);
    }
    return {};
}

// ---- set-up ----

int ProjectMgr::fail(int result, const QString &subject, const QString &reason)
{
    // Overwrites the subject and reason of the last failure and hands the code back, so callers
    // can write return fail(...). failureMessage reads these values, so it has to be called before
    // another failing call replaces them.
    m_failureSubject = subject;
    m_failureReason = reason;
    return result;
}

QString ProjectMgr::failureMessage(int result) const
{
    const QString message = PrjResultMessage(result, m_failureSubject);
    // The reason, such as the system's text from copyFile, goes on its own line under the message,
    // and only when there is a message to add it to.
    if (message.isEmpty() || m_failureReason.isEmpty())
        return message;
    return message + QLatin1Char('\n') + m_failureReason;
}

int ProjectMgr::initialise(const QString &programFolder, const QString &systemIconFolder)
{
    // Both fixed folders sit under the cleaned program folder; mkpath also succeeds when they
    // already exist.
    m_programFolder = QDir::cleanPath(programFolder);
    m_templateFolder = joined(m_programFolder, "Template");
    m_activeFolder = joined(m_programFolder, "ActiveProject");
    m_systemIcons = std::make_unique<SystemPoolIconMgr>(systemIconFolder);
    if (!QDir().mkpath(m_templateFolder) || !QDir().mkpath(m_activeFolder))
        return fail(kPrjCreateFolderFailed, m_activeFolder);
    // Working copies left by earlier runs are unsaved work that is gone; a copy whose
    // database another running copy of the program holds stays.
    for (const QString &name : fileops::entriesOf(m_activeFolder, true)) {
        const QString copy = QDir(m_activeFolder).filePath(name);
        const QString database = joined(copy, kDatabaseFileName);
        if (QFileInfo::exists(database) && FileLock_C::isHeldElsewhere(database))
            continue;
        // A failed removal is passed over here: the folder stays, and the next start tries it
        // again.
        fileops::removeInside(copy, m_activeFolder);
    }
    return kPrjOk;
}

QString ProjectMgr::defaultWorkspace()
{
    QString documents = DocumentsDir();
    // Falls back to the home folder when no Documents folder is known.
    if (documents.isEmpty())
        documents = QDir::homePath();
    return joined(documents, kWorkspaceFolderName);
}

int ProjectMgr::useWorkspaceFromSettings()
{
    QString location = GetWorkspace_Location();
    // An empty setting is filled with the default once, so later runs read the same place.
    if (location.isEmpty()) {
        location = defaultWorkspace();
        SetWorkspace_Location(location);
    }
    return setWorkspace(location);
}

int ProjectMgr::setWorkspace(const QString &path)
{
    QString folder = QDir::cleanPath(path);
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return fail(kPrjWorkspaceIsFile, folder);
    // mkpath's own result is not used. The isDir check after it covers both a folder made now and
    // one that was already there.
    QDir().mkpath(folder);
    if (!QFileInfo(folder).isDir())
        return fail(kPrjCreateFolderFailed, folder);
    m_workspace = folder;
    // Each workspace that is set is cleared of the staging folders of imports that died midway.
    removeAbandonedImports();
    return kPrjOk;
}

void ProjectMgr::removeAbandonedImports()
{
    const QDir workspace(m_workspace);
    for (const QString &name : workspace.entryList({QStringLiteral(".import-*")}, QDir::Dirs | QDir::Hidden)) {
        const QString staging = workspace.filePath(name);
        const QString lock = staging + QStringLiteral(".lock");
        // The lock file goes only after its folder is gone, so a folder that could not be removed
        // keeps its lock file for the next check.
        if (IsAbandonedFolder(staging, lock) && fileops::removeInside(staging, m_workspace))
            QFile::remove(lock);
    }
}

bool ProjectMgr::isValidName(const QString &name)
{
    return isPlainName(name);
}

QString ProjectMgr::projectPath(const QString &name) const
{
    return QDir(m_workspace).filePath(name);
}

QString ProjectMgr::templatePath(const QString &name) const
{
    return QDir(m_templateFolder).filePath(name);
}

std::vector<ProjectMgr::ProjectEntry> ProjectMgr::projectList() const
{
    std::vector<ProjectEntry> projects;
    if (m_workspace.isEmpty())
        return projects;
    for (const QString &name : fileops::entriesOf(m_workspace, true)) {
        // Hidden folders are no projects: an import being unpacked, or the system's own.
        if (!name.startsWith(QLatin1Char('.')))
            projects.push_back({name, projectPath(name)});
    }
    return projects;
}

bool ProjectMgr::projectExists(const QString &name) const
{
    // False while no workspace is set and for names that cannot be a folder name, so a name such
    // as "../x" never reaches the file system here.
    return isPlainName(name) && !m_workspace.isEmpty() && QFileInfo(projectPath(name)).isDir();
}

bool ProjectMgr::templateExists(const QString &name) const
{
    return isPlainName(name) && QFileInfo(templatePath(name)).isDir();
}

QString ProjectMgr::workingGridFolder() const
{
    // Empty while no project is open, since closeProject clears the working folder.
    return m_workingFolder.isEmpty() ? QString() : joined(m_workingFolder, kGridFolderName);
}

QString ProjectMgr::workingAttachFolder() const
{
    return m_workingFolder.isEmpty() ? QString() : joined(m_workingFolder, kAttachFolderName);
}

TypeD *ProjectMgr::placeMarkCategory() const
{
    return store() != nullptr ? store()->placeMarkCategory() : nullptr;
}

TypeD *ProjectMgr::lineCategory() const
{
    return store() != nullptr ? store()->lineCategory() : nullptr;
}

// ---- folders ----

int ProjectMgr::createFolderTree(const QString &folder)
{
    // Refuses an existing folder, so a tree is only ever made fresh. It returns at the first
    // folder that fails, after fail has named that folder.
    if (QFileInfo::exists(folder) || !QDir().mkdir(folder))
        return fail(kPrjCreateFolderFailed, folder);
    for (const char *sub : {kGridFolderName, kIconFolderName, kAttachFolderName}) {
        if (!QDir().mkdir(joined(folder, sub)))
            return fail(kPrjCreateFolderFailed, joined(folder, sub));
    }
    return kPrjOk;
}

int ProjectMgr::deleteFolder(const QString &folder, const QString &within, int failure)
{
    // The failure names only the last path component, for example "Hike" for <workspace>/Hike.
    if (!fileops::removeInside(folder, within))
        return fail(failure, QFileInfo(folder).fileName());
    return kPrjOk;
}

int ProjectMgr::convertOldLayout(const QString &folder)
{
    // A folder that already has a grid folder counts as converted and is left alone.
    if (QFileInfo(joined(folder, kGridFolderName)).isDir())
        return kPrjOk;
    if (!RebuildImageGrids(folder))
        return fail(kPrjCreateFolderFailed, joined(folder, kGridFolderName));
    const QString images = joined(folder, kOldImageFolderName);
    // The old images are the only copy of a map whose grid could not be made: they go only
    // when every one of them has its grid.
    const QDir grids(joined(folder, kGridFolderName));
    // A map image "Hike.png" counts as done when grids/Hike.png/index exists. One missing index
    // keeps the whole old image folder, and the call still reports success.
    for (const QString &image : fileops::entriesOf(images, false)) {
        if (IsMapImageFile(image) && !QFileInfo::exists(grids.filePath(image + QStringLiteral("/index"))))
            return kPrjOk;
    }
    if (QFileInfo::exists(images) && !fileops::removeInside(images, folder))
        return fail(kPrjDeleteFailed, images);
    return kPrjOk;
}

// ---- the lock of a project ----

// A hidden file of the workspace beside the project's folder, never removed: a lock file that
// went away while another copy waited on it would let two copies hold "the" lock.
QString ProjectMgr::lockPath(const QString &name) const
{
    return QDir(m_workspace).filePath(QLatin1Char('.') + name + QStringLiteral(".lock"));
}

bool ProjectMgr::isInUseElsewhere(const QString &name) const
{
    // The project this manager has open never counts as in use elsewhere, even though this manager
    // holds its lock.
    if (m_project != nullptr && m_project->name == name)
        return false;
    return isPlainName(name) && !m_workspace.isEmpty() && FileLock_C::isHeldElsewhere(lockPath(name));
}

int ProjectMgr::lockProject(const QString &name, FileLock_C &lock)
{
    // Reopening the open project takes over its held lock instead of waiting on it. m_projectLock
    // is moved out, so the lock stays held with no gap while the project is closed and opened
    // again.
    if (m_project != nullptr && m_project->name == name && m_projectLock.isLocked()) {
        lock = std::move(m_projectLock);
        return kPrjOk;
    }
    const QString path = lockPath(name);
    // The lock file is made when it is missing and then left in place for good.
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return fail(kPrjCreateFileFailed, path);
    }
    QElapsedTimer waited;
    waited.start();
    // Polls every 100 ms until m_lockWaitMs has passed. With m_lockWaitMs at 0 there is exactly
    // one try before kPrjInUse.
    while (!lock.tryLock(path)) {
        if (waited.elapsed() >= m_lockWaitMs)
            return fail(kPrjInUse, name);
        QThread::msleep(100);
    }
    return kPrjOk;
}

// ---- opening and closing ----

int ProjectMgr::closeProject()
{
    if (m_project == nullptr)
        return kPrjOk;
    // The closing callback runs while the store is still open, so listeners can still read it.
    if (m_closing)
        m_closing();
    m_project->store->close();
    m_project.reset();
    m_projectLock.unlock();
    m_projectIcons.close();
    m_grids.clear();
    m_attachments.clear();
    // Members are cleared before the working copy is removed. Even when the removal fails, the
    // manager counts as closed, and the failure only reports the leftover folder.
    const QString working = m_workingFolder;
    m_workingFolder.clear();
    m_projectFolder.clear();
    if (!working.isEmpty() && !fileops::removeInside(working, m_activeFolder))
        return fail(kPrjDeleteFailed, working);
    return kPrjOk;
}

int ProjectMgr::openProject(const QString &name)
{
    if (!isPlainName(name))
        return fail(kPrjNameInvalid, name);
    // A project another copy uses is refused before the open one is closed.
    FileLock_C lock;
    if (projectExists(name)) {
        const int locked = lockProject(name, lock);
        if (locked != kPrjOk)
            return locked;
    }
    const int closed = closeProject();
    if (closed != kPrjOk)
        return closed;
    if (!projectExists(name))
        return fail(kPrjMissing, name);
    // The lock taken above moves into openFromFolder, which keeps it as m_projectLock on success.
    return openFromFolder(name, projectPath(name), std::move(lock));
}

int ProjectMgr::openFromFolder(const QString &name, const QString &folder, FileLock_C lock)
{
    const int converted = convertOldLayout(folder);
    if (converted != kPrjOk)
        return converted;

    QString working = QDir(m_activeFolder).filePath(name);
    // When another running copy has left a working copy of the name, this one picks name2, name3
    // and so on, for example ActiveProject/Hike2.
    for (int n = 2; QFileInfo::exists(working); ++n) {
        if (n > kMaxNameSuffix)
            return fail(kPrjOpenFailed, name);
        working = QDir(m_activeFolder).filePath(name + QString::number(n));
    }
    const int created = createFolderTree(working);
    if (created != kPrjOk)
        return created;
    // Every failure from here on removes the half-made working copy before it is reported.
    auto abandon = [&](int result, const QString &subject) {
        fileops::removeInside(working, m_activeFolder);
        return fail(result, subject);
    };
    for (const char *file : {kDescriptionFileName, kDatabaseFileName}) {
        if (QString why; !fileops::copyFile(joined(folder, file), joined(working, file), &why)) {
            // abandon records the failure without a reason, so fail runs again to keep copyFile's
            // system reason for the message.
            abandon(kPrjCopyFailed, joined(folder, file));
            return fail(kPrjCopyFailed, joined(folder, file), why);
        }
    }

    // Only the description and the database are copied. Grids and attachments are read from the
    // project folder until something is added to the working copy.
    auto project = std::make_unique<Project>();
    project->name = name;
    const std::optional<ProjectDescription_S> description =
        ReadProjectDescription(joined(working, kDescriptionFileName));
    if (!description) {
        project->log += QStringLiteral("Error: failed to parse. \n");
        return abandon(kPrjOpenFailed, name);
    }
    project->description = *description;
    project->log += QStringLiteral(" Generate DB ... \n");
    project->store = ObjStore::open(joined(working, kDatabaseFileName));
    if (project->store == nullptr) {
        project->log += QStringLiteral("Error: failed to generate DB. \n");
        return abandon(kPrjOpenFailed, name);
    }
    project->log += QStringLiteral("Open successfully. \n");

    // Members are set only after every step has worked, so a failed open leaves the manager with
    // no project open.
    m_project = std::move(project);
    m_projectLock = std::move(lock);
    m_projectFolder = folder;
    m_workingFolder = working;
    m_grids.reset(joined(folder, kGridFolderName), joined(working, kGridFolderName), true);
    m_attachments.reset(joined(folder, kAttachFolderName), joined(working, kAttachFolderName), false);
    m_projectIcons.open(joined(working, kIconFolderName), joined(folder, kIconFolderName));
    return kPrjOk;
}

int ProjectMgr::newProject(const QString &name, QString *finalName)
{
    if (!isPlainName(name))
        return fail(kPrjNameInvalid, name);
    QString chosen = name;
    // An existing project of the name is deleted first. When that fails, for example because
    // another copy holds its lock, the next free name_N is taken, so "Hike" in use elsewhere
    // becomes "Hike_1". Each candidate that exists is also tried for deletion.
    if (projectExists(chosen))
        deleteProject(chosen);
    for (int n = 1; projectExists(chosen); ++n) {
        if (n > kMaxNameSuffix)
            return fail(kPrjCreateFolderFailed, name);
        chosen = QStringLiteral("%1_%2").arg(name).arg(n);
        if (projectExists(chosen))
            deleteProject(chosen);
    }
    FileLock_C lock;
    const int locked = lockProject(chosen, lock);
    if (locked != kPrjOk)
        return locked;
    const int closed = closeProject();
    if (closed != kPrjOk)
        return closed;

    const QString folder = projectPath(chosen);
    // createFolderTree has already recorded the failing folder, so only the code is returned.
    if (createFolderTree(folder) != kPrjOk)
        return kPrjCreateFolderFailed;
    if (!WriteProjectDescription(joined(folder, kDescriptionFileName)))
        return fail(kPrjCreateFileFailed, joined(folder, kDescriptionFileName));
    QString log = QStringLiteral(" Create DB ... \n");
    {
        std::unique_ptr<ObjStore> database = ObjStore::open(joined(folder, kDatabaseFileName));
        if (database == nullptr || !database->flush()) {
            log += QStringLiteral("Error: failed to create DB. \n");
            return fail(kPrjCreateFileFailed, joined(folder, kDatabaseFileName));
        }
        log += QStringLiteral("Create successfully. \n");
    }
    const int opened = openFromFolder(chosen, folder, std::move(lock));
    if (opened != kPrjOk)
        return opened;
    // The creation log goes in front of the open log, so the log reads in the order the steps ran.
    m_project->log.prepend(log);
    // A new project gets its place-mark and route categories right away.
    placeMarkCategory();
    lineCategory();
    if (finalName != nullptr)
        *finalName = chosen;
    return kPrjOk;
}

// ---- saving ----

int ProjectMgr::saveProject(bool documentModified)
{
    // Without changes in the document nothing is written, not even pending grid or attachment
    // entries.
    if (m_project == nullptr || !documentModified)
        return kPrjOk;
    // The store is flushed into the working copy before it is copied, so the saved database holds
    // every change.
    if (!m_project->store->flush())
        return fail(kPrjFlushFailed, m_project->name);
    for (const char *file : {kDescriptionFileName, kDatabaseFileName}) {
        if (QString why; !fileops::copyFile(joined(m_workingFolder, file), joined(m_projectFolder, file), &why))
            return fail(kPrjCopyFailed, joined(m_projectFolder, file), why);
    }

    QDir().mkpath(m_grids.projectFolder());
    // Iterates over a copy because setState changes the list during the loop. Each entry is marked
    // InProject as soon as its step is done, so a retry after a failure midway skips the ones
    // already handled.
    for (const EntryList::Entry &entry : std::vector<EntryList::Entry>(m_grids.entries())) {
        const QString saved = QDir(m_grids.projectFolder()).filePath(entry.name);
        if (entry.state == EntryList::Added) {
            // An Added grid replaces any saved folder of its name. That folder is removed first
            // because copyFolder needs a target that does not exist.
            if (QFileInfo::exists(saved) && !fileops::removeInside(saved, m_grids.projectFolder()))
                return fail(kPrjDeleteFailed, saved);
            QString failed;
            if (!fileops::copyFolder(QDir(m_grids.workingFolder()).filePath(entry.name), saved, &failed))
                return fail(kPrjCopyFailed, failed);
        } else if (entry.state == EntryList::Removed) {
            if (QFileInfo::exists(saved) && !fileops::removeInside(saved, m_grids.projectFolder()))
                return fail(kPrjDeleteFailed, saved);
        }
        m_grids.setState(entry.name, EntryList::InProject);
    }
    QString failedIcon;
    const int icons = m_projectIcons.save(&failedIcon);
    // Icon saving reports its own result code, which is passed on as it is, together with the file
    // it names.
    if (icons != 0)
        return fail(icons, failedIcon);

    QDir().mkpath(m_attachments.projectFolder());
    for (const EntryList::Entry &entry : m_attachments.entries()) {
        const QString saved = QDir(m_attachments.projectFolder()).filePath(entry.name);
        if (entry.state == EntryList::Added &&
            !fileops::copyFile(QDir(m_attachments.workingFolder()).filePath(entry.name), saved))
            return fail(kPrjCopyFailed, saved);
        if (entry.state == EntryList::Removed && QFileInfo::exists(saved) &&
            !fileops::removeInside(saved, m_attachments.projectFolder()))
            return fail(kPrjDeleteFailed, saved);
    }
    // Re-listing the project folder turns every saved attachment into InProject and drops the
    // Removed entries.
    m_attachments.reset(m_attachments.projectFolder(), m_attachments.workingFolder(), false);
    return kPrjOk;
}

int ProjectMgr::copyOpenProjectTo(const QString &folder)
{
    // Builds a complete saved project in a new folder from what the open project holds now. The
    // description and database come from the working copy, which callers flush first. Every live
    // grid and attachment comes from wherever pathOf finds it. The icons are copied, and so is the
    // project folder's photo-originals file when there is one.
    const int created = createFolderTree(folder);
    if (created != kPrjOk)
        return created;
    for (const char *file : {kDescriptionFileName, kDatabaseFileName}) {
        if (!fileops::copyFile(joined(m_workingFolder, file), joined(folder, file)))
            return fail(kPrjCopyFailed, joined(folder, file));
    }
    for (const EntryList *list : {&m_grids, &m_attachments}) {
        const bool folders = list == &m_grids;
        const QString target = joined(folder, folders ? kGridFolderName : kAttachFolderName);
        for (const EntryList::Entry &entry : list->entries()) {
            if (entry.state == EntryList::Removed)
                continue;
            const QString source = list->pathOf(entry.name);
            const QString destination = QDir(target).filePath(entry.name);
            QString failed;
            const bool copied =
                folders ? fileops::copyFolder(source, destination, &failed) : fileops::copyFile(source, destination);
            if (!copied)
                return fail(kPrjCopyFailed, failed.isEmpty() ? source : failed);
        }
    }
    QString failedIcon;
    const int icons = m_projectIcons.copyTo(joined(folder, kIconFolderName), &failedIcon);
    if (icons != 0)
        return fail(icons, failedIcon);
    if (const QString originals = joined(m_projectFolder, kPhotoOriginalsFileName);
        QFileInfo::exists(originals) && !fileops::copyFile(originals, joined(folder, kPhotoOriginalsFileName)))
        return fail(kPrjCopyFailed, originals);
    return kPrjOk;
}

int ProjectMgr::saveAs(const QString &newName)
{
    // Copies the working state, unsaved edits included, into a new project and switches to it; the
    // old project's folder keeps its last saved state.
    if (!isPlainName(newName))
        return fail(kPrjNameInvalid, newName);
    if (projectExists(newName))
        return fail(kPrjNameExists, newName);
    if (m_project == nullptr)
        return fail(kPrjNoProject, newName);
    if (!m_project->store->flush())
        return fail(kPrjFlushFailed, m_project->name);
    FileLock_C lock;
    // The new name is locked before its folder is made, so another copy locking the same name
    // waits or fails meanwhile.
    const int locked = lockProject(newName, lock);
    if (locked != kPrjOk)
        return locked;
    const QString folder = projectPath(newName);
    const int copied = copyOpenProjectTo(folder);
    if (copied != kPrjOk)
        return copied;
    // The old project closes only after the copy is complete, so a failed copy leaves it open.
    const int closed = closeProject();
    if (closed != kPrjOk)
        return closed;
    return openFromFolder(newName, folder, std::move(lock));
}

int ProjectMgr::saveAsTemplate(const QString &templateName)
{
    if (!isPlainName(templateName))
        return fail(kPrjNameInvalid, templateName);
    if (m_project == nullptr)
        return fail(kPrjNoProject, templateName);
    if (!m_project->store->flush())
        return fail(kPrjFlushFailed, m_project->name);
    const QString folder = templatePath(templateName);
    if (QFileInfo::exists(folder) && !fileops::removeInside(folder, m_templateFolder))
        return fail(kPrjReplaceTemplateFailed, templateName);
    return copyOpenProjectTo(folder);
}

int ProjectMgr::newFromTemplate(const QString &templateName, const QString &name)
{
    if (!isPlainName(name))
        return fail(kPrjNameInvalid, name);
    if (projectExists(name))
        return fail(kPrjNameExists, name);
    if (!templateExists(templateName))
        return fail(kPrjTemplateMissing, templateName);
    FileLock_C lock;
    const int locked = lockProject(name, lock);
    if (locked != kPrjOk)
        return locked;
    const int closed = closeProject();
    if (closed != kPrjOk)
        return closed;
    QString failed;
    // A failing copy is reported under the new project's folder, not under the entry copyFolder
    // named.
    if (!fileops::copyFolder(templatePath(templateName), projectPath(name), &failed))
        return fail(kPrjCreateFolderFailed, projectPath(name));
    return openFromFolder(name, projectPath(name), std::move(lock));
}

int ProjectMgr::deleteProject(const QString &name)
{
    if (!isPlainName(name))
        return fail(kPrjNameInvalid, name);
    // Deleting the open project closes it first, which drops its working copy and its unsaved
    // changes.
    if (m_project != nullptr && m_project->name == name) {
        const int closed = closeProject();
        if (closed != kPrjOk)
            return closed;
    }
    if (!projectExists(name))
        return fail(kPrjMissing, name);
    FileLock_C lock;
    // Waits until no other copy holds the lock before the folder is removed; the lock file itself
    // stays.
    const int locked = lockProject(name, lock);
    if (locked != kPrjOk)
        return locked;
    return deleteFolder(projectPath(name), m_workspace, kPrjDeleteProjectFailed);
}

// ---- archives ----

int ProjectMgr::exportProject(const QString &name, const QString &archivePath)
{
    if (!isPlainName(name))
        return fail(kPrjNameInvalid, name);
    // A project that is not open is packed straight from its folder. The open one is packed from a
    // fresh copy of its current state, unsaved edits included.
    if (m_project == nullptr || m_project->name != name) {
        if (!projectExists(name))
            return fail(kPrjMissing, name);
        // Read only while no other copy writes it: what is packed is one saved state.
        FileLock_C lock;
        const int locked = lockProject(name, lock);
        if (locked != kPrjOk)
            return locked;
        const int converted = convertOldLayout(projectPath(name));
        if (converted != kPrjOk)
            return converted;
        const ArchiveOutcome written = WriteProjectArchive(projectPath(name), archivePath);
        return written.result == ArchiveResult::Ok ? kPrjOk : fail(kPrjCreateFileFailed, archivePath);
    }

    if (!m_project->store->flush())
        return fail(kPrjFlushFailed, name);
    // The staging folder for the open project is named name__1, then name_2, name_3 and so on, for
    // example ActiveProject/Hike__1.
    QString staging = QDir(m_activeFolder).filePath(name + QStringLiteral("__1"));
    for (int n = 2; QFileInfo::exists(staging); ++n) {
        if (n > kMaxNameSuffix)
            return fail(kPrjCreateFolderFailed, name);
        staging = QDir(m_activeFolder).filePath(QStringLiteral("%1_%2").arg(name).arg(n));
    }
    int result = copyOpenProjectTo(staging);
    if (result == kPrjOk) {
        const ArchiveOutcome written = WriteProjectArchive(staging, archivePath);
        if (written.result != ArchiveResult::Ok)
            result = fail(kPrjCreateFileFailed, archivePath);
    }
    // The staging copy is removed whatever happened. A failed removal is reported only when
    // nothing failed before it, so the first failure's message stands.
    if (QFileInfo::exists(staging) && !fileops::removeInside(staging, m_activeFolder) && result == kPrjOk)
        result = fail(kPrjDeleteFailed, staging);
    return result;
}

int ProjectMgr::importProject(const QString &archivePath, QString *name)
{
    // The project takes the archive's file name without its last extension: "Hike.zvm" imports as
    // "Hike".
    QString chosen = QFileInfo(archivePath).completeBaseName();
    // The name is handed back before any check, so callers have it even when the import fails.
    if (name != nullptr)
        *name = chosen;
    if (!isPlainName(chosen))
        return fail(kPrjNameInvalid, chosen);
    if (!QFileInfo(archivePath).isFile())
        return fail(kPrjCopyFailed, archivePath);
    // The archive is unpacked into a hidden folder of the workspace first: the project of its
    // name is replaced only by a whole import, never lost to an archive that cannot be read.
    QTemporaryDir staging(joined(m_workspace, ".import-XXXXXX"));
    if (!staging.isValid())
        return fail(kPrjCreateFolderFailed, m_workspace);
    // Held while the archive is unpacked, so that a later start removes the folder only when this import
    // died midway. Declared after the folder: the lock goes first, its file next, the folder last.
    struct LockFile {
        QString path;
        ~LockFile() { QFile::remove(path); }
    } lockFile{staging.path() + QStringLiteral(".lock")};
    FileLock_C stagingLock;
    {
        QFile file(lockFile.path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
        stagingLock.tryLock(lockFile.path);
    }
    ArchiveLimits limits;
    // The cancel flag is passed on, so a long unpack can be stopped. The resulting kPrjCancelled
    // has no message text.
    limits.cancelled = m_cancelled;
    const ArchiveOutcome extracted = ExtractProjectArchive(archivePath, staging.path(), limits);
    // Each way the unpack can fail is reported against the archive, with a reason line saying why.
    // Any other result falls to kPrjCreateFileFailed, named after the entry that could not be
    // written, or after the archive when no entry is named.
    switch (extracted.result) {
    case ArchiveResult::Ok:
        break;
    case ArchiveResult::Cancelled:
        return fail(kPrjCancelled, archivePath);
    case ArchiveResult::CannotReadArchive:
        return fail(kPrjCopyFailed, archivePath, ArchiveDamageText(extracted.damage));
    case ArchiveResult::TooLarge:
        return fail(kPrjCopyFailed, archivePath, UiText(kTextArchiveTooLarge));
    case ArchiveResult::UnsafeEntry:
        return fail(kPrjCopyFailed, archivePath, UiTextWith(kTextArchiveUnsafeEntry, extracted.entry));
    default:
        return fail(kPrjCreateFileFailed, extracted.entry.isEmpty() ? archivePath : extracted.entry);
    }
    // Only a project that opens is imported: its description reads and its database is one of ours.
    if (!ReadProjectDescription(joined(staging.path(), kDescriptionFileName)))
        return fail(kPrjOpenFailed, chosen, UiText(kTextArchiveNoProject));
    {
        StoreOpenResult opened = StoreOpenResult::Ok;
        // The store is opened only to check the database; the returned object is not kept, so the
        // store is closed again before the folder is renamed.
        if (ObjStore::open(joined(staging.path(), kDatabaseFileName), &opened) == nullptr)
            return fail(kPrjOpenFailed, chosen,
                        UiTextWith(kTextArchiveBadDatabase, QString::fromLatin1(StoreOpenResultText(opened))));
    }

    if (projectExists(chosen)) {
        // A project of the same name is deleted. When another copy holds it, the import stops. Any
        // other failed deletion leads to the next free name below, "Hike2" for "Hike".
        const int deleted = deleteProject(chosen);
        if (deleted == kPrjInUse)
            return deleted; // never quietly under another name instead
    }
    const QString base = chosen;
    for (int n = 2; projectExists(chosen); ++n) {
        if (n > kMaxNameSuffix)
            return fail(kPrjCreateFolderFailed, base);
        chosen = base + QString::number(n);
    }
    if (name != nullptr)
        *name = chosen;
    const QString folder = projectPath(chosen);
    // A single rename moves the whole unpacked tree into place, so the project folder appears
    // whole or not at all.
    if (!QDir().rename(staging.path(), folder))
        return fail(kPrjCreateFolderFailed, folder);
    return kPrjOk;
}

// ---- map images ----

QString ProjectMgr::addGridEntry(const QString &imageFile)
{
    // The entry name is the image's file name without its last extension, numbered when it is
    // taken: a second "Hike.png" becomes "Hike1", then "Hike2". Removed entries still count as
    // taken, so their names are not reused before the next save.
    const QString title = QFileInfo(imageFile).completeBaseName();
    if (!isPlainName(title))
        return {};
    QString entry = title;
    for (int n = 1; m_grids.contains(entry); ++n) {
        if (n > kMaxGridSuffix)
            return {};
        entry = title + QString::number(n);
    }
    m_grids.add(entry, EntryList::Added);
    return entry;
}

Map *ProjectMgr::insertMap(const QString &imageFile, int *result)
{
    // The result starts as kPrjMapFailed, so every early return below reports failure.
    if (result != nullptr)
        *result = kPrjMapFailed;
    if (m_project == nullptr) {
        if (result != nullptr)
            *result = fail(kPrjNoProject, imageFile);
        return nullptr;
    }
    const QString entry = addGridEntry(imageFile);
    if (entry.isEmpty()) {
        fail(kPrjMapFailed, imageFile);
        return nullptr;
    }
    const QString grid = QDir(m_grids.workingFolder()).filePath(entry);
    // A grid that cannot be built is marked Removed and its partial folder deleted, so nothing of
    // it is saved.
    if (!BuildImageGrid(imageFile, grid)) {
        m_grids.setState(entry, EntryList::Removed);
        fileops::removeInside(grid, m_grids.workingFolder());
        fail(kPrjMapFailed, imageFile);
        return nullptr;
    }
    Map *map = m_project->store->createMap(entry, entry, false, true);
    if (map == nullptr) {
        fail(kPrjMapFailed, imageFile);
        return nullptr;
    }
    if (result != nullptr)
        *result = kPrjOk;
    return map;
}

int ProjectMgr::replaceMapImage(Map *map, const QString &imageFile)
{
    // The map must belong to the open project's store.
    if (m_project == nullptr || map == nullptr || ObjStore::of(map) != m_project->store.get())
        return fail(kPrjMapFailed, imageFile);
    // The old grid is marked Removed before the new one is named, so its name stays taken.
    // Replacing the image of map "Hike" with "Hike.png" gives the new grid "Hike1".
    m_grids.setState(map->fFile.str(), EntryList::Removed);
    const QString entry = addGridEntry(imageFile);
    if (entry.isEmpty())
        return fail(kPrjMapFailed, imageFile);
    const QString grid = QDir(m_grids.workingFolder()).filePath(entry);
    if (!BuildImageGrid(imageFile, grid)) {
        m_grids.setState(entry, EntryList::Removed);
        fileops::removeInside(grid, m_grids.workingFolder());
        return fail(kPrjMapFailed, imageFile);
    }
    // The map points at the new grid only after the grid is built. saveProject then deletes the
    // old saved grid and copies the new one.
    m_project->store->setText(map, &Map::fFile, entry);
    return kPrjOk;
}

} // namespace pictrail
