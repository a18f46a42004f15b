/*
 * Filesystem helpers that copy without leaving half-written results and delete only within a given
 * folder. copyFile writes through a QSaveFile, so the target appears only when complete.
 * copyFolder builds the whole tree in a ".partial" sibling through copyTree, which calls copyFile
 * for each file, and then renames it into place. removeInside deletes a path only after isInside
 * has confirmed it lies below the given folder.
 */
#include "file_ops_p.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace pictrail::fileops {

namespace {

namespace fs = std::filesystem;

// Built from UTF-16 text so that non-ASCII names keep their characters in the std::filesystem
// calls.
fs::path toPath(const QString &path)
{
    return fs::path(path.toStdU16String());
}

// One MiB per read; a 3.5 MiB file takes four reads.
constexpr qint64 kCopyBlock = 1 << 20;

// Stops at the first failure. A deeper call may already have set *failed; otherwise the failing
// entry's own path is recorded, because copyFile reports nothing here.
bool copyTree(const QString &source, const QString &target, QString *failed)
{
    if (!QDir().mkpath(target)) {
        if (failed != nullptr)
            *failed = target;
        return false;
    }
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        // Links are neither copied nor followed, so a link cannot pull outside content into the
        // copy.
        if (entry.isSymLink())
            continue;
        const QString destination = QDir(target).filePath(entry.fileName());
        const bool ok =
            entry.isDir() ? copyTree(entry.filePath(), destination, failed) : copyFile(entry.filePath(), destination);
        if (!ok) {
            if (failed != nullptr && failed->isEmpty())
                *failed = entry.filePath();
            return false;
        }
    }
    return true;
}

} // namespace

// On any failure the target is left as it was, and *why gets "file name: error text".
bool copyFile(const QString &source, const QString &target, QString *why)
{
    const auto failed = [why](const QFileDevice &file) {
        if (why != nullptr)
            *why = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
        return false;
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failed(in);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return failed(out);
    QByteArray block;
    while (!in.atEnd()) {
        block = in.read(kCopyBlock);
        // An empty block without an error is simply the end of the file; only a read error stops
        // the copy.
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return failed(in);
        }
        if (out.write(block) != block.size()) {
            out.cancelWriting();
            return failed(out);
        }
    }
    // QSaveFile flushes the file to disk before it renames it into place.
    return out.commit() || failed(out);
}

// Refuses a source that is not a real folder, or a target that already exists. *failed then names
// the target when the source was fine, and the source otherwise.
bool copyFolder(const QString &source, const QString &target, QString *failed)
{
    if (failed != nullptr)
        failed->clear();
    const QFileInfo info(source);
    if (!info.isDir() || info.isSymLink() || QFileInfo::exists(target)) {
        if (failed != nullptr)
            *failed = info.isDir() ? target : source;
        return false;
    }
    const QString partial = target + QStringLiteral(".partial");
    std::error_code ignored;
    // Clears a leftover from an earlier copy that was interrupted.
    fs::remove_all(toPath(partial), ignored);
    if (!copyTree(source, partial, failed) || !QDir().rename(partial, target)) {
        if (failed != nullptr && failed->isEmpty())
            *failed = target;
        fs::remove_all(toPath(partial), ignored);
        return false;
    }
    return true;
}

// True only for a path strictly below the folder. With folder /w, the path /w/a/../b cleans to
// /w/b, giving "b" (true). The path /w/../x gives "../x" (false), and /w itself gives "." (false).
bool isInside(const QString &path, const QString &folder)
{
    std::error_code error;
    // The entry itself is not resolved (it may be a link to elsewhere); its parent is.
    const fs::path entry = toPath(QDir::cleanPath(QDir(path).absolutePath()));
    const fs::path parent = fs::weakly_canonical(entry.parent_path(), error);
    if (error)
        return false;
    const fs::path root = fs::weakly_canonical(toPath(folder), error);
    if (error || entry.filename().empty())
        return false;
    const fs::path resolved = parent / entry.filename();
    const auto relative = resolved.lexically_relative(root);
    if (relative.empty() || relative == ".")
        return false;
    return *relative.begin() != "..";
}

// A path that is already gone counts as removed. A path outside `within` is refused with false.
bool removeInside(const QString &path, const QString &within)
{
    if (!isInside(path, within))
        return false;
    std::error_code error;
    const fs::path target = toPath(QDir(path).absolutePath());
    if (!fs::exists(fs::symlink_status(target, error)))
        return true;
    // Never delete the folder the process stands in.
    const fs::path current = fs::current_path(error);
    const auto relative = current.lexically_relative(fs::weakly_canonical(target, error));
    if (!error && !relative.empty() && *relative.begin() != "..")
        fs::current_path(target.parent_path(), error);
    fs::remove_all(target, error);
    return !error;
}

// Bare names in no particular order, hidden entries included and links left out.
QStringList entriesOf(const QString &folder, bool folders)
{
    const QDir dir(folder);
    const QDir::Filters filter =
        (folders ? QDir::Dirs : QDir::Files) | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks;
    return dir.entryList(filter, QDir::Unsorted);
}

} // namespace pictrail::fileops
