#include "core/ui_language.h"

#include "core/ui_text.h"
#include "document/commands.h"
#include "options_ui/options_dialog.h"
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

// The texts the windows register under the ids their dialogs and panes were given (logger
// configuration, track list and selection, photo panes and time shift, main window, icon
// manager), and the menu entries of the application and of the map view. When a window's target
// registers its own table, its Register call takes the place of its rows here.
constexpr UiTextEntry_S kWindowTexts[] = {
    {13, "Date"},
    {64, "Latitude"},
    {65, "Longitude"},
    {96, "Wnd Tabs"},
    {97, "Photo View"},
    {99, "Photo List"},
    {100, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {102, "Photo Name"},
    {103, "Geo Tagged"},
    {104, "Place Mark"},
    {105, "Date/Time"},
    {106, "Make"},
    {107, "Model"},
    {108, "Flash Used"},
    {109, "Focal Length"},
    {110, "Exposure Time"},
    {111, "Aperture"},
    {112, "ISO Equivalent"},
    {113, "Exposure Bias"},
    {126, "Altitude View"},
    {127, "Speed View"},
    {128, "Next photo"},
    {129, "Previous photo"},
    {130, "Rotate left"},
    {131, "Rotate Right"},
    {132, "Remove photo"},
    {151, "Configure GPS module"},
    {152, "Connection Setting"},
    {153, "Auto Scan GPS Module"},
    {154, "Manual Setting"},
    {155, "COM port:"},
    {156, "GPS Log Setting"},
    {157, "Log every"},
    {158, "seconds"},
    {159, "Minimum log distance:"},
    {160, "meters"},
    {161, "Reconnect..."},
    {162, "Icon Manager"},
    {163, "Icon Pool:"},
    {169, "days"},
    {170, "hours"},
    {232, "Track Name"},
    {233, "Start Time"},
    {234, "End Time"},
    {235, "Total Distance"},
    {245, "Track List"},
    {246, "Color"},
    {247, "Duration"},
    {248, "Rename"},
    {249, "Old Name:"},
    {250, "New Name:"},
    {251, "Line Wdith"},
    {259, "Yes"},
    {260, "No"},
    {kMenuTextBase + 57664, "&About Pictrail..."},
    {kMenuTextBase + 32951, "Users &Manual"},
    {kMenuTextBase + 33005, "&Online Support"},
    {kMenuTextBase + 33012, "&Software Update"},
    {kMenuTextBase + 32863, "&Icon Manager..."},
    {kMenuTextBase + 32804, "&Options..."},
    {kMenuTextBase + 32956, "&Delete Selected Object"},
    {kMenuTextBase + 32849, "&Properties"},
    {kMenuTextBase + 32961, "Delete this p&oint"},
    {kMenuTextBase + 32840, "Fit to window"},
    {kMenuTextBase + 32841, "Area zoom"},
    {kMenuTextBase + 32839, "Zoom to 100%"},
};

// Registers what the program registers before it loads a language.
void registerProgramTexts()
{
    for (const DocCommand_S &command : DocumentCommands()) {
        if (*command.menuText != '\0') {
            const UiTextEntry_S entry{kMenuTextBase + command.ids[0], command.menuText};
            RegisterUiTexts({&entry, 1});
        }
    }
    RegisterUiTexts(kWindowTexts);
    RegisterOptionsUiTexts();
}

QString sourceLanguageFolder()
{
    return QString::fromStdString((pictrail::testing::sourceDir() / "data" / "lang").string());
}

QStringList placeholders(const QString &text)
{
    static const QRegularExpression conversion(QStringLiteral("%[-+0-9.]*[sdiuf]"));
    QStringList found;
    for (const QRegularExpressionMatch &match : conversion.globalMatch(text))
        found << match.captured();
    return found;
}

// Accelerator marks: "&" not doubled.
qsizetype accelerators(const QString &text)
{
    return text.count(u'&') - 2 * text.count(QLatin1String("&&"));
}

// What follows the tab of a menu text is its shortcut, which stays as it is.
QString shortcutOf(const QString &text)
{
    const qsizetype tab = text.indexOf(u'\t');
    return tab >= 0 ? text.mid(tab + 1) : QString();
}

TEST(TheInterfaceLanguages, areTheNineWithTheirWindowsIdsEnglishFirst)
{
    const std::span<const UiLanguage_S> languages = UiLanguages();
    ASSERT_EQ(languages.size(), 9u);
    EXPECT_EQ(languages[0].id, 1033);
    std::set<std::uint16_t> ids;
    for (const UiLanguage_S &language : languages) {
        ids.insert(language.id);
        EXPECT_EQ(FindUiLanguage(language.id), &language);
        EXPECT_STRNE(language.nativeName, "");
    }
    EXPECT_EQ(ids, (std::set<std::uint16_t>{1033, 1031, 1036, 1040, 3082, 1043, 1049, 2052, 1028}));
    EXPECT_EQ(FindUiLanguage(1041), nullptr);
}

TEST(TheNearestLanguage, followsThePrimaryLanguageAndTheChineseScript)
{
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
    for (const auto &each : cases)
        EXPECT_EQ(NearestUiLanguage(each.id), each.nearest) << "language id " << each.id;
}

TEST(TheNearestLanguage, ofTheSystemsListTakesTheFirstNameThatFits)
{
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

    EXPECT_FALSE(ReadUiLanguageFile(QString::fromStdString((dir.path() / "missing.txt").string())));
}

TEST(LoadingALanguage, installsItsTextsAndEnglishTakesThemAway)
{
    pictrail::testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    pictrail::testing::writeBytes(dir.path() / "de.txt", std::string("93\tMetrisch\n31\tSymbol %s\\nersetzen?\n"));

    ASSERT_TRUE(LoadUiLanguage(1031, folder));
    EXPECT_EQ(CurrentUiLanguage(), 1031);
    EXPECT_EQ(UiText(kTextMetric), "Metrisch");
    EXPECT_EQ(UiTextWith(kTextIconExists, QStringLiteral("pin")), "Symbol pin\nersetzen?");
    EXPECT_EQ(UiText(kTextImperial), "Imperial"); // not in the file: English

    EXPECT_FALSE(LoadUiLanguage(1036, folder)); // no fr.txt
    EXPECT_FALSE(LoadUiLanguage(1041, folder)); // not a language of the program
    EXPECT_EQ(CurrentUiLanguage(), 1031);
    EXPECT_EQ(UiText(kTextMetric), "Metrisch");

    ASSERT_TRUE(LoadUiLanguage(1033, folder));
    EXPECT_EQ(CurrentUiLanguage(), 1033);
    EXPECT_EQ(UiText(kTextMetric), "Metric");
}

TEST(TheLanguageFileLines, giveIdAndEscapedTextOfTheCurrentLanguage)
{
    SetUiLanguageTexts({});
    EXPECT_EQ(
        UiLanguageFileLines({kTextMetric, kTextIconExists}),
        (QStringList{QStringLiteral("93\tMetric"),
                     QStringLiteral("31\tIcon %s is existing in icon pool.\\nReplace it with the imported icon?")}));
}

TEST(TheShippedLanguages, coverEveryTextOfTheProgramAndKeepPlaceholdersAcceleratorsAndShortcuts)
{
    registerProgramTexts();
    SetUiLanguageTexts({});
    const std::vector<int> ids = KnownUiTextIds();
    QHash<int, QString> english;
    for (const int id : ids)
        english.insert(id, UiText(id));

    for (const UiLanguage_S &language : UiLanguages()) {
        if (language.id == kLangEnglish)
            continue;
        SCOPED_TRACE(language.code);
        const QString path = QDir(sourceLanguageFolder()).filePath(QString::fromLatin1(language.code) + ".txt");
        const std::optional<UiLanguageFile_S> file = ReadUiLanguageFile(path);
        ASSERT_TRUE(file) << path.toStdString();
        EXPECT_EQ(file->badLines, std::vector<int>{});
        EXPECT_EQ(UiLanguageFileLines(MissingUiTextIds(file->texts)), QStringList{}) << "to translate";
        EXPECT_EQ(UnknownUiTextIds(file->texts), std::vector<int>{});

        for (auto it = file->texts.constBegin(); it != file->texts.constEnd(); ++it) {
            const QString &source = english.value(it.key());
            if (source.isEmpty())
                continue; // reported as unknown above
            SCOPED_TRACE(it.key());
            EXPECT_EQ(placeholders(*it), placeholders(source)) << it->toStdString();
            EXPECT_EQ(accelerators(*it), accelerators(source)) << it->toStdString();
            EXPECT_EQ(shortcutOf(*it), shortcutOf(source)) << it->toStdString();
        }

        ASSERT_TRUE(LoadUiLanguage(language.id, sourceLanguageFolder()));
        EXPECT_EQ(UiText(kTextMetric), file->texts.value(kTextMetric));
    }
    SetUiLanguageTexts({});
}

} // namespace
