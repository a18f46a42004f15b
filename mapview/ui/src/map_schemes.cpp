#include "mapview_ui/map_schemes.h"

#include <QLoggingCategory>
#include <QWebEngineUrlScheme>

#if defined(__SANITIZE_ADDRESS__)
// The browser's engine, built without the sanitizer, frees some objects through a base of another
// size and keeps others to the end of the process; that is its own affair, and the sanitizer would
// stop the run inside it or fail it at the end. Every program that shows a map registers the
// schemes, so this reaches each of them.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}
#endif

namespace pictrail {

void RegisterMapUrlSchemes()
{
    QWebEngineUrlScheme scheme("cmd");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
    // The browser's start-up report of its graphics set-up is for its own developers.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

} // namespace pictrail
