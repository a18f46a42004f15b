/*
 * Builds the map view: a web browser whose page the map bridge writes, behind a request guard that
 * blocks every load outside the shipped data, the project's folders and photo files, and the hosts
 * of the current map service. Each navigation goes first to the bridge, which takes the "cmd:"
 * reports. Other top-level addresses load only when the program asked for them or they are allowed
 * local files; clicked web links open in the system's browser. Script calls made while a page
 * loads wait in a queue and run in order once it finishes, and every view shares one profile whose
 * disk cache keeps the tiles.
 */
#include "mapview_ui/map_view.h"

#include "map_view_p.h"

#include "core/app_folders.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace pictrail {

namespace {

// Enough for the tiles of many trips; the browser drops the oldest beyond it.
constexpr int kTileCacheBytes = 512 * 1024 * 1024;

// A path is inside when its cleaned form starts with the cleaned folder plus '/'. So "/data/maps2"
// is not inside "/data/maps", the folder itself is not inside, and an empty folder holds nothing;
// the comparison is case-sensitive.
bool isInside(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString root = QDir::cleanPath(folder) + u'/';
    return QDir::cleanPath(path).startsWith(root);
}

// The host names a tile address template may use: "{s}" stands for any one label.
QRegularExpression hostPattern(const QString &urlTemplate)
{
    QString host = urlTemplate.section(QStringLiteral("://"), 1).section(u'/', 0, 0).section(u':', 0, 0).toLower();
    QString pattern = QRegularExpression::escape(host);
    // escape turns "{s}" into "\{s\}", which becomes one label without dots; anchoredPattern
    // demands the whole host. So "a.tile.example.org" matches but "x.a.tile.example.org" does not.
    pattern.replace(QStringLiteral("\\{s\\}"), QStringLiteral("[a-z0-9-]+"));
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

bool isLegacyServiceHost(const QString &host)
{
    // Matches the domain itself or any subdomain; "(^|\.)" keeps a host such as "notgoogle.com"
    // out.
    static const QRegularExpression google(QStringLiteral("(^|\\.)(google\\.com|google\\.cn|gstatic\\.com|googleapis\\.com)$"));
    return google.match(host).hasMatch();
}

} // namespace

// What a map page may load: the program's data, the project's files and the chosen map service.
class MapRequestGuard final : public QWebEngineUrlRequestInterceptor {
public:
    explicit MapRequestGuard(MapHost_V &host, QObject *parent) : QWebEngineUrlRequestInterceptor(parent), m_host(host) {}

    // Runs for every request the page makes, at top level or not; a blocked request does not load.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override { info.block(!mayLoad(info.requestUrl())); }

    bool mayLoad(const QUrl &url) const
    {
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("file"))
            return mayShowFile(url.toLocalFile());
        // data:, about: and cmd: always pass; any scheme other than http or https is refused.
        if (scheme == QLatin1String("data") || scheme == QLatin1String("about") || scheme == QLatin1String("cmd"))
            return true;
        if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
            return false;
        // The pattern is built afresh for each request, so a changed service or tile address
        // applies at once. With the legacy service only its own domains load, and otherwise only
        // hosts that match the tile template.
        if (m_host.service() == MapService::Legacy)
            return isLegacyServiceHost(url.host());
        return hostPattern(m_host.pageSettings().tileUrl).match(url.host().toLower()).hasMatch();
    }

    bool mayShowFile(const QString &path) const
    {
        // Allowed when the file is in the shipped data, the working folder or the thumbnail
        // folder, or when it is a photo file of the project; the last check is the slowest and
        // runs only when the others fail.
        return isInside(path, ShippedDataDir()) || isInside(path, m_host.workingFolder()) ||
               isInside(path, m_host.thumbnailFolder()) || m_host.isProjectFile(path);
    }

private:
    MapHost_V &m_host;
};

// The page: "cmd:" addresses go to the bridge, the page's own files load, and links elsewhere open in
// the system's browser; scripts open no windows.
class MapWebPage final : public QWebEnginePage {
public:
    MapWebPage(QWebEngineProfile &profile, MapRequestGuard &guard, QObject *parent)
        : QWebEnginePage(&profile, parent), m_guard(guard)
    {
        // The guard belongs to the view, not to the page.
        setUrlRequestInterceptor(&guard);
    }

    // Set by the view once the bridge exists and cleared in the view's destructor.
    MapBridge *bridge = nullptr;
    // Written by navigate before each load; every other main-frame address must pass the checks
    // below.
    QUrl expected; // the page the program itself asked for

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // The bridge sees every address first, and the browser does not follow any address the
        // bridge takes.
        if (bridge != nullptr && bridge->beforeNavigation(url.toString()))
            return false;
        // Sub-frames pass here, but their loads still go through the request guard.
        if (url == expected || !isMainFrame)
            return true;
        if (url.isLocalFile() && m_guard.mayShowFile(url.toLocalFile()))
            return true;
        // Only a clicked http or https link opens outside; navigations from scripts, redirects or
        // other schemes are just refused.
        if (type == NavigationTypeLinkClicked && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
            QDesktopServices::openUrl(url);
        return false;
    }

    // Returning null refuses every new window or tab.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

    // Console output is dropped; errors from the program's own calls come back through runCall.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    MapRequestGuard &m_guard;
};

// "cmd:" addresses are reports to the program, never pages: the view takes them before the browser
// would follow them, and anything that still asks for one gets nothing.
class CommandSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

