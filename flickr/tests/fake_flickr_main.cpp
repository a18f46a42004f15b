// The fake photo service on its own, for trying the program by hand: it prints the host to point the
// settings FlickrWebHost, FlickrApiHost and FlickrUploadHost at, and serves until stopped. With
// "--slow MS" each upload's answer takes MS milliseconds.

#include "fake_flickr_service.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    pictrail::testing::FakeFlickrService fake;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype slow = arguments.indexOf(QStringLiteral("--slow")); slow > 0)
        fake.uploadDelayMs = arguments.value(slow + 1).toInt();
    const QString host = fake.service().restEndpoint.section(QLatin1Char('/'), 0, 2);
    std::printf("%s\n", host.toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
