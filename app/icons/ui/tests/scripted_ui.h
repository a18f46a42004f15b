/*
 * Plays the user's side for tests from queues filled beforehand. Each file chooser call takes the
 * next scripted answer, each question records its text in messages and takes the next scripted
 * answer, and the save-file and folder choosers always return nothing, as if cancelled.
 */
#pragma once

// The user's side of the choosers and questions, played from a script.

#include "core/user_interaction.h"

#include <deque>

namespace pictrail {

class ScriptedUi final : public UserInteraction_V {
public:
    // Taken front first, one entry per chooseOpenFiles call; once the queue is empty, every
    // further call returns nullopt.
    std::deque<std::optional<QStringList>> openFiles;
    // Questions not scripted are answered with OK.
    std::deque<MessageAnswer> answers;
    QStringList messages;

    std::optional<QStringList> chooseOpenFiles(const QString &, const QString &, bool) override
    {
        if (openFiles.empty())
            return std::nullopt;
        std::optional<QStringList> files = openFiles.front();
        openFiles.pop_front();
        return files;
    }
    std::optional<QString> chooseSaveFile(const QString &, const QString &, bool) override { return std::nullopt; }
    std::optional<QString> chooseFolder(const QString &) override { return std::nullopt; }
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
};

} // namespace pictrail
