#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pictrail {

// Plain: an OK button and no icon.
enum class MessageKind { Error, Warning, Information, Plain, QuestionYesNo, QuestionOkCancel, QuestionYesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// What the program asks of its user, in a form the desktop windows, the terminal front end
// and the tests each provide. File filters come in the "Text|*.a;*.b|Text|*.c||" form.
class UserInteraction_V {
public:
    virtual ~UserInteraction_V() = default;

    // Paths chosen, or none when the user cancelled.
    virtual std::optional<QStringList> chooseOpenFiles(const QString &filter, const QString &defaultExtension,
                                                       bool multiSelect) = 0;
    virtual std::optional<QString> chooseSaveFile(const QString &filter, const QString &defaultExtension,
                                                  bool promptOverwrite) = 0;
    virtual std::optional<QString> chooseFolder(const QString &startFolder) = 0;

    virtual MessageAnswer showMessage(const QString &text, MessageKind kind) = 0;
    // A notice that closes itself after `seconds`.
    virtual void showReminder(const QString &text, const QString &caption, int seconds) = 0;
};

} // namespace pictrail
