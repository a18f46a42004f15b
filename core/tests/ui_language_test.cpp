/*
 * Tests the interface-language layer. It covers the fixed table of languages and lookup by Windows
 * language id, and the mapping of any id or system locale name to the nearest supported language.
 * It also covers the choice of the starting language, the parsing of a tab-separated language file
 * with escapes, and loading a language so that UiText serves its texts over the English ones.
 * Loading and SetUiLanguageTexts change shared state read by UiText, so the last test clears it
 * first rather than rely on what earlier tests left installed.
 */
#include "core/ui_language.h"

#include "core/ui_text.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <ostream>
#include <set>

// Readable failure messages: the lines a language lacks are shown as they would go into its file.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace pictrail;

namespace {

TEST(TheInterfaceLanguages, areTheNineWithTheirWindowsIdsEnglishFirst)
{
    const std::span<const UiLanguage_S> languages = UiLanguages();
    ASSERT_EQ(languages.size(), 9u);
    EXPECT_EQ(languages[0].id, 1033);
    std::set<std::uint16_t> ids;
    for (const UiLanguage_S &language : languages) {
        ids.insert(language.id);
        // Pointer equality: the lookup must hand back the table's own entry, not an equal copy.
        EXPECT_EQ(FindUiLanguage(language.id), &language);
        EXPECT_STRNE(language.nativeName, "");
    }
    EXPECT_EQ(ids, (std::set<std::uint16_t>{1033, 1031, 1036, 1040, 3082, 1043, 1049, 2052, 1028}));
    // An id outside the table gives nullptr, not a fallback language.
    EXPECT_EQ(FindUiLanguage(1041), nullptr);
}

TEST(TheNearestLanguage, followsThePrimaryLanguageAndTheChineseScript)
{
    // Each id maps to the supported language with the same primary language, except Chinese, which
    // splits by script: simplified regions and the neutral 4 go to 2052, traditional regions and
    // 31748 go to 1028. A nearest value of 0 means no supported language fits.
    const struct {
        std::uint16_t id;
        std::uint16_t nearest;
    } cases[] = {
        {1031, 1031},  {2055, 1031}, {3079, 1031}, // German of Germany, Switzerland, Austria
        {2057, 1033},  {4105, 1033},               // English of Britain and Canada
        {3084, 1036},  {2064, 1040},               // French of Canada, Italian of Switzerland
        {1034, 3082},  {2058, 3082}, {3082, 3082}, // Spanish: traditional sort, Mexico, modern sort
        {2067, 1043},  {1049, 1049},               // Dutch of Belgium, Russian
        {2052, 2052},  {4100, 2052}, {4, 2052},    // Chinese of China, Singapore, "zh-Hans"
        {1028, 1028},  {3076, 1028}, {5124, 1028}, // Chinese of Taiwan, Hong Kong, Macao
        {31748, 1028},                             // "zh-Hant"
        {1041, 0},     {1046, 0},    {0, 0},       // Japanese, Portuguese, none
    };
    // The streamed id tells which case failed, since all cases share one assertion.
    for (const auto &each : cases)
        EXPECT_EQ(NearestUiLanguage(each.id), each.nearest) << "language id " << each.id;
}

TEST(TheNearestLanguage, ofTheSystemsListTakesTheFirstNameThatFits)
{
    // Locale names may use '-' or '_' and may carry a script part. The list is tried in order, so
    // pt-BR, which fits nothing, is skipped and es-ES gives 3082 before en-US is reached.
    const struct {
        QStringList names;
        std::uint16_t nearest;
    } cases[] = {
        {{QStringLiteral("de-AT")}, 1031},
        {{QStringLiteral("nl_BE")}, 1043},
        {{QStringLiteral("zh-TW")}, 1028},
        {{QStringLiteral("zh-Hant-HK")}, 1028},
        {{QStringLiteral("zh-CN")}, 2052},
        {{QStringLiteral("zh")}, 2052},
        {{QStringLiteral("pt-BR"), QStringLiteral("es-ES"), QStringLiteral("en-US")}, 3082},
        {{QStringLiteral("ja-JP")}, 0},
        {{}, 0},
    };
    for (const auto &each : cases)
        EXPECT_EQ(NearestUiLanguage(each.names), each.nearest) << each.names.join(u',').toStdString();
}

TEST(TheStartLanguage, isTheStoredOneUnlessZeroOrNotCarried)
{
    // A stored id is used when it maps to a supported language, so 2055 narrows to 1031. A stored
    // 0 or an unsupported id such as 1041 falls through to the system names, and 1033 is the last
    // resort when those fit nothing either.
    EXPECT_EQ(StartUiLanguage(1031, {QStringLiteral("fr-FR")}), 1031);
    EXPECT_EQ(StartUiLanguage(2055, {QStringLiteral("fr-FR")}), 1031);
    EXPECT_EQ(StartUiLanguage(0, {QStringLiteral("fr-CA")}), 1036);
    EXPECT_EQ(StartUiLanguage(1041, {QStringLiteral("ru-RU")}), 1049);
    EXPECT_EQ(StartUiLanguage(0, {QStringLiteral("ja-JP")}), 1033);
    EXPECT_EQ(StartUiLanguage(0, {}), 1033);
}

TEST(ALanguageFile, readsTextsWithTheirEscapesAndNamesTheLinesItCannotUse)
{
    pictrail::testing::TempDir dir;
    const std::filesystem::path file = dir.path() / "xx.txt";
    // The content starts with the UTF-8 byte order mark and mixes CRLF and LF endings. Both must
    // be accepted, and lines are counted from 1 with the comment and blank lines included.
    pictrail::testing::writeBytes(file, std::string("\xEF\xBB\xBF# a comment\r\n"
                                                    "93\tMetrisch\r\n"
                                                    "\n"
                                                    "31\tZeile eins\\nZeile zwei\\tTab \\\\ Strich\n"
                                                    "no tab here\n"
                                                    "x94\tnot a number\n"
                                                    "+94\tsigned\n"
                                                    "95\tbad \\q escape\n"
                                                    "116\t\n"
                                                    "93\tagain\n"
                                                    "135\tBeschreibung"));
    const std::optional<UiLanguageFile_S> read = ReadUiLanguageFile(QString::fromStdString(file.string()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->texts.size(), 3);
    EXPECT_EQ(read->texts.value(93), "Metrisch");
    EXPECT_EQ(read->texts.value(31), "Zeile eins\nZeile zwei\tTab \\ Strich");
    EXPECT_EQ(read->texts.value(135), "Beschreibung");
    EXPECT_EQ(read->badLines, (std::vector<int>{5, 6, 7, 8, 9, 10}));

    // A missing file yields no result at all rather than an empty one.
    EXPECT_FALSE(ReadUiLanguageFile(QString::fromStdString((dir.path() / "missing.txt").string())));
}

TEST(LoadingALanguage, installsItsTextsAndEnglishTakesThemAway)
{
    pictrail::testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    pictrail::testing::writeBytes(dir.path() / "de.txt", std::string("93\tMetrisch\n31\tSymbol %s\\nersetzen?\n"));

    // The file for 1031 is found in the folder as de.txt.
    ASSERT_TRUE(LoadUiLanguage(1031, folder));
    EXPECT_EQ(CurrentUiLanguage(), 1031);
    EXPECT_EQ(UiText(kTextMetric), "Metrisch");
    // The file's \n escape has become a real line break, and %s is filled by UiTextWith.
    EXPECT_EQ(UiTextWith(kTextIconExists, QStringLiteral("pin")), "Symbol pin\nersetzen?");
    EXPECT_EQ(UiText(kTextImperial), "Imperial"); // not in the file: English

    EXPECT_FALSE(LoadUiLanguage(1036, folder)); // no fr.txt
    EXPECT_FALSE(LoadUiLanguage(1041, folder)); // not a language of the program
    // A failed load leaves the previous language and its texts in place.
    EXPECT_EQ(CurrentUiLanguage(), 1031);
    EXPECT_EQ(UiText(kTextMetric), "Metrisch");

    // English needs no file: it loads from a folder without one and drops the installed texts.
    ASSERT_TRUE(LoadUiLanguage(1033, folder));
    EXPECT_EQ(CurrentUiLanguage(), 1033);
    EXPECT_EQ(UiText(kTextMetric), "Metric");
}

TEST(TheLanguageFileLines, giveIdAndEscapedTextOfTheCurrentLanguage)
{
    // With no texts installed the lines carry the English ones, written as the reader expects
    // them: the id, a tab, then the text with a real line break turned back into the \n escape.
    SetUiLanguageTexts({});
    EXPECT_EQ(
        UiLanguageFileLines({kTextMetric, kTextIconExists}),
        (QStringList{QStringLiteral("93\tMetric"),
                     QStringLiteral("31\tIcon %s is existing in icon pool.\\nReplace it with the imported icon?")}));
}

} // namespace
