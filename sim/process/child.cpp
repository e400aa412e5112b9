#include "process/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/fd_io.h"
#include "process/child_process.h"

extern char** environ;

namespace sim {

ChildProcess::ChildProcess(pid_t pid, UniqueFd result, UniqueFd watched, double limitSeconds,
                           WholeResultRule wholeResult)
    : pid_(pid),
      result_(std::move(result)),
      watched_(std::move(watched)),
      watching_(watched_.Valid()),
      limitSeconds_(limitSeconds),
      deadline_(MonotonicMillis() + static_cast<long long>(std::ceil(limitSeconds * 1000.0))),
      wholeResult_(wholeResult) {}

ChildProcess::~ChildProcess() { Reset(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this == &other) return *this;
    Reset();
    pid_ = std::exchange(other.pid_, -1);
    result_ = std::move(other.result_);
    watched_ = std::move(other.watched_);
    watching_ = other.watching_;
    wroteStdout_ = other.wroteStdout_;
    limitSeconds_ = other.limitSeconds_;
    deadline_ = other.deadline_;
    wholeResult_ = other.wholeResult_;
    received_ = std::move(other.received_);
    reaped_ = other.reaped_;
    status_ = other.status_;
    killedFor_ = other.killedFor_;
    return *this;
}

void ChildProcess::Reset() {
    if (Running()) KillAndReap(pid_);
    pid_ = -1;
    reaped_ = false;
    result_.Reset();
    watched_.Reset();
}

void ChildProcess::ReadResult() {
    if (result_.Valid() && ReadSome(result_.Get(), &received_) != ReadResult::Data) result_.Reset();
}

void ChildProcess::NoteWatched(bool bytes) {
    // Not read: a flight process looks at what waits in the pipe to tell
    // after which call it appeared. Once ready it is not watched again (it
    // stays ready); a full pipe stalls the child until its time limit.
    if (bytes) wroteStdout_ = true;
    watching_ = false;
}

void ChildProcess::LookAtWatched() {
    if (wroteStdout_ || !watched_.Valid()) return;
    pollfd left = {watched_.Get(), POLLIN, 0};
    wroteStdout_ = poll(&left, 1, 0) > 0 && (left.revents & POLLIN);
}

bool ChildProcess::ReapIfExited() {
    if (reaped_) return true;
    if (pid_ <= 0) return false;
    // Seen exited but not reaped yet, so its pid (and group id) cannot have
    // been reused when its group is killed.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != pid_)
        return false;
    kill(-pid_, SIGKILL);
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    // What it wrote before it ended is in the pipe; read without waiting
    // for an end that a left-behind process may hold back.
    if (result_.Valid()) ReadAvailable(result_.Get(), &received_);
    result_.Reset();
    return true;
}

void ChildProcess::Kill(const ChildEnding& reason) {
    killedFor_ = reason;
    if (reason.ending == Ending::TimeLimit) killedFor_.limitSeconds = limitSeconds_;
    if (Running()) KillAndReap(pid_);
    reaped_ = true;
    result_.Reset();
}

ChildEnding ChildProcess::Classify(bool reachedEnd) const {
    ChildEnding e = killedFor_;
    e.ending =
        ClassifyEnding(killedFor_.ending, status_, reachedEnd, HasWholeResult(), wroteStdout_);
    e.waitStatus = status_;
    if (e.ending == Ending::TimeLimit) e.limitSeconds = limitSeconds_;
    return e;
}

bool ForkChild(const std::function<void(int resultFd, int stdoutProbe)>& body, double limitSeconds,
               WholeResultRule wholeResult, ChildProcess* child, ChildEnding* failure) {
    UniqueFd resultRead, resultWrite, outRead, outWrite;
    if (!MakePipe(&resultRead, &resultWrite) || !MakePipe(&outRead, &outWrite)) {
        *failure = SetupFailed("pipe", errno);
        return false;
    }
    // Nothing buffered may be written twice, by both processes.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        *failure = SetupFailed("fork", errno);
        return false;
    }
    if (pid == 0) {
        setpgid(0, 0);
        if (!DieWithParent(parent)) _exit(125);
        ForgetStopSignals();
        resultRead.Reset();
        if (dup2(outWrite.Get(), STDOUT_FILENO) < 0) _exit(125);
        outWrite.Reset();
        // Unbuffered, so the host sees a write when it happens, at its step.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        body(resultWrite.Get(), outRead.Get());
        _exit(125);
    }
    setpgid(pid, pid);  // also from here, so the group exists before any kill
    *child =
        ChildProcess(pid, std::move(resultRead), std::move(outRead), limitSeconds, wholeResult);
    return true;
}

