// Worker processes for batches (POSIX only): runs a list of jobs, each a
// command line for a worker, at most N at a time, each within a wall-clock
// limit. A worker reports on file descriptor 3, never on stdout (its stdout
// goes to /dev/null, so a noisy plug-in cannot garble a report); its stderr
// is shared with ours. Each worker leads its own process group, and the
// whole group is killed when the worker overruns its limit or a stop signal
// (SIGINT, SIGTERM, SIGHUP) arrives, so nothing is left running.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sim {

/// The report channel's file descriptor in a worker.
constexpr int WORKER_REPORT_FD = 3;

struct WorkerJob {
    std::vector<std::string> argv;  ///< argv[0] is the executable's path
    std::string label;              ///< names the job in error messages
};

struct WorkerOutcome {
    bool reported = false;  ///< exit status 0 and something on the report channel
    std::string report;     ///< what the worker wrote on fd 3
    std::string cause;      ///< when not reported: "worker was killed by signal 9 (Killed)", ...
    std::string kind;       ///< the cause in one word: time_limit, signal, exit, no_report, start
};

struct WorkerPoolOptions {
    unsigned workers = 1;
    double wallSeconds = 60;  ///< per job, from its start
    /// Called at least every 50 ms while jobs run (a progress clock).
    std::function<void()> tick;
};

/// Runs every job; `onDone(index, outcome)` is called once per job as it
/// finishes, in the order they finish. Returns 0, or the stop signal that
/// ended the run early (every worker is then ended and reaped, and jobs not
/// yet finished get no call).
int RunWorkerPool(const std::vector<WorkerJob>& jobs, const WorkerPoolOptions& options,
                  const std::function<void(size_t, const WorkerOutcome&)>& onDone);

/// The same with the jobs handed out one at a time, so a million of them
/// need no list: `next(&job, &id)` gives the next job and the id `onDone`
/// gets for it, or returns false when there are no more.
int RunWorkerPool(const std::function<bool(WorkerJob*, size_t*)>& next,
                  const WorkerPoolOptions& options,
                  const std::function<void(size_t, const WorkerOutcome&)>& onDone);

}  // namespace sim
