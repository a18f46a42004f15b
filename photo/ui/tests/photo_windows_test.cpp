/*
 * Tests the photo panes and photo dialogs by driving real Qt widgets. The APhotoPane fixture opens
 * a project through ADocument, writes JPEG files with chosen colour halves and EXIF tags, adds
 * them through the document, then shows PhotoListPane and PhotoViewPane and finds their parts by
 * object name. Colours are compared with a tolerance because JPEG compression moves them. The
 * dialog tests queue a zero-delay timer before calling a blocking Run… function. The timer's
 * lambda then runs inside the dialog's modal loop and plays the user.
 */
#include "photo_ui/photo_windows.h"

#include "document_fixture.h"

#include "core/units.h"
#include "photo/match_evidence.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

using namespace pictrail;

namespace {

// Red and blue lie far apart, so near() with its tolerance of 40 still tells them apart after JPEG
// compression.
const QColor kRed(220, 20, 20);
const QColor kBlue(20, 20, 220);

// A colour counts as near when every channel differs by less than 40. For example, (200, 40, 30)
// is near kRed, with differences of 20, 20 and 10.
bool near(const QColor &actual, const QColor &expected)
{
    return std::abs(actual.red() - expected.red()) < 40 && std::abs(actual.green() - expected.green()) < 40 &&
           std::abs(actual.blue() - expected.blue()) < 40;
}

// Renders the widget and reads its middle pixel, so the widget must already be shown and laid out.
QColor centreOf(QWidget *widget)
{
    const QImage shot = widget->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

class APhotoPane : public ADocument {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        ADocument::SetUp();
        RegisterPhotoUiTexts();
        // Unit 0 gives the degrees-minutes-seconds text that the first test expects.
        SetCurrentLatLongUnit(0);
        newProject("Trip");
    }

    // A JPEG whose left half is `left` and right half `right`, with the tags written by exiv2.
    QString photo(const QString &name, const QColor &left, const QColor &right, const PhotoTags &tags,
                  QSize size = {64, 48})
    {
        QDir().mkpath(photoFolder());
        const std::filesystem::path file = root.path() / "photos" / name.toStdString();
        QImage image(size, QImage::Format_RGB32);
        // The whole image is filled with `right`, then columns 0 to width/2 - 1 are overwritten
        // with `left`. For a width of 64 that is columns 0 to 31.
        image.fill(right);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width() / 2; ++x)
                image.setPixelColor(x, y, left);
        }
        EXPECT_TRUE(image.save(q(file), "JPEG", 95));
        // exiv2 reopens the saved JPEG, and readMetadata comes first so the tags added here join
        // what is already there.
        auto written = Exiv2::ImageFactory::open(file.string());
        written->readMetadata();
        Exiv2::ExifData exif = written->exifData();
        exif["Exif.Photo.DateTimeOriginal"] = tags.dateTimeOriginal;
        if (tags.gps)
            putGps(exif, tags.latitude, tags.longitude, tags.altitude);
        written->setExifData(exif);
        written->writeMetadata();
        return q(file);
    }

    QString photoAt(const QString &name, const QColor &colour, const std::string &time)
    {
        return photo(name, colour, colour, PhotoTags{time});
    }

    void add(const QStringList &files)
    {
        // The file list is queued for the ui stub's open-file answer, and adding must report Done.
        // An ASSERT failure here returns only from this helper.
        ui.openFiles.push_back(files);
        ASSERT_EQ(doc->OnAddPhotosFromFiles(), CommandOutcome::Done);
    }

    // Finds a photo by a linear search on its name. It returns nullptr when no photo has the name,
    // which the removal test checks.
    CPhoto *photoNamed(const QString &name)
    {
        for (const auto &each : photos.photos()) {
            if (each->name == name)
                return each.get();
        }
        return nullptr;
    }

    static void showNow(QWidget &window)
    {
        window.show();
        // Waits until the window is exposed, so grabs and mouse clicks hit painted, laid-out
        // widgets.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    template <class W>
    static W *part(QWidget &pane, const char *name)
    {
        // A missing part is reported with its name, but nullptr is still returned to the caller.
        W *found = pane.findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static QStringList row(const QAbstractItemModel &model, int r)
    {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << model.index(r, c).data().toString();
        return cells;
    }

    // A time as the panes show it: with its zone, the display zone (UTC here).
    static QString shortDateTime(int hour)
    {
        // Builds the text from the system locale's short formats, so the test follows the
        // machine's locale. The date is fixed to 3 May 2018 to match the photos' tags.
        const QLocale locale = QLocale::system();
        return locale.toString(QDate(2018, 5, 3), QLocale::ShortFormat) + " " +
               locale.toString(QTime(hour, 0), QLocale::ShortFormat) + " UTC";
    }
};

// Only the GPS-tagged photo gets a place mark. The other one shows empty place columns, "-" under
// Geo Tagged, and a reason why it was not matched.
TEST_F(APhotoPane, listsAPhotoWithItsPlaceMarkAndOneWithoutAsBlanks)
{
    PhotoTags tagged{"2018:05:03 10:00:00"};
    tagged.gps = true;
    tagged.latitude = 25.5;
    tagged.longitude = 121.25;
    add({photo("tagged.jpg", kRed, kRed, tagged), photoAt("plain.jpg", kBlue, "2018:05:03 11:00:00")});
    const CPhoto *placed = photoNamed("tagged.jpg");
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(placed->placeMark, nullptr);
    const QString placeMarkName = placed->placeMark->fName.str();
    ASSERT_FALSE(placeMarkName.isEmpty());

    PhotoListPane pane(*doc);
    showNow(pane);
    const QAbstractItemModel &model = *part<QTableView>(pane, "photoGrid")->model();

    QStringList titles;
    for (int c = 0; c < model.columnCount(); ++c)
        titles << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles,
              (QStringList{"Photo Name", "Date", "Place Mark", "Latitude", "Longitude", "Geo Tagged", "Match"}));
    ASSERT_EQ(model.rowCount(), 2);
    // Latitude 25.5 shows as 25°30'0"N, and longitude 121.25 as 121°15'0"E.
    EXPECT_EQ(row(model, 0),
              (QStringList{"tagged.jpg", shortDateTime(10), placeMarkName, QString::fromUtf8("25\u00B030'0\"N"),
                           QString::fromUtf8("121\u00B015'0\"E"), "V", "Own GPS tags"}));
    EXPECT_EQ(row(model, 1), (QStringList{"plain.jpg", shortDateTime(11), "", "", "", "-",
                                          "Not matched: the project has no track with times"}));

    // Another coordinate format chosen in the options shows at once.
    SetCurrentLatLongUnit(1);
    // Changing the unit and notifying kChangeUnits must update the visible model without reopening
    // the pane.
    ChangeNotifier::Instance().Notify(0, kChangeUnits, nullptr);
    EXPECT_EQ(model.index(0, 3).data().toString(), QString::fromUtf8("25.500000\u00B0"));
    EXPECT_EQ(model.index(0, 4).data().toString(), QString::fromUtf8("121.250000\u00B0"));

    // Picking the place mark on the map brings its photo forward.
    photos.setCurrent(photoNamed("plain.jpg"));
    // With plain.jpg current, picking tagged.jpg's place mark must make tagged.jpg current and
    // select its row, row 0.
    ChangeNotifier::Instance().Notify(0, kChangePlaceMarkPicked, placed->placeMark);
    EXPECT_EQ(photos.current(), placed);
    EXPECT_EQ(part<QTableView>(pane, "photoGrid")->currentIndex().row(), 0);
}

