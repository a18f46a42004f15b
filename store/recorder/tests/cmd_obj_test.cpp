/*
 * Tests the command log through a subclass that exposes two commands built on logCommand, reading
 * the file back as raw bytes. The expected text is built as UTF-16 code units and turned into
 * little-endian bytes by utf16le. One comparison therefore covers the byte order mark, the head,
 * the numbered lines, the non-Latin characters and the tail. Command numbers are read from
 * CurrentCommandNumber rather than assumed, because the counter is process-wide and earlier tests
 * advance it.
 */
#include "recorder/cmd_obj.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

using namespace pictrail;

namespace {

class TestCommands : public cmdObj_V {
public:
    using cmdObj_V::cmdObj_V;
    void open(const QString &name) { logCommand("\tbool bRet%d = Test::Open(L\"%s\");\n", {name}); }
    void pair(const QString &a, const QString &b)
    {
        logCommand("\tbool bRet%d = Test::Pair(L\"%s\", L\"%s\");\n", {a, b});
    }
};

std::string utf16le(const std::u16string &text)
{
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string fileText(const QString &path)
{
    const auto bytes = pictrail::testing::readBytes(path.toStdString());
    return {bytes.begin(), bytes.end()};
}

class ACommandLog : public ::testing::Test {
protected:
    pictrail::testing::TempDir dir;
    QString folder = QString::fromStdString(dir.path().string());
};

TEST_F(ACommandLog, writesHeadNumberedLinesAndTailAsUtf16WithByteOrderMark)
{
    const int first = CurrentCommandNumber();
    QString path;
    {
        // The file is read only after this scope closes, because the tail is written by the
        // destructor.
        TestCommands commands(folder);
        path = commands.logPath();
        commands.open(QStringLiteral("Trip"));
        commands.pair(QStringLiteral("/home/u/Trip.zvm"), QStringLiteral("Trip Ünïcode"));
    }
    EXPECT_EQ(path, QDir(folder).filePath("cmd.log"));
    const std::u16string expected =
        u"void testFunc() {\n\tbool bRet" + std::u16string(u"") + QString::number(first).toStdU16String() +
        u" = Test::Open(L\"Trip\");\n" + u"\tbool bRet" + QString::number(first + 1).toStdU16String() +
        u" = Test::Pair(L\"/home/u/Trip.zvm\", L\"Trip \u00DCn\u00EFcode\");\n" + u"\n\ttheApp.DoAppExit();\n}\n";
    EXPECT_EQ(fileText(path), "\xFF\xFE" + utf16le(expected));
}

TEST_F(ACommandLog, movesToTheNextFreeNameWhileAnotherCopyHoldsTheLog)
{
    // All three objects stay alive together, so each holds its lock while the next one looks for a
    // name.
    TestCommands first(folder);
    TestCommands second(folder);
    TestCommands third(folder);
    EXPECT_EQ(first.logPath(), QDir(folder).filePath("cmd.log"));
    EXPECT_EQ(second.logPath(), QDir(folder).filePath("cmd.log0"));
    EXPECT_EQ(third.logPath(), QDir(folder).filePath("cmd.log1"));
}

TEST_F(ACommandLog, startsAnewEachRunAndKeepsWorkingWithoutAFile)
{
    // A file left by an earlier run must be replaced, not appended to: the check below requires
    // the head at offset 0.
    pictrail::testing::writeBytes(dir.path() / "cmd.log", std::string("old contents of a previous run"));
    {
        TestCommands commands(folder);
        commands.open(QStringLiteral("A"));
    }
    EXPECT_EQ(fileText(QDir(folder).filePath("cmd.log")).rfind("\xFF\xFE" + utf16le(u"void testFunc() {\n"), 0), 0u);
    // A folder that cannot hold a log: the commands still run.
    TestCommands nowhere(QDir(folder).filePath("missing/folder"));
    // With a folder that cannot be written, the log path is empty, yet a command still takes a
    // number from the counter.
    EXPECT_EQ(nowhere.logPath(), QString());
    const int before = CurrentCommandNumber();
    nowhere.open(QStringLiteral("B"));
    EXPECT_EQ(CurrentCommandNumber(), before + 1);
}

} // namespace
