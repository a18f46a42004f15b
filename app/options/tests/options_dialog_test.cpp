/*
 * GoogleTest cases that drive the options dialog through its widgets, found by object name, then
 * check the stored settings, the photo manager, the document and the loaded texts. The fixture
 * sends QSettings to folders of the test's own, loads English texts and builds a document whose UI
 * answers messages from a queue and which has no serial ports. The cases cover showing and writing
 * the options, matching photos again after a zone change, number fields, a language switch that
 * takes effect at once and survives Cancel, adding and deleting Flickr accounts, the logger port,
 * the display zone, the start-up language and Qt's own button texts.
 */
#include "options_ui/options_dialog.h"
#include "options_ui/start_language.h"

#include "memory_secrets.h"
#include "photo_fixture.h"

#include "core/change_notifier.h"
#include "core/time_zone.h"
#include "core/ui_language.h"
#include "core/ui_text.h"
#include "core/units.h"
#include "document/document.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <ostream>
#include <set>

// Lets GoogleTest print QString values as quoted text in its failure messages.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace pictrail;

namespace {

// Messages are answered from a script; the document's other services are not used here.
class ScriptedUi final : public DocumentUi_V {
public:
    // Answers for the next messages, oldest first; showMessage takes one per message.
    std::deque<MessageAnswer> answers;
    // Each message text shown, in order, for the cases to compare.
    QStringList messages;

    // Records the text, then answers with the front of the queue; once the queue is empty it
    // answers Ok, so cases that script nothing still get past any prompt.
    MessageAnswer showMessage(const QString &text, MessageKind) override
    {
        messages << text;
        if (answers.empty())
            return MessageAnswer::Ok;
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QStringList> chooseOpenFiles(const QString &, const QString &, bool) override { return {}; }
    std::optional<QString> chooseSaveFile(const QString &, const QString &, bool) override { return {}; }
    std::optional<QString> chooseFolder(const QString &) override { return {}; }
    void showReminder(const QString &, const QString &, int) override {}
    std::unique_ptr<ProgressWindow_V> startProgress(const QString &) override { return nullptr; }
    void setBusy(bool) override {}
    std::optional<std::vector<bool>> selectTracks(const QString &, ObjStore &, const std::vector<Line *> &) override
    {
        return {};
    }
    std::optional<PhotoTimeShift_S> askPhotoTimeShift(const std::vector<CameraChoice_S> &) override { return {}; }
    std::optional<TimeTicks> askClockReading(const QString &, TimeTicks) override { return {}; }
    // Agrees to any GPS write plan, so no write is held up by a prompt.
    bool confirmGpsWrite(const std::vector<GpsWritePlan_S> &, GpsPrecision) override { return true; }
    void configureLogger() override {}
    void runProjectManager(ProjectDialogMode) override {}
    void showResult(const QString &) override {}
};

// Reports no serial ports and makes no port object.
class NoPorts final : public PortProvider_V {
public:
    std::unique_ptr<SerialPort_V> makePort() override { return nullptr; }
    std::vector<PortInfo_S> listPorts() override { return {}; }
};

using pictrail::testing::MemorySecrets;

// Builds an account whose fields all derive from the username: "bob" gives "nsid-bob", "bob",
// "BOB", "token-bob", "write" and an empty last field. Two calls with one name compare equal,
// which the stored-account checks rely on.
CFlickrAuth_C account(const QString &username)
{
    return {QStringLiteral("nsid-") + username, username, username.toUpper(), QStringLiteral("token-") + username,
            QStringLiteral("write"), {}};
}

// Usernames of the accounts in their stored order.
QStringList usernames(const std::vector<CFlickrAuth_C> &accounts)
{
    QStringList names;
    for (const CFlickrAuth_C &each : accounts)
        names << each.username;
    return names;
}

// All item texts of a combo box, top to bottom.
QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The data/lang folder of the source tree, where the shipped language files lie.
QString languageFolder()
{
    return QString::fromStdString((pictrail::testing::sourceDir() / "data" / "lang").string());
}

// Reads the shipped texts of one language, such as "de" from data/lang/de.txt; an unreadable file
// gives an empty hash, whose value() then yields an empty string for any id.
QHash<int, QString> shippedTexts(const char *code)
{
    const std::optional<UiLanguageFile_S> file =
        ReadUiLanguageFile(languageFolder() + u'/' + QLatin1String(code) + QStringLiteral(".txt"));
    return file ? file->texts : QHash<int, QString>();
}

// Every settings store of the test in its own folder, the shipped data from the source tree.
class AnOptionsDialog : public APhotoProject {
protected:
    void SetUp() override
    {
        // Test mode and both QSettings paths are set before anything reads a setting, so each case
        // starts from empty stores in its own folder rather than the user's.
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, q(dir.path() / "user-settings"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, q(dir.path() / "system-settings"));
        qputenv("PICTRAIL_DATA_DIR", QFile::encodeName(q(pictrail::testing::sourceDir() / "data")));
        RegisterOptionsUiTexts();
        // Each case starts from English texts; the ASSERT stops the case if the shipped English
        // data cannot be loaded.
        ASSERT_TRUE(LoadUiLanguage(kLangEnglish, ShippedLanguageFolder()));
        APhotoProject::SetUp();
        // Built after the base SetUp because it takes the photo manager that SetUp makes.
        doc = std::make_unique<CwayMarkDoc>(projects, *manager, ui, ports);
    }