TEST_F(APhotoPane, tellsAPhotoWhoseFileIsMissingAndOneWithoutCaptureTime)
{
    add({photoAt("away.jpg", kRed, "2018:05:03 10:00:00"), photo("timeless.jpg", kBlue, kBlue, PhotoTags{})});
    // The missing flag is set by hand, with the file left in place, so only the flag drives the
    // "File missing" date. timeless.jpg has no capture time and shows an em dash.
    photoNamed("away.jpg")->missing = true; // as the project opened while its card was out
    PhotoListPane pane(*doc);
    showNow(pane);
    const QAbstractItemModel &model = *part<QTableView>(pane, "photoGrid")->model();
    ASSERT_EQ(model.rowCount(), 2);
    // Rows are matched by name, so the test assumes no row order.
    for (int r = 0; r < 2; ++r) {
        const QString name = model.index(r, 0).data().toString();
        const QString date = model.index(r, 1).data().toString();
        if (name == "away.jpg") {
            EXPECT_EQ(date, "File missing");
            EXPECT_TRUE(model.index(r, 0).data(Qt::ToolTipRole).toString().contains("comes back when its file"));
        } else {
            EXPECT_EQ(date, QString::fromUtf8("\u2014"));
        }
    }
}

TEST_F(APhotoPane, makesTheChosenRowCurrentAndBothPanesShowIt)
{
    add({photoAt("red.jpg", kRed, "2018:05:03 10:00:00"), photoAt("blue.jpg", kBlue, "2018:05:03 11:00:00")});
    PhotoListPane list(*doc);
    PhotoViewPane view(*doc);
    list.resize(700, 600);
    view.resize(500, 500);
    showNow(list);
    showNow(view);
    // The first photo added starts as the current one.
    ASSERT_EQ(photos.current(), photoNamed("red.jpg"));
    EXPECT_TRUE(near(centreOf(part<QWidget>(list, "photoViewer")), kRed));

    QTableView *grid = part<QTableView>(list, "photoGrid");
    // Clicks the middle of row 1, column 1, the date cell of blue.jpg.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 1)).center());

    EXPECT_EQ(photos.current(), photoNamed("blue.jpg"));
    EXPECT_TRUE(near(centreOf(part<QWidget>(list, "photoViewer")), kBlue));
    const QTreeWidget *properties = part<QTreeWidget>(list, "photoProperties");
    ASSERT_GE(properties->topLevelItemCount(), 2);
    EXPECT_EQ(properties->topLevelItem(0)->text(1), "blue.jpg");
    // The properties tree lists the name in its first row and the date in its second.
    EXPECT_EQ(properties->topLevelItem(1)->text(1), shortDateTime(11));
    // The photo view heard of it.
    EXPECT_EQ(part<QLabel>(view, "photoName")->text(), "blue.jpg");
    EXPECT_TRUE(near(centreOf(part<QWidget>(view, "photoViewer")), kBlue));
}

