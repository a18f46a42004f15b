/*
 * Chooses, loads and checks the translations of the user interface. A fixed table lists the
 * supported languages by Windows-style language id, code and native name. A stored id or the
 * system's locale names map to the nearest entry, with English as the fallback. Loading reads
 * "<code>.txt" from a folder as lines of numeric id, tab and escaped text, hands the texts to
 * SetUiLanguageTexts and records the id for CurrentUiLanguage. English reads no file and installs
 * an empty text set. The other helpers compare a text set with KnownUiTextIds and write lines in
 * the same file format.
 */
#include "core/ui_language.h"

#include "core/app_folders.h"
#include "core/ui_text.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <atomic>

namespace pictrail {

namespace {

// Each code also names the translation file, "<code>.txt".
constexpr UiLanguage_S kLanguages[] = {
    {kLangEnglish, "en", "English"},
    {kLangGerman, "de", "Deutsch"},
    {kLangFrench, "fr", "Français"},
    {kLangItalian, "it", "Italiano"},
    {kLangSpanish, "es", "Español"},
    {kLangDutch, "nl", "Nederlands"},
    {kLangRussian, "ru", "Русский"},
    {kLangChineseSimplified, "zh_CN", "简体中文"},
    {kLangChineseTraditional, "zh_TW", "繁體中文"},
};

// Windows primary language ids (the low ten bits of a language id).
constexpr std::uint16_t kPrimaryChinese = 0x04;
constexpr std::uint16_t kPrimaryGerman = 0x07;
constexpr std::uint16_t kPrimaryEnglish = 0x09;
constexpr std::uint16_t kPrimarySpanish = 0x0A;
constexpr std::uint16_t kPrimaryFrench = 0x0C;
constexpr std::uint16_t kPrimaryItalian = 0x10;
constexpr std::uint16_t kPrimaryDutch = 0x13;
constexpr std::uint16_t kPrimaryRussian = 0x19;

// Chinese sublanguages written in traditional characters: Taiwan, Hong Kong, Macao, and the
// neutral "zh-Hant".
bool isTraditionalChineseSublanguage(std::uint16_t sublanguage)
{
    return sublanguage == 0x01 || sublanguage == 0x03 || sublanguage == 0x05 || sublanguage == 0x1F;
}

// Atomic, so CurrentUiLanguage reads it without a lock; it stays English until a load succeeds.
std::atomic<std::uint16_t> currentLanguage{kLangEnglish};

// The escapes of a text in the file; none when it holds an escape the format does not have.
std::optional<QString> unescaped(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            result.append(text[i]);
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i].unicode()) {
        case u'n':
            result.append(u'\n');
            break;
        case u't':
            result.append(u'\t');
            break;
        case u'\\':
            result.append(u'\\');
            break;
        default:
            return std::nullopt;
        }
    }
    return result;
}

// The inverse of unescaped for the same three characters, so a line written this way reads back to
// the same non-empty text without breaking into two lines.
QString escaped(const QString &text)
{
    QString result;
    for (const QChar c : text) {
        if (c == u'\\')
            result.append(QLatin1String("\\\\"));
        else if (c == u'\n')
            result.append(QLatin1String("\\n"));
        else if (c == u'\t')
            result.append(QLatin1String("\\t"));
        else
            result.append(c);
    }
    return result;
}

// std::set_difference needs both inputs sorted ascending; {1, 2, 5} less {2, 3} gives {1, 5}.
std::vector<int> difference(const std::vector<int> &sorted, const std::vector<int> &sortedOthers)
{
    std::vector<int> result;
    std::set_difference(sorted.begin(), sorted.end(), sortedOthers.begin(), sortedOthers.end(),
                        std::back_inserter(result));
    return result;
}

