/*
 * Implements DocumentUi_V from scripted answers, so dialog tests run without real message boxes or
 * file choosers. Each chooser call takes the next entry of its own queue, and an empty queue or a
 * nullopt entry acts as the user cancelling. showMessage records every text in messages, for tests
 * to compare in order, and pops the next answer. The remaining calls give nothing: no folder,
 * progress window, track selection or time shift.
 */
#pragma once

// The user's side of the document's questions and choosers, played from a script.

#include "document/document_ui.h"

#include <deque>

namespace pictrail {

class ScriptedUi final : public DocumentUi_V {
public:
    // One entry per chooseOpenFiles call, in call order.
    std::deque<std::optional<QStringList>> openFiles;
    std::deque<std::optional<QString>> saveFiles;
    // Questions not scripted are answered with OK.
    std::deque<MessageAnswer> answers;
    QStringList messages;

    std::optional<QStringList> chooseOpenFiles(const QString &, const QString &, bool) override
    {
        return next(openFiles);
    }
    std::optional<QString> chooseSaveFile(const QString &, const QString &, bool) override { return next(saveFiles); }
    std::optional<QString> chooseFolder(const QString &) override { return std::nullopt; }
    // The message kind is ignored; only the text is recorded.
    MessageAnswer showMessage(const QString &text, MessageKind) override
    {
        messages << text;
        if (answers.empty())
            return MessageAnswer::Ok;
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showReminder(const QString &, const QString &, int) override {}
    std::unique_ptr<ProgressWindow_V> startProgress(const QString &) override { return nullptr; }
    void setBusy(bool) override {}
    std::optional<std::vector<bool>> selectTracks(const QString &, ObjStore &, const std::vector<Line *> &) override
    {
        return std::nullopt;
    }
    std::optional<PhotoTimeShift_S> askPhotoTimeShift() override { return std::nullopt; }
    void configureLogger() override {}
    void runProjectManager(ProjectDialogMode) override {}

private:
    template <class T>
    static std::optional<T> next(std::deque<std::optional<T>> &queue)
    {
        if (queue.empty())
            return std::nullopt;
        // The front is copied out before popping, since pop_front destroys it.
        std::optional<T> value = queue.front();
        queue.pop_front();
        return value;
    }
};

} // namespace pictrail