TEST_F(APhotoPane, stepsThroughThePhotosWithOnlyTheButtonsThatApply)
{
    add({photoAt("a.jpg", kRed, "2018:05:03 10:00:00"), photoAt("b.jpg", kBlue, "2018:05:03 11:00:00")});
    PhotoViewPane view(*doc);
    PhotoListPane list(*doc);
    showNow(view);
    showNow(list);
    auto *previous = part<QToolButton>(view, "previousPhoto");
    auto *next = part<QToolButton>(view, "nextPhoto");
    // The first of two photos is current, so only Next applies.
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());

    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(photos.current(), photoNamed("b.jpg"));
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(part<QTableView>(list, "photoGrid")->currentIndex().row(), 1);

    // Removing goes through the document, and the last photo left has nowhere to step.
    QTest::mouseClick(part<QToolButton>(view, "removePhoto"), Qt::LeftButton);
    EXPECT_EQ(photos.count(), 1);
    EXPECT_EQ(photoNamed("b.jpg"), nullptr);
    EXPECT_EQ(projects.store()->photos().size(), 1u);
    EXPECT_EQ(part<QTableView>(list, "photoGrid")->model()->rowCount(), 1);
    EXPECT_EQ(part<QLabel>(view, "photoName")->text(), "a.jpg");
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());
}

TEST_F(APhotoPane, turnsTheCurrentPhotoFileEitherWay)
{
    struct Case {
        const char *button;
        QColor top; // the left half, red, goes up when turned clockwise
    };
    // Turning clockwise brings the red left half to the top; turning counter-clockwise brings the
    // blue right half there.
    for (const Case &c : {Case{"rotateRight", kRed}, Case{"rotateLeft", kBlue}}) {
        SCOPED_TRACE(c.button);
        // Clearing before each case leaves that case's photo as the only one, and so the current
        // one.
        photos.Clear();
        add({photo(QString::fromLatin1(c.button) + ".jpg", kRed, kBlue, PhotoTags{"2018:05:03 10:00:00"})});
        const QString path = photos.current()->path;
        // The modified flag is cleared so that IsModified afterwards shows that the turn itself
        // marked the document.
        doc->SetModifiedFlag(false);
        PhotoViewPane view(*doc);
        showNow(view);

        QTest::mouseClick(part<QToolButton>(view, c.button), Qt::LeftButton);

        QImageReader reader(path);
        // With autoTransform off, the pixels are read as stored, without applying any orientation
        // tag. The file itself must therefore be turned, from 64 x 48 to 48 x 64.
        reader.setAutoTransform(false);
        const QImage turned = reader.read();
        ASSERT_EQ(turned.size(), QSize(48, 64));
        // Pixel (24, 8) lies near the top middle of the turned 48 x 64 image.
        EXPECT_TRUE(near(turned.pixelColor(24, 8), c.top));
        // The viewer lets go of the photo as it was and shows it turned.
        const QImage shown = part<QWidget>(view, "photoViewer")->grab().toImage();
        EXPECT_TRUE(
            near(shown.pixelColor(shown.width() / 2 - 5, shown.height() / 2 - (shown.height() - 20) / 4), c.top));
        EXPECT_TRUE(doc->IsModified()); // the document heard that a photo was turned
        EXPECT_TRUE(ui.messages.isEmpty());
    }
}