    void TearDown() override
    {
        // The document goes first; then the account handler and the language, which outlive a
        // case, are reset so a case that sets a handler or switches language leaves nothing for
        // the next.
        doc.reset();
        SetNewAccountHandler({});
        LoadUiLanguage(kLangEnglish, ShippedLanguageFolder());
    }

    // Finds a dialog child by object name; a missing one fails the case with its name and comes
    // back null.
    template <class Widget>
    static Widget *control(const QWidget &dialog, const char *name)
    {
        auto *widget = dialog.findChild<Widget *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Clicks one standard button of the dialog's button box with the mouse, so the dialog's own
    // accept or reject path runs.
    static void press(const QDialog &dialog, QDialogButtonBox::StandardButton which)
    {
        QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(which), Qt::LeftButton);
    }

    // Selects all and deletes before typing, so the keys replace the field's text; empty keys
    // leave the field empty.
    static void typeInto(QLineEdit *field, const QString &keys)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, keys);
    }

    // Reads the raw stored value under OptionsSetting/ in the user store that SetUp redirected; a
    // value never written comes back invalid.
    static QVariant storedValue(const QString &name)
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvane Applications"),
                           QStringLiteral("Pictrail"));
        return settings.value(QStringLiteral("OptionsSetting/") + name);
    }

    ProjectMgr projects;
    ScriptedUi ui;
    NoPorts ports;
    MemorySecrets secrets;
    std::unique_ptr<CwayMarkDoc> doc;
};

