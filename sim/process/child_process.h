// Process control shared by the isolated single flight and the batch's
// worker pool (POSIX only): stop signals turned into something a poll loop
// can wait on, a description of how a child ended, and a process group that
// can be ended as a whole.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sim {

/// Catches SIGINT, SIGTERM and SIGHUP from now on: instead of ending this
/// process at once they make StopSignalFd() readable, so the caller can end
/// its children first. Safe to call more than once.
void CatchStopSignals();
/// Readable once a stop signal has arrived; -1 before CatchStopSignals().
int StopSignalFd();
/// The first stop signal received, or 0.
int StopSignalReceived();
/// Ends this process the way the stop signal would have: default action, re-raised.
[[noreturn]] void DieOfStopSignal(int signal);

/// Makes this process die with SIGKILL when its parent dies (Linux; elsewhere
/// nothing), so no child outlives the host that started it. Returns false if
/// the parent is already gone.
bool DieWithParent(pid_t expectedParent);

/// Makes this process the reaper of its descendants' orphans (Linux; else
/// nothing): a process that a plug-in started and left behind, even in a
/// session of its own, becomes a child of this one, for EndOrphans.
void AdoptOrphans();
/// Kills and reaps every child of this process except those in `keep`: the
/// orphans AdoptOrphans brought in, once their own parents are gone.
void EndOrphans(const std::vector<pid_t>& keep = {});

/// "killed by signal 11 (Segmentation fault)", "exited with status 3", from
/// a waitpid status.
std::string DescribeExit(int status);

/// Kills the process group led by `pid` with SIGKILL and reaps `pid`.
void KillAndReap(pid_t pid);

/// Milliseconds on a monotonic clock.
long long MonotonicMillis();

}  // namespace sim
