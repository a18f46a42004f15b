#include "cli.h"
#include "terminal_ui.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    // The same user data and settings as the desktop program.
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane Applications"));
    QCoreApplication::setApplicationName(QStringLiteral("Pictrail"));
    QCoreApplication app(argc, argv);
    pictrail::cli::InstallInterruptHandler();
    return pictrail::cli::RunCli(QCoreApplication::arguments());
}