QWebEngineProfile &CGoogleMapView::profile()
{
    // Made on first use and parented to the application object, so every view shares one profile
    // for the life of the application.
    static QWebEngineProfile *shared = [] {
        auto *made = new QWebEngineProfile(QStringLiteral("pictrail-map"), qApp);
        // Storage and cache sit under the user data folder, which keeps the tiles between runs.
        made->setPersistentStoragePath(UserDataDir() + QStringLiteral("/map-browser"));
        made->setCachePath(UserDataDir() + QStringLiteral("/map-browser/cache"));
        made->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        made->setHttpCacheMaximumSize(kTileCacheBytes);
        // Cookies are kept in memory only.
        made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // Any "cmd:" request the page still makes is refused by this handler.
        made->installUrlSchemeHandler("cmd", new CommandSchemeHandler(made));
        QWebEngineSettings *settings = made->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        // The local page may read other local files; the request guard still decides which ones.
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        // The page is a local file; its tiles come from the map service.
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        return made;
    }();
    return *shared;
}

CGoogleMapView::CGoogleMapView(CwayMarkDoc &doc, std::function<bool(POI *)> editPlaceMark,
                               std::function<void(const GeoPos_S &, int)> moveAreaMap, QWidget *parent)
    : CGoogleMapView(MakeDocumentMapHost(doc, std::move(editPlaceMark), std::move(moveAreaMap)), parent)
{
}

CGoogleMapView::CGoogleMapView(std::unique_ptr<MapHost_V> host, QWidget *parent)
    : QFrame(parent), m_host(std::move(host))
{
    setObjectName(QStringLiteral("GoogleMapView"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setLineWidth(2);
    auto *guard = new MapRequestGuard(*m_host, this);
    m_page = new MapWebPage(profile(), *guard, this);
    m_browser = new QWebEngineView(this);
    m_browser->setPage(m_page);
    m_browser->setContextMenuPolicy(Qt::NoContextMenu);
    setFocusProxy(m_browser);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    // The bridge is made only after the page and browser exist, because it loads a page at once;
    // the page is told of it on the next line.
    m_bridge = std::make_unique<MapBridge>(static_cast<MapBrowser_V &>(*this), *m_host);
    m_page->bridge = m_bridge.get();
    // loadStarted also fires for loads the page starts itself, so calls made during those loads
    // wait too.
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    connect(m_page, &QWebEnginePage::loadFinished, this, &CGoogleMapView::loadFinished);
    // The start page loads from the constructor, before the view is first shown.
    m_bridge->showStartPage();
}

CGoogleMapView::~CGoogleMapView()
{
    // Members are destroyed before the child page, so the page must stop calling the bridge before
    // the bridge goes.
    m_page->bridge = nullptr;
}

void CGoogleMapView::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // After the tab switch is complete, so that the view counts as shown.
    QTimer::singleShot(0, this, [this] { m_bridge->shown(); });
}

void CGoogleMapView::navigate(const QString &address)
{
    const QUrl url(address);
    // The address set in expected passes acceptNavigationRequest. Queued calls were meant for the
    // page being left and are dropped.
    m_page->expected = url;
    m_waitingCalls.clear();
    m_loading = true;
    m_page->load(url);
}

bool CGoogleMapView::isHiddenTab() const
{
    // Counts as hidden when the view or any of its parents up to the window is not visible, as
    // happens when another tab is current.
    return !isVisibleTo(window());
}

bool CGoogleMapView::callScript(const QString &function, const QStringList &arguments, QString &error)
{
    // Only a plain identifier goes into the script text; the arguments go in as a JSON array of
    // strings.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!name.match(function).hasMatch()) {
        error = QStringLiteral("not a function name: ") + function;
        return false;
    }
    // For example, the arguments a and b"c give ["a","b\"c"].
    const QString argumentList = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
    // For setZoom with ["12"] the page runs setZoom.apply(null, ["12"]). The wrapper returns '' on
    // success, or a message when the function is missing or throws.
    const QString call = QStringLiteral("(function () { if (typeof %1 !== 'function') return 'no function %1 in the page';"
                                        " try { %1.apply(null, %2); return ''; } catch (e) { return String(e); } })()")
                             .arg(function, argumentList);
    if (m_loading)
        m_waitingCalls << call;
    else
        runCall(call);
    // True means the call was accepted, not that it ran; the page's errors arrive later through
    // recordScriptError.
    return true;
}

void CGoogleMapView::runCall(const QString &call)
{
    m_page->runJavaScript(call, [this](const QVariant &result) {
        if (!result.toString().isEmpty())
            m_bridge->recordScriptError(result.toString());
    });
}

void CGoogleMapView::runScript(const QString &script, const std::function<void(const QVariant &)> &result)
{
    // Runs at once even while a page loads, unlike callScript. The lambda holds its own copy of
    // result, so the caller's function need not outlive the call.
    m_page->runJavaScript(script, [result](const QVariant &value) { result(value); });
}

void CGoogleMapView::loadFinished(bool)
{
    m_loading = false;
    // The page's own URL, which can differ from the address that was asked for.
    m_loaded = m_page->url();
    m_bridge->navigationCompleted(m_loaded.toString());
    // Queued calls run whether or not the load succeeded. Calls the bridge makes inside
    // navigationCompleted run at once, before these queued ones, and the queue is emptied before
    // the loop.
    const QStringList calls = std::exchange(m_waitingCalls, {});
    for (const QString &call : calls)
        runCall(call);
}

} // namespace pictrail
