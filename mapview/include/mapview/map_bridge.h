#pragma once

#include "core/change_notifier.h"
#include "core/geo.h"
#include "mapview/map_page.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pictrail {

// The browser that shows the map page, as the bridge uses it.
class MapBrowser_V {
public:
    virtual ~MapBrowser_V() = default;
    virtual void navigate(const QString &address) = 0;
    // Calls a function of the loaded page's script with text arguments. False, with the reason, when
    // there is no page or the call fails.
    virtual bool callScript(const QString &function, const QStringList &arguments, QString &error) = 0;
    // The view stands among tabs and another tab is the one shown.
    virtual bool isHiddenTab() const = 0;
};

// The program around the map, as the bridge uses it.
class MapHost_V {
public:
    virtual ~MapHost_V() = default;
    virtual ObjStore *project() = 0;             // the open project; nullptr when none is open
    virtual QString workingFolder() = 0;         // the open project's working copy folder
    virtual QString thumbnailFolder() = 0;       // where the photos' thumbnails "p<id>.jpg" are
    virtual const POI *currentPhotoPlaceMark() = 0; // the place mark of the photo shown in the photo panes
    virtual const POI *selectedPlaceMark() = 0;  // the place mark selected in the program, if any
    virtual MapService service() = 0;
    // Everything the page takes from the program and its settings but the view state, the selection
    // and the thumbnail folder.
    virtual MapPageInput_S pageSettings() = 0;
    // The page's Edit link: opens the place mark's dialog; true when the user changed anything.
    virtual bool editPlaceMark(POI *placeMark) = 0;
    // The map page moved: the area map follows.
    virtual void moveAreaMap(const GeoPos_S &centre, int zoom) = 0;
    // Whether the legacy page's map service can be reached.
    virtual bool probeConnection() = 0;
    virtual QString startPage() = 0;             // an address
    virtual QString failurePageTexts(int id) = 0; // the failure page's words: "Failed to load Google Map!", "Reload"
    virtual void reportFileError(const QString &path) = 0;
    virtual void setBusy(bool busy) = 0;          // the wait cursor
    // A file of the project the page may show: a photo of it.
    virtual bool isProjectFile(const QString &path) = 0;
};

// The bridge between the map page and the program: when the page is written and loaded, what the
// program asks of the page (select, zoom, focus), what the page reports ("cmd:" addresses), and the
// selections of the other views shown on the map. Work asked for while the map is a hidden tab
// waits until the map is shown.
class MapBridge {
public:
    MapBridge(MapBrowser_V &browser, MapHost_V &host);
    MapBridge(const MapBridge &) = delete;
    MapBridge &operator=(const MapBridge &) = delete;

    void regenerate(bool force, const QString &viewState = {});
    void selectOnMap(const POI *placeMark, bool force);
    void zoomMap(const GeoPos_S &centre, int zoom, bool force);
    void focusLocation(double longitude, double latitude);
    void showStartPage();

    // Before the browser follows an address: true when it is a "cmd:" address, which the bridge has
    // carried out (or ignored) and the browser must not follow.
    bool beforeNavigation(const QString &address);
    void navigationCompleted(const QString &address);
    // The map was shown: the deferred regeneration, zoom and selection, in this order.
    void shown();

    // A script call that failed after it was made (the browser runs them when it can).
    void recordScriptError(const QString &error) { m_lastError = QStringLiteral("JSCall Error:\n") + error; }

    int notifierId() const { return m_listener.id(); }
    const QString &lastError() const { return m_lastError; }
    const QString &lastAddress() const { return m_lastAddress; }
    bool needsRegeneration() const { return m_needsRegeneration; }

private:
    void onNotification(int kind, const void *parameter);
    bool deferred(bool force) const;
    bool carryOut(const QStringList &fields);
    void showFailurePage();
    void callScript(const QString &function, const QStringList &arguments);
    bool hasMapContent(ObjStore &project) const;

    MapBrowser_V &m_browser;
    MapHost_V &m_host;
    bool m_needsRegeneration = false;
    std::optional<ObjRef> m_pendingSelection;
    struct PendingZoom {
        GeoPos_S centre;
        int zoom = 0;
    };
    std::optional<PendingZoom> m_pendingZoom;
    QString m_lastAddress;
    QString m_lastError;
    ChangeListenerScope m_listener;
};

// The file names the map pages and failure pages take in turn; five of each exist at most.
QString NextMapPageFileName();
QString NextFailurePageFileName();

} // namespace pictrail
