#pragma once

#include "core/link_progress.h"
#include "core/user_interaction.h"
#include "photo/photo_manager.h"
#include "photo/shift_time.h"
#include "store/obj_store.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace pictrail {

// The progress window of a long command: the title as first line, a step text as second, a
// position of 100 and a cancel button. Destroying it takes the window down.
class ProgressWindow_V {
public:
    virtual ~ProgressWindow_V() = default;
    virtual void setStepText(const QString &text) = 0;
    virtual void setPosition(int position) = 0;
    // Whether the user pressed cancel (the window then shows "Aborted...").
    virtual bool cancelled() const = 0;
};

// The progress callbacks of the logger and the photo operations, over a window.
LinkProgressFn LinkProgressOver(ProgressWindow_V &window);
ProgressSink PhotoProgressOver(ProgressWindow_V &window);

// Which of the project manager dialog's tasks it opens with.
enum class ProjectDialogMode { Manage, Import };

// Everything the document's commands ask of the user: the choosers and message boxes, the
// progress window, a wait cursor and the modal dialogs of the other subsystems.
class DocumentUi_V : public UserInteraction_V {
public:
    // None when the window cannot be shown.
    virtual std::unique_ptr<ProgressWindow_V> startProgress(const QString &title) = 0;
    // Shown while a command works without a progress window.
    virtual void setBusy(bool busy) = 0;
    // The track selection dialog: one tick per listed track, or none when cancelled.
    virtual std::optional<std::vector<bool>> selectTracks(const QString &prompt, ObjStore &store,
                                                          const std::vector<Line *> &tracks) = 0;
    // The "Shift Photo Time" dialog, for every photo or one of the cameras: none when cancelled.
    virtual std::optional<PhotoTimeShift_S> askPhotoTimeShift(const std::vector<CameraChoice_S> &cameras) = 0;
    // The time a clock in the photo shows (a GPS or phone screen), as the user reads it: a local time of the
    // photos' zone; none when cancelled.
    virtual std::optional<TimeTicks> askClockReading(const QString &photoPath, TimeTicks cameraTime) = 0;
    // The photos a GPS write would change, each with its position now and the one to be written, shown
    // before anything is written: false when the user leaves the files as they are.
    virtual bool confirmGpsWrite(const std::vector<GpsWritePlan_S> &plans, GpsPrecision precision) = 0;
    // The logger configuration dialog, run to its end.
    virtual void configureLogger() = 0;
    // The project manager dialog, run to its end.
    virtual void runProjectManager(ProjectDialogMode mode) = 0;
    // What a command did, told where it does not stop the user (the status bar).
    virtual void showResult(const QString &text) = 0;
};

} // namespace pictrail
