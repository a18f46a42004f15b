#pragma once

// The tags each photo file had before this program first wrote into it, kept in a journal beside the
// project: written and flushed before the photo is touched, so that it survives a crash and a project
// that is closed without saving. The last state this program left each file in is kept with it, so that a
// file another program changed since is never put back.

#include "imaging/original_tags.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pictrail {

// A file's size and time of its last change, as this program left it.
struct FileState_S {
    std::int64_t size = -1;
    std::int64_t modifiedMs = 0;

    bool operator==(const FileState_S &) const = default;
};

// The state of the file at `path` now; none when it is not a readable regular file.
std::optional<FileState_S> FileStateOf(const QString &path);

class PhotoOriginals {
public:
    struct Entry {
        OriginalTags_S tags;
        std::optional<FileState_S> lastWritten; // none: the write after the record did not finish
    };

    // The journal file; an empty path keeps no journal (nothing can be recorded).
    explicit PhotoOriginals(QString journal = {});

    const QString &journal() const { return m_journal; }
    // The entry of a photo file by its key (the path that leads to the file itself); none when it was never
    // written by this program.
    const Entry *find(const QString &fileKey) const;

    // Records the tags of each file that has no entry yet, in one flushed append; false when the journal
    // could not be written (nothing may then be written into those photos). A file whose tags cannot be read
    // is passed over.
    bool recordBeforeWriting(const std::vector<std::pair<QString, QString>> &keysAndPaths);
    // The same for tags already read (by the write about to change the files).
    bool recordOriginals(const std::vector<std::pair<QString, OriginalTags_S>> &keysAndTags);
    // Notes the state this program just left the files in (one flushed append).
    bool recordWritten(const std::vector<std::pair<QString, QString>> &keysAndPaths);

private:
    void load();
    bool append(const QByteArray &lines);

    QString m_journal;
    QHash<QString, Entry> m_entries;
};

} // namespace pictrail
