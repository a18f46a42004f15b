/*
 * Tests the info form and popup that show an object's page in a web view. showObject writes the
 * page into the project's working folder, loads it, and keeps the view on it whatever the page
 * navigates to. It returns false, without loading, for object kinds that have no page and for
 * pages that cannot be written; write failures also reach the fixture's message list. The popup
 * places the same form next to the mouse and hides itself when the object has no page.
 */
#include "mapview_ui/object_info.h"

#include "document_fixture.h"

#include "mapview/info_page.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace pictrail {
namespace {

class AnInfoPopup : public ADocument {
protected:
    void SetUp() override
    {
        ADocument::SetUp();
        RegisterInfoPageTexts();
        newProject("Trip");
    }

    // The current project's store, created by newProject in SetUp.
    ObjStore &store() { return *projects.store(); }

    POI *placeMark(const QString &name)
    {
        return store().createPOI(name, 0, 0, {121.5, 25.0, 0.0}, store().placeMarkCategory(), nullptr);
    }

    // Returns at once if the form is not loading. Otherwise it waits up to 20 s for loadFinished
    // and then checks that loading has really ended.
    static bool waitForLoad(CObjInfoForm &form)
    {
        QSignalSpy loaded(form.view().page(), &QWebEnginePage::loadFinished);
        return form.isLoading() ? loaded.wait(20000) && !form.isLoading() : true;
    }
};

TEST_F(AnInfoPopup, loadsThePageFromTheWorkingCopyAndCancelsEveryNavigationInsideIt)
{
    CObjInfoForm form(projects, ui);
    form.resize(400, 300);
    form.show();
    POI *mark = placeMark("Harbour <view>");
    ASSERT_TRUE(form.showObject(mark, true));
    EXPECT_EQ(form.object(), mark);
    EXPECT_EQ(QFileInfo(form.pagePath()).absolutePath(), QFileInfo(projects.workingFolder()).absoluteFilePath());
    // The page text holds the name with its angle brackets escaped.
    EXPECT_TRUE(form.pageText().contains("<span class=POIHdr>Harbour &lt;view&gt;</span>"));
    ASSERT_TRUE(waitForLoad(form));
    const QUrl page = QUrl::fromLocalFile(form.pagePath());
    EXPECT_EQ(form.view().url(), page);

    // Covers a web address, a custom scheme and a local file. After each, the view must still show
    // the page and its title.
    for (const char *target : {"https://example.com/", "addnote://1", "file:///etc/hostname"}) {
        SCOPED_TRACE(target);
        form.view().page()->runJavaScript(QStringLiteral("window.location.href = '%1';").arg(target));
        QTest::qWait(1000);
        EXPECT_EQ(form.view().url(), page);
        EXPECT_EQ(form.view().title(), "POI Info");
    }
}

TEST_F(AnInfoPopup, makesNoPageForOtherKindsAndTellsWhenThePageCannotBeWritten)
{
    CObjInfoForm form(projects, ui);
    // A category has no page, so nothing is written and no message is raised.
    EXPECT_FALSE(form.showObject(store().placeMarkCategory(), true));
    EXPECT_TRUE(form.pagePath().isEmpty());
    EXPECT_TRUE(ui.messages.isEmpty());

    // Folders where the page files would go make every write fail.
    const QDir working(projects.workingFolder());
    // Directories named ObjInfoTempFile0.htm to ObjInfoTempFile4.htm take the file names the page
    // would be written to.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(working.mkdir(QStringLiteral("ObjInfoTempFile%1.htm").arg(i)));
    EXPECT_FALSE(form.showObject(placeMark("Mark"), true));
    EXPECT_FALSE(form.isLoading());
    // Exactly one message, naming the working folder.
    EXPECT_EQ(ui.messages, QStringList{"Failed to create file - " + projects.workingFolder() + "!"});
}

TEST_F(AnInfoPopup, takesTheSizeItsPageAsksForBesideTheMouse)
{
    CObjPopupInfoWnd popup(projects, ui);
    POI *longPage = placeMark("Long");
    TypeD *category = store().createCategory("Sights", "", kPOI);
    store().setField(longPage, &POI::fTypeID, category->fID);
    ValD *field = store().appendPropertyDefinition(category, "Story");
    // A 600-character property makes the page long.
    ASSERT_NE(store().createVal(longPage, field, QString(600, u'x')), nullptr);

    popup.showAtMouse(nullptr, QPoint(100, 100), longPage);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.form().object(), longPage);
    // The popup sits 4 pixels right of and below the mouse, so (100, 100) gives a top-left corner
    // of (104, 104), sized 400 by 300.
    EXPECT_EQ(popup.geometry(), QRect(104, 104, 400, 300));
    EXPECT_TRUE(waitForLoad(popup.form()));

    // An object without a page takes the popup away.
    popup.showAtMouse(nullptr, QPoint(100, 100), category);
    EXPECT_FALSE(popup.isVisible());
}

} // namespace
} // namespace pictrail
