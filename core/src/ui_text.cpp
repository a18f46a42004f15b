#include "core/ui_text.h"

#include <mutex>

namespace pictrail {

namespace {

struct EnglishText {
    int id;
    const char *text;
};

constexpr EnglishText kEnglish[] = {
    {kTextMetric, "Metric"},
    {kTextImperial, "Imperial"},
    {kTextNautical, "Nautical"},
    {kTextDescription, "Description"},
};

std::mutex languageMutex;
QHash<int, QString> languageTexts;

} // namespace

QString UiText(int id)
{
    {
        std::lock_guard lock(languageMutex);
        const auto translated = languageTexts.constFind(id);
        if (translated != languageTexts.constEnd())
            return *translated;
    }
    for (const EnglishText &entry : kEnglish) {
        if (entry.id == id)
            return QString::fromUtf8(entry.text);
    }
    return {};
}

void SetUiLanguageTexts(QHash<int, QString> texts)
{
    std::lock_guard lock(languageMutex);
    languageTexts = std::move(texts);
}

} // namespace pictrail
