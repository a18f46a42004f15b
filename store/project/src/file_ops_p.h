#pragma once

// File operations of the project manager: copies that never leave a half-written file under
// its final name, and deletions that stay inside a given folder and never follow links.

#include <QString>
#include <QStringList>

namespace pictrail::fileops {

// Copies a file: written under a temporary name beside the target, flushed to disk, renamed.
// `why`, when given, gets the system's reason of a failure ("Permission denied", "No space left on device").
bool copyFile(const QString &source, const QString &target, QString *why = nullptr);

// Copies a folder tree (links are left out) into `target`, which must not exist; the tree is
// built under a temporary name beside it and renamed at the end. `failed` names what failed.
bool copyFolder(const QString &source, const QString &target, QString *failed = nullptr);

// True when `path` lies inside `folder` (after resolving both, without following a final link).
bool isInside(const QString &path, const QString &folder);

// Removes `path` with everything in it, provided it lies inside `within`; links inside are
// removed as links. The process's current folder is moved out first when it lies inside.
bool removeInside(const QString &path, const QString &within);

// The names of the sub-folders (or files) of a folder, in the order the file system lists them.
QStringList entriesOf(const QString &folder, bool folders);

} // namespace pictrail::fileops
