#pragma once

#include "core/time_ticks.h"
#include "photo/photo_manager.h"
#include "photo/shift_time.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace pictrail {

class CwayMarkDoc;

// The "Photo View" pane: a strip of thumbnails around the current photo, the photo itself, its
// name, time and comment, and buttons to move through the photos, turn the current one or remove
// it. It follows the photo manager's current photo and the change notifications.
class PhotoViewPane final : public QWidget {
public:
    PhotoViewPane(CwayMarkDoc &doc, QWidget *parent = nullptr);
    ~PhotoViewPane() override;

    // Shows the photos again; a pane that is not visible does so when it is next shown.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

// The "Photo List" pane: a grid of the project's photos (name, date, place mark, position,
// whether the file carries GPS data) above a viewer and the camera data of the current photo.
// Choosing a row makes that photo current and tells the other panes.
class PhotoListPane final : public QWidget {
public:
    PhotoListPane(CwayMarkDoc &doc, QWidget *parent = nullptr);
    // Keeps the grid's column layout for the next run.
    ~PhotoListPane() override;

    // Fills the grid again; a pane that is not visible does so when it is next shown.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

// The "Shift Photo Time" dialog: every photo or one of `cameras`, a sign and days, hours, minutes and
// seconds (and for a camera whether it follows daylight saving time); none when cancelled.
std::optional<PhotoTimeShift_S> RunShiftPhotoTimeDialog(QWidget *parent, const std::vector<CameraChoice_S> &cameras);

// Asks the time the clock in a photo shows, starting from the camera's own time; none when cancelled.
std::optional<TimeTicks> RunClockReadingDialog(QWidget *parent, const QString &photoPath, TimeTicks cameraTime);

// The photos a GPS write would change, with their positions now and to be written and how each was
// matched; true when the user chose to write them.
bool RunGpsWritePreviewDialog(QWidget *parent, const std::vector<GpsWritePlan_S> &plans, GpsPrecision precision);

// Adds the English texts of the photo windows to the string table.
void RegisterPhotoUiTexts();

} // namespace pictrail
