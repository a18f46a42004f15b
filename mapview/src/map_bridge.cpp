/*
 * Links the application to the browser that shows the map page. It writes a fresh page file when
 * change notifications call for one and passes calls such as SelectPOI and ZoomTo to the page's
 * script. It also catches the page's "cmd:" navigations and carries them out in the application.
 * While the browser tab is hidden, any work that is not forced is stored in m_needsRegeneration,
 * m_pendingSelection and m_pendingZoom, and shown() performs it later.
 */
#include "mapview/map_bridge.h"

#include "core/coord_text.h"
#include "photo/photo_manager.h"

#include <QDir>
#include <QSaveFile>
#include <QStringConverter>
#include <QUrl>

namespace pictrail {

namespace {

// Each kind of page file is reused in turn, so at most five of each exist.
constexpr int kPageFilesInTurn = 5;

// Fills the pattern's %1 with the counter and then advances it modulo five: a counter of 4 gives
// file 4 and wraps back to 0.
QString nextInTurn(const char *pattern, int &counter)
{
    const QString name = QString::fromLatin1(pattern).arg(counter);
    counter = (counter + 1) % kPageFilesInTurn;
    return name;
}

// File-scope counters shared by every MapBridge, one for each kind of page, so the two kinds
// rotate independently.
int mapPageCounter = 0;
int failurePageCounter = 0;

QString fileAddress(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

// "%.8f" with a decimal point, whatever the locale.
QString degrees(double value)
{
    return QString::number(value, 'f', 8);
}

// Reads the coordinate text with CoordText and returns the value it parses.
double parseDegrees(const QString &text)
{
    CoordText coordinate;
    coordinate.text = text.toStdString();
    coordinate.parse();
    return coordinate.value;
}

} // namespace

QString NextMapPageFileName()
{
    return nextInTurn("GoogleMapTempFile%1.htm", mapPageCounter);
}

QString NextFailurePageFileName()
{
    return nextInTurn("FailConnectGoogleMapTemp%1.htm", failurePageCounter);
}

// The listener ignores its first argument and passes only the change kind and its parameter on to
// onNotification.
MapBridge::MapBridge(MapBrowser_V &browser, MapHost_V &host)
    : m_browser(browser), m_host(host),
      m_listener([this](int, int kind, const void *parameter) { onNotification(kind, parameter); })
{
}

// True when the work must wait for shown(): the tab is hidden and the caller did not force it.
bool MapBridge::deferred(bool force) const
{
    return !force && m_browser.isHiddenTab();
}

void MapBridge::showStartPage()
{
    m_browser.navigate(m_host.startPage());
}

bool MapBridge::hasMapContent(ObjStore &project) const
{
    return !project.liveObjects<Line>().empty() || !project.liveObjects<POI>().empty();
}

// Writes a page for the current project and loads it. viewState, the colon-separated text of a
// RefreshStatus report, is passed on so the new page can restore the view.
void MapBridge::regenerate(bool force, const QString &viewState)
{
    if (deferred(force)) {
        // Only a flag is stored, so a deferred call drops viewState; shown() later rebuilds
        // without it.
        m_needsRegeneration = true;
        return;
    }
    ObjStore *project = m_host.project();
    if (project == nullptr || !hasMapContent(*project)) {
        showStartPage();
        return;
    }
    const MapService service = m_host.service();
    // The Leaflet page draws the project without its tiles when they cannot be had; only the legacy
    // page depends on its service answering.
    if (service == MapService::Legacy && !m_host.probeConnection()) {
        showFailurePage();
        return;
    }
    m_host.setBusy(true);
    MapPageInput_S input = m_host.pageSettings();
    input.viewState = viewState;
    // The page takes only the pending selection's type; shown() applies the selection itself once
    // the new page has loaded.
    input.selectionType = m_pendingSelection ? m_pendingSelection->typeId : 0;
    input.photoWorkFolder = m_host.thumbnailFolder();
    // The file name rotates through five names, so a new page overwrites the one written five
    // rebuilds earlier.
    const QString path = QDir(m_host.workingFolder()).filePath(NextMapPageFileName());
    const bool written = MapPageWriter(service).generate(project, path, input);
    m_host.setBusy(false);
    m_pendingSelection.reset();
    m_needsRegeneration = false;
    // The earlier page stays loaded behind the failure page, which offers to try again.
    if (!written) {
        showFailurePage();
        return;
    }
    m_browser.navigate(fileAddress(path));
}

void MapBridge::showFailurePage()
{
    // The texts are escaped before they are placed into the markup.
    const QString reload = m_host.failurePageTexts(172).toHtmlEscaped();
    QString text = QStringLiteral("<html>\n<body>\n<table cellpadding=\"3\" cellspacing=\"5\">\n"
                                  "<tr><td valign=\"top\" align=\"left\">\n");
    text += QStringLiteral("<img id=\"pagerrorImg\" src=\"%1\" alt=\"\"></td>\n")
                .arg(m_host.pageSettings().programFolder.toHtmlEscaped() + QStringLiteral("imgctrl/images/refresh.png"));
    text += QStringLiteral("<td align=\"left\" valign=\"middle\" width=\"360\">\n<h2>") +
            m_host.failurePageTexts(171).toHtmlEscaped() + QStringLiteral("</h2></td>\n</tr>\n</table><form>\n");
    // The button's CMD address is matched case-insensitively by beforeNavigation and rebuilds the
    // map page through ReloadGoogleMapPage.
    text += QStringLiteral("<input type=submit value=\"") + reload +
            QStringLiteral("\" onClick=\"location.href='CMD:ReloadGoogleMapPage'\">\n</form>\n</body>\n</html>\n");
    const QString path = QDir(m_host.workingFolder()).filePath(NextFailurePageFileName());
    QSaveFile file(path);
    // The page is written as UTF-16LE with a byte-order mark. QSaveFile replaces the file only
    // when commit succeeds.
    QStringEncoder toUtf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray bytes = toUtf16(text);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        m_host.reportFileError(path);
    // The browser goes to the failure page even when the write failed, after the error has been
    // reported.
    m_browser.navigate(fileAddress(path));
}

void MapBridge::callScript(const QString &function, const QStringList &arguments)
{
    QString error;
    if (!m_browser.callScript(function, arguments, error))
        recordScriptError(error);
}

// A null place mark is ignored. While hidden the selection is stored and replaces any earlier one.
// The page's SelectPOI takes the type id and then the id.
void MapBridge::selectOnMap(const POI *placeMark, bool force)
{
    if (placeMark == nullptr)
        return;
    if (deferred(force)) {
        m_pendingSelection = refOf(*placeMark);
        return;
    }
    if (m_host.project() == nullptr)
        return;
    callScript(QStringLiteral("SelectPOI"), {QString::number(placeMark->typeId), QString::number(placeMark->fID)});
    m_pendingSelection.reset();
}

void MapBridge::zoomMap(const GeoPos_S &centre, int zoom, bool force)
{
    if (deferred(force)) {
        m_pendingZoom = PendingZoom{centre, zoom};
        return;
    }
    // The page receives latitude before longitude; the legacy page clamps the zoom to 0..18.
    callScript(QStringLiteral("ZoomTo"), {degrees(centre.latitude), degrees(centre.longitude), QString::number(zoom)});
    m_pendingZoom.reset();
}

void MapBridge::focusLocation(double longitude, double latitude)
{
    // The parameters arrive longitude first, but the page's FocusLocation takes latitude first.
    callScript(QStringLiteral("FocusLocation"), {degrees(latitude), degrees(longitude)});
}

void MapBridge::shown()
{
    // The new page takes the selection's kind only; the selection itself follows once it is loaded.
    const std::optional<ObjRef> selection = m_pendingSelection;
    // Rebuilding comes first so that the zoom and the selection are applied to the new page.
    if (m_needsRegeneration)
        regenerate(true);
    if (m_pendingZoom)
        zoomMap(m_pendingZoom->centre, m_pendingZoom->zoom, true);
    if (selection) {
        ObjStore *project = m_host.project();
        // The place mark is looked up again by id because it may have been removed while the tab
        // was hidden.
        const POI *placeMark = project != nullptr ? project->find<POI>(selection->id) : nullptr;
        if (placeMark != nullptr && placeMark->isLive())
            selectOnMap(placeMark, true);
        m_pendingSelection.reset();
    }
}

// Returns true for every "cmd:" address, whether or not it was carried out, and false for any
// other address. For example "cmd:ZoomTo:35.1:139.2:12" splits into five fields.
bool MapBridge::beforeNavigation(const QString &address)
{
    m_lastAddress = address;
    const QStringList fields = address.split(u':');
    if (fields.first().compare(QLatin1String("cmd"), Qt::CaseInsensitive) != 0)
        return false;
    if (!carryOut(fields))
        m_lastError = QStringLiteral("Ignored map command: ") + address;
    return true;
}

void MapBridge::navigationCompleted(const QString &address)
{
    m_lastAddress = address;
}

// The is helper requires both the command name and the exact field count, so a report with missing
// or extra fields matches no command and returns false.
bool MapBridge::carryOut(const QStringList &fields)
{
    const QString &command = fields.size() > 1 ? fields[1] : QString();
    const auto is = [&](const char *name, qsizetype count) {
        return command == QLatin1String(name) && fields.size() == count;
    };
    ObjStore *project = m_host.project();
    if (is("SelectPOI", 4)) {
        bool typeOk = false;
        bool idOk = false;
        const int type = fields[2].toInt(&typeOk);
        const int id = fields[3].toInt(&idOk);
        if (!typeOk || !idOk || project == nullptr)
            return false;
        ObjHeader *object = project->find(type, id);
        // Returning true here keeps a stale id from being recorded as an ignored command.
        if (object == nullptr || !object->isLive())
            return true; // gone since the page was written
        if (type == kPageTypePlaceMark)
            ChangeNotifier::Instance().Notify(notifierId(), kChangePlaceMarkPicked, object);
        else if (type == kPageTypeLine)
            ChangeNotifier::Instance().Notify(notifierId(), kChangeTrackPicked, object);
        else
            return false;
        return true;
    }
    if (is("ZoomTo", 5)) {
        bool zoomOk = true;
        const int zoom = fields[4].isEmpty() ? 0 : fields[4].toInt(&zoomOk);
        if (!zoomOk)
            return false;
        // The page sends latitude in field 2 and longitude in field 3, and an empty zoom field
        // counts as 0.
        m_host.moveAreaMap({parseDegrees(fields[3]), parseDegrees(fields[2]), 0.0}, zoom);
        return true;
    }
    if (is("RefreshStatus", 8)) {
        // The program's current selection is kept so that the rebuilt page takes its type; fields
        // 2 to 7 are joined back together, so "cmd:RefreshStatus:Map:12:35.1:139.2:7:true" gives
        // "Map:12:35.1:139.2:7:true".
        if (const POI *selected = m_host.selectedPlaceMark())
            m_pendingSelection = refOf(*selected);
        regenerate(true, fields.mid(2).join(u':'));
        return true;
    }
    if (is("ReloadGoogleMapPage", 2)) {
        regenerate(true);
        return true;
    }
    if (is("POIProperyEdit", 3)) {
        bool idOk = false;
        const int id = fields[2].toInt(&idOk);
        POI *placeMark = idOk && project != nullptr ? project->find<POI>(id) : nullptr;
        if (!idOk)
            return false;
        // After a successful edit, RefreshLog makes the page report RefreshStatus, which rebuilds
        // the page with its current view.
        if (placeMark != nullptr && placeMark->isLive() && m_host.editPlaceMark(placeMark))
            callScript(QStringLiteral("RefreshLog"), {});
        return true;
    }
    return false;
}

void MapBridge::onNotification(int kind, const void *parameter)
{
    // Keeps the place mark of the current photo as the pending selection, then rebuilds without
    // forcing, so a hidden tab only flags the rebuild.
    const auto takeCurrentPhotosPlaceMark = [this] {
        if (const POI *placeMark = m_host.currentPhotoPlaceMark())
            m_pendingSelection = refOf(*placeMark);
        regenerate(false);
    };
    switch (kind) {
    case kChangeProjectOpened:
    case kChangeTracksAdded:
        takeCurrentPhotosPlaceMark();
        break;
    case kChangePhotos:
        if (const int subKind = ChangeSubKind(parameter); subKind == kPhotosAdded || subKind == kPhotoRemoved)
            takeCurrentPhotosPlaceMark();
        break;
    case kChangeCurrentPhoto:
        // A photo with no place mark leaves the map selection as it is.
        if (const auto *photo = static_cast<const CPhoto *>(parameter); photo != nullptr && photo->placeMark != nullptr)
            selectOnMap(photo->placeMark, false);
        break;
    case kChangePlaceMarkPicked:
        selectOnMap(static_cast<const POI *>(parameter), false);
        break;
    case kChangeObjectsEdited:
        // Sub-kind 1: objects were added.
        if (const int subKind = ChangeSubKind(parameter); subKind == 1 || subKind == kTrackDeleted ||
                                                          subKind == kPhotoTimesShifted)
            regenerate(false);
        break;
    case kChangeFocusLocation:
        if (const auto *location = static_cast<const FocusLocation_S *>(parameter))
            focusLocation(location->longitude, location->latitude);
        break;
    default:
        break;
    }
}

} // namespace pictrail
