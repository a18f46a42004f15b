// pictrail-cli with the photo service's tokens kept as files of the folder PICTRAIL_TEST_KEYRING
// instead of the system keyring, which test machines do not run. Only the tests build it.

#include "cli.h"
#include "terminal_ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

class FolderSecrets final : public pictrail::SecretStore_V {
public:
    explicit FolderSecrets(QString folder) : m_folder(std::move(folder)) { QDir().mkpath(m_folder); }

    bool writeSecret(const QString &key, const QString &secret) override
    {
        QFile file(path(key));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(secret.toUtf8()) >= 0;
    }
    std::optional<QString> readSecret(const QString &key) override
    {
        QFile file(path(key));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll());
    }
    bool removeSecret(const QString &key) override { return QFile::remove(path(key)); }

private:
    QString path(const QString &key) const
    {
        return QDir(m_folder).filePath(QString::fromLatin1(key.toUtf8().toHex()));
    }

    QString m_folder;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane Applications"));
    QCoreApplication::setApplicationName(QStringLiteral("Pictrail"));
    QCoreApplication app(argc, argv);
    pictrail::cli::InstallInterruptHandler();
    FolderSecrets secrets(qEnvironmentVariable("PICTRAIL_TEST_KEYRING"));
    return pictrail::cli::RunCli(QCoreApplication::arguments(), secrets);
}
