/*
 * Tests the description writer and reader against golden files and hand-built UTF-16 inputs in a
 * temporary folder. Each test writes or builds a file named zvuser.zvx through the fixture, then
 * checks the bytes written, the fields read back, or the exact log text, which pins down the
 * parser's messages and positions.
 */
#include "xml/project_description.h"

#include "xml_test_files.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

using namespace pictrail;
using namespace pictrail::testing;

namespace {

// The description as the program writes it, with the attribute lines given.
QString description(const QStringList &attributes, const QString &body = QStringLiteral("\r\n"))
{
    QString text = QStringLiteral("<zvPROJECT\r\n");
    for (const QString &attribute : attributes)
        text += QStringLiteral("    ") + attribute + QStringLiteral("\r\n");
    return text + QStringLiteral("    >\r\n") + body + QStringLiteral("</zvPROJECT>\r\n");
}

const QString kName = QStringLiteral("name=\"zvuser\"");
const QString kPoi = QStringLiteral("poi=\"zvuser.poi\"");

class AProjectDescription : public ::testing::Test {
protected:
    // Writes raw bytes, so tests can also supply bytes the writer would never produce.
    QString file(const std::string &bytes)
    {
        writeBytes(dir.path() / "zvuser.zvx", bytes);
        return path();
    }
    // Text goes through utf16Le first, the encoding the reader requires.
    QString file(const QString &text) { return file(utf16Le(text)); }
    QString path() const { return qPath(dir.path() / "zvuser.zvx"); }
    static std::filesystem::path golden(const char *name) { return sourceDir() / "store/xml/tests/testdata" / name; }

    TempDir dir;
};

} // namespace

TEST_F(AProjectDescription, isWrittenExactlyForEachLanguageCode)
{
    // Codes 0 and 4 are unknown and must give the same bytes as code 1.
    const std::vector<std::pair<int, const char *>> cases{
        {1, "zvuser_en.zvx"}, {2, "zvuser_cht.zvx"}, {3, "zvuser_chs.zvx"}, {0, "zvuser_en.zvx"}, {4, "zvuser_en.zvx"},
    };
    for (const auto &[code, name] : cases) {
        ASSERT_TRUE(WriteProjectDescription(path(), code));
        EXPECT_TRUE(matchesGolden(readBytes(dir.path() / "zvuser.zvx"), golden(name))) << "code " << code;
    }
}