namespace {

// posix_spawn's two argument objects, destroyed with their owner.
class SpawnActions {
public:
    int Init() {
        const int rc = posix_spawn_file_actions_init(&actions_);
        live_ = rc == 0;
        return rc;
    }
    ~SpawnActions() {
        if (live_) posix_spawn_file_actions_destroy(&actions_);
    }
    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool live_ = false;
};

class SpawnAttributes {
public:
    int Init() {
        const int rc = posix_spawnattr_init(&attr_);
        live_ = rc == 0;
        return rc;
    }
    ~SpawnAttributes() {
        if (live_) posix_spawnattr_destroy(&attr_);
    }
    posix_spawnattr_t* Get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
    bool live_ = false;
};

// Each call's result, the first failure kept with the call's name.
struct SpawnCheck {
    ChildEnding* failure;
    bool ok = true;
    void operator()(int rc, const char* call) {
        if (ok && rc != 0) {
            *failure = SetupFailed(call, rc);
            ok = false;
        }
    }
};

}  // namespace

bool SpawnChild(const std::vector<std::string>& argv, int resultFd, double limitSeconds,
                WholeResultRule wholeResult, ChildProcess* child, ChildEnding* failure) {
    if (argv.empty()) {
        *failure = SetupFailed("posix_spawn", EINVAL);
        return false;
    }
    UniqueFd readEnd, writeEnd;
    if (!MakePipe(&readEnd, &writeEnd)) {
        *failure = SetupFailed("pipe", errno);
        return false;
    }
    if (writeEnd.Get() == resultFd) {
        // Already the number it must have, but close-on-exec: a copy
        // elsewhere is duplicated onto it in the child, which clears that.
        UniqueFd moved(fcntl(writeEnd.Get(), F_DUPFD_CLOEXEC, resultFd + 1));
        if (!moved.Valid()) {
            *failure = SetupFailed("fcntl", errno);
            return false;
        }
        writeEnd = std::move(moved);
    }
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    SpawnCheck check{failure};
    SpawnActions actions;
    SpawnAttributes attr;
    check(actions.Init(), "posix_spawn_file_actions_init");
    if (check.ok)
        check(
            posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0),
            "posix_spawn_file_actions_addopen");
    if (check.ok)
        check(posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, "/dev/null", O_WRONLY,
                                               0),
              "posix_spawn_file_actions_addopen");
    if (check.ok)
        check(posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), resultFd),
              "posix_spawn_file_actions_adddup2");
    if (check.ok) check(attr.Init(), "posix_spawnattr_init");
    if (check.ok) check(posix_spawnattr_setpgroup(attr.Get(), 0), "posix_spawnattr_setpgroup");
    // The child takes stop signals at their default; we end it ourselves.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
    if (check.ok)
        check(posix_spawnattr_setsigdefault(attr.Get(), &defaults),
              "posix_spawnattr_setsigdefault");
    if (check.ok)
        check(posix_spawnattr_setflags(attr.Get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF),
              "posix_spawnattr_setflags");
    if (!check.ok) return false;
    pid_t pid = -1;
    check(posix_spawn(&pid, args[0].c_str(), actions.Get(), attr.Get(), pointers.data(), environ),
          "posix_spawn");
    if (!check.ok) return false;
    *child = ChildProcess(pid, std::move(readEnd), UniqueFd(), limitSeconds, wholeResult);
    return true;
}

}  // namespace sim
