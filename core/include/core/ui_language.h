#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pictrail {

// The interface languages the program carries, by their Windows language ids (the ids the
// "DisplayLanguage" setting keeps).
inline constexpr std::uint16_t kLangEnglish = 1033;
inline constexpr std::uint16_t kLangGerman = 1031;
inline constexpr std::uint16_t kLangFrench = 1036;
inline constexpr std::uint16_t kLangItalian = 1040;
inline constexpr std::uint16_t kLangSpanish = 3082;
inline constexpr std::uint16_t kLangDutch = 1043;
inline constexpr std::uint16_t kLangRussian = 1049;
inline constexpr std::uint16_t kLangChineseSimplified = 2052;
inline constexpr std::uint16_t kLangChineseTraditional = 1028;

struct UiLanguage_S {
    std::uint16_t id;
    const char *code;       // the language file's name without ".txt" ("de", "zh_CN"); "en" has no file
    const char *nativeName; // how the language names itself, for the language list
};

// The nine languages, English first, in the order the language list shows them.
std::span<const UiLanguage_S> UiLanguages();
// The entry of an id; nullptr for a language the program does not carry.
const UiLanguage_S *FindUiLanguage(std::uint16_t languageId);

// The carried language nearest to a Windows language id: same primary language (German of
// Switzerland gives German), Chinese split by script. 0 when none fits.
std::uint16_t NearestUiLanguage(std::uint16_t languageId);
// The same for locale names as the system lists them ("de-AT", "zh-Hant-HK", "pt_BR"): the
// first name that fits wins; 0 when none fits.
std::uint16_t NearestUiLanguage(const QStringList &localeNames);

// The language to start with: the stored "DisplayLanguage" when it is not 0 and fits one of the
// nine, otherwise the nearest to the system's interface languages, English when none fits.
// (The caller writes a stored 0 back as 0: the setting keeps meaning "the system's language".)
std::uint16_t StartUiLanguage(std::uint16_t storedLanguageId, const QStringList &systemUiLanguages);

// Where the language files are shipped: "lang" in the program's data folder (ShippedDataDir).
QString ShippedLanguageFolder();

// A language file: UTF-8 lines "id<TAB>text"; in a text "\n" is a line break, "\t" a tab and
// "\\" a backslash; lines starting with "#" and empty lines are skipped.
struct UiLanguageFile_S {
    QHash<int, QString> texts;
    std::vector<int> badLines; // 1-based: lines that are none of the above, or repeat an id
};
// None when the file cannot be read.
std::optional<UiLanguageFile_S> ReadUiLanguageFile(const QString &path);

// Makes `languageId` the interface language: its file "<folder>/<code>.txt" is read and
// installed with SetUiLanguageTexts; English installs the empty table. False, and the current
// language kept, for a language the program does not carry or a file that cannot be read.
bool LoadUiLanguage(std::uint16_t languageId, const QString &folder);
// The language last loaded (English before any).
std::uint16_t CurrentUiLanguage();

// Checks of a language's texts against the table: the ids KnownUiTextIds lists that `texts`
// lacks, and the ids of `texts` the table does not know; both in rising order.
std::vector<int> MissingUiTextIds(const QHash<int, QString> &texts);
std::vector<int> UnknownUiTextIds(const QHash<int, QString> &texts);
// Lines in the language file's form for `ids`, with their texts in the current language: what a
// translator starts from when a language lacks them.
QStringList UiLanguageFileLines(const std::vector<int> &ids);

} // namespace pictrail
