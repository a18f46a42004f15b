/*
 * Tests the place mark property dialog: what it shows about the mark's track point and photos,
 * what OK and Cancel store, and how it lays out when resized. The fixture records every change
 * notice with its sender and kind, plus a sub-kind for edit notices. services bundles the photo
 * list, system icons, the icon cache and the fixture's ui for each dialog. pickIcon registers a
 * handler for the icon selector before clicking the button, so the selector is answered as soon as
 * it opens. Display tests set the units and the time-zone bias themselves so their expected
 * strings can be computed.
 */
#include "mapview_ui/placemark_dialog.h"

#include "document_fixture.h"

#include "core/change_notifier.h"
#include "core/time_zone.h"
#include "core/units.h"
#include "icons_ui/icon_dialogs.h"
#include "store/settings.h"
#include "testsupport/dialog_driver.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace pictrail {
namespace {

// One recorded notice; subKind is -1 unless kind is kChangeObjectsEdited.
struct Notice_S {
    int sender;
    int kind;
    int subKind;
};

class APlaceMarkDialog : public ADocument {
protected:
    IconImageCache cache;
    std::vector<Notice_S> notices;
    ChangeListenerScope listener{[this](int sender, int kind, const void *parameter) {
        notices.push_back({sender, kind, kind == kChangeObjectsEdited ? ChangeSubKind(parameter) : -1});
    }};

    void SetUp() override
    {
        ADocument::SetUp();
        RegisterPlaceMarkUiTexts();
        RegisterIconsUiTexts();
        // Built from the system icons before any dialog opens, so the icon selector has entries to
        // list.
        cache.rebuild(projects.systemIcons());
        newProject("Trip");
    }

    ObjStore &store() { return *projects.store(); }
    PlaceMarkDlgServices_S services() { return {&photos, &projects.systemIcons(), &cache, &ui}; }

    static QString textOf(QDialog &dialog, const char *name)
    {
        return dialog.findChild<QLabel *>(QLatin1String(name))->text();
    }
    static QLineEdit &nameEdit(QDialog &dialog) { return *dialog.findChild<QLineEdit *>("nameEdit"); }
    static QPlainTextEdit &descriptionEdit(QDialog &dialog)
    {
        return *dialog.findChild<QPlainTextEdit *>("descriptionEdit");
    }

    // Picks `icon` in the icon selector that the icon button opens.
    static void pickIcon(CPlacemarkPropDlg &dialog, const QString &icon)
    {
        // Registered before the click below so it is in place when the selector opens.
        pictrail::testing::whenDialogOpens([icon](QDialog &selector) {
            auto *list = selector.findChild<QListWidget *>("iconList");
            const QList<QListWidgetItem *> found = list->findItems(icon, Qt::MatchExactly);
            ASSERT_FALSE(found.isEmpty());
            // Clearing first leaves the found icon as the only selection.
            list->clearSelection();
            found.constFirst()->setSelected(true);
            selector.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        // Shown so that the mouse click reaches the button.
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton *>("iconButton"), Qt::LeftButton);
    }

    POI *placeMarkAt(GeoPos_S position)
    {
        return store().createPOI("Lonely", 0, 0, position, store().placeMarkCategory(), nullptr);
    }
};

TEST_F(APlaceMarkDialog, showsTheTimePositionAndPhotosOfThePlaceMarksTrackPoint)
{
    const logsim::LogFix_S &fix = fixes[10];
    photos.AddFile(photoAt(fix, "a.jpg"));
    PhotoTags tags;
    const CalendarTime_S utc = CalendarFromTicks(fix.utc);
    // The EXIF date-time layout, year:month:day hour:minute:second, filled with the UTC time of
    // fix 10. tall.jpg thus has a time but no position.
    tags.dateTimeOriginal = QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", utc.year, utc.month, utc.day, utc.hour,
                                              utc.minute, utc.second)
                                .toStdString();
    // 30 by 90 pixels, three times taller than it is wide.
    photos.AddFile(makePhoto(root.path() / "photos" / "tall.jpg", tags, 30, 90));
    // Taken at a distant fix, so it belongs to another place mark.
    photos.AddFile(photoAt(fixes[300], "elsewhere.jpg"));
    ASSERT_EQ(doc->OnReadLog(), CommandOutcome::Done);
    POI *mark = photos.photo(0)->placeMark;
    ASSERT_NE(mark, nullptr);
    ASSERT_EQ(photos.photo(1)->placeMark, mark);
    ASSERT_NE(photos.photo(2)->placeMark, mark);
    // The mark reaches its track point through exactly one via point; that point supplies the
    // time, position and altitude shown.
    const std::vector<ObjHeader *> via = store().queryReferencing(kVP, mark);
    ASSERT_EQ(via.size(), 1u);
    const WP &point = *store().find<WP>(static_cast<VP *>(via[0])->fWPID);

