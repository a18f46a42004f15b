// The photo service's commands as users run them: pictrail-cli processes against the fake service on
// 127.0.0.1, which this process serves while they run. The tokens go to a folder, as test machines
// run no keyring.

#include "fake_flickr_service.h"
#include "photo_fixture.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

using namespace pictrail;

namespace {

// Uses the path's string() form, so every environment value and argument below gets the same
// spelling as the temporary folder.
QString q(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// Outcome of one CLI process. exitCode stays -1 unless the process ended normally, and out and err
// hold its standard output and error decoded as UTF-8.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The fake service answers from this thread's events, so the tests wait for their processes here.
QCoreApplication &application()
{
    // QCoreApplication needs argc and argv to stay valid for its whole life, so they are static
    // like the app. The app is built once, on the first call, and every test shares it.
    static int argc = 1;
    static char name[] = "pt_cli_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Members are initialised in declaration order, so the application exists before the temporary
// folder and the fake service are built. Each test gets its own folder and its own fake.
class TheUploadCommands : public ::testing::Test {
protected:
    QCoreApplication &app = application();
    pictrail::testing::TempDir dir;
    pictrail::testing::FakeFlickrService fake;
    // Child processes inherit the system environment plus the overrides that SetUp adds, so their
    // home, configuration, data, keyring and temporary files all point into the test's folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    void SetUp() override
    {
        environment.insert("HOME", q(dir.path() / "home"));
        environment.insert("XDG_CONFIG_HOME", q(dir.path() / "config"));
        environment.insert("PICTRAIL_USER_DATA_DIR", q(dir.path() / "user"));
        environment.insert("PICTRAIL_TEST_KEYRING", q(dir.path() / "keyring"));
        environment.insert("TMPDIR", q(dir.path() / "tmp"));
        // A UTF-8 locale keeps the children's output in UTF-8, which run() decodes with fromUtf8.
        environment.insert("LC_ALL", "C.UTF-8");
        QDir().mkpath(q(dir.path() / "tmp"));
        // The service's hosts point at the fake.
        QSettings settings(q(dir.path() / "config" / "Korvane Applications" / "Pictrail.conf"), QSettings::IniFormat);
        const QString host = fake.service().restEndpoint.section(QLatin1Char('/'), 0, 2);
        for (const char *key : {"FlickrWebHost", "FlickrApiHost", "FlickrUploadHost"})
            settings.setValue(QStringLiteral("OptionsSetting/") + QLatin1String(key), host);
    }

    // Runs the test build with the fixture's workspace in front of the given arguments. It then
    // writes typed to standard input and closes that channel, so a prompt that reads input sees
    // end of input instead of waiting.
    CliRun run(const QStringList &arguments, const QByteArray &typed = {})
    {
        QProcess cli;
        cli.setProcessEnvironment(environment);
        cli.start(QString::fromStdString(pictrail::testing::programPath("pictrail-cli-folder-keyring")),
                  QStringList{"--workspace", q(dir.path() / "workspace")} + arguments);
        cli.write(typed);
        cli.closeWriteChannel();
        // Polls in 10 ms slices for at most 60 s and processes this thread's events between waits.
        // That lets the fake service answer the child, which a single blocking waitForFinished
        // would prevent.
        for (int waited = 0; cli.state() != QProcess::NotRunning && waited < 60000; waited += 10) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            cli.waitForFinished(10);
        }
        // A child still running after the time limit is killed, which makes its exit status a
        // crash, so the reported code is -1.
        if (cli.state() != QProcess::NotRunning) {
            cli.kill();
            cli.waitForFinished();
        }
        return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1, QString::fromUtf8(cli.readAllStandardOutput()),
                QString::fromUtf8(cli.readAllStandardError())};
    }

    // Makes count photos named IMG_0001.jpg onwards. All share one GPS position, and each has a
    // capture minute equal to its number (10:01, 10:02, …). It then creates project Trip and adds
    // the whole folder to it.
    void addPhotos(int count)
    {
        QDir().mkpath(q(dir.path() / "photos"));
        for (int i = 1; i <= count; ++i) {
            PhotoTags tags;
            tags.dateTimeOriginal = QString::asprintf("2025:05:03 10:%02d:00", i).toStdString();
            tags.gps = true;
            tags.latitude = 25.03;
            tags.longitude = 121.56;
            makePhoto(dir.path() / "photos" / QString::asprintf("IMG_%04d.jpg", i).toStdString(), tags, 1600, 1200);
        }
        ASSERT_EQ(run({"project", "new", "Trip"}).exitCode, 0);
        const CliRun added = run({"add-photos", "Trip", q(dir.path() / "photos")});
        ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    }

    // Returns one flickrId per photo in the order that info --json lists them. A photo without an
    // id gives an empty string, because toString() of a missing JSON value is empty.
    QStringList uploadedIds()
    {
        const CliRun info = run({"info", "Trip", "--json"});
        QStringList ids;
        for (const QJsonValue photo : QJsonDocument::fromJson(info.out.toUtf8()).object()["photos"].toArray())
            ids << photo.toObject()["flickrId"].toString();
        return ids;
    }
};

TEST_F(TheUploadCommands, authoriseAnAccountAndUploadEachPhotoOnce)
{
    addPhotos(4);
    // The verifier VER-1 is typed on standard input after the command prints the authorisation
    // address.
    const CliRun authorised = run({"account", "add"}, "VER-1\n");
    ASSERT_EQ(authorised.exitCode, 0) << authorised.err.toStdString();
    EXPECT_TRUE(authorised.out.contains("/services/oauth/authorize?oauth_token=REQ-1&perms=write")) << authorised.out.toStdString();
    EXPECT_TRUE(authorised.out.contains("Authorised walker (Ann Walker)"));
    EXPECT_TRUE(run({"account", "list"}).out.contains(QRegularExpression("walker +Ann Walker +active")));

    // Range 1-3 leaves photo 4 out. The checks on lastUpload read the fields of the last upload
    // request the fake received.
    const CliRun first = run({"upload", "Trip", "--photos", "1-3", "--size", "800", "--privacy", "friends", "--title", "Taipei"});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains("3 of 3 photos uploaded to Flickr.")) << first.out.toStdString();
    EXPECT_EQ(fake.photos.size(), 3u);
    EXPECT_EQ(fake.lastUpload[QStringLiteral("title")], QStringLiteral("Taipei"));
    EXPECT_EQ(fake.lastUpload[QStringLiteral("is_friend")], QStringLiteral("1"));
    EXPECT_EQ(fake.lastUpload[QStringLiteral("is_public")], QStringLiteral("0"));
    EXPECT_EQ(fake.badSignatures, 0);
    // The three uploaded photos get ids 4701 to 4703, and the fourth keeps an empty id.
    EXPECT_EQ(uploadedIds(), (QStringList{"4701", "4702", "4703", ""}));

