// Running lander-sim as a user would, for the tests of hostile plug-ins and
// hostile input: a temporary folder of its own per test, the exit status,
// stdout and stderr of a run, its duration, and a check that the run left
// no process behind (this test process becomes the "subreaper" of whatever
// lander-sim starts, so an orphan would become its child).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace sim::test {

using sim_test::ReadFile;
using sim_test::TempDir;

inline bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

struct SimRun {
    int status = -1;  ///< exit status, or 128 + signal
    std::string out, err;
    double seconds = 0;
    std::vector<std::string> ErrLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

/// From now on an orphan among this process's descendants becomes its
/// child, so LeftoverProcesses can find it.
inline void AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

/// Starts lander-sim with `args`, stdout and stderr into files in `dir`.
inline pid_t StartSim(const std::vector<std::string>& args, const TempDir& dir) {
    AdoptOrphans();
    const std::string out = dir / ".stdout", err = dir / ".stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        // In a sanitizer build AddressSanitizer would take a plug-in's
        // SIGSEGV for its own and exit 1; the host is to see the signal.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options =
            std::string(asan ? asan : "") + (asan ? ":" : "") + "handle_segv=0:handle_sigbus=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        dup2(o, 1);
        dup2(e, 2);
        dup2(in, 0);
        std::vector<std::string> copy = args;
        copy.insert(copy.begin(), LANDER_SIM_PATH);
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(LANDER_SIM_PATH, argv.data());
        _exit(127);
    }
    return pid;
}

inline SimRun FinishSim(pid_t pid, const TempDir& dir,
                        std::chrono::steady_clock::time_point started) {
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    SimRun r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.out = ReadFile(dir / ".stdout");
    r.err = ReadFile(dir / ".stderr");
    return r;
}

inline SimRun Sim(const std::vector<std::string>& args, const TempDir& dir) {
    const auto started = std::chrono::steady_clock::now();
    return FinishSim(StartSim(args, dir), dir, started);
}

/// Processes left over from the runs of this test: orphans re-parented to
/// this process. A dying one gets a second to go; whatever still runs then
/// is counted and killed.
inline int LeftoverProcesses() {
    int alive = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        int status;
        const pid_t p = waitpid(-1, &status, WNOHANG);
        if (p > 0) continue;  // one that had ended
        if (p < 0) return 0;  // no children at all
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running: count them by /proc, kill them.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state;
        int ppid;
        rest >> state >> ppid;
        if (ppid == getpid()) {
            ++alive;
            kill(std::stoi(name), SIGKILL);
        }
    }
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return alive;
}

}  // namespace sim::test
