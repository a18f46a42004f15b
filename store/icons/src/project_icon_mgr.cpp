/*
 * Keeps the project pool as a list of entries, each an icon name, a file name and a state, so
 * changes live in memory and the working folder until save writes them to the project folder. open
 * loads the project folder's icons as state 0, takeOver copies system icons into the working
 * folder as state 1, and remove only flips entries to state 2; save and copyTo then act on the
 * files by state. fileOf and copyTo read state-0 files from the project folder and the others from
 * the working folder.
 */
#include "icons/icon_pools.h"

#include "icon_files_p.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace pictrail {

namespace {

constexpr int kOk = 0;
constexpr int kCopyFailed = 1;
constexpr int kFolderFailed = 2;
constexpr int kDeleteFailed = 5;

// Only the first failure is kept: later calls leave the code and file alone, so the caller sees
// the earliest problem while the loops go on.
void noteFailure(int code, const QString &file, int *result, QString *failedFile)
{
    if (*result != kOk)
        return;
    *result = code;
    if (failedFile != nullptr)
        *failedFile = file;
}

} // namespace

void ProjectIconMgr::open(const QString &workingIconFolder, const QString &projectIconFolder)
{
    // Clearing first means opening another project never carries over entries or the dirty flag.
    close();
    m_workingFolder = QDir::cleanPath(workingIconFolder);
    m_projectFolder = QDir::cleanPath(projectIconFolder);
    for (const QFileInfo &file : icons::iconFiles(m_projectFolder))
        m_entries.append({icons::iconName(file), file.fileName(), InProject});
}

void ProjectIconMgr::close()
{
    m_workingFolder.clear();
    m_projectFolder.clear();
    m_dirty = false;
    m_entries.clear();
}

const ProjectIconMgr::Entry *ProjectIconMgr::findListed(const QString &name) const
{
    for (const Entry &entry : m_entries) {
        // Removed entries stay in the list but are invisible to lookups, so a name can be taken
        // again while its removal is still pending.
        if (entry.state != Removed && entry.name == name)
            return &entry;
    }
    return nullptr;
}

int ProjectIconMgr::remove(const QString &name)
{
    for (Entry &entry : m_entries) {
        if (entry.state != Removed && entry.name == name) {
            entry.state = Removed;
            m_dirty = true;
            break;
        }
    }
    return kOk;
}

QStringList ProjectIconMgr::list() const
{
    QStringList names;
    for (const Entry &entry : m_entries) {
        if (entry.state != Removed)
            names.append(entry.name);
    }
    return names;
}

QString ProjectIconMgr::fileOf(const QString &name) const
{
    const Entry *entry = findListed(name);
    if (entry == nullptr)
        return {};
    return QDir(entry->state == InProject ? m_projectFolder : m_workingFolder).filePath(entry->fileName);
}

QString ProjectIconMgr::takeOver(const SystemPoolIconMgr &system, const QString &name)
{
    const QString source = system.fileOf(name);
    if (source.isEmpty() || m_workingFolder.isEmpty())
        return {};
    QString projectName = name;
    // Example: with "pin" and "pin1" listed, the loop tries "pin1" and then settles on "pin2"; a
    // removed "pin" would not count as taken.
    for (int n = 1; findListed(projectName) != nullptr; ++n)
        projectName = name + QString::number(n);
    const QString suffix = QFileInfo(source).suffix();
    const QString fileName = projectName + QLatin1Char('.') + suffix;
    // The file is written before any entry changes, so a failed copy leaves the list and the dirty
    // flag as they were.
    if (!QDir().mkpath(m_workingFolder) || !icons::copyFileAtomically(source, QDir(m_workingFolder).filePath(fileName)))
        return {};
    // A removed icon of this name comes back as the one just taken over.
    auto reused = std::find_if(m_entries.begin(), m_entries.end(),
                               [&projectName](const Entry &entry) { return entry.name == projectName; });
    // Only a removed entry can match here, since the loop above picked a name no listed entry
    // holds; reusing it keeps one entry per name.
    if (reused != m_entries.end()) {
        reused->fileName = fileName;
        reused->state = Added;
    } else {
        m_entries.append({projectName, fileName, Added});
    }
    m_dirty = true;
    return projectName;
}

int ProjectIconMgr::save(QString *failedFile)
{
    if (!m_dirty)
        return kOk;
    int result = kOk;
    const QDir project(m_projectFolder);
    // A project folder that cannot be created is reported as code 1 with the folder's path; the
    // entries below are still tried.
    if (!QDir().mkpath(m_projectFolder))
        noteFailure(kCopyFailed, m_projectFolder, &result, failedFile);
    for (const Entry &entry : m_entries) {
        if (entry.state == Added) {
            const QString source = QDir(m_workingFolder).filePath(entry.fileName);
            if (!icons::copyFileAtomically(source, project.filePath(entry.fileName))) {
                noteFailure(kCopyFailed, source, &result, failedFile);
                continue;
            }
            // An icon that came back with another extension must not leave its old file
            // behind, or the project would hold two files of one name.
            for (const QFileInfo &stale : icons::entriesNamed(m_projectFolder, entry.name)) {
                if (stale.fileName() != entry.fileName && !QFile::remove(stale.filePath()))
                    noteFailure(kDeleteFailed, stale.filePath(), &result, failedFile);
            }
        } else if (entry.state == Removed) {
            const QFileInfo file(project.filePath(entry.fileName));
            // isSymLink also catches a link whose target is gone, which exists() reports as
            // missing.
            if ((file.exists() || file.isSymLink()) && !QFile::remove(file.filePath()))
                noteFailure(kDeleteFailed, file.filePath(), &result, failedFile);
        }
    }
    // A failed save stays dirty so that the next save tries again.
    if (result == kOk)
        m_dirty = false;
    return result;
}

int ProjectIconMgr::copyTo(const QString &targetIconFolder, QString *failedFile) const
{
    // A folder failure returns at once with code 2, and no file is tried.
    if (!QDir().mkpath(targetIconFolder)) {
        if (failedFile != nullptr)
            *failedFile = targetIconFolder;
        return kFolderFailed;
    }
    int result = kOk;
    const QDir target(targetIconFolder);
    for (const Entry &entry : m_entries) {
        if (entry.state == Removed)
            continue;
        const QString source =
            QDir(entry.state == InProject ? m_projectFolder : m_workingFolder).filePath(entry.fileName);
        if (!icons::copyFileAtomically(source, target.filePath(entry.fileName)))
            noteFailure(kCopyFailed, source, &result, failedFile);
    }
    return result;
}

bool ProjectIconMgr::isDirty() const
{
    return m_dirty;
}

} // namespace pictrail