TEST_F(APhotoPane, asksBeforeTurningAPhotoThatTurnsOnlyByBeingCompressedAgain)
{
    // 60 x 45 is no whole number of JPEG blocks.
    add({photo("odd.jpg", kRed, kBlue, PhotoTags{"2018:05:03 10:00:00"}, QSize(60, 45))});
    const QString path = photos.current()->path;
    const auto original = pictrail::testing::readBytes(path.toStdString());
    PhotoViewPane view(*doc);
    showNow(view);

    ui.answers = {MessageAnswer::No};
    QTest::mouseClick(part<QToolButton>(view, "rotateRight"), Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages.front().startsWith("odd.jpg cannot be turned without loss")) << ui.messages.front().toStdString();
    EXPECT_EQ(pictrail::testing::readBytes(path.toStdString()), original);

    ui.answers = {MessageAnswer::Yes};
    QTest::mouseClick(part<QToolButton>(view, "rotateRight"), Qt::LeftButton);
    EXPECT_EQ(ui.messages.size(), 2);
    QImageReader reader(path);
    reader.setAutoTransform(false);
    EXPECT_EQ(reader.size(), QSize(45, 60));
}

TEST_F(APhotoPane, framesAPhotoWhoseFileIsGone)
{
    add({photoAt("gone.jpg", kRed, "2018:05:03 10:00:00")});
    // The file is deleted after adding, so the viewer must draw its frame, white at the left edge,
    // with no red at the centre, and turning must fail with the read error.
    ASSERT_TRUE(QFile::remove(photos.current()->path));
    PhotoViewPane view(*doc);
    view.resize(400, 400);
    showNow(view);

    QWidget *viewer = part<QWidget>(view, "photoViewer");
    const QImage shot = viewer->grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, shot.height() / 2), QColor(Qt::white));
    EXPECT_FALSE(near(shot.pixelColor(shot.width() / 2, shot.height() / 2), kRed));
    EXPECT_EQ(part<QLabel>(view, "photoName")->text(), "gone.jpg");

    QTest::mouseClick(part<QToolButton>(view, "rotateRight"), Qt::LeftButton);
    EXPECT_EQ(ui.messages,
              QStringList{"Can not rotate gone.jpg\nThe file cannot be read whole, or its metadata are damaged."});
}

TEST_F(APhotoPane, keepsTheCommentInTheProjectAndMarksItChanged)
{
    add({photoAt("a.jpg", kRed, "2018:05:03 10:00:00")});
    doc->SetModifiedFlag(false);
    PhotoViewPane view(*doc);
    showNow(view);

    // The typed comment must reach both the photo's description and its photo object's user text,
    // and mark the document modified.
    QTest::keyClicks(part<QPlainTextEdit>(view, "photoComment"), "Sunset");

    EXPECT_EQ(photos.current()->description, "Sunset");
    EXPECT_EQ(photos.current()->photoObject->fUserText.str(), "Sunset");
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(APhotoPane, refillsAHiddenListOnlyWhenItIsShown)
{
    // The list is built while hidden. Adding photos leaves its model empty, and showing it fills
    // it.
    PhotoListPane list(*doc);
    const QAbstractItemModel &model = *part<QTableView>(list, "photoGrid")->model();
    add({photoAt("a.jpg", kRed, "2018:05:03 10:00:00"), photoAt("b.jpg", kBlue, "2018:05:03 11:00:00")});
    EXPECT_EQ(model.rowCount(), 0);

    showNow(list);
    EXPECT_EQ(model.rowCount(), 2);
}

class AShiftPhotoTimeDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        // Settings written while the dialogs run go under the temporary folder, not the user's
        // own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(temp.path().string()));
        RegisterPhotoUiTexts();
    }

    // Runs the dialog with `drive` playing the user once it is up.
    static std::optional<PhotoTimeShift_S> run(const std::function<void(QDialog &)> &drive,
                                                const std::vector<CameraChoice_S> &cameras = {})
    {
        // A zero-delay timer fires only once the dialog's modal event loop runs, so
        // activeModalWidget is the dialog by then. If drive leaves the dialog open, it is rejected
        // so that exec() returns and the test cannot hang.
        QTimer::singleShot(0, [drive] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                ADD_FAILURE() << "no dialog";
                return;
            }
            drive(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        return RunShiftPhotoTimeDialog(nullptr, cameras);
    }

    static QLineEdit *field(QDialog &dialog, const char *name)
    {
        return dialog.findChild<QLineEdit *>(QString::fromLatin1(name));
    }

    pictrail::testing::TempDir temp;
};

