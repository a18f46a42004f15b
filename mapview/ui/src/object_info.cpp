#include "mapview_ui/object_info.h"

#include "mapview/info_page.h"

#include "core/ui_text.h"
#include "core/user_interaction.h"
#include "project/project_mgr.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace pictrail {

namespace {

// Half the side of the square around the mouse that the popup keeps clear of.
constexpr int kHoverMargin = 4;

// Lets through only the navigation the form starts itself: links in the page (files, web
// addresses, "addnote:" notes) lead nowhere.
class CObjInfoPage final : public QWebEnginePage {
public:
    CObjInfoPage(const CObjInfoForm &form, QObject *parent) : QWebEnginePage(parent), m_form(form) {}

protected:
    bool acceptNavigationRequest(const QUrl &, NavigationType, bool) override { return m_form.isLoading(); }

private:
    const CObjInfoForm &m_form;
};

} // namespace

CObjInfoForm::CObjInfoForm(ProjectMgr &projects, UserInteraction_V &ui, QWidget *parent)
    : QWidget(parent), m_projects(projects), m_ui(ui), m_view(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("CObjInfoForm"));
    m_view->setPage(new CObjInfoPage(*this, m_view));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_view->page(), &QWebEnginePage::loadFinished, this, [this] { m_loading = false; });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

bool CObjInfoForm::showObject(ObjHeader *object, bool navigate)
{
    m_object = object;
    m_pageText.clear();
    m_pagePath.clear();
    if (!m_projects.isOpen())
        return false;
    std::unique_ptr<CObjInfoStylize> stylizer = CObjInfoStylize::forObject(object, InfoPageSourcesOf(m_projects));
    if (stylizer == nullptr)
        return false;
    m_pageText = stylizer->pageText();
    m_pagePath = WriteObjInfoTempFile(m_projects.workingFolder(), m_pageText);
    if (m_pagePath.isEmpty()) {
        m_ui.showMessage(UiTextWith(kTextCreateFileFailed, m_projects.workingFolder()), MessageKind::Error);
        return false;
    }
    // Only a page that is really being loaded may navigate: a form that never loads keeps
    // refusing the links of the page it shows.
    m_loading = navigate;
    if (navigate)
        m_view->setUrl(QUrl::fromLocalFile(m_pagePath));
    return true;
}

CObjPopupInfoWnd::CObjPopupInfoWnd(ProjectMgr &projects, UserInteraction_V &ui, QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint), m_form(new CObjInfoForm(projects, ui, this))
{
    setObjectName(QStringLiteral("CObjPopupInfoWnd"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_form);
}

void CObjPopupInfoWnd::showAt(QWidget *window, const QRect &rect, ObjHeader *object)
{
    setGeometry(QRect(window != nullptr ? window->mapToGlobal(rect.topLeft()) : rect.topLeft(), rect.size()));
    show();
    m_form->show();
    m_form->showObject(object, true);
}

void CObjPopupInfoWnd::showAtMouse(QWidget *window, QPoint mouse, ObjHeader *object)
{
    if (!m_form->showObject(object, true)) {
        hide();
        return;
    }
    const QSize size = InfoPopupSize(m_form->pageText());
    const QPoint globalMouse = window != nullptr ? window->mapToGlobal(mouse) : mouse;
    QRect popup(globalMouse + QPoint(kHoverMargin, kHoverMargin), size);
    // Near the screen's right or bottom edge the popup goes to the other side of the square.
    const QScreen *screen = QGuiApplication::screenAt(globalMouse);
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        if (popup.right() > area.right())
            popup.moveRight(globalMouse.x() - kHoverMargin);
        if (popup.bottom() > area.bottom())
            popup.moveBottom(globalMouse.y() - kHoverMargin);
    }
    setGeometry(popup);
    show();
    m_form->show();
}

} // namespace pictrail
