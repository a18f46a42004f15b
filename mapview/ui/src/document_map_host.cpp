/*
 * Adapts the open document to the map bridge's host interface. The bridge asks it for the
 * project's store, folders and photo files, the place marks to centre on, and the page's settings
 * and texts; it hands back place mark edits, area-map moves, the busy cursor and file errors. A
 * change listener keeps the place mark picked last and clears it when a project opens or a track
 * is picked. MakeDocumentMapHost is the only way out of the file, and the map view builds and owns
 * its host through it.
 */
#include "map_view_p.h"

#include "mapview_ui/map_texts.h"

#include "core/app_folders.h"
#include "core/change_notifier.h"
#include "core/ui_text.h"
#include "document/document.h"
#include "store/settings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTcpSocket>
#include <QUrl>

namespace pictrail {

namespace {

// How long the legacy page's service may take to answer the probe.
constexpr int kProbeMilliseconds = 3000;

class DocumentMapHost final : public MapHost_V {
public:
    // The listener is declared last, so it is built after, and destroyed before, the fields its
    // callback writes; a picked place mark arrives as the notice's parameter.
    DocumentMapHost(CwayMarkDoc &doc, std::function<bool(POI *)> editPlaceMark,
                    std::function<void(const GeoPos_S &, int)> moveAreaMap)
        : m_doc(doc), m_editPlaceMark(std::move(editPlaceMark)), m_moveAreaMap(std::move(moveAreaMap)),
          m_listener([this](int, int kind, const void *parameter) {
              if (kind == kChangePlaceMarkPicked)
                  m_selected = static_cast<const POI *>(parameter);
              else if (kind == kChangeProjectOpened || kind == kChangeTrackPicked)
                  m_selected = nullptr;
          })
    {
    }

    // Null while no project is open.
    ObjStore *project() override { return m_doc.projects().isOpen() ? m_doc.store() : nullptr; }
    QString workingFolder() override { return m_doc.projects().workingFolder(); }
    QString thumbnailFolder() override { return m_doc.photos().thumbnailFolder(); }
    const POI *currentPhotoPlaceMark() override
    {
        // Null when there is no current photo or the photo has no place mark.
        const CPhoto *photo = m_doc.photos().current();
        return photo != nullptr ? photo->placeMark : nullptr;
    }
    const POI *selectedPlaceMark() override { return m_selected; }
    MapService service() override { return MapServiceFromOptions(); }
    MapPageInput_S pageSettings() override
    {
        MapPageInput_S input = MapPageSettingsFromOptions();
        // The shipped data folder as a file URL that ends in '/', so the page can name its shipped
        // files relative to it.
        input.programFolder = QUrl::fromLocalFile(QDir(ShippedDataDir()).absolutePath() + u'/').toString();
        input.texts = MapPageTexts();
        return input;
    }
    // An empty callback counts as no change.
    bool editPlaceMark(POI *placeMark) override { return m_editPlaceMark && m_editPlaceMark(placeMark); }
    void moveAreaMap(const GeoPos_S &centre, int zoom) override
    {
        if (m_moveAreaMap)
            m_moveAreaMap(centre, zoom);
    }
    bool probeConnection() override
    {
        QTcpSocket socket;
        // Only checks that a TCP connection to the chosen host's port 443 opens; no request is
        // sent.
        socket.connectToHost(QLatin1String(GetUseChinaGoogleMap() ? "ditu.google.cn" : "maps.google.com"), 443);
        // Blocks the caller for up to three seconds when the host does not answer.
        return socket.waitForConnected(kProbeMilliseconds);
    }
    // The start page tells a first-time user what the map will show; a blank page tells nothing.
    QString startPage() override
    {
        // Always the English start page from the shipped data folder.
        return QUrl::fromLocalFile(QDir(ShippedDataDir()).absoluteFilePath(QStringLiteral("googleMap_init_en.htm"))).toString();
    }
    QString failurePageTexts(int id) override { return UiText(id); }
    void reportFileError(const QString &path) override
    {
        QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                             UiTextWith(kTextCreateFileFailed, QDir::toNativeSeparators(path)));
    }
    // Qt stacks override cursors and each restore removes one, so every true must be followed by
    // exactly one false.
    void setBusy(bool busy) override
    {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    bool isProjectFile(const QString &path) override
    {
        // Compares absolute paths, so a relative path to a project photo still matches; the search
        // is linear in the number of photos.
        const QString wanted = QFileInfo(path).absoluteFilePath();
        for (const auto &photo : m_doc.photos().photos()) {
            if (QFileInfo(photo->path).absoluteFilePath() == wanted)
                return true;
        }
        return false;
    }

private:
    CwayMarkDoc &m_doc;
    std::function<bool(POI *)> m_editPlaceMark;
    std::function<void(const GeoPos_S &, int)> m_moveAreaMap;
    // The place mark picked last anywhere in the program, as a raw pointer; a project opening or a
    // track pick drops it.
    const POI *m_selected = nullptr;
    ChangeListenerScope m_listener;
};

} // namespace

// The view takes ownership of the returned host.
std::unique_ptr<MapHost_V> MakeDocumentMapHost(CwayMarkDoc &doc, std::function<bool(POI *)> editPlaceMark,
                                               std::function<void(const GeoPos_S &, int)> moveAreaMap)
{
    return std::make_unique<DocumentMapHost>(doc, std::move(editPlaceMark), std::move(moveAreaMap));
}

} // namespace pictrail
