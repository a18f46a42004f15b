/*
 * Helpers for tests: finding the source tree and build programs, whole-file reads and writes,
 * comparison with golden files, a probe of the AVX register state, and guards that remove a
 * temporary folder or restore the working folder or C locale when they go out of scope. On a
 * mismatch, the golden check writes the output beside the golden file and prints a diff through
 * the shell.
 */
#include "testsupport/testsupport.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <stdexcept>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#  include <cpuid.h>
#endif

namespace pictrail::testing {

namespace fs = std::filesystem;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {
// XGETBV with ECX = 1 returns the in-use bitmap. The target attribute lets the builtin compile
// without enabling XSAVE for the whole file, and callers must check the CPUID bits first.
__attribute__((target("xsave"))) unsigned long long registerStatesInUse()
{
    return __builtin_ia32_xgetbv(1);
}
} // namespace

std::optional<bool> upperVectorHalvesInUse()
{
    // XGETBV 1 tells which state components are in use (XINUSE); bit 2 is the upper halves of the AVX
    // registers.
    // XGETBV needs the system to have enabled XSAVE (OSXSAVE) and, with 1, the processor to know XINUSE.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Bit 27 of leaf 1 ECX is the OSXSAVE bit; without it XGETBV would fault.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & (1u << 27)) == 0)
        return std::nullopt;
    // Leaf 0xD, sub-leaf 1, EAX bit 2 reports support for XGETBV with ECX = 1.
    if (__get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx) == 0 || (eax & (1u << 2)) == 0)
        return std::nullopt;
    return (registerStatesInUse() & (1u << 2)) != 0;
}
#else
std::optional<bool> upperVectorHalvesInUse()
{
    return std::nullopt;
}
#endif

fs::path sourceDir()
{
    // An empty variable counts as unset.
    if (const char *dir = std::getenv("PICTRAIL_SOURCE_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    return PICTRAIL_SOURCE_DIR_FALLBACK;
}

std::string programPath(const char *name)
{
    std::error_code error;
    // Reading /proc/self/exe only works where procfs exists; on any error the bare name is
    // returned.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string(name) : (self.parent_path() / name).string();
}

std::vector<std::uint8_t> readBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The flush result also carries earlier failures of the open and the write, so one check
    // covers all three.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

void writeBytes(const fs::path &path, const std::string &bytes)
{
    writeBytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

bool matchesGolden(const std::vector<std::uint8_t> &actual, const fs::path &golden)
{
    std::vector<std::uint8_t> expected;
    if (fs::exists(golden))
        expected = readBytes(golden);
    // A missing golden file counts as a mismatch even when the output is empty, so a new test
    // fails and leaves its output as the .actual file.
    if (actual == expected && fs::exists(golden))
        return true;
    fs::path actualPath = golden;
    actualPath += ".actual";
    writeBytes(actualPath, actual);
    std::cerr << "output differs from " << golden << "; actual output written to " << actualPath << "\n";
    // Both paths are quoted for the shell, and the diff is cut to 40 lines.
    const std::string command = "diff -u --text '" + golden.string() + "' '" + actualPath.string() + "' | head -40";
    // Buffered stdout goes out first so that earlier output appears before the diff's.
    std::fflush(stdout);
    if (std::system(command.c_str()) != 0)
        std::cerr << "(diff could not be shown)\n";
    return false;
}

bool matchesGoldenFile(const fs::path &actualFile, const fs::path &golden)
{
    if (!fs::exists(actualFile)) {
        std::cerr << "expected output file " << actualFile << " was not written\n";
        return false;
    }
    return matchesGolden(readBytes(actualFile), golden);
}

TempDir::TempDir()
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    // create_directory returns false when the name already exists, so a clash just tries another
    // random name, up to 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("pictrail-test-" + std::to_string(random()));
        if (fs::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Errors are ignored because a destructor must not throw.
    fs::remove_all(m_path, ignored);
}

// The previous folder is taken before switching, so the destructor can go back to it.
ScopedWorkingDir::ScopedWorkingDir(const fs::path &dir) : m_previous(fs::current_path())
{
    fs::current_path(dir);
}

ScopedWorkingDir::~ScopedWorkingDir()
{
    std::error_code ignored;
    fs::current_path(m_previous, ignored);
}

ScopedCLocale::ScopedCLocale(const char *name)
{
    // The name is copied because a later setlocale call may overwrite the returned string; a null
    // result falls back to "C".
    const char *current = std::setlocale(LC_ALL, nullptr);
    m_previous = current != nullptr ? current : "C";
    m_active = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedCLocale::~ScopedCLocale()
{
    // Runs even when the requested locale did not exist, in which case it just sets the unchanged
    // locale again.
    std::setlocale(LC_ALL, m_previous.c_str());
}

} // namespace pictrail::testing