TEST_F(AShiftPhotoTimeDialog, givesTheTypedShiftAndTakesDigitsOnly)
{
    QString caption;
    QString typedSeconds;
    const std::optional<PhotoTimeShift_S> shift = run([&](QDialog &dialog) {
        caption = dialog.windowTitle();
        QTest::mouseClick(dialog.findChild<QRadioButton *>("minus"), Qt::LeftButton);
        field(dialog, "days")->clear();
        QTest::keyClicks(field(dialog, "days"), "1");
        field(dialog, "hours")->clear();
        QTest::keyClicks(field(dialog, "hours"), "100");
        field(dialog, "seconds")->clear();
        // The validator drops "a" and "-", so typing "3a-0" leaves "30".
        QTest::keyClicks(field(dialog, "seconds"), "3a-0");
        typedSeconds = field(dialog, "seconds")->text();
        field(dialog, "minutes")->clear(); // an empty field counts as 0
        QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });

    EXPECT_EQ(caption, "Shifting photo time...");
    EXPECT_EQ(typedSeconds, "30");
    ASSERT_TRUE(shift.has_value());
    EXPECT_FALSE(shift->plus);
    EXPECT_EQ(shift->days, 1);
    EXPECT_EQ(shift->hours, 100);
    EXPECT_EQ(shift->minutes, 0);
    EXPECT_EQ(shift->seconds, 30);
    // One day (86400 s) plus 100 hours (360000 s) plus 30 s is 446430 s. It is negative for minus
    // and counted in ticks of 10,000,000 per second.
    EXPECT_EQ(shift->ticks(), -(86400LL + 100 * 3600 + 30) * 10'000'000);
    EXPECT_TRUE(shift->camera.isEmpty()) << "every photo, in its file";
}

TEST_F(AShiftPhotoTimeDialog, shiftsOneCamerasClockWithItsDaylightSavingChoice)
{
    // Each camera lists its key, name, photo count, clock text and daylight-saving choice. Only
    // the second camera has a clock text and follows daylight saving.
    const std::vector<CameraChoice_S> cameras{{"A|One|", "A One", 3, QString(), false},
                                              {"B|Two|7", "B Two #7", 2, "+3 min 0 s", true}};
    QStringList offered;
    bool boxShownForEveryPhoto = true;
    bool boxTickedForSecond = false;
    const std::optional<PhotoTimeShift_S> shift = run(
        [&](QDialog &dialog) {
            auto *which = dialog.findChild<QComboBox *>("which");
            auto *daylight = dialog.findChild<QCheckBox *>("daylightSaving");
            for (int i = 0; i < which->count(); ++i)
                offered << which->itemText(i);
            boxShownForEveryPhoto = !daylight->isHidden();
            // Index 2 is the second camera, because entry 0 is every photo.
            which->setCurrentIndex(2);
            boxTickedForSecond = daylight->isChecked();
            // The box starts ticked from the camera's choice, so this click unticks it and the
            // shift carries false.
            QTest::mouseClick(daylight, Qt::LeftButton);
            field(dialog, "minutes")->clear();
            QTest::keyClicks(field(dialog, "minutes"), "2");
            QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        },
        cameras);
    EXPECT_EQ(offered, QStringList({"Every photo (the times in the files change)", "A One \u2014 3 photos",
                                    "B Two #7 \u2014 2 photos, clock +3 min 0 s"}));
    EXPECT_FALSE(boxShownForEveryPhoto);
    EXPECT_TRUE(boxTickedForSecond) << "the camera's own choice to start with";
    ASSERT_TRUE(shift.has_value());
    EXPECT_EQ(shift->camera, "B|Two|7");
    EXPECT_FALSE(shift->followsDaylightSaving);
    // Two minutes are 120 s, positive because the sign stays at plus.
    EXPECT_EQ(shift->ticks(), 120LL * 10'000'000);
}