    // Sending all again sends only the photo still missing there.
    const CliRun again = run({"upload", "Trip"});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains("1 of 1 photos uploaded to Flickr.")) << again.out.toStdString();
    EXPECT_TRUE(again.err.contains("3 photos are on Flickr already"));
    EXPECT_EQ(fake.photos.size(), 4u);

    // Neither the token nor its secret is anywhere but the keyring.
    QDirIterator files(q(dir.path() / "config"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains("ACC-1") || bytes.contains("ACCSECRET")) << file.fileName().toStdString();
    }

    // --yes answers the removal prompt. Once the only account is gone, even a forced --again
    // upload ends with exit code 1.
    ASSERT_EQ(run({"--yes", "account", "remove", "walker"}).exitCode, 0);
    const CliRun nobody = run({"upload", "Trip", "--again"});
    EXPECT_EQ(nobody.exitCode, 1);
    EXPECT_TRUE(nobody.err.contains("No Flickr account yet")) << nobody.err.toStdString();
}

TEST_F(TheUploadCommands, tellWhatWentWrongAndKeepTheProjectAsItWas)
{
    addPhotos(2);
    // The legacy way of authorising gets an empty line as its only input.
    ASSERT_EQ(run({"account", "add", "--legacy"}, "\n").exitCode, 0);
    // In Drop mode the fake gives no answer. Each photo fails, the run exits with 1, and the
    // project keeps both ids empty.
    fake.mode = pictrail::testing::FakeFlickrService::Mode::Drop;
    const CliRun dropped = run({"upload", "Trip"});
    EXPECT_EQ(dropped.exitCode, 1);
    EXPECT_TRUE(dropped.err.contains("IMG_0001.jpg: Server no response!")) << dropped.err.toStdString();
    EXPECT_TRUE(dropped.out.contains("0 of 2 photos uploaded to Flickr."));
    EXPECT_EQ(uploadedIds(), (QStringList{"", ""}));

    fake.mode = pictrail::testing::FakeFlickrService::Mode::Normal;
    // The project holds only two photos, so asking for photo 3 fails. An unknown privacy value is
    // a usage error, code 2. Neither run reaches the fake, so it still holds no photos.
    const CliRun wrongPhotos = run({"upload", "Trip", "--photos", "3"});
    EXPECT_NE(wrongPhotos.exitCode, 0);
    const CliRun wrongPrivacy = run({"upload", "Trip", "--privacy", "everyone"});
    EXPECT_EQ(wrongPrivacy.exitCode, 2);
    EXPECT_TRUE(wrongPrivacy.err.contains("--privacy is one of public, friends, family, private"));
    EXPECT_EQ(fake.photos.size(), 0u);
}

} // namespace
