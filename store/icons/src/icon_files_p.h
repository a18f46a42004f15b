#pragma once

#include <QFileInfo>
#include <QString>

namespace pictrail::icons {

// True for a name that stays a single file name inside its folder once an extension is added.
bool isPlainIconName(const QString &name);

// The icon name of a file: its name without folder and last extension.
QString iconName(const QFileInfo &file);

// The picture files directly in `folder`, by file name; at most one per icon name.
QFileInfoList iconFiles(const QString &folder);

// Every entry in `folder` (file, folder, dangling link) that carries the icon name `name`
// and a picture extension.
QFileInfoList entriesNamed(const QString &folder, const QString &name);

bool hasPictureExtension(const QString &fileName);

// Copies through a temporary file that replaces `target` only once it is complete, so a
// failed copy never leaves a half-written icon behind.
bool copyFileAtomically(const QString &source, const QString &target);

} // namespace pictrail::icons
