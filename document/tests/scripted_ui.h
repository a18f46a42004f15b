/*
 * Stands in for the user behind every dialog, chooser and progress window the document opens,
 * answering from queues that tests fill beforehand. Each chooser pops its next scripted answer,
 * and an empty queue answers null, as a cancelled dialog would. The exceptions are the track
 * chooser, which then ticks every track, the message box, which answers Ok, and the GPS-write
 * preview, which confirms. Everything the document shows is appended to public lists for the tests
 * to check. ScriptedProgress adds each step text to one list owned by ScriptedUi and reports
 * Cancel after a set number of positions.
 */
#pragma once

// The user's side of the document's questions, choosers and progress windows, played from a script.

#include "document/document_ui.h"

#include <QStringList>

#include <deque>
#include <memory>

namespace pictrail {

class ScriptedProgress final : public ProgressWindow_V {
public:
    // `steps` is a reference, so the steps of all progress windows gather in one list, and that
    // list must outlive the window.
    ScriptedProgress(QStringList &steps, int cancelAfter) : m_steps(steps), m_cancelAfter(cancelAfter) {}
    void setStepText(const QString &text) override { m_steps << text; }
    void setPosition(int) override { ++m_reports; }
    // Cancel is pressed once `cancelAfter` positions were shown (never when negative).
    bool cancelled() const override { return m_cancelAfter >= 0 && m_reports > m_cancelAfter; }

private:
    QStringList &m_steps;
    int m_cancelAfter;
    // Counts only setPosition calls; step texts do not count toward Cancel.
    int m_reports = 0;
};

class ScriptedUi final : public DocumentUi_V {
public:
    std::deque<std::optional<QStringList>> openFiles;
    std::deque<std::optional<QString>> saveFiles;
    std::deque<std::optional<QString>> folders;
    std::deque<MessageAnswer> answers;
    std::deque<std::optional<std::vector<bool>>> trackTicks;
    std::deque<std::optional<PhotoTimeShift_S>> shifts;
    std::vector<CameraChoice_S> cameras; // what the last shift dialog offered
    std::deque<std::optional<TimeTicks>> clockReadings;
    std::deque<bool> gpsWriteAnswers;        // none left: write
    std::vector<GpsWritePlan_S> gpsWritePlan; // what the last preview showed
    bool progressFails = false;
    // -1 never cancels; any other value is passed to each new progress window.
    int cancelProgressAfter = -1;

    QStringList messages;
    QStringList results;
    QStringList reminders;
    QStringList progressTitles;
    QStringList progressSteps;
    QStringList trackPrompts;
    QStringList saveFilters;
    int saveDialogs = 0;

    std::optional<QStringList> chooseOpenFiles(const QString &, const QString &, bool) override
    {
        return next(openFiles);
    }
    std::optional<QString> chooseSaveFile(const QString &filter, const QString &, bool) override
    {
        ++saveDialogs;
        saveFilters << filter;
        return next(saveFiles);
    }
    std::optional<QString> chooseFolder(const QString &) override { return next(folders); }
    MessageAnswer showMessage(const QString &text, MessageKind) override
    {
        messages << text;
        // With no scripted answer left, every message is answered Ok.
        if (answers.empty())
            return MessageAnswer::Ok;
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showReminder(const QString &text, const QString &, int) override { reminders << text; }
    void showResult(const QString &text) override { results << text; }
    std::unique_ptr<ProgressWindow_V> startProgress(const QString &title) override
    {
        // A failed start returns null and does not record the title.
        if (progressFails)
            return nullptr;
        progressTitles << title;
        // Each window starts a fresh count of positions, with the same cancel threshold.
        return std::make_unique<ScriptedProgress>(progressSteps, cancelProgressAfter);
    }
    void setBusy(bool) override {}
    std::optional<std::vector<bool>> selectTracks(const QString &prompt, ObjStore &,
                                                  const std::vector<Line *> &tracks) override
    {
        trackPrompts << prompt;
        // With no scripted ticks left, every track offered is ticked.
        if (trackTicks.empty())
            return std::vector<bool>(tracks.size(), true);
        return next(trackTicks);
    }
    std::optional<PhotoTimeShift_S> askPhotoTimeShift(const std::vector<CameraChoice_S> &offered) override
    {
        cameras = offered;
        return next(shifts);
    }
    std::optional<TimeTicks> askClockReading(const QString &, TimeTicks) override { return next(clockReadings); }
    bool confirmGpsWrite(const std::vector<GpsWritePlan_S> &plans, GpsPrecision) override
    {
        gpsWritePlan = plans;
        if (gpsWriteAnswers.empty())
            return true;
        const bool answer = gpsWriteAnswers.front();
        gpsWriteAnswers.pop_front();
        return answer;
    }
    void configureLogger() override {}
    void runProjectManager(ProjectDialogMode) override {}

private:
    // Takes the front answer out of its queue by swapping it into a local before popping. An empty
    // queue and a queued null both give null.
    template <class T>
    static std::optional<T> next(std::deque<std::optional<T>> &queue)
    {
        if (queue.empty())
            return std::nullopt;
        std::optional<T> value;
        value.swap(queue.front());
        queue.pop_front();
        return value;
    }
};

} // namespace pictrail