TEST_F(AProjectDescription, replacesAnEarlierFileWholeAndLeavesNothingBeside)
{
    // A longer earlier file must leave no trailing bytes behind the shorter description.
    writeBytes(dir.path() / "zvuser.zvx", std::string(1000, 'x'));
    ASSERT_TRUE(WriteProjectDescription(path(), 2));
    ASSERT_TRUE(WriteProjectDescription(path()));
    EXPECT_TRUE(matchesGolden(readBytes(dir.path() / "zvuser.zvx"), golden("zvuser_en.zvx")));
    // A single entry shows that the save's temporary file was not left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(AProjectDescription, isNotWrittenIntoAMissingFolder)
{
    // The folder does not exist, so the save cannot open and no file appears.
    const auto missing = dir.path() / "gone" / "zvuser.zvx";
    EXPECT_FALSE(WriteProjectDescription(qPath(missing)));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(AProjectDescription, readsBackWhatWasWritten)
{
    for (const int code : {1, 2, 3}) {
        ASSERT_TRUE(WriteProjectDescription(path(), code));
        QString log;
        const auto read = ReadProjectDescription(path(), &log);
        ASSERT_TRUE(read.has_value()) << log.toStdString();
        EXPECT_EQ(read->name, "zvuser");
        EXPECT_EQ(read->poi, "zvuser.poi");
        EXPECT_EQ(read->language, code);
        // The log holds only the success line, so no error was appended.
        EXPECT_EQ(log, QStringLiteral("--- Parsing %1 successed. \n").arg(path()));
    }
}

TEST_F(AProjectDescription, acceptsItsAttributesInAnyOrder)
{
    QStringList attributes{kName, QStringLiteral("language=\"CHS\""), kPoi};
    // Sorting first lets next_permutation run through all six orders.
    std::sort(attributes.begin(), attributes.end());
    do {
        const auto read = ReadProjectDescription(file(description(attributes)));
        ASSERT_TRUE(read.has_value()) << attributes.join(' ').toStdString();
        EXPECT_EQ(read->language, 3);
    } while (std::next_permutation(attributes.begin(), attributes.end()));
}

TEST_F(AProjectDescription, takesTheLanguageCodeFromItsExactName)
{
    // An empty entry means the attribute is left out, which the reader takes as code 1; lower
    // case, empty, padded and unknown names are refused.
    const std::vector<std::pair<QString, std::optional<int>>> cases{
        {"language=\"EN\"", 1},
        {"language=\"CHT\"", 2},
        {"language=\"CHS\"", 3},
        {"", 1},
        {"language=\"en\"", std::nullopt},
        {"language=\"\"", std::nullopt},
        {"language=\"EN \"", std::nullopt},
        {"language=\"DE\"", std::nullopt},
    };
    for (const auto &[language, code] : cases) {
        QStringList attributes{kName, kPoi};
        if (!language.isEmpty())
            attributes.insert(1, language);
        const auto read = ReadProjectDescription(file(description(attributes)));
        ASSERT_EQ(read.has_value(), code.has_value()) << language.toStdString();
        if (read) {
            EXPECT_EQ(read->language, *code) << language.toStdString();
        }
    }
}

TEST_F(AProjectDescription, needsANameAndAPoi)
{
    EXPECT_FALSE(ReadProjectDescription(file(description({kPoi}))).has_value());
    EXPECT_FALSE(ReadProjectDescription(file(description({kName, QStringLiteral("language=\"EN\"")}))).has_value());
    EXPECT_TRUE(ReadProjectDescription(file(description({kName, kPoi}))).has_value());
}

TEST_F(AProjectDescription, refusesAFourthAttributeNamingTagAttributeAndValue)
{
    QString log;
    const QString path = file(description({kName, QStringLiteral("language=\"EN\""), kPoi, "owner=\"me\""}));
    EXPECT_FALSE(ReadProjectDescription(path, &log).has_value());
    // The element starts right behind the byte-order mark, which Expat counts as a column.
    EXPECT_EQ(log, QStringLiteral("Error: Invalid tag (zvPROJECT) attribute owner=me (ln:1, col:1).\n"
                                  "--- Parsing %1 failed. \n")
                       .arg(path));
}

TEST_F(AProjectDescription, refusesAChildElement)
{
    QString log;
    const QString path = file(description({kName, kPoi}, QStringLiteral("\r\n<zvPROJECT/>\r\n")));
    EXPECT_FALSE(ReadProjectDescription(path, &log).has_value());
    EXPECT_EQ(log, QStringLiteral("Error: Invalid tag name zvPROJECT (ln:6, col:0).\n"
                                  "--- Parsing %1 failed. \n")
                       .arg(path));
}

TEST_F(AProjectDescription, refusesTextButNotBlankLines)
{
    QString log;
    const QString path = file(description({kName, kPoi}, QStringLiteral("\r\nmy trip\r\n")));
    EXPECT_FALSE(ReadProjectDescription(path, &log).has_value());
    EXPECT_EQ(log, QStringLiteral("Error: invalid characters my trip in tag (zvPROJECT) (ln:6, col:0).\n"
                                  "--- Parsing %1 failed. \n")
                       .arg(path));

    // Tabs and spaces between line breaks are blank too and pass.
    EXPECT_TRUE(ReadProjectDescription(file(description({kName, kPoi}, QStringLiteral("\r\n\t\r\n    \r\n \t \r\n"))))
                    .has_value());
}

TEST_F(AProjectDescription, isRefusedWhenSavedAsUtf8WhateverItSays)
{
    const std::string text = description({kName, QStringLiteral("language=\"EN\""), kPoi}).toStdString();
    // With or without the UTF-8 mark, the first two bytes are not FF FE, so the file fails at
    // opening, before Expat sees it.
    for (const std::string &bytes : {"\xEF\xBB\xBF" + text, text}) {
        QString log;
        const QString path = file(bytes);
        EXPECT_FALSE(ReadProjectDescription(path, &log).has_value());
        EXPECT_EQ(log, QStringLiteral("Error: open %1 file failed.\n--- Parsing %1 failed. \n").arg(path));
    }
}
