#pragma once

#include "cli_args.h"
#include "document/document_ui.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>

namespace pictrail::cli {

// How questions are answered: on the terminal, or as the command line says.
enum class AnswerPolicy { Ask, Yes, No };

// Set by Ctrl-C (and SIGTERM): the running operation stops at its next progress report.
std::atomic<bool> &InterruptRequested();
void InstallInterruptHandler();

// The document's user services on a terminal: choices come from the command line, messages
// and progress go to standard error, questions follow the answer policy.
class TerminalUi final : public DocumentUi_V {
public:
    TerminalUi();

    void setAnswerPolicy(AnswerPolicy policy) { m_policy = policy; }
    void setQuiet(bool quiet) { m_quiet = quiet; }
    bool quiet() const { return m_quiet; }

    // What the next choosers return (the command line's paths); empty queue: cancelled.
    void queueOpenFiles(const QStringList &files) { m_openFiles.push_back(files); }
    void queueSaveFile(const QString &file) { m_saveFiles.push_back(file); }
    void queueFolder(const QString &folder) { m_folders.push_back(folder); }
    void setTrackChoice(const TrackChoice_S &choice) { m_trackChoice = choice; }
    void setTimeShift(const PhotoTimeShift_S &shift) { m_shift = shift; }
    // What the logger configuration and project manager commands run here.
    void setLoggerConfiguration(std::function<void()> run) { m_configureLogger = std::move(run); }
    void setProjectManager(std::function<void(ProjectDialogMode)> run) { m_projectManager = std::move(run); }

    // Errors shown since the start (a command that showed one ends with a failure code).
    int errorCount() const { return m_errors; }
    // A line of information for the user (not shown with --quiet).
    void note(const QString &text);

    std::optional<QStringList> chooseOpenFiles(const QString &filter, const QString &defaultExtension,
                                               bool multiSelect) override;
    std::optional<QString> chooseSaveFile(const QString &filter, const QString &defaultExtension,
                                          bool promptOverwrite) override;
    std::optional<QString> chooseFolder(const QString &startFolder) override;
    MessageAnswer showMessage(const QString &text, MessageKind kind) override;
    void showReminder(const QString &text, const QString &caption, int seconds) override;
    std::unique_ptr<ProgressWindow_V> startProgress(const QString &title) override;
    void setBusy(bool) override {}
    std::optional<std::vector<bool>> selectTracks(const QString &prompt, ObjStore &store,
                                                  const std::vector<Line *> &tracks) override;
    std::optional<PhotoTimeShift_S> askPhotoTimeShift(const std::vector<CameraChoice_S> &cameras) override;
    // The command line gives the clock's time itself (sync-clock): no one is asked.
    std::optional<TimeTicks> askClockReading(const QString &, TimeTicks) override { return std::nullopt; }
    // 'write-gps --dry-run' is the command line's preview.
    bool confirmGpsWrite(const std::vector<GpsWritePlan_S> &, GpsPrecision) override { return true; }
    void configureLogger() override;
    void runProjectManager(ProjectDialogMode mode) override;
    // The commands print their own results, with the numbers scripts read.
    void showResult(const QString &) override {}

    // A yes/no question under the answer policy.
    bool ask(const QString &question);

private:
    AnswerPolicy m_policy = AnswerPolicy::Ask;
    bool m_quiet = false;
    bool m_interactive = false; // standard input and error are a terminal
    int m_errors = 0;
    std::deque<QStringList> m_openFiles;
    std::deque<QString> m_saveFiles;
    std::deque<QString> m_folders;
    TrackChoice_S m_trackChoice{true, {}};
    std::optional<PhotoTimeShift_S> m_shift;
    std::function<void()> m_configureLogger;
    std::function<void(ProjectDialogMode)> m_projectManager;
};

// Writes a line to standard error / output, in UTF-8.
void PrintError(const QString &text);
void PrintOut(const QString &text);

} // namespace pictrail::cli
