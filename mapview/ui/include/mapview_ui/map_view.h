#pragma once

#include "mapview/map_bridge.h"

#include <QFrame>
#include <QUrl>

#include <functional>
#include <memory>

class QWebEngineView;
class QWebEngineProfile;

namespace pictrail {

class CwayMarkDoc;
class MapWebPage;

// The project on its map page: a browser in a thin frame, its page written and loaded by the map
// bridge. The page may load the program's data, the project's files and the map tiles' host, and
// nothing else; addresses the user follows elsewhere open in the system's browser.
class CGoogleMapView final : public QFrame, private MapBrowser_V {
public:
    // The map of the document's project; `editPlaceMark` opens a place mark's dialog and tells whether
    // anything changed; `moveAreaMap` takes the page's moves to the area map.
    CGoogleMapView(CwayMarkDoc &doc, std::function<bool(POI *)> editPlaceMark,
                   std::function<void(const GeoPos_S &, int)> moveAreaMap, QWidget *parent = nullptr);
    // The map of whatever `host` gives (tests give their own).
    CGoogleMapView(std::unique_ptr<MapHost_V> host, QWidget *parent = nullptr);
    ~CGoogleMapView() override;

    MapBridge &bridge() { return *m_bridge; }
    QWebEngineView *browser() const { return m_browser; }
    // Runs a script in the page as it stands and hands its result on (tests and the area map).
    void runScript(const QString &script, const std::function<void(const QVariant &)> &result);
    // The page loaded last, complete or not.
    QUrl loadedPage() const { return m_loaded; }
    bool isLoading() const { return m_loading; }

    // The browser profile of the map pages: their tiles are kept on disk, so places seen once show
    // without a connection.
    static QWebEngineProfile &profile();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // MapBrowser_V
    void navigate(const QString &address) override;
    bool callScript(const QString &function, const QStringList &arguments, QString &error) override;
    bool isHiddenTab() const override;

    void loadFinished(bool ok);
    void runCall(const QString &call);

    std::unique_ptr<MapHost_V> m_host;
    QWebEngineView *m_browser = nullptr;
    MapWebPage *m_page = nullptr;
    std::unique_ptr<MapBridge> m_bridge;
    QUrl m_loaded;
    bool m_loading = false;
    // Calls the program makes while a page loads wait for it.
    QStringList m_waitingCalls;
};

} // namespace pictrail
