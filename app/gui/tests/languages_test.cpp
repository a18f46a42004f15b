// The shipped language files against every text the program registers: the string table, the
// menus and each window's texts.

#include "core/ui_language.h"
#include "core/ui_text.h"
#include "pictrail_program.h"
#include "testsupport/testsupport.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace pictrail;

namespace {

QString sourceLanguageFolder()
{
    return QString::fromStdString((pictrail::testing::sourceDir() / "data" / "lang").string());
}

// printf conversions and Qt's numbered arguments, which a translation keeps as they are.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression conversion(QStringLiteral("%(?:[-+0-9.]*[sdiuf]|[1-9])"));
    QStringList found;
    for (const QRegularExpressionMatch &match : conversion.globalMatch(text))
        found << match.captured();
    found.sort();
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

TEST(TheShippedLanguages, coverEveryTextOfTheProgramAndKeepPlaceholdersAcceleratorsAndShortcuts)
{
    RegisterProgramUiTexts();
    SetUiLanguageTexts({});
    QHash<int, QString> english;
    for (const int id : KnownUiTextIds())
        english.insert(id, UiText(id));

    for (const UiLanguage_S &language : UiLanguages()) {
        if (language.id == kLangEnglish)
            continue;
        SCOPED_TRACE(language.code);
        const QString path = QDir(sourceLanguageFolder()).filePath(QString::fromLatin1(language.code) + ".txt");
        const std::optional<UiLanguageFile_S> file = ReadUiLanguageFile(path);
        ASSERT_TRUE(file) << path.toStdString();
        EXPECT_EQ(file->badLines, std::vector<int>{});
        const QStringList missing = UiLanguageFileLines(MissingUiTextIds(file->texts));
        EXPECT_TRUE(missing.isEmpty()) << "to translate:\n" << missing.join('\n').toStdString();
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
