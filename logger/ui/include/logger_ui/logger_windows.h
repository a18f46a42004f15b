#pragma once

#include "logger/logger_config.h"

#include <QComboBox>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QTableView;

namespace pictrail {

class CwayMarkDoc;
class ObjStore;
class PortProvider_V;
struct Line;

// Adds the texts of the logger's windows to the string table; call once at start.
void RegisterLoggerUiTexts();

// The track selection dialog ("CSelectTrackDlg"): every listed track with a tick box, all ticked
// at first. None when the user cancels, otherwise one tick per listed track in list order.
std::optional<std::vector<bool>> RunTrackSelectionDialog(QWidget *parent, const QString &prompt, ObjStore &store,
                                                         const std::vector<Line *> &tracks);

// The logger's port as the logger window and the options choose it: the system's serial ports with what
// the system says of them, or any other port typed (a pseudo-terminal, a device not listed).
class LoggerPortField : public QComboBox {
public:
    explicit LoggerPortField(QWidget *parent = nullptr);
    // Lists `choices` with `current` chosen, typed in when the list lacks it.
    void setChoices(const std::vector<PortChoice_S> &choices, const QString &current);
    // The chosen port's name, or the text typed; empty when the field is.
    QString port() const;
};

// The logger configuration dialog ("CGPSConfigDlg"), run to its end. It reads the logger's
// status as it opens and, on OK while connected, sends the new logging criteria.
void RunGpsConfigDialog(QWidget *parent, PortProvider_V &ports);

// The "Track List" pane: every track of the open project with its times, length, colour and line
// width. Names, colours and widths are edited here and written to the project at once; the other
// panes hear of it through the change notifications, and this one follows theirs.
class TrackListPane : public QWidget {
public:
    explicit TrackListPane(CwayMarkDoc &doc, QWidget *parent = nullptr);
    ~TrackListPane() override;
    TrackListPane(const TrackListPane &) = delete;
    TrackListPane &operator=(const TrackListPane &) = delete;

    // Rebuilds the rows. Unless forced, a hidden pane only remembers that it is out of date and
    // rebuilds when it is shown or gains the focus.
    void refresh(bool force);
    // Selects the row of a track without telling the other panes.
    void selectTrack(const Line *track);
    // The track of the selected row; nullptr when none is.
    Line *selectedTrack() const;
    // Renames the selected track in the rename dialog, as its name cell's button does.
    void renameSelectedTrack();
    // The pane's registration with the change notifications (its sender id).
    int listenerId() const;

    QTableView *view() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace pictrail
