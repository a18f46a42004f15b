#pragma once

#include <QString>

namespace pictrail {

// An advisory lock on a file, held for the object's lifetime. Running copies of the program
// use it to tell which files another copy is using (its open project database, its command
// log). Only cooperating processes see it.
class FileLock_C {
public:
    FileLock_C() = default;
    ~FileLock_C();
    FileLock_C(const FileLock_C &) = delete;
    FileLock_C &operator=(const FileLock_C &) = delete;
    FileLock_C(FileLock_C &&other) noexcept;
    FileLock_C &operator=(FileLock_C &&other) noexcept;

    // Takes the lock without waiting; false when the file is missing or someone holds it.
    bool tryLock(const QString &path);
    void unlock();
    bool isLocked() const { return m_handle >= 0; }

    // True when another holder keeps the file locked right now.
    static bool isHeldElsewhere(const QString &path);

private:
    int m_handle = -1;
};

// True when a working folder was left by a run that ended: nobody holds its `lockFile`, and the folder is
// older than a minute (one that is just being made may not hold its lock yet).
bool IsAbandonedFolder(const QString &folder, const QString &lockFile);

} // namespace pictrail
