/*
 * Decides which file to write for a path. A path that does not exist is used as it is, and a link
 * is followed to its final target. Dangling links, folders and special files are refused with an
 * empty result, and the reason goes into why when it is given.
 */
#include "core/output_file.h"

#include <QFileInfo>

namespace pictrail {

namespace {

QString refuse(QString *why, const QString &reason)
{
    if (why != nullptr)
        *why = reason;
    return {};
}

} // namespace

QString ResolveOutputFile(const QString &path, QString *why)
{
    const QFileInfo info(path);
    // A dangling link fails exists() but still passes isSymLink(), so it goes on to be refused.
    if (!info.isSymLink() && !info.exists())
        return path;
    // The file at the end of every link (canonical: links followed all the way).
    const QString target = info.isSymLink() ? info.canonicalFilePath() : path;
    if (target.isEmpty())
        return refuse(why, QStringLiteral("%1 is a link that points nowhere").arg(path));
    const QFileInfo final(target);
    if (final.isDir())
        return refuse(why, QStringLiteral("%1 is a folder").arg(target));
    if (!final.isFile())
        return refuse(why, QStringLiteral("%1 is not a regular file (a device, pipe or socket)").arg(target));
    return target;
}

} // namespace pictrail
