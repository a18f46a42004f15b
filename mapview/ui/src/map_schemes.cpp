#include "mapview_ui/map_schemes.h"

#include <QWebEngineUrlScheme>

namespace pictrail {

void RegisterMapUrlSchemes()
{
    QWebEngineUrlScheme scheme("cmd");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

} // namespace pictrail
