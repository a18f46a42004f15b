/*
 * Keeps a journal of one compact JSON object per line: an "original" record holds a file's tags
 * under its key, and a "written" record holds the size and modification time the program left that
 * file in. The constructor reads the journal once into m_entries. From then on the record methods
 * build their lines, add them in one flushed append, and keep m_entries in step with them. A key
 * gets an entry only from an "original" record, and a "written" record only updates an existing
 * entry.
 */
#include "photo_originals.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pictrail {

namespace {

// A journal past this size is not one this program wrote.
constexpr qint64 kLargestJournal = qint64{1} << 30;

// Compact output plus a newline keeps each record on exactly one line, which load reads back with
// readLine.
QByteArray line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

std::optional<FileState_S> FileStateOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    // Milliseconds since the epoch, the same integer the journal stores under "modified".
    return FileState_S{info.size(), info.lastModified().toMSecsSinceEpoch()};
}

PhotoOriginals::PhotoOriginals(QString journal) : m_journal(std::move(journal))
{
    // The journal is read only here, so later changes to the file on disk are not seen by this
    // object.
    load();
}

const PhotoOriginals::Entry *PhotoOriginals::find(const QString &fileKey) const
{
    const auto found = m_entries.constFind(fileKey);
    // Points into m_entries itself, not into a copy.
    return found == m_entries.cend() ? nullptr : &found.value();
}

void PhotoOriginals::load()
{
    QFile file(m_journal);
    // The size is checked before opening. A missing journal has size 0 and then fails to open,
    // which leaves no entries.
    if (m_journal.isEmpty() || file.size() > kLargestJournal || !file.open(QIODevice::ReadOnly))
        return;
    // A line cut short by a crash reads as nothing and is passed over.
    while (!file.atEnd()) {
        // A line that is not valid JSON gives an empty object, so its key is empty and the line is
        // skipped.
        const QJsonObject object = QJsonDocument::fromJson(file.readLine()).object();
        const QString key = object.value("file").toString();
        if (key.isEmpty())
            continue;
        if (object.contains("original")) {
            if (m_entries.contains(key))
                continue; // the first record is the original one
            // Tags that do not parse leave no entry, so any later "written" record for that key is
            // ignored as well.
            if (const std::optional<OriginalTags_S> tags = ParseOriginalTags(object.value("original").toString()))
                m_entries.insert(key, Entry{*tags, std::nullopt});
        } else if (const QJsonObject written = object.value("written").toObject(); !written.isEmpty()) {
            // A later "written" record overwrites an earlier one, so the last state in the journal
            // wins.
            const auto entry = m_entries.find(key);
            if (entry != m_entries.end())
                entry->lastWritten =
                    FileState_S{written.value("size").toInteger(-1), written.value("modified").toInteger(0)};
        }
    }
}

bool PhotoOriginals::append(const QByteArray &lines)
{
    if (m_journal.isEmpty())
        return false;
    if (lines.isEmpty())
        return true;
    const QByteArray name = QFile::encodeName(m_journal);
    // O_APPEND places each write at the end of the file, O_CREAT makes the journal on the first
    // record, and O_NOFOLLOW refuses a symlink as the last path component.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    bool ok = true;
    // Loops over short writes and retries on EINTR. A zero or failed write ends the loop with ok
    // false.
    while (ok && done < lines.size()) {
        const ssize_t put = ::write(fd, lines.constData() + done, static_cast<std::size_t>(lines.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        ok = put > 0;
        done += put > 0 ? put : 0;
    }
    // The data reaches the disk before true is returned, and a failing close also counts as
    // failure.
    ok = ok && ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool PhotoOriginals::recordBeforeWriting(const std::vector<std::pair<QString, QString>> &keysAndPaths)
{
    std::vector<std::pair<QString, OriginalTags_S>> keysAndTags;
    for (const auto &[key, path] : keysAndPaths) {
        if (m_entries.contains(key))
            continue;
        // A file whose tags cannot be read cannot be written either: its write fails on its own.
        if (std::optional<OriginalTags_S> tags = ReadOriginalTags(path))
            keysAndTags.emplace_back(key, std::move(*tags));
    }
    // If no tags were gathered this appends nothing and returns true, provided a journal path is
    // set.
    return recordOriginals(keysAndTags);
}

bool PhotoOriginals::recordOriginals(const std::vector<std::pair<QString, OriginalTags_S>> &keysAndTags)
{
    QByteArray lines;
    QHash<QString, Entry> recorded;
    for (const auto &[key, tags] : keysAndTags) {
        // `recorded` also drops a key repeated within one call, so its first tags win.
        if (m_entries.contains(key) || recorded.contains(key))
            continue;
        lines += line({{"file", key}, {"original", OriginalTagsText(tags)}});
        recorded.insert(key, Entry{tags, std::nullopt});
    }
    if (!append(lines))
        return false;
    // Entries are merged only after the append succeeded, so a failed append leaves m_entries
    // matching the journal.
    m_entries.insert(recorded);
    return true;
}

bool PhotoOriginals::recordWritten(const std::vector<std::pair<QString, QString>> &keysAndPaths)
{
    QByteArray lines;
    for (const auto &[key, path] : keysAndPaths) {
        const auto entry = m_entries.find(key);
        const std::optional<FileState_S> state = FileStateOf(path);
        // A key with no original entry, or whose file is gone, gets no record.
        if (entry == m_entries.end() || !state)
            continue;
        entry->lastWritten = state;
        lines += line({{"file", key},
                       {"written", QJsonObject{{"size", static_cast<qint64>(state->size)},
                                               {"modified", static_cast<qint64>(state->modifiedMs)}}}});
    }
    return append(lines);
}

} // namespace pictrail
