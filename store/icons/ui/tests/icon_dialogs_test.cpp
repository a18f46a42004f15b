/*
 * Drives the icon manager and selector dialogs through real mouse and key events. Each test seeds
 * a temporary pool from the shipped icons, sends settings to a temporary folder and registers the
 * texts. It then scripts the dialog inside whenDialogOpens before running it. ScriptedUi supplies
 * the chosen files and the answers and records the messages shown; after the dialog closes, the
 * tests check the pool folder, those messages and the image cache.
 */
#include "icons_ui/icon_dialogs.h"

#include "testsupport/dialog_driver.h"
#include "scripted_ui.h"

#include "icons/icon_pools.h"
#include "store/settings.h"
#include "testsupport/testsupport.h"

#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

// Readable failure messages.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace pictrail;
using pictrail::testing::readBytes;
using pictrail::testing::saveShot;
using pictrail::testing::whenDialogOpens;

namespace {

// Turns a path into a QString for the pool and file APIs.
QString q(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

QListWidget &iconList(QDialog &dialog)
{
    // Found by the object name the dialog gives its list.
    return *dialog.findChild<QListWidget *>(QStringLiteral("iconList"));
}

QStringList listed(QDialog &dialog)
{
    QStringList names;
    for (int row = 0; row < iconList(dialog).count(); ++row)
        names << iconList(dialog).item(row)->text();
    return names;
}

QStringList selected(QDialog &dialog)
{
    QStringList names;
    for (const QListWidgetItem *item : iconList(dialog).selectedItems())
        names << item->text();
    // Sorted, so comparisons do not depend on the order of selection.
    names.sort();
    return names;
}

QListWidgetItem *itemOf(QDialog &dialog, const QString &name)
{
    // Looks items up by visible label, which equals the pool name except during an edit.
    const QList<QListWidgetItem *> found = iconList(dialog).findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.constFirst();
}

void clickIcon(QDialog &dialog, const QString &name, Qt::KeyboardModifiers keys = {}, bool twice = false)
{
    QListWidgetItem *item = itemOf(dialog, name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    QListWidget &list = iconList(dialog);
    // Clicks the centre of the item's cell inside the viewport, where the view takes mouse events.
    const QPoint at = list.visualItemRect(item).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, keys, at);
    // Adds a double-click, which the selector treats as acceptance.
    if (twice)
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, keys, at);
}

void click(QDialog &dialog, const char *name)
{
    QTest::mouseClick(dialog.findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
}

void press(QDialog &dialog, QDialogButtonBox::StandardButton which)
{
    // The dialog has one button box, so the first one found holds the standard buttons.
    QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(which), Qt::LeftButton);
}

// Types a new label for the icon as the user does: F2, the name, Enter.
void editLabel(QDialog &dialog, const QString &name, const QString &newLabel)
{
    // A click on the icon already selected would start editing by itself.
    if (QListWidgetItem *item = itemOf(dialog, name); item != nullptr && !item->isSelected())
        clickIcon(dialog, name);
    QListWidget &list = iconList(dialog);
    // F2 is an edit trigger in both kinds of dialog.
    QTest::keyClick(&list, Qt::Key_F2);
    // Editors of earlier edits linger until the event loop deletes them.
    QLineEdit *editor = nullptr;
    // Takes the last visible editor, skipping hidden ones left over from earlier edits.
    for (QLineEdit *candidate : list.viewport()->findChildren<QLineEdit *>()) {
        if (candidate->isVisible())
            editor = candidate;
    }
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // An empty label is made by Delete over the selected text, since keyClicks with empty text
    // types nothing.
    if (newLabel.isEmpty())
        QTest::keyClick(editor, Qt::Key_Delete);
    else
        QTest::keyClicks(editor, newLabel);
    // Return commits the editor, which sets the item text and so reaches renameEdited.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the list takes the edited label a moment later
}

// Fixture with a freshly seeded pool, an image cache and a scripted UI.
class AnIconDialog : public ::testing::Test {
protected:
    pictrail::testing::TempDir root;
    QString poolFolder = q(root.path() / "icon");
    std::unique_ptr<SystemPoolIconMgr> pool;
    IconImageCache cache;
    ScriptedUi ui;