TEST_F(AnOptionsDialog, showsTheStoredOptionsAndOkWritesTheChosenOnes)
{
    // Stored before the dialog opens, so it shows them: lat/long unit 1 checks the degrees button,
    // and bob is the active account.
    SetLatLongUnit(1);
    SetMaxDiffPhotoTime(30);
    SetMaxKMZPhotoSize(500);
    SetUseChinaGoogleMap(true);
    SaveFlickrAccounts({account("alice"), account("bob")}, QStringLiteral("bob"), secrets);
    std::vector<std::pair<int, int>> unitNotes;
    // Keeps only unit-change notes with their sub-kind, to prove that Ok sends exactly one,
    // carrying Imperial.
    ChangeListenerScope listener([&unitNotes](int, int kind, const void *parameter) {
        if (kind == kChangeUnits)
            unitNotes.emplace_back(kind, ChangeSubKind(parameter));
    });

    COptionsDlg dialog(nullptr, *doc, secrets);
    dialog.show();
    auto *distance = control<QComboBox>(dialog, "distanceUnit");
    auto *dms = control<QRadioButton>(dialog, "latLongDms");
    auto *degrees = control<QRadioButton>(dialog, "latLongDegrees");
    auto *maxDiff = control<QLineEdit>(dialog, "maxDiffTime");
    auto *kmzSize = control<QLineEdit>(dialog, "kmzPhotoSize");
    auto *chinaMap = control<QCheckBox>(dialog, "chinaMap");
    auto *finePositions = control<QCheckBox>(dialog, "finePositions");
    auto *accountList = control<QComboBox>(dialog, "flickrAccount");
    EXPECT_EQ(itemsOf(distance), (QStringList{QStringLiteral("Metric"), QStringLiteral("Imperial")}));
    EXPECT_EQ(distance->currentIndex(), 0);
    EXPECT_FALSE(dms->isChecked());
    EXPECT_TRUE(degrees->isChecked());
    EXPECT_EQ(control<QComboBox>(dialog, "photoTimeZone")->currentData().toString(), GetPresetPhotoTimeZone());
    EXPECT_EQ(maxDiff->text(), "30");
    EXPECT_EQ(kmzSize->text(), "500");
    EXPECT_TRUE(chinaMap->isChecked());
    EXPECT_FALSE(finePositions->isChecked());
    EXPECT_EQ(itemsOf(accountList), (QStringList{QStringLiteral("alice"), QStringLiteral("bob")}));
    EXPECT_EQ(accountList->currentText(), "bob");
    EXPECT_EQ(control<QComboBox>(dialog, "language")->currentData().toInt(), kLangEnglish);

    distance->setCurrentIndex(1);
    QTest::mouseClick(dms, Qt::LeftButton);
    typeInto(maxDiff, QStringLiteral("45"));
    typeInto(kmzSize, QStringLiteral("800"));
    // Clicked near the left edge, where the check box's indicator is, instead of at the widget's
    // centre.
    QTest::mouseClick(chinaMap, Qt::LeftButton, {}, QPoint(8, chinaMap->height() / 2));
    QTest::mouseClick(finePositions, Qt::LeftButton, {}, QPoint(8, finePositions->height() / 2));
    accountList->setCurrentIndex(0);
    press(dialog, QDialogButtonBox::Ok);

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Both the stored setting and the current unit change, so Ok applies the choice at once as
    // well as saving it.
    EXPECT_EQ(GetDistanceUnit(), Imperial);
    EXPECT_EQ(CurrentDistanceUnit(), Imperial);
    EXPECT_EQ(GetLatLongUnit(), 0);
    EXPECT_EQ(CurrentLatLongUnit(), 0);
    EXPECT_EQ(GetMaxDiffPhotoTime(), 45);
    EXPECT_EQ(manager->maxDiffMinutes(), 45);
    EXPECT_EQ(GetMaxKMZPhotoSize(), 800);
    EXPECT_FALSE(GetUseChinaGoogleMap());
    // Ticking fine positions stores precision 1, which the photo manager takes as hundredths.
    EXPECT_EQ(GetGpsWritePrecision(), 1);
    EXPECT_EQ(manager->gpsPrecision(), GpsPrecision::Hundredths);
    const FlickrAccounts_S stored = LoadFlickrAccounts(secrets);
    EXPECT_EQ(stored.activeName, "alice");
    EXPECT_EQ(stored.accounts, (std::vector<CFlickrAuth_C>{account("alice"), account("bob")}));
    EXPECT_EQ(unitNotes, (std::vector<std::pair<int, int>>{{kChangeUnits, Imperial}}));
    // Ok also stores where the dialog stood.
    EXPECT_FALSE(GetSavedDialogPosition(QStringLiteral("COptionsDlg-Saved-Position")).isEmpty());
}

