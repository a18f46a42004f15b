/*
 * Works directly on the files of the system pool folder and keeps no state besides the cleaned
 * folder path, so every call rescans the folder. seed creates the folder once by copying the
 * shipped icons into a staging folder that is renamed into place. The other methods look names up
 * through the shared helpers and return small numeric codes, 0 on success.
 */
#include "icons/icon_pools.h"

#include "icon_files_p.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace pictrail {

namespace {

constexpr int kOk = 0;
constexpr int kCopyFailed = 1;
constexpr int kCreateFailed = 3;
constexpr int kDeleteFailed = 5;
constexpr int kNameTaken = 9;

} // namespace

SystemPoolIconMgr::SystemPoolIconMgr(const QString &folder) : m_folder(QDir::cleanPath(folder)) {}

bool SystemPoolIconMgr::seed(const QString &folder, const QString &shippedFolder)
{
    const QFileInfo pool(folder);
    // Anything already at the path, even a dangling link or a plain file, stops seeding; only an
    // existing folder counts as success.
    if (pool.exists() || pool.isSymLink())
        return pool.isDir();
    if (!QFileInfo(shippedFolder).isDir())
        return false;
    const QString parent = pool.absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    // The copies go to a folder beside the pool that is renamed into place at the end: a
    // pool cut short by a crash would otherwise count as the user's pool from then on.
    QTemporaryDir staging(parent + QStringLiteral("/.icon-seed-XXXXXX"));
    if (!staging.isValid())
        return false;
    for (const QFileInfo &file : icons::iconFiles(shippedFolder)) {
        // A failed copy returns false before the rename, and QTemporaryDir then removes the
        // staging folder, so no partial pool appears.
        if (!icons::copyFileAtomically(file.filePath(), staging.filePath(file.fileName())))
            return false;
    }
    if (!QDir().rename(staging.path(), pool.absoluteFilePath()))
        return QFileInfo(folder).isDir(); // another copy of the program seeded it meanwhile
    // After the rename the staging path no longer exists; turning off auto-remove keeps the
    // destructor from acting on it.
    staging.setAutoRemove(false);
    return true;
}

int SystemPoolIconMgr::remove(const QString &name)
{
    // Every entry carrying the name is deleted, so "pin.png" and "pin.gif" both go; one failed
    // delete gives 5 while the rest are still tried.
    const QFileInfoList entries = icons::entriesNamed(m_folder, name);
    if (entries.isEmpty())
        return kDeleteFailed;
    int result = kOk;
    for (const QFileInfo &entry : entries) {
        if (!QFile::remove(entry.filePath()))
            result = kDeleteFailed;
    }
    return result;
}

QStringList SystemPoolIconMgr::list() const
{
    QStringList names;
    for (const QFileInfo &file : icons::iconFiles(m_folder))
        names.append(icons::iconName(file));
    return names;
}

QString SystemPoolIconMgr::fileOf(const QString &name) const
{
    if (!icons::isPlainIconName(name))
        return {};
    for (const QFileInfo &file : icons::iconFiles(m_folder)) {
        if (icons::iconName(file) == name)
            return file.filePath();
    }
    return {};
}

int SystemPoolIconMgr::importFile(const QString &sourceFile)
{
    const QFileInfo source(sourceFile);
    const QString fileName = source.fileName();
    const QString name = icons::iconName(source);
    if (!icons::isPlainIconName(name) || !icons::hasPictureExtension(fileName) || !source.isFile())
        return kCopyFailed;
    if (!QDir().mkpath(m_folder))
        return kCopyFailed;
    const QString target = QDir(m_folder).filePath(fileName);
    if (!icons::copyFileAtomically(source.absoluteFilePath(), target))
        return kCopyFailed;
    // The user agreed to replace the icon of this name, which may have been another type.
    for (const QFileInfo &entry : icons::entriesNamed(m_folder, name)) {
        // Example: importing "pin.gif" when the pool holds "pin.png" keeps the new "pin.gif" and
        // deletes "pin.png"; a failed delete is not reported.
        if (entry.fileName() != fileName)
            QFile::remove(entry.filePath());
    }
    return kOk;
}

int SystemPoolIconMgr::rename(const QString &oldName, const QString &newName)
{
    // The clash test covers every extension, so renaming to "mark" fails while any "mark.*"
    // picture entry exists.
    if (!icons::isPlainIconName(newName) || !icons::entriesNamed(m_folder, newName).isEmpty())
        return kNameTaken;
    const QString oldFile = fileOf(oldName);
    if (oldFile.isEmpty())
        return kCreateFailed;
    const QFileInfo old(oldFile);
    // The extension comes from the old file: "pin.png" renamed to "mark" becomes "mark.png".
    const QString newFile = QDir(m_folder).filePath(newName + QLatin1Char('.') + old.suffix());
    return QFile::rename(oldFile, newFile) ? kOk : kCreateFailed;
}

const QString &SystemPoolIconMgr::folder() const
{
    return m_folder;
}

} // namespace pictrail
