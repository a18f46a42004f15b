#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class QWebEngineView;

namespace pictrail {

struct ObjHeader;
class ProjectMgr;
class UserInteraction_V;

// The browser that shows the information page of a place mark or a track. The page is for
// reading only: every navigation but the form's own loading of it is cancelled.
class CObjInfoForm : public QWidget {
public:
    CObjInfoForm(ProjectMgr &projects, UserInteraction_V &ui, QWidget *parent = nullptr);

    // Builds the page of `object`, writes it into the open project's working copy and, with
    // `navigate`, loads it. False when the object has no page or the file could not be written
    // (the user is told).
    bool showObject(ObjHeader *object, bool navigate);

    ObjHeader *object() const { return m_object; }
    const QString &pageText() const { return m_pageText; }
    const QString &pagePath() const { return m_pagePath; }
    bool isLoading() const { return m_loading; }
    QWebEngineView &view() const { return *m_view; }

private:
    ProjectMgr &m_projects;
    UserInteraction_V &m_ui;
    QWebEngineView *m_view;
    ObjHeader *m_object = nullptr;
    QString m_pageText;
    QString m_pagePath;
    bool m_loading = false;
};

// The window that pops up over the map with the information page of the object under the mouse.
// Made once and reused: each hover rebuilds the page.
class CObjPopupInfoWnd : public QWidget {
public:
    CObjPopupInfoWnd(ProjectMgr &projects, UserInteraction_V &ui, QWidget *parent = nullptr);

    // Shows the page of `object` in `rect`, given in the coordinates of `window`.
    void showAt(QWidget *window, const QRect &rect, ObjHeader *object);
    // The hover: the popup takes the size its page asks for (InfoPopupSize) and stands beside
    // the small square around the mouse, so that it never covers the object pointed at.
    void showAtMouse(QWidget *window, QPoint mouse, ObjHeader *object);

    CObjInfoForm &form() { return *m_form; }

private:
    CObjInfoForm *m_form;
};

} // namespace pictrail
