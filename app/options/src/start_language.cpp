/*
 * Chooses the interface language at start-up from the stored setting and the system's UI
 * languages, loads the program's texts for it, then installs Qt's own translation to match.
 * loadQtTexts keeps the translator it installed in a static pointer and removes it on each call,
 * so switching back to English leaves Qt's English texts.
 */
#include "options_ui/start_language.h"

#include "core/ui_language.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace pictrail {

namespace {

// Qt's own texts (Yes, No, Cancel, the file dialogs) in the language of the program's: Qt's translations
// as the system installs them.
void loadQtTexts(std::uint16_t languageId)
{
    static QTranslator *installed = nullptr;
    if (installed != nullptr) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const UiLanguage_S *language = FindUiLanguage(languageId);
    if (QCoreApplication::instance() == nullptr || language == nullptr || languageId == kLangEnglish)
        return;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_") + QLatin1String(language->code),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
}

} // namespace

std::uint16_t LoadStartUiLanguage()
{
    const std::uint16_t stored = GetDisplayLanguage();
    // A missing setting reads as 0 and is written back as 0, which goes on meaning the system's
    // language.
    if (stored == 0)
        SetDisplayLanguage(0);
    LoadUiLanguage(StartUiLanguage(stored, QLocale::system().uiLanguages()), ShippedLanguageFolder());
    loadQtTexts(CurrentUiLanguage());
    return CurrentUiLanguage();
}

} // namespace pictrail
