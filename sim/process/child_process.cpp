/*
 * Turns stop signals into bytes on a pipe, ends processes together with their groups, and finds
 * left-behind children through /proc. CatchStopSignals makes the pipe and then installs the
 * handler, which records the first signal and writes a byte, so a poll on the read end wakes and
 * the number can be asked for afterwards. On Linux, AdoptOrphans has to run before the orphans
 * appear, because EndOrphans only finds processes whose parent is this one. KillAndReap does the
 * actual ending and blocks until the process is gone.
 */
#include "process/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

int g_stopPipe[2] = {-1, -1};
volatile sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) {
    if (g_stopSignal == 0) g_stopSignal = signal;
    // The handler can interrupt code that is about to look at errno, and write may change it.
    const int saved = errno;
    const char byte = 1;
    if (write(g_stopPipe[1], &byte, 1) < 0) {
        // The pipe is full: a byte is already waiting, which is all it takes.
    }
    errno = saved;
}

}  // namespace

void CatchStopSignals() {
    // A valid read end means an earlier call got this far; a second pipe would leave pollers
    // holding the old descriptor.
    if (g_stopPipe[0] >= 0) return;
    if (pipe(g_stopPipe) != 0) return;
    for (int fd : g_stopPipe) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        // Non-blocking, or a full pipe would hang the handler inside write.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Installed last, so the handler finds a pipe that is ready to be written to.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

int StopSignalFd() { return g_stopPipe[0]; }
int StopSignalReceived() { return g_stopSignal; }

void DieOfStopSignal(int signal) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
    // Reached only if raise returns, for instance while the signal is blocked; SIGINT (2) then
    // gives status 130.
    _exit(128 + signal);
}

bool DieWithParent(pid_t expectedParent) {
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    // Checked after prctl: a parent that died before that call triggers no signal, but the parent
    // pid has changed by then.
    return getppid() == expectedParent;
}

void AdoptOrphans() {
#ifdef __linux__
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
}

void EndOrphans(const std::vector<pid_t>& keep) {
#ifdef __linux__
    // Our children are the processes whose parent is us: /proc/PID/stat,
    // the field after the state (the name before it may hold spaces, so
    // read from the last ')').
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (!proc) return;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Names that are not wholly a number, such as "self", are not processes.
        if (pid <= 0 || *end != '\0') continue;
        if (std::find(keep.begin(), keep.end(), static_cast<pid_t>(pid)) != keep.end()) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        std::FILE* f = std::fopen(path, "r");
        if (!f) continue;
        char text[512];
        const size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        text[n] = '\0';
        const char* close = std::strrchr(text, ')');
        char state;
        long parent;
        // For "42 (a) b) S 17 ..." the text after the last ')' is " S 17 ...", so the parent is
        // 17.
        if (close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
            KillAndReap(static_cast<pid_t>(pid));
    }
    closedir(proc);
#else
    (void)keep;
#endif
}

std::string DescribeExit(int status) {
    if (WIFSIGNALED(status)) {
        const int s = WTERMSIG(status);
        const char* name = strsignal(s);
        return "killed by signal " + std::to_string(s) +
               (name ? " (" + std::string(name) + ")" : "");
    }
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    return "ended with wait status " + std::to_string(status);
}

void KillAndReap(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);  // in case it never got to lead its own group
    int status;
    // Waiting is retried only when a signal interrupts it; another error, such as no such child,
    // ends the loop.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

long long MonotonicMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace sim
