#pragma once

#include <QWidget>

class QLabel;
class QAction;

namespace pictrail {

class CwayMarkDoc;

// The main window's middle while no map is shown: what the open project holds and the steps of
// the way from a logger's tracks to geotagged photos, each a button of its command.
class ProjectOverview final : public QWidget {
public:
    // `steps`: the actions of the main road's commands, in order: read the log, add photos, write
    // GPS, export for Google Earth.
    ProjectOverview(CwayMarkDoc &doc, const QList<QAction *> &steps, QWidget *parent = nullptr);

    void refresh();

private:
    CwayMarkDoc &m_doc;
    QLabel *m_title = nullptr;
    QLabel *m_tracks = nullptr;
    QLabel *m_photos = nullptr;
    QLabel *m_placeMarks = nullptr;
};

} // namespace pictrail
