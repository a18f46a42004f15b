#pragma once

#include "core/file_lock.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace pictrail {

// The read-only data shipped with the program (icons, page scripts, templates...):
// $PICTRAIL_DATA_DIR when set, else "share/pictrail" beside the program's "bin" folder.
QString ShippedDataDir();
// Empty when that folder holds the program's data; otherwise the one message that names the folder missing
// or unreadable and says how to mend it. In English only: the translations live in that very folder.
QString ShippedDataProblem();

// Where the program keeps what it writes for its user (working copies, templates, the
// command log, the system icon pool): $PICTRAIL_USER_DATA_DIR when set, else the system's
// per-user application data folder. Created when missing.
QString UserDataDir();

// The user's documents folder (for the default workspace).
QString DocumentsDir();

// A folder of this run for its temporary files, in the user's data folder ("tmp/run-XXXXXX") rather
// than the system's shared one, held by a lock while the program runs and removed when the object goes.
// TMPDIR points at it, so every temporary file of the run lands there, Qt's included. The folders of
// runs that died are removed when the next one starts.
class RunTempFolder {
public:
    RunTempFolder();
    ~RunTempFolder();
    RunTempFolder(const RunTempFolder &) = delete;
    RunTempFolder &operator=(const RunTempFolder &) = delete;

    // Empty when the folder could not be made (the system's temporary folder serves then).
    QString path() const;

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    FileLock_C m_lock;
};

} // namespace pictrail