TEST_F(AnOptionsDialog, matchesThePhotosAgainOnlyWhenAnotherPhotoTimeZoneIsChosen)
{
    // The camera clock read 12:00; a track point waits where each of two zones puts that in UTC,
    // hours apart, so the limit of 5 minutes lets only the chosen zone's point match.
    const std::vector<TimeZoneEntry_S> zones = SystemTimeZones();
    ASSERT_GE(zones.size(), 2u);
    const TimeZoneEntry_S &west = zones.front();
    const TimeZoneEntry_S &east = zones.back();
    // The zones must lie more than an hour apart, far beyond the 5-minute limit, so the photo can
    // match only the chosen zone's point.
    ASSERT_GT(west.standardBias - east.standardBias, 60);
    // Turns the camera's 12:00 into UTC with a zone's bias in minutes, at 600,000,000 ticks a
    // minute; a bias of -480 gives 04:00.
    const auto utcOf = [](int bias) {
        return static_cast<TimeTicks>(static_cast<std::int64_t>(TicksFromCalendar(2018, 5, 3, 12, 0, 0)) +
                                      std::int64_t{bias} * 600'000'000);
    };
    // The east zone's point comes first, so points[0] is the one the photo must match after the
    // switch to east.
    Line *line = track(QStringLiteral("t"), {utcOf(east.standardBias), utcOf(west.standardBias)});
    const std::vector<WP *> points = store->points(line);
    SetPresetPhotoTimeZone(west.name);
    SetMaxDiffPhotoTime(5);
    manager->ApplySettings(west.standardBias, 0, 5);
    manager->AddFile(photo("p.jpg", {"2018:05:03 12:00:00"}));
    ASSERT_EQ(manager->count(), 1);
    CPhoto *taken = manager->photo(0);
    // Adding the photo does not match it by itself.
    ASSERT_EQ(taken->matchedPoint, nullptr) << "not matched before the dialog";

    {
        // Ok with the zone left unchanged must neither match the photo nor mark the document
        // modified.
        COptionsDlg dialog(nullptr, *doc, secrets);
        dialog.show();
        EXPECT_EQ(control<QComboBox>(dialog, "photoTimeZone")->currentData().toString(), west.name);
        press(dialog, QDialogButtonBox::Ok);
    }
    EXPECT_EQ(taken->matchedPoint, nullptr) << "the same zone does not match again";
    EXPECT_FALSE(doc->IsModified());

    COptionsDlg dialog(nullptr, *doc, secrets);
    dialog.show();
    auto *zoneList = control<QComboBox>(dialog, "photoTimeZone");
    zoneList->setCurrentIndex(zoneList->findData(east.name));
    const WP *matchedWhenClosing = nullptr;
    // Records the match at the moment the dialog finishes, showing the matching is done before the
    // dialog closes.
    QObject::connect(&dialog, &QDialog::finished, [&] { matchedWhenClosing = taken->matchedPoint; });
    press(dialog, QDialogButtonBox::Ok);

    EXPECT_EQ(matchedWhenClosing, points[0]);
    EXPECT_EQ(GetPresetPhotoTimeZone(), east.name);
    // The manager and the photo both take the east zone's bias, and the document is marked
    // modified.
    EXPECT_EQ(manager->photoZoneBias(), east.standardBias);
    EXPECT_EQ(taken->photoZoneBias, east.standardBias);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(AnOptionsDialog, keepsAStoredPhotoZoneThatTheSystemsListLacks)
{
    // A zone name the system's list does not hold is shown as stored and written back unchanged on
    // Ok.
    SetPresetPhotoTimeZone(QStringLiteral("Nowhere Standard Time"));
    COptionsDlg dialog(nullptr, *doc, secrets);
    dialog.show();
    EXPECT_EQ(control<QComboBox>(dialog, "photoTimeZone")->currentText(), "Nowhere Standard Time");
    press(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(GetPresetPhotoTimeZone(), "Nowhere Standard Time");
}

TEST_F(AnOptionsDialog, storesZeroForAnEmptyNumberFieldAndTakesDigitsOnly)
{
    SetMaxKMZPhotoSize(500);
    COptionsDlg dialog(nullptr, *doc, secrets);
    dialog.show();
    auto *maxDiff = control<QLineEdit>(dialog, "maxDiffTime");
    typeInto(control<QLineEdit>(dialog, "kmzPhotoSize"), QString());
    // Non-digits are dropped as they are typed: "1a2-3 4.5" leaves "12345".
    typeInto(maxDiff, QStringLiteral("1a2-3 4.5"));
    EXPECT_EQ(maxDiff->text(), "12345");
    press(dialog, QDialogButtonBox::Ok);

    // The emptied field is stored as "0", not left unset.
    EXPECT_EQ(GetMaxKMZPhotoSize(), 0);
    EXPECT_EQ(storedValue(QStringLiteral("MaxKMZPhotoSize")).toString(), "0");
    EXPECT_EQ(GetMaxDiffPhotoTime(), 12345);
}

TEST_F(AnOptionsDialog, keepsALanguageChosenMeanwhileWhenCancelled)
{
    // RunOptionsDialog runs the dialog modally and returns only once it closes, so the case acts
    // from a zero timer that fires inside the dialog's event loop.
    QTimer::singleShot(0, [] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto *languages = dialog->findChild<QComboBox *>(QStringLiteral("language"));
        // Choose German, type into a field, then Cancel: the language is stored at once and kept,
        // the typed size is not.
        languages->setCurrentIndex(languages->findData(int{kLangGerman}));
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("kmzPhotoSize")), QStringLiteral("9"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    // Cancel makes RunOptionsDialog report false.
    EXPECT_FALSE(RunOptionsDialog(nullptr, *doc));

    EXPECT_EQ(GetDisplayLanguage(), kLangGerman);
    EXPECT_EQ(CurrentUiLanguage(), kLangGerman);
    // The texts now come from the shipped German file.
    EXPECT_EQ(UiText(61194), shippedTexts("de").value(61194));
    EXPECT_FALSE(storedValue(QStringLiteral("MaxKMZPhotoSize")).isValid()) << "nothing else written";
    EXPECT_FALSE(storedValue(QStringLiteral("DistanceUnit")).isValid());
}

// The texts the dialog shows: its caption, group titles, labels, buttons and unit names.
std::set<QString> shownTexts(const QDialog &dialog)
{
    // A set, so each text counts once and order does not matter; the comparison fails on any extra
    // or missing text.
    std::set<QString> texts{dialog.windowTitle()};
    for (const QGroupBox *group : dialog.findChildren<QGroupBox *>())
        texts.insert(group->title());
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        texts.insert(label->text());
    for (const QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
        texts.insert(button->text());
    // Unit names come from the distance combo's items, which no label or button carries.
    for (const QString &unit : itemsOf(dialog.findChild<QComboBox *>(QStringLiteral("distanceUnit"))))
        texts.insert(unit);
    return texts;
}

TEST_F(AnOptionsDialog, showsItsLabelsInTheChosenLanguageAtOnce)
{
    // Ids of the texts the dialog is expected to show, exactly this set in each language.
    const int shownIds[] = {61194, 143, 61185, 93,  94,  145,   146,   147, 148,   61186, 61187, 61188,
                            189,   202, 190,   191, 187, 61190, 61191, 188, 61192, 61193, 61195, 61196, 95001, 95002, 95003, 95004, 95005,
                            95006, 95010, 95011, 95012, 95013, 95014, 95015,
                            96004, 96007};
    COptionsDlg dialog(nullptr, *doc, secrets);
    dialog.show();
    auto *languages = control<QComboBox>(dialog, "language");
    // English comes last, so the dialog ends in English and its caption can be checked as
    // "Options".
    for (const char *code : {"de", "zh_TW", "en"}) {
        SCOPED_TRACE(code);
        const UiLanguage_S *language = nullptr;
        for (const UiLanguage_S &each : UiLanguages()) {
            if (QLatin1String(each.code) == QLatin1String(code))
                language = &each;
        }
        ASSERT_NE(language, nullptr);
        languages->setCurrentIndex(languages->findData(int{language->id}));

        const QHash<int, QString> texts = shippedTexts(code);
        std::set<QString> expected;
        // English is expected from UiText, the texts registered in the program; the other
        // languages from their shipped files.
        for (const int id : shownIds)
            expected.insert(language->id == kLangEnglish ? UiText(id) : texts.value(id));
        EXPECT_EQ(shownTexts(dialog), expected);
        // The choice is stored as soon as the combo changes, without Ok.
        EXPECT_EQ(GetDisplayLanguage(), language->id);
    }
    EXPECT_EQ(dialog.windowTitle(), "Options");
}

TEST_F(AnOptionsDialog, deletesTheSelectedAccountOnlyAfterTheUserAgrees)
{
    SaveFlickrAccounts({account("alice"), account("bob")}, QStringLiteral("bob"), secrets);
    COptionsDlg dialog(nullptr, *doc, secrets);
    dialog.show();
    auto *accountList = control<QComboBox>(dialog, "flickrAccount");
    auto *deleteButton = control<QPushButton>(dialog, "deleteAccount");

    // No keeps both accounts; the prompt is text 185 with the selected name filled in.
    ui.answers = {MessageAnswer::No};
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    EXPECT_EQ(ui.messages, QStringList{UiTextWith(185, QStringLiteral("bob"))});
    EXPECT_EQ(usernames(LoadFlickrAccounts(secrets).accounts), (QStringList{"alice", "bob"}));

    // Yes deletes bob together with its secret; alice, the one left, becomes active and deleting
    // stays possible.
    ui.answers = {MessageAnswer::Yes};
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    FlickrAccounts_S stored = LoadFlickrAccounts(secrets);
    EXPECT_EQ(usernames(stored.accounts), QStringList{"alice"});
    EXPECT_EQ(stored.activeName, "alice");
    EXPECT_FALSE(secrets.holdsSecretOf(QStringLiteral("bob")));
    EXPECT_TRUE(secrets.holdsSecretOf(QStringLiteral("alice")));
    EXPECT_EQ(itemsOf(accountList), QStringList{"alice"});
    EXPECT_TRUE(deleteButton->isEnabled());

    // Deleting the last account leaves no active name and disables the delete button.
    ui.answers = {MessageAnswer::Yes};
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    stored = LoadFlickrAccounts(secrets);
    EXPECT_TRUE(stored.accounts.empty());
    EXPECT_EQ(stored.activeName, "");
    EXPECT_FALSE(deleteButton->isEnabled());
}

TEST_F(AnOptionsDialog, addsAnAccountThroughTheAuthorisationOrSaysWhereAccountsComeFrom)
{
    COptionsDlg dialog(nullptr, *doc, secrets);
    dialog.show();
    auto *accountList = control<QComboBox>(dialog, "flickrAccount");
    auto *newButton = control<QPushButton>(dialog, "newAccount");
    EXPECT_FALSE(control<QPushButton>(dialog, "deleteAccount")->isEnabled());

    // With no handler set, the button only shows text 95000 and adds nothing.
    QTest::mouseClick(newButton, Qt::LeftButton);
    EXPECT_EQ(ui.messages, QStringList{UiText(95000)});
    EXPECT_EQ(accountList->count(), 0);

    // A handler that saves two accounts and reports success; the list then reloads them and
    // selects the active one, carol.
    SetNewAccountHandler([this](QWidget *) {
        SaveFlickrAccounts({account("alice"), account("carol")}, QStringLiteral("carol"), secrets);
        return true;
    });
    QTest::mouseClick(newButton, Qt::LeftButton);
    EXPECT_EQ(itemsOf(accountList), (QStringList{"alice", "carol"}));
    EXPECT_EQ(accountList->currentText(), "carol");
    EXPECT_TRUE(control<QPushButton>(dialog, "deleteAccount")->isEnabled());
}

TEST_F(AnOptionsDialog, setsTheLoggersPortToAnyPortTypedAndKeepsItWhenLeftAlone)
{
    SetGPSPortName(QStringLiteral("/dev/pts/5")); // a pseudo-terminal no system list holds
    SetGPSAutoScan(true);
    {
        COptionsDlg dialog(nullptr, *doc, secrets);
        dialog.show();
        auto *port = control<QComboBox>(dialog, "loggerPort");
        // The port box is editable, so a stored path missing from the list still shows and any
        // typed path is taken.
        EXPECT_TRUE(port->isEditable());
        EXPECT_EQ(port->currentText(), "/dev/pts/5");
        press(dialog, QDialogButtonBox::Ok); // nothing changed: the port stays
    }
    EXPECT_EQ(GetGPSPortName(), "/dev/pts/5");
    COptionsDlg dialog(nullptr, *doc, secrets);
    dialog.show();
    auto *port = control<QComboBox>(dialog, "loggerPort");
    // A typed path and unticking auto-scan are both stored on Ok.
    port->setEditText(QStringLiteral("/dev/ttyACM0"));
    QTest::mouseClick(control<QCheckBox>(dialog, "autoScan"), Qt::LeftButton, {},
                      QPoint(8, control<QCheckBox>(dialog, "autoScan")->height() / 2));
    press(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(GetGPSPortName(), "/dev/ttyACM0");
    EXPECT_FALSE(GetGPSAutoScan());
}

TEST_F(AnOptionsDialog, setsTheZoneEveryTimeIsShownIn)
{
    // The zone is chosen before the dialog is shown; Ok stores it and hands its bias to the
    // photos, Taipei giving -480.
    SetPresetDispTimeZone(QStringLiteral("UTC"));
    COptionsDlg dialog(nullptr, *doc, secrets);
    auto *zones = control<QComboBox>(dialog, "displayTimeZone");
    EXPECT_EQ(zones->currentData().toString(), "UTC");
    const int taipei = zones->findData(QStringLiteral("Taipei Standard Time"));
    ASSERT_GE(taipei, 0);
    zones->setCurrentIndex(taipei);
    dialog.show();
    press(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(GetPresetDispTimeZone(), "Taipei Standard Time");
    EXPECT_EQ(doc->photos().displayZoneBias(), -480);
}

TEST_F(AnOptionsDialog, startsInTheStoredLanguageAndKeepsZeroMeaningTheSystems)
{
    // With no stored language, start-up writes "0" and picks a known language from the system's
    // list.
    ASSERT_FALSE(storedValue(QStringLiteral("DisplayLanguage")).isValid());
    const std::uint16_t systems = LoadStartUiLanguage();
    EXPECT_EQ(storedValue(QStringLiteral("DisplayLanguage")).toString(), "0");
    EXPECT_NE(FindUiLanguage(systems), nullptr);

    // A stored French choice is loaded as it stands, and its texts come from the shipped fr file.
    SetDisplayLanguage(kLangFrench);
    EXPECT_EQ(LoadStartUiLanguage(), kLangFrench);
    EXPECT_EQ(GetDisplayLanguage(), kLangFrench);
    EXPECT_EQ(UiText(61194), shippedTexts("fr").value(61194));
}

TEST_F(AnOptionsDialog, bringsQtsOwnButtonsIntoTheChosenLanguage)
{
    // Reads Qt's own captions for three standard buttons of a fresh message box.
    auto buttonTexts = [] {
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        return QStringList{box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text(),
                           box.button(QMessageBox::Cancel)->text()};
    };
    // German comes from Qt's installed qtbase translation; switching back to English must take it
    // out again.
    SetDisplayLanguage(kLangGerman);
    ASSERT_EQ(LoadStartUiLanguage(), kLangGerman);
    EXPECT_EQ(buttonTexts(), (QStringList{"&Ja", "&Nein", "Abbrechen"}));
    SetDisplayLanguage(kLangEnglish);
    ASSERT_EQ(LoadStartUiLanguage(), kLangEnglish);
    EXPECT_EQ(buttonTexts(), (QStringList{"&Yes", "&No", "Cancel"}));
}

// Needs no fixture: each shipped non-English file must be readable, non-empty and hold every
// registered options text, so the list of missing lines is empty.
TEST(TheOptionsTexts, areInEveryShippedLanguage)
{
    RegisterOptionsUiTexts();
    for (const UiLanguage_S &language : UiLanguages()) {
        if (language.id == kLangEnglish)
            continue;
        SCOPED_TRACE(language.code);
        const QHash<int, QString> texts = shippedTexts(language.code);
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(UiLanguageFileLines(MissingUiTextIds(texts)), QStringList{});
    }
}

} // namespace