// QHash keys come in no set order, so they are sorted for difference.
std::vector<int> sortedIds(const QHash<int, QString> &texts)
{
    std::vector<int> ids(texts.keyBegin(), texts.keyEnd());
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

std::span<const UiLanguage_S> UiLanguages()
{
    return kLanguages;
}

// The pointer points into the static table and stays valid for the program's run; an unsupported
// id gives null.
const UiLanguage_S *FindUiLanguage(std::uint16_t languageId)
{
    const auto found = std::find_if(std::begin(kLanguages), std::end(kLanguages),
                                    [languageId](const UiLanguage_S &language) { return language.id == languageId; });
    return found != std::end(kLanguages) ? &*found : nullptr;
}

// The low ten bits are the primary language and the bits above them the sublanguage. For example,
// 0x0404 gives primary 0x04 and sublanguage 1, which is traditional Chinese, while 0x0804 gives
// sublanguage 2, which is simplified. Every sublanguage of the other supported languages maps to
// the base language, and anything else gives 0.
std::uint16_t NearestUiLanguage(std::uint16_t languageId)
{
    const std::uint16_t primary = languageId & 0x3FF;
    switch (primary) {
    case kPrimaryEnglish:
        return kLangEnglish;
    case kPrimaryGerman:
        return kLangGerman;
    case kPrimaryFrench:
        return kLangFrench;
    case kPrimaryItalian:
        return kLangItalian;
    case kPrimarySpanish:
        return kLangSpanish;
    case kPrimaryDutch:
        return kLangDutch;
    case kPrimaryRussian:
        return kLangRussian;
    case kPrimaryChinese:
        return isTraditionalChineseSublanguage(languageId >> 10) ? kLangChineseTraditional : kLangChineseSimplified;
    default:
        return 0;
    }
}

// The first name whose language is supported wins, so the order of the list matters; names of
// other languages are skipped, and 0 means none matched.
std::uint16_t NearestUiLanguage(const QStringList &localeNames)
{
    for (const QString &name : localeNames) {
        const QLocale locale(name);
        switch (locale.language()) {
        case QLocale::English:
            return kLangEnglish;
        case QLocale::German:
            return kLangGerman;
        case QLocale::French:
            return kLangFrench;
        case QLocale::Italian:
            return kLangItalian;
        case QLocale::Spanish:
            return kLangSpanish;
        case QLocale::Dutch:
            return kLangDutch;
        case QLocale::Russian:
            return kLangRussian;
        case QLocale::Chinese:
            // Qt fills in the likely script: "zh-TW" and "zh-HK" come back traditional.
            return locale.script() == QLocale::TraditionalHanScript ? kLangChineseTraditional : kLangChineseSimplified;
        default:
            break;
        }
    }
    return 0;
}

// A stored id goes through NearestUiLanguage, so any sublanguage of a supported language counts.
// Then the system list is tried, and English is the last resort.
std::uint16_t StartUiLanguage(std::uint16_t storedLanguageId, const QStringList &systemUiLanguages)
{
    if (storedLanguageId != 0) {
        if (const std::uint16_t stored = NearestUiLanguage(storedLanguageId); stored != 0)
            return stored;
    }
    const std::uint16_t system = NearestUiLanguage(systemUiLanguages);
    return system != 0 ? system : kLangEnglish;
}

QString ShippedLanguageFolder()
{
    return QDir(ShippedDataDir()).filePath(QStringLiteral("lang"));
}

// Returns nothing only when the file cannot be opened; bad lines do not stop the read but are
// collected by their line numbers, counted from 1.
std::optional<UiLanguageFile_S> ReadUiLanguageFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString content = QString::fromUtf8(file.readAll());
    if (content.startsWith(QChar(0xFEFF))) // editors on Windows like to start UTF-8 with a mark
        content.remove(0, 1);

    UiLanguageFile_S result;
    // A trailing "\r" is cut from each line so files with CRLF line ends read the same.
    const QStringList lines = content.split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QStringView line = lines[index];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const int lineNumber = static_cast<int>(index) + 1;
        // Without a tab, indexOf gives -1 and the id text is empty, so the line counts as bad.
        const qsizetype tab = line.indexOf(u'\t');
        const QStringView idText = line.left(std::max<qsizetype>(tab, 0));
        // At most nine digits, so toInt cannot overflow an int.
        const bool isId = !idText.isEmpty() && idText.size() <= 9 &&
                          std::all_of(idText.begin(), idText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        const int id = isId ? idText.toInt() : 0;
        const std::optional<QString> text = isId ? unescaped(line.mid(tab + 1)) : std::nullopt;
        // A line is bad for a non-numeric id, a bad escape, an empty text or a repeated id; the
        // first line with a given id is kept.
        if (!isId || !text || text->isEmpty() || result.texts.contains(id)) {
            result.badLines.push_back(lineNumber);
            continue;
        }
        result.texts.insert(id, *text);
    }
    return result;
}

bool LoadUiLanguage(std::uint16_t languageId, const QString &folder)
{
    const UiLanguage_S *language = FindUiLanguage(languageId);
    if (language == nullptr)
        return false;
    if (languageId == kLangEnglish) {
        SetUiLanguageTexts({});
    } else {
        std::optional<UiLanguageFile_S> file =
            ReadUiLanguageFile(QDir(folder).filePath(QString::fromLatin1(language->code) + QStringLiteral(".txt")));
        // A failed read returns false and leaves the previous texts and language as they were.
        if (!file)
            return false;
        SetUiLanguageTexts(std::move(file->texts));
    }
    // Set only after the texts are installed.
    currentLanguage = languageId;
    return true;
}

std::uint16_t CurrentUiLanguage()
{
    return currentLanguage;
}

// Ids that KnownUiTextIds has and the texts lack; difference needs KnownUiTextIds sorted
// ascending.
std::vector<int> MissingUiTextIds(const QHash<int, QString> &texts)
{
    return difference(KnownUiTextIds(), sortedIds(texts));
}

// Ids the texts carry that KnownUiTextIds does not list.
std::vector<int> UnknownUiTextIds(const QHash<int, QString> &texts)
{
    return difference(sortedIds(texts), KnownUiTextIds());
}

// Each id gives one line of id, tab and escaped current UiText, in the format ReadUiLanguageFile
// reads.
QStringList UiLanguageFileLines(const std::vector<int> &ids)
{
    QStringList lines;
    for (const int id : ids)
        lines.append(QString::number(id) + u'\t' + escaped(UiText(id)));
    return lines;
}

} // namespace pictrail
