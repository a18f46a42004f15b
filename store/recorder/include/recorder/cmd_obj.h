#pragma once

#include "core/file_lock.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace pictrail {

// A command object whose operations are written, one source line each, into the command
// log of this run: the text of a function that repeats the run's operations in order.
class cmdObj_V {
public:
    // Opens "cmd.log" in `folder`, or "cmd.log0", "cmd.log1", ... when another running copy
    // holds it, and writes the head. A log that cannot be written is given up silently.
    explicit cmdObj_V(const QString &folder);
    // Writes the tail and closes the log.
    virtual ~cmdObj_V();
    cmdObj_V(const cmdObj_V &) = delete;
    cmdObj_V &operator=(const cmdObj_V &) = delete;

    QString logPath() const;

protected:
    // Appends one line: `pattern` with "%d" replaced by the next command number and each
    // "%s" by the next of `arguments`.
    void logCommand(const char *pattern, const QStringList &arguments);

private:
    void write(const QString &text);

    std::unique_ptr<QFile> m_log;
    FileLock_C m_lock;
};

// The running number of logged commands (process-wide, from 0): the next one takes it.
int NextCommandNumber();
int CurrentCommandNumber();

} // namespace pictrail
