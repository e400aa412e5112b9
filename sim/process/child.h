// A child process that we started and own (POSIX only): its pid, which
// also names the process group it leads, our end of its result channel,
// optionally a pipe we only watch for bytes (its stdout), and its deadline.
// What arrives on the channel is collected here; the supervision loop
// (supervisor.h) reaps it and decides its ending. Destroyed before it was
// reaped, it kills its whole process group and reaps it, so no path out of
// a caller leaves a process behind.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "process/ending.h"

namespace sim {

/// Whether what a child sent on its result channel is its whole result.
using WholeResultRule = bool (*)(const std::string& received);

class ChildProcess {
public:
    ChildProcess() = default;
    /// Owns `pid` (the leader of its own process group) and our ends of its
    /// pipes; `limitSeconds` from now is its deadline.
    ChildProcess(pid_t pid, UniqueFd result, UniqueFd watched, double limitSeconds,
                 WholeResultRule wholeResult);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0 && !reaped_; }
    long long Deadline() const { return deadline_; }
    const std::string& Received() const { return received_; }
    bool HasWholeResult() const { return wholeResult_ && wholeResult_(received_); }

    // For the supervision loop.
    int ResultFd() const { return result_.Get(); }  ///< -1 once its end was read
    int WatchedFd() const { return watching_ ? watched_.Get() : -1; }
    /// Reads what the result channel holds now; closes it at its end.
    void ReadResult();
    /// The watched pipe was ready: bytes on it mean the child wrote there.
    void NoteWatched(bool bytes);
    /// Reaps the child if it has exited: its process group is killed first
    /// (whatever it left there), then it is reaped, and what is left on the
    /// channel is read without waiting. True once it is reaped.
    bool ReapIfExited();
    /// Kills the child's process group for `reason`, reaps it and closes
    /// its channel unread.
    void Kill(const ChildEnding& reason);
    /// Looks once more, without waiting, whether bytes wait on the watched
    /// pipe (output after the last look).
    void LookAtWatched();

    /// Its ending, once reaped. `reachedEnd`: it got past its last step.
    ChildEnding Classify(bool reachedEnd) const;

private:
    void Reset();

    pid_t pid_ = -1;
    UniqueFd result_, watched_;
    bool watching_ = false;
    bool wroteStdout_ = false;
    double limitSeconds_ = 0;
    long long deadline_ = 0;
    WholeResultRule wholeResult_ = nullptr;
    std::string received_;
    bool reaped_ = false;
    int status_ = 0;
    ChildEnding killedFor_;  // Completed: not killed
};

/// Forks a child that leads its own process group, dies with this process
/// and takes stop signals at their default. Its stdout is a pipe that we
/// watch but do not read; the child runs `body(resultFd, stdoutProbe)`
/// (the write end of its result channel and the read end of its stdout
/// pipe, for it to look at) and must not return. False and a set-up
/// failure when it cannot be started.
bool ForkChild(const std::function<void(int resultFd, int stdoutProbe)>& body, double limitSeconds,
               WholeResultRule wholeResult, ChildProcess* child, ChildEnding* failure);

/// Starts `argv` (argv[0] the executable's path) in its own process group,
/// stdin and stdout on /dev/null, stderr shared with ours, the write end
/// of its result channel on descriptor `resultFd`, stop signals and SIGPIPE
/// at their default. False and a set-up failure when it cannot be started.
bool SpawnChild(const std::vector<std::string>& argv, int resultFd, double limitSeconds,
                WholeResultRule wholeResult, ChildProcess* child, ChildEnding* failure);

}  // namespace sim
