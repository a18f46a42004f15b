#include "options_ui/start_language.h"

#include "core/ui_language.h"
#include "store/settings.h"

#include <QLocale>

namespace pictrail {

std::uint16_t LoadStartUiLanguage()
{
    const std::uint16_t stored = GetDisplayLanguage();
    if (stored == 0)
        SetDisplayLanguage(0);
    LoadUiLanguage(StartUiLanguage(stored, QLocale::system().uiLanguages()), ShippedLanguageFolder());
    return CurrentUiLanguage();
}

} // namespace pictrail