    SetLatLongUnit(1);
    SetDistanceUnit(Imperial);
    // -480 minutes; the expected time below is formatted from the point's GPS record with the same
    // bias.
    photos.SetDisplayZoneBias(-480);
    CPlacemarkPropDlg dialog(*mark, services());

    const GPSLog &record = *store().gpsRecordOf(&point);
    const DisplayTime_S shown = FormatDisplayTime(
        ticksFromHalves(static_cast<std::uint32_t>(record.fGPSTime1), static_cast<std::uint32_t>(record.fGPSTime2)),
        -480);
    EXPECT_EQ(textOf(dialog, "dateTimeValue"), shown.date + " " + shown.time);
    EXPECT_EQ(textOf(dialog, "latitudeValue"), QString::number(point.fLatitude, 'f', 6) + u'\u00B0');
    EXPECT_EQ(textOf(dialog, "longitudeValue"), QString::number(point.fLongitude, 'f', 6) + u'\u00B0');
    EXPECT_EQ(textOf(dialog, "altitudeValue"),
              QString::fromStdString(AltitudeText(point.fAltitude, Imperial).joined()));
    EXPECT_TRUE(textOf(dialog, "altitudeValue").endsWith(" ft"));

    auto *list = dialog.findChild<QListWidget *>("photoList");
    // a.jpg and tall.jpg share the mark; elsewhere.jpg does not appear.
    ASSERT_EQ(list->count(), 2);
    const auto cellOf = [list](const char *name) {
        const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
        // An item that is not found gives a null image, which fails the size check that follows.
        return found.isEmpty() ? QImage() : found.constFirst()->icon().pixmap(QSize(120, 90)).toImage();
    };
    // A tall photo fills the cell's height and stands centred on white.
    const QImage tall = cellOf("tall.jpg");
    ASSERT_EQ(tall.size(), QSize(120, 90));
    // Scaled to the cell's 90-pixel height, the 30 by 90 photo stays 30 wide; centred in 120 it
    // leaves 45 white columns on each side, so x=5 and x=114 are white and x=60 is photo.
    EXPECT_EQ(tall.pixelColor(5, 45), QColor(Qt::white));
    EXPECT_EQ(tall.pixelColor(114, 45), QColor(Qt::white));
    EXPECT_NE(tall.pixelColor(60, 45), QColor(Qt::white));
    const QImage wide = cellOf("a.jpg");
    EXPECT_NE(wide.pixelColor(2, 45), QColor(Qt::white));
    pictrail::testing::saveShot(dialog, "placemark_dialog");
}

TEST_F(APlaceMarkDialog, showsDashesForWhatThePlaceMarkDoesNotHave)
{
    SetLatLongUnit(1);
    // Positions are longitude, latitude, altitude. The 100 given here is not shown, because the
    // mark has no track point.
    POI *lonely = placeMarkAt({121.25, -24.5, 100.0});
    {
        CPlacemarkPropDlg dialog(*lonely, services());
        EXPECT_EQ(textOf(dialog, "dateTimeValue"), "-");
        EXPECT_EQ(textOf(dialog, "altitudeValue"), "-");
        EXPECT_EQ(textOf(dialog, "latitudeValue"), u"-24.500000\u00B0");
        EXPECT_EQ(textOf(dialog, "longitudeValue"), u"121.250000\u00B0");
        EXPECT_EQ(dialog.findChild<QListWidget *>("photoList")->count(), 0);
    }
    // A track point without time, at the logger's "no altitude".
    Line *line = store().createLine("Drawn", store().lineCategory(), nullptr);
    // -5000 is the logger's "no altitude", so the dialog shows a dash.
    WP *point = store().appendPoint(line, {121.0, 25.0, -5000.0});
    POI *onLine = placeMarkAt({121.0, 25.0, 0.0});
    ASSERT_NE(store().insertViaPoint("v", nullptr, onLine, point, line), nullptr);
    CPlacemarkPropDlg dialog(*onLine, services());
    EXPECT_EQ(textOf(dialog, "dateTimeValue"), "-");
    EXPECT_EQ(textOf(dialog, "altitudeValue"), "-");
    EXPECT_EQ(textOf(dialog, "latitudeValue"), u"25.000000\u00B0");
}

TEST_F(APlaceMarkDialog, okStoresTheNameDescriptionAndIconAndTellsTheOtherWindowsOnce)
{
    POI *mark = placeMarkAt({121.0, 25.0, 0.0});
    ASSERT_TRUE(store().setDescription(mark, "Old text"));
    CPlacemarkPropDlg dialog(*mark, services());
    EXPECT_EQ(descriptionEdit(dialog).toPlainText(), "Old text");
    pickIcon(dialog, "flag");
    nameEdit(dialog).setText("Summit");
    descriptionEdit(dialog).setPlainText("View <north>");
    dialog.accept();

    EXPECT_TRUE(dialog.changed());
    EXPECT_EQ(mark->fName.str(), "Summit");
    EXPECT_EQ(store().descriptionOf(mark), "View <north>");
    ASSERT_NE(store().styleOf(mark), nullptr);
    EXPECT_EQ(store().styleOf(mark)->fVSIconName.str(), "flag");
    // Three fields changed, but a single edit notice with the kObjectChanged sub-kind is sent.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, kChangeObjectsEdited);
    EXPECT_EQ(notices[0].subKind, kObjectChanged);
    // Closing the dialog stores its position under this key.
    EXPECT_FALSE(GetSavedDialogPosition("CPlacemarkPropDlg-Saved-Position").isEmpty());
}

TEST_F(APlaceMarkDialog, storesNothingWhenNothingWasEditedOrTheBoxesWereClearedOrCancelWasPressed)
{
    struct Case {
        const char *what;
        std::function<void(CPlacemarkPropDlg &)> edit;
        bool ok;
    };
    // Clearing the name and description and then pressing OK leaves the old values in place.
    const Case cases[] = {
        {"no edit", [](CPlacemarkPropDlg &) {}, true},
        {"name and description cleared",
         [](CPlacemarkPropDlg &d) {
             nameEdit(d).clear();
             descriptionEdit(d).clear();
         },
         true},
        {"icon picked, then cancel", [](CPlacemarkPropDlg &d) { pickIcon(d, "flag"); }, false},
        {"name typed, then cancel", [](CPlacemarkPropDlg &d) { nameEdit(d).setText("Other"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh mark for each case keeps one case's changes out of the next.
        POI *mark = placeMarkAt({121.0, 25.0, 0.0});
        ASSERT_TRUE(store().setDescription(mark, "Kept"));
        // Cleared after setDescription, so the notice from setting up the mark is not counted.
        notices.clear();
        CPlacemarkPropDlg dialog(*mark, services());
        c.edit(dialog);
        if (c.ok)
            dialog.accept();
        else
            dialog.reject();
        EXPECT_FALSE(dialog.changed());
        EXPECT_EQ(mark->fName.str(), "Lonely");
        EXPECT_EQ(store().descriptionOf(mark), "Kept");
        // A null style means no icon was ever set.
        EXPECT_EQ(store().styleOf(mark), nullptr);
        EXPECT_TRUE(notices.empty());
    }
}

TEST_F(APlaceMarkDialog, growsTheDescriptionWithTheDialogAndWidensTheRest)
{
    CPlacemarkPropDlg dialog(*placeMarkAt({121.0, 25.0, 0.0}), services());
    dialog.resize(420, 480);
    dialog.show();
    // Lets the layout place the widgets before they are measured.
    QCoreApplication::processEvents();
    auto *gps = dialog.findChild<QGroupBox *>();
    auto *photoList = dialog.findChild<QListWidget *>("photoList");
    auto *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    const QRect gpsBefore = gps->geometry();
    const QRect photosBefore = photoList->geometry();
    const QRect descriptionBefore = descriptionEdit(dialog).geometry();
    const auto okCorner = [&] { return ok->mapTo(&dialog, ok->rect().bottomRight()); };
    // Offset from the dialog's bottom-right corner to OK's bottom-right corner; it must not change
    // on resize.
    const QPoint okFromCorner = dialog.rect().bottomRight() - okCorner();
    const QSize before = dialog.size();

    dialog.resize(before + QSize(200, 200));
    QCoreApplication::processEvents();
    // Confirms that the full 200 by 200 growth was applied before the widgets are compared.
    ASSERT_EQ(dialog.size(), before + QSize(200, 200));
    EXPECT_EQ(gps->width(), gpsBefore.width() + 200);
    // The GPS group and the photo list only widen; the description takes all the added height.
    EXPECT_EQ(gps->height(), gpsBefore.height());
    EXPECT_EQ(photoList->width(), photosBefore.width() + 200);
    EXPECT_EQ(photoList->height(), photosBefore.height());
    EXPECT_EQ(descriptionEdit(dialog).width(), descriptionBefore.width() + 200);
    EXPECT_EQ(descriptionEdit(dialog).height(), descriptionBefore.height() + 200);
    EXPECT_EQ(dialog.rect().bottomRight() - okCorner(), okFromCorner);
    dialog.reject();
}

} // namespace
} // namespace pictrail
