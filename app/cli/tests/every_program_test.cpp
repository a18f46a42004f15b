// Every program of the build answers --help and --version, and refuses an option it does not know, the
// same way and without doing any work.
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

using namespace pictrail;

namespace {

QString q(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The programs users and scripts run, and every benchmark the build has.
QStringList programs()
{
    QStringList names{"pictrail", "pictrail-cli", "pictrail-logger-sim", "lodex-convert", "pictrail-make-sample-photos",
                      "pictrail-make-sample-log"};
    const QFileInfo cli(QString::fromStdString(pictrail::testing::programPath("pictrail-cli")));
    names << QDir(cli.absolutePath()).entryList({"bench-*"}, QDir::Files | QDir::Executable, QDir::Name);
    return names;
}

} // namespace

class EveryProgram : public ::testing::Test {
protected:
    pictrail::testing::TempDir dir;

    // Runs `program` in an empty folder with its home, settings, data and temporary folders in there too.
    ProgramRun run(const QString &program, QStringList arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "PICTRAIL_USER_DATA_DIR", "TMPDIR"})
            environment.insert(variable, q(dir.path() / "home"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(q(dir.path() / "work"));
        if (program.startsWith("bench-"))
            arguments = QStringList{"--data", q(dir.path() / "work" / "bench-data")} + arguments;
        process.start(QString::fromStdString(pictrail::testing::programPath(program.toUtf8().constData())), arguments);
        ProgramRun result;
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QStringList filesMade() const
    {
        QStringList made;
        QDirIterator entries(q(dir.path()), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString entry = entries.next();
            if (entry != q(dir.path() / "home") && entry != q(dir.path() / "work"))
                made << entry;
        }
        return made;
    }

    void SetUp() override
    {
        QDir().mkpath(q(dir.path() / "home"));
        QDir().mkpath(q(dir.path() / "work"));
    }
};

TEST_F(EveryProgram, answersHelpAndVersionAndRefusesAnUnknownOptionWithoutDoingAnyWork)
{
    const QStringList names = programs();
    ASSERT_GT(names.size(), 6) << "no benchmark was found beside the programs";
    const QRegularExpression versionLine(R"(^\S+ \d+\.\d+\.\d+ \(built \d{4}-\d\d-\d\d\)\n$)");
    for (const QString &program : names) {
        SCOPED_TRACE(program.toStdString());
        const ProgramRun help = run(program, {"--help"});
        EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith("Usage: " + program + " ")) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains("--version")) << help.out.toStdString();
        EXPECT_EQ(help.err.toStdString(), "");

        const ProgramRun version = run(program, {"--version"});
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_TRUE(version.out.startsWith(program + ' ') && versionLine.match(version.out).hasMatch())
            << version.out.toStdString();

        const ProgramRun refused = run(program, {"--no-such-option"});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.out.toStdString(), "");
        EXPECT_EQ(refused.err.toStdString(),
                  (program + ": unknown option '--no-such-option'\nTry '" + program + " --help'.\n").toStdString());

        EXPECT_EQ(filesMade().join('\n').toStdString(), "") << "written by " << program.toStdString();
    }
}