TEST_F(AShiftPhotoTimeDialog, givesNothingWhenCancelled)
{
    const std::optional<PhotoTimeShift_S> shift = run([](QDialog &dialog) {
        QTest::keyClicks(field(dialog, "hours"), "5");
        // Cancel gives nothing, whatever was typed.
        QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    EXPECT_FALSE(shift.has_value());
}

TEST_F(AShiftPhotoTimeDialog, readsTheClockInAPhotoAsATimeOfTheCamerasDayOrAWholeDateAndTime)
{
    // The reading starts as the camera time. A time of day alone is taken on that day, and a whole
    // date and time is taken as it is. Text that reads as neither disables Ok, so the lambda
    // rejects the dialog and no reading is returned.
    const TimeTicks cameraTime = TicksFromCalendar(2026, 5, 3, 11, 12, 30);
    struct Case {
        const char *typed;
        std::optional<TimeTicks> expected;
    } const cases[] = {
        {"11:15:42", TicksFromCalendar(2026, 5, 3, 11, 15, 42)},
        {"2026-05-04 00:00:05", TicksFromCalendar(2026, 5, 4, 0, 0, 5)},
        {"quarter past", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        QString shown;
        bool okEnabled = true;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto *reading = dialog->findChild<QLineEdit *>("clockReading");
            shown = reading->text();
            reading->selectAll();
            QTest::keyClicks(reading, c.typed);
            QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
            okEnabled = ok->isEnabled();
            if (okEnabled)
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                dialog->reject();
        });
        const std::optional<TimeTicks> reading =
            RunClockReadingDialog(nullptr, QString::fromStdString((temp.path() / "none.jpg").string()), cameraTime);
        EXPECT_EQ(shown, "2026-05-03 11:12:30");
        EXPECT_EQ(okEnabled, c.expected.has_value());
        EXPECT_EQ(reading, c.expected);
    }
}

TEST(AGpsWritePreview, listsThePositionsNowAndToWriteAndWritesOnlyWhenAsked)
{
    RegisterPhotoUiTexts();
    // The photo is built with no file behind it, because only the preview's texts and its answer
    // are checked.
    CPhoto photo(QStringLiteral("/nowhere/IMG_1.jpg"), 0, 0, nullptr, nullptr);
    photo.name = QStringLiteral("IMG_1.jpg");
    photo.match.how = MatchHow::TrackPoint;
    photo.match.toPoint = -3 * static_cast<std::int64_t>(kTicksPerSecond);
    // plain has no position in its file, shown as an em dash. edited has one and changed since it
    // was added, so it is left alone. raw writes into an XMP sidecar, which the prompt counts.
    const GpsWritePlan_S plain{&photo, std::nullopt, {121.5625, 25.125, 12.0}, 0, false};
    GpsWritePlan_S edited = plain;
    edited.inFile = GeoPos_S{121.5, 25.0, 10.0};
    edited.changedSinceAdded = true;
    GpsWritePlan_S raw = plain;
    raw.intoSidecar = true;
    // Runs the preview twice: Write must return true, and Cancel false.
    for (const bool write : {true, false}) {
        SCOPED_TRACE(write ? "Write" : "Cancel");
        QStringList rows;
        QString prompt;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            prompt = dialog->findChild<QLabel *>()->text();
            const auto *list = dialog->findChild<QTreeWidget *>("gpsWrites");
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QStringList cells;
                for (int column = 0; column < list->columnCount(); ++column)
                    cells << list->topLevelItem(i)->text(column);
                rows << cells.join(" | ");
            }
            QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>();
            EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), "Write");
            QTest::mouseClick(buttons->button(write ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        });
        EXPECT_EQ(RunGpsWritePreviewDialog(nullptr, {plain, edited, raw}, GpsPrecision::WholeSeconds), write);
        EXPECT_TRUE(prompt.contains("These 3 photos") && prompt.contains("whole arc seconds and metres") &&
                    prompt.contains("1 of them get theirs in XMP sidecars"))
            << prompt.toStdString();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_TRUE(rows[0].startsWith(QString::fromUtf8("IMG_1.jpg | \u2014 | "))) << rows[0].toStdString();
        // At whole-second precision the altitude of 12.0 shows as "12 m". The row ends with the
        // same match evidence text that MatchEvidenceText gives for a point 3 s away.
        EXPECT_TRUE(rows[0].contains(", 12 m | ") && rows[0].endsWith(MatchEvidenceText(photo.match)))
            << rows[0].toStdString();
        EXPECT_TRUE(rows[1].contains(", 10.0 m | ") &&
                    rows[1].endsWith("Left alone: the file changed since it was added"))
            << rows[1].toStdString();
    }
}

} // namespace