    void SetUp() override
    {
        // Test mode and a settings path under the temp root keep saved dialog positions out of the
        // user's real settings.
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, q(root.path() / "settings"));
        RegisterIconsUiTexts();
        // Seeds from the source tree's shipped icons; the tests rely on flag, cafe, hotel and info
        // being among them.
        ASSERT_TRUE(SystemPoolIconMgr::seed(poolFolder, q(pictrail::testing::sourceDir() / "data" / "icon")));
        // Constructed after seeding, so it opens on the filled folder.
        pool = std::make_unique<SystemPoolIconMgr>(poolFolder);
    }

    bool inPool(const char *fileName) const { return QFileInfo::exists(poolFolder + "/" + fileName); }

    // A picture file of one colour outside the pool.
    QString picture(const QString &fileName, Qt::GlobalColor colour)
    {
        QDir().mkpath(q(root.path() / "incoming"));
        const QString path = q(root.path() / "incoming") + "/" + fileName;
        // A 24 by 24 picture in one colour, so the cache's copy can be checked by a single pixel.
        QImage image(24, 24, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    void runManager() { RunIconManagerDialog(nullptr, *pool, cache, ui); }
};

TEST_F(AnIconDialog, importsPicturesAskingBeforeReplacingAnIconOfTheSameName)
{
    const QString kite = picture("kite.png", Qt::blue);
    const QString flag = picture("flag.png", Qt::red);
    const QString cafe = picture("cafe.png", Qt::green);
    const QString notes = q(root.path() / "incoming" / "notes.txt");
    pictrail::testing::writeBytes(notes.toStdString(), std::string("not a picture"));
    const auto shippedFlag = readBytes(pictrail::testing::sourceDir() / "data" / "icon" / "flag.png");
    // The chooser returns four files, and the answers are used in order: Cancel for flag, then OK
    // for cafe.
    ui.openFiles = {QStringList{kite, flag, cafe, notes}};
    ui.answers = {MessageAnswer::Cancel, MessageAnswer::Ok};

    whenDialogOpens([&](QDialog &manager) {
        EXPECT_FALSE(listed(manager).contains("kite"));
        click(manager, "importButton");
        EXPECT_TRUE(listed(manager).contains("kite"));
        // Only kite and cafe were imported, so reload selects just those; flag was declined and
        // notes failed.
        EXPECT_EQ(selected(manager), QStringList({"cafe", "kite"}));
        saveShot(manager, "icon_manager");
        press(manager, QDialogButtonBox::Close);
    });
    runManager();

    // Two questions, then the failure for notes.txt, in the order the files were chosen.
    EXPECT_EQ(ui.messages, QStringList({"Icon flag is existing in icon pool.\nReplace it with the imported icon?",
                                        "Icon cafe is existing in icon pool.\nReplace it with the imported icon?",
                                        "Failed to copy file - " + notes + "!"}));
    EXPECT_EQ(readBytes((poolFolder + "/kite.png").toStdString()), readBytes(kite.toStdString()));
    EXPECT_EQ(readBytes((poolFolder + "/cafe.png").toStdString()), readBytes(cafe.toStdString()));
    // flag keeps the shipped content, since its replacement was declined.
    EXPECT_EQ(readBytes((poolFolder + "/flag.png").toStdString()), shippedFlag);
    EXPECT_FALSE(inPool("notes.txt"));
    // The program's pictures of the icons follow the pool.
    EXPECT_EQ(cache.image(cache.indexOf("kite")).pixelColor(16, 16), QColor(Qt::blue));
}

TEST_F(AnIconDialog, removesEverySelectedIconAndKeepsItsPlace)
{
    whenDialogOpens([&](QDialog &manager) {
        auto *remove = manager.findChild<QPushButton *>(QStringLiteral("removeButton"));
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_FALSE(remove->toolTip().isEmpty());
        // Ctrl adds hotel to the selection instead of replacing it.
        clickIcon(manager, "cafe");
        clickIcon(manager, "hotel", Qt::ControlModifier);
        EXPECT_EQ(selected(manager), QStringList({"cafe", "hotel"}));
        click(manager, "removeButton");
        EXPECT_FALSE(listed(manager).contains("cafe"));
        EXPECT_FALSE(listed(manager).contains("hotel"));
        EXPECT_TRUE(listed(manager).contains("flag"));
        press(manager, QDialogButtonBox::Close);
    });
    runManager();

    EXPECT_FALSE(inPool("cafe.png"));
    EXPECT_FALSE(inPool("hotel.png"));
    EXPECT_TRUE(inPool("flag.png"));
    // A position has been stored under the manager's key.
    EXPECT_FALSE(GetSavedDialogPosition(QStringLiteral("CIconMgrDlg-Saved-Position")).isEmpty());
}

TEST_F(AnIconDialog, renamesAnIconWhenTheUserEditsItsLabel)
{
    whenDialogOpens([&](QDialog &manager) {
        editLabel(manager, "hotel", "inn");
        EXPECT_TRUE(listed(manager).contains("inn"));
        // The taken name is refused: the label goes back to inn and one message is shown.
        editLabel(manager, "inn", "cafe");
        EXPECT_NE(itemOf(manager, "inn"), nullptr);
        // A blank label goes back without asking the pool, so no second message appears.
        editLabel(manager, "inn", "");
        EXPECT_NE(itemOf(manager, "inn"), nullptr);
        press(manager, QDialogButtonBox::Close);
    });
    runManager();

    EXPECT_TRUE(inPool("inn.png"));
    EXPECT_FALSE(inPool("hotel.png"));
    EXPECT_TRUE(inPool("cafe.png"));
    // Only the refused rename produced a message.
    EXPECT_EQ(ui.messages, QStringList{"Name exists or is invaild. Please give another new name."});
}

TEST_F(AnIconDialog, selectorGivesTheChosenIconAndNoneWhenCancelled)
{
    struct Case_S {
        const char *current;
        std::function<void(QDialog &)> choose;
        std::optional<QString> expected;
    };
    // OK on the preselected icon, OK after clicking another, a double-click that accepts directly,
    // Cancel, and OK when the current name is unknown, so nothing is selected.
    const Case_S cases[] = {
        {"flag", [](QDialog &d) { press(d, QDialogButtonBox::Ok); }, QString("flag")},
        {"flag",
         [](QDialog &d) {
             clickIcon(d, "hotel");
             press(d, QDialogButtonBox::Ok);
         },
         QString("hotel")},
        {"flag", [](QDialog &d) { clickIcon(d, "info", {}, true); }, QString("info")},
        {"flag",
         [](QDialog &d) {
             clickIcon(d, "hotel");
             press(d, QDialogButtonBox::Cancel);
         },
         std::nullopt},
        {"no such icon", [](QDialog &d) { press(d, QDialogButtonBox::Ok); }, std::nullopt},
    };
    for (const Case_S &test : cases) {
        // The case's index appears in any failure message.
        SCOPED_TRACE(&test - cases);
        whenDialogOpens([&](QDialog &selector) {
            if (&test == cases)
                saveShot(selector, "icon_selector");
            // The current icon is preselected when it exists; otherwise nothing is selected.
            EXPECT_EQ(selected(selector),
                      itemOf(selector, test.current) != nullptr ? QStringList{test.current} : QStringList());
            test.choose(selector);
            // Each case should have closed the dialog; rejecting it ends the modal run so the next
            // case can start.
            if (selector.isVisible()) {
                ADD_FAILURE() << "the selector stayed open";
                selector.reject();
            }
        });
        EXPECT_EQ(RunIconSelectorDialog(nullptr, *pool, cache, ui, test.current), test.expected);
    }
}

} // namespace
