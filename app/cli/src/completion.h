#pragma once

#include <QStringList>

#include <functional>

namespace pictrail::cli {

// Where the candidates that depend on the machine come from.
struct CompletionSources_S {
    std::function<QStringList(const QString &workspace)> projects; // workspace empty: the options' workspace
    std::function<QStringList()> ports;
};
// The projects of the workspace and the serial ports of this machine.
CompletionSources_S SystemCompletionSources();

// What the shell may offer for the word being typed: the last of `words`, the words after the program's
// name (empty when a new word is begun). A line is a candidate that starts with the word typed, or asks
// the shell for names of the file system: "@files EXT..." for folders and files with one of those
// extensions (any case), "@dirs" for folders.
QStringList Completions(const QStringList &words, const CompletionSources_S &sources);

} // namespace pictrail::cli
