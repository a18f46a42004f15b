/*
 * Checks WriteMapFolder, which exports a project's map as a folder holding an index page, its
 * libraries, resized photos and their thumbnails. One test builds a track and a place mark with
 * one real and one missing photo, writes the folder, then renames it. It then checks that every
 * reference in the page still resolves inside the moved folder. The other test gives an empty
 * library source and expects a failure with a reason and no page written.
 */
#include "mapview/map_folder.h"

#include "store/settings.h"
#include "store_fixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

namespace pictrail {
namespace {

class AMapFolder : public AStore {
protected:
    // Builds a path inside the fixture's directory; the file or folder need not exist yet.
    QString folder(const char *name) const { return QString::fromStdString((dir.path() / name).string()); }

    FileD *photoAt(POI *placeMark, const QString &file)
    {
        FileD *photo = store->createFileD(kFileD, QFileInfo(file).fileName(), file, kPhotoFileType);
        store->attachPhoto(photo, placeMark);
        return photo;
    }
};

TEST_F(AMapFolder, holdsEverythingThePageNeedsWhereverTheFolderIsMoved)
{
    trackWithPoints(QStringLiteral("Walk"), {{8.5, 47.1, 0}, {8.6, 47.2, 0}});
    store->buildShapes();
    POI *lake = store->createPOI(QStringLiteral("Lake"), 0, 0, {8.55, 47.15, 0}, store->placeMarkCategory(), nullptr);
    const QString photoPath = folder("IMG_0001.JPG");
    // 3000×2000 is larger than the exported photo size, so the copy must be scaled down.
    QImage picture(3000, 2000, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(photoPath, "JPEG"));
    FileD *photo = photoAt(lake, photoPath);
    // gone.jpg is never written, so it cannot be read when the folder is exported.
    const FileD *gone = photoAt(lake, folder("gone.jpg"));

    MapPageInput_S settings;
    settings.tileUrl = QString::fromLatin1(kOpenStreetMapTileUrl);
    settings.tileAttribution = QString::fromLatin1(kOpenStreetMapAttribution);
    MapFolderReport_S report;
    QString why;
    ASSERT_TRUE(WriteMapFolder(*store, folder("trip/index.html"), QStringLiteral(PICTRAIL_BUILD_DATA_DIR), settings,
                               report, &why))
        << why.toStdString();
    EXPECT_EQ(report.photos, 1);
    // Only the readable photo is counted, and the missing one is reported by its file name.
    EXPECT_EQ(report.unreadable, QStringList{QStringLiteral("gone.jpg")});
    // The long side becomes 1600 and the short side 2000·1600/3000 = 1066.67, truncated to 1066.
    EXPECT_EQ(QImageReader(folder("trip/photos/p%1.jpg").arg(photo->fID)).size(), QSize(1600, 1066));
    // 159 equals 1066·240/1600 = 159.9 rounded down; scaling the 3000×2000 original would have
    // given 160.
    EXPECT_EQ(QImageReader(folder("trip/photos/thumbs/p%1.jpg").arg(photo->fID)).size(), QSize(240, 159));

    ASSERT_TRUE(QDir().rename(folder("trip"), folder("moved")));
    QFile page(folder("moved/index.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    // Not a single absolute path into the temporary directory may remain, so the page works after
    // the move.
    EXPECT_FALSE(text.contains(QString::fromStdString(dir.path().string()))) << "no path outside the folder";
    EXPECT_TRUE(text.contains(QStringLiteral("var reportsToProgram = false;")));
    // Group 1 captures src and href attribute values, group 2 the thumb and link values of photo
    // records.
    static const QRegularExpression reference(QStringLiteral("(?:src|href)=\"([^\"]+)\"|'(?:thumb|link)':\"([^\"]+)\""));
    int checked = 0;
    for (auto match = reference.globalMatch(text); match.hasNext();) {
        const auto found = match.next();
        const QString relative = found.captured(1).isEmpty() ? found.captured(2) : found.captured(1);
        if (relative.endsWith(QStringLiteral("/p%1.jpg").arg(gone->fID)))
            continue; // the photo that could not be read: its balloon shows an empty frame
        EXPECT_TRUE(QFile::exists(folder("moved/") + relative)) << relative.toStdString();
        ++checked;
    }
    // Guards against a pattern that matches nothing, which would otherwise pass trivially.
    EXPECT_GE(checked, 11);
}

TEST_F(AMapFolder, tellsWhyWhenTheLibrariesAreNotThere)
{
    MapFolderReport_S report;
    QString why;
    // The "no-data" folder does not exist, so copying the first library file fails and the page is
    // never written.
    EXPECT_FALSE(WriteMapFolder(*store, folder("trip/index.html"), folder("no-data"), {}, report, &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("cannot copy leaflet/leaflet.js"))) << why.toStdString();
    EXPECT_FALSE(QFile::exists(folder("trip/index.html")));
}

} // namespace
} // namespace pictrail
