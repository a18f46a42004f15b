#pragma once

#include "store/obj_store.h"

#include <QString>

namespace pictrail {

// The windows that show the open project, as the document drives them. The desktop program
// provides them; without them (the terminal front end) the document works on the project
// alone.
class DocumentViews_V {
public:
    virtual ~DocumentViews_V() = default;
    // The main window's caption follows the document's title.
    virtual void setTitle(const QString &title) = 0;
    // A view (tab) for one map of the project; closing removes it.
    virtual void openMapView(Map *map) = 0;
    virtual void closeMapView(Map *map) = 0;
    // The map page and the charts read the project again.
    virtual void refreshMapView() = 0;
    // The photo view and photo list panes.
    virtual void refreshPhotoPanes() = 0;
    // The map view in front: its map (none when no map is shown) and its selection.
    virtual Map *currentMap() const = 0;
    virtual bool hasSelectedObject() const = 0;
    virtual void deleteSelectedObject() = 0;
    virtual void showSelectedObjectProperties() = 0;
    virtual bool isAddPlaceMarkMode() const = 0;
    virtual void setAddPlaceMarkMode(bool on) = 0;
    virtual void zoomIn() = 0;
    virtual void redrawMap(Map *map) = 0;
};

} // namespace pictrail
