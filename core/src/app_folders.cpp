/*
 * Finds the program's folders: the shipped data, the user's data and documents, and a temporary
 * folder for each run, with environment variables taking precedence over the defaults.
 * RunTempFolder's constructor first removes the folders of earlier runs that ended. It then makes
 * a new "run-XXXXXX" folder, creates a lock file inside and locks it, and points TMPDIR at the
 * folder. The destructor releases the lock, and the QTemporaryDir member then removes the folder.
 */
#include "core/app_folders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace pictrail {

namespace {

QString fromEnvironment(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

constexpr const char *kRunLockName = ".lock";

// The folders of runs that ended without removing theirs: no running copy holds their lock.
void removeAbandonedRuns(const QString &base)
{
    const QDir folder(base);
    for (const QString &name : folder.entryList({QStringLiteral("run-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString run = folder.filePath(name);
        // Each run folder carries its own lock file, which its run holds while alive.
        if (IsAbandonedFolder(run, QDir(run).filePath(QString::fromLatin1(kRunLockName))))
            QDir(run).removeRecursively();
    }
}

} // namespace

QString ShippedDataDir()
{
    const QString configured = fromEnvironment("PICTRAIL_DATA_DIR");
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    // applicationDirPath needs the application object; before one exists, the current folder takes
    // its place. A program in "/opt/p/bin" gives "/opt/p/share/pictrail" once the path is cleaned.
    const QString programDir =
        QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir::cleanPath(programDir + QStringLiteral("/../share/pictrail"));
}

QString ShippedDataProblem()
{
    const QString folder = ShippedDataDir();
    const QFileInfo data(folder);
    const QFileInfo texts(QDir(folder).filePath(QStringLiteral("lang")));
    // The "lang" folder is checked as well because the language files, and so every translated
    // message, are read from it.
    if (data.isDir() && data.isReadable() && texts.isDir() && texts.isReadable())
        return {};
    return QStringLiteral("Pictrail's data folder %1 is missing or cannot be read. Install Pictrail again, or set "
                          "PICTRAIL_DATA_DIR to the folder that holds its data.")
        .arg(QDir::toNativeSeparators(folder));
}

QString UserDataDir()
{
    QString folder = fromEnvironment("PICTRAIL_USER_DATA_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    folder = QDir::cleanPath(folder);
    // mkpath also succeeds for a folder that is already there, so each call can ask for it.
    QDir().mkpath(folder);
    return folder;
}

QString DocumentsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

RunTempFolder::RunTempFolder()
{
    const QString base = QDir(UserDataDir()).filePath(QStringLiteral("tmp"));
    if (!QDir().mkpath(base))
        return;
    // Runs before creating this run's folder, which has no lock yet; the one-minute age rule also
    // spares a folder another starting copy has just made.
    removeAbandonedRuns(base);
    auto folder = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("run-XXXXXX")));
    if (!folder->isValid())
        return;
    const QString lock = QDir(folder->path()).filePath(QString::fromLatin1(kRunLockName));
    // tryLock fails on a missing file, so the lock file is created empty first.
    QFile lockFile(lock);
    if (lockFile.open(QIODevice::WriteOnly))
        lockFile.close();
    m_lock.tryLock(lock);
    // Set only once the folder exists, so TMPDIR never names a folder that was not made.
    qputenv("TMPDIR", QFile::encodeName(folder->path()));
    // Stored last, so path() stays empty after any early return above.
    m_folder = std::move(folder);
}

RunTempFolder::~RunTempFolder()
{
    // Members are destroyed in reverse order, so m_lock goes before m_folder's QTemporaryDir
    // removes the folder.
    m_lock.unlock();
}

QString RunTempFolder::path() const
{
    return m_folder != nullptr ? m_folder->path() : QString();
}

} // namespace pictrail
