/*
 * Wraps the few calls that differ between Windows and POSIX, choosing the variant at compile time.
 * WriteFileAtomically builds on two of these wrappers: the process id names its temporary file and
 * ReplaceFile moves that file over the target.
 */
#include "base/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace sim {

bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

unsigned CpuCount() {
    // The standard library returns 0 when it cannot tell, and callers get at least 1.
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

namespace {

bool ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    // Without this flag the move fails when the target already exists, whereas POSIX rename
    // replaces it.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

int ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error) {
    // The process id keeps two processes that write the same path from sharing one temporary file.
    const std::string temp = path + ".tmp" + std::to_string(ProcessId());
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        *error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    // fclose flushes what is still buffered, so a full disk may show only here; the file has to be
    // closed before it replaces the target.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || !ReplaceFile(temp, path)) {
        *error = path + ": cannot write: " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

std::string ExecutableDir() {
    char buf[4096];
#ifdef _WIN32
    const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf) return "";
    std::string path(buf, n);
    const auto cut = path.find_last_of("\\/");
#else
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    // readlink adds no terminating zero, so the string is built from the returned length.
    std::string path(buf, static_cast<size_t>(n));
    const auto cut = path.find_last_of('/');
#endif
    // Keeps the separator: "/opt/sim/lander" gives "/opt/sim/".
    return cut == std::string::npos ? "" : path.substr(0, cut + 1);
}

}  // namespace sim
