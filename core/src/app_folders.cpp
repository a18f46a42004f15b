#include "core/app_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace pictrail {

namespace {

QString fromEnvironment(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace

QString ShippedDataDir()
{
    const QString configured = fromEnvironment("PICTRAIL_DATA_DIR");
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    const QString programDir =
        QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir::cleanPath(programDir + QStringLiteral("/../share/pictrail"));
}

QString UserDataDir()
{
    QString folder = fromEnvironment("PICTRAIL_USER_DATA_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    folder = QDir::cleanPath(folder);
    QDir().mkpath(folder);
    return folder;
}

QString DocumentsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace pictrail
