#pragma once

#include "document/document_ui.h"
#include "document_ui/progress_dialog.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace pictrail {

// Converts a chooser filter of the "Text|*.a;*.b|Text|*.c||" form into Qt's
// "Text (*.a *.b);;Text (*.c)"; patterns match whatever the case of the file's name.
QString QtFileFilter(const QString &filter);

// What the document asks of the user, answered with the program's windows. The dialogs of the
// other subsystems are handed in by the program, so that this layer needs none of their windows.
class GuiInteraction final : public DocumentUi_V {
public:
    struct Dialogs {
        std::function<std::optional<std::vector<bool>>(QWidget *, const QString &, ObjStore &,
                                                       const std::vector<Line *> &)>
            selectTracks;
        std::function<std::optional<PhotoTimeShift_S>(QWidget *, const std::vector<CameraChoice_S> &)>
            askPhotoTimeShift;
        std::function<std::optional<TimeTicks>(QWidget *, const QString &, TimeTicks)> askClockReading;
        std::function<bool(QWidget *, const std::vector<GpsWritePlan_S> &, GpsPrecision)> confirmGpsWrite;
        std::function<void(QWidget *)> configureLogger;
        std::function<void(QWidget *, ProjectDialogMode)> runProjectManager;
    };

    explicit GuiInteraction(Dialogs dialogs) : m_dialogs(std::move(dialogs)) {}

    // The window the dialogs and message boxes belong to.
    void setParentWindow(QWidget *window) { m_parent = window; }

    std::optional<QStringList> chooseOpenFiles(const QString &filter, const QString &defaultExtension,
                                               bool multiSelect) override;
    std::optional<QString> chooseSaveFile(const QString &filter, const QString &defaultExtension,
                                          bool promptOverwrite) override;
    std::optional<QString> chooseFolder(const QString &startFolder) override;
    MessageAnswer showMessage(const QString &text, MessageKind kind) override;
    void showReminder(const QString &text, const QString &caption, int seconds) override;

    std::unique_ptr<ProgressWindow_V> startProgress(const QString &title) override;
    // Whether the user pressed Cancel in the progress window still open.
    bool progressCancelled() const;
    void setBusy(bool busy) override;
    std::optional<std::vector<bool>> selectTracks(const QString &prompt, ObjStore &store,
                                                  const std::vector<Line *> &tracks) override;
    std::optional<PhotoTimeShift_S> askPhotoTimeShift(const std::vector<CameraChoice_S> &cameras) override;
    std::optional<TimeTicks> askClockReading(const QString &photoPath, TimeTicks cameraTime) override;
    bool confirmGpsWrite(const std::vector<GpsWritePlan_S> &plans, GpsPrecision precision) override;
    void configureLogger() override;
    void runProjectManager(ProjectDialogMode mode) override;
    void showResult(const QString &text) override;

private:
    QWidget *parent() const { return m_parent.data(); }

    Dialogs m_dialogs;
    QPointer<QWidget> m_parent;
    QPointer<ProgressDialog> m_progress; // the progress window shown last, while it is open
    int m_busyDepth = 0;
};

} // namespace pictrail
