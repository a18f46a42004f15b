#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pictrail::testing {

// The source tree, for test data (set by CTest; falls back to the compiled-in path).
std::filesystem::path sourceDir();

// A program of the build beside the running test program (every executable goes to the build's bin
// folder); the path is found at run time, so that the tests' objects stay alike in every build folder.
std::string programPath(const char *name);

std::vector<std::uint8_t> readBytes(const std::filesystem::path &path);
void writeBytes(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes);
void writeBytes(const std::filesystem::path &path, const std::string &bytes);

// Compares output with its golden file. On a mismatch the output is written beside the
// golden file as "<name>.actual", a diff is printed, and the failure names both.
// Use as EXPECT_TRUE(matchesGolden(...)).
bool matchesGolden(const std::vector<std::uint8_t> &actual, const std::filesystem::path &golden);
bool matchesGoldenFile(const std::filesystem::path &actualFile, const std::filesystem::path &golden);

// Whether the upper halves of this thread's AVX registers are marked in use, where the processor tells
// (nullopt elsewhere): code compiled for SSE runs many times slower while they are.
std::optional<bool> upperVectorHalvesInUse();

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Makes `dir` the working folder for its lifetime.
class ScopedWorkingDir {
public:
    explicit ScopedWorkingDir(const std::filesystem::path &dir);
    ~ScopedWorkingDir();
    ScopedWorkingDir(const ScopedWorkingDir &) = delete;
    ScopedWorkingDir &operator=(const ScopedWorkingDir &) = delete;

private:
    std::filesystem::path m_previous;
};

// Switches the C library's LC_ALL for its lifetime; `active()` tells whether the locale exists.
class ScopedCLocale {
public:
    explicit ScopedCLocale(const char *name);
    ~ScopedCLocale();
    ScopedCLocale(const ScopedCLocale &) = delete;
    ScopedCLocale &operator=(const ScopedCLocale &) = delete;
    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

} // namespace pictrail::testing
