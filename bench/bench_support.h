#pragma once

// What the benchmarks share: paths for Qt and the shell, and timing a piece of work.

#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace pictrail::bench {

inline QString qPath(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// A path in single quotes for a shell command. Appending, not operator+ with a literal first:
// GCC 12 at -O3 warns wrongly about the latter.
inline std::string quoted(const std::filesystem::path &path)
{
    std::string text = "'";
    text += path.string();
    text += '\'';
    return text;
}

// The wall-clock seconds `work` took; whether it succeeded goes to `ok` when given.
inline double secondsOf(const std::function<bool()> &work, bool *ok = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    const bool done = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (ok != nullptr)
        *ok = done;
    return seconds;
}

} // namespace pictrail::bench
