/*
 * Runs command lines as child processes, up to a fixed number at once, from a single loop on the
 * calling thread. Each round fills free slots, polls the report channels and the stop-signal
 * descriptor, collects bytes, then reaps or kills workers and passes their outcomes to the
 * callback. Outcomes therefore arrive in the order workers finish, told apart by job id. A stop
 * signal or a failed poll ends the running workers without a callback for them.
 */
#include "process/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "process/child_process.h"

extern char** environ;

namespace sim {

namespace {

// `exited` means the pid has been reaped, so it must not be waited for again. `status` is filled
// by the loop's own waitpid; for a worker killed at its deadline it stays 0, and `failure` tells
// the story instead.
struct Worker {
    size_t job = 0;
    pid_t pid = -1;
    int fd = -1;  // our end of its report channel; -1 once closed
    long long deadline = 0;
    std::string report;
    bool exited = false;
    int status = 0;
    std::string failure;  // set when we had to end it
    std::string kind;
};

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", s);
    return buf;
}

// Starts one worker: stdin and stdout on /dev/null, the report channel on
// fd 3, its own process group.
bool Start(const WorkerJob& job, size_t index, double wallSeconds, Worker* w, std::string* error) {
    int fds[2];
    if (pipe(fds) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    // Keeps our read end out of this worker and those started later. The write end stays
    // inheritable, as the worker needs it.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // The argument array needs writable pointers, so they point into this copy, which must stay
    // unchanged until the spawn returns.
    std::vector<std::string> args = job.argv;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // If the pipe already landed on the report descriptor it is in place, and the close below
    // would take the channel away from the worker.
    if (fds[1] != WORKER_REPORT_FD) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], WORKER_REPORT_FD);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 makes the worker the leader of a group numbered like its pid, which is what lets
    // kill(-pid) reach its descendants in that group.
    posix_spawnattr_setpgroup(&attr, 0);
    // Workers take stop signals at their default; we end them ourselves.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    // The error comes back as the return value, not in errno. The program is args[0] taken as a
    // path, without a PATH search, so argv must not be empty.
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // While we held a write end, the channel would never report end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        *error = std::string("cannot start worker: ") + std::strerror(rc);
        return false;
    }
    *w = Worker{};
    w->job = index;
    w->pid = pid;
    w->fd = fds[0];
    // Rounded up to whole milliseconds: 0.0004 s gives 1 ms, not an instant timeout.
    w->deadline = MonotonicMillis() + static_cast<long long>(std::ceil(wallSeconds * 1000.0));
    return true;
}

// The failure must be looked at first: a worker killed at its deadline still has status 0, and
// with half a report it would pass as a success.
WorkerOutcome Outcome(const Worker& w) {
    WorkerOutcome o;
    if (!w.failure.empty()) {
        o.cause = w.failure;
        o.kind = w.kind;
    } else if (WIFEXITED(w.status) && WEXITSTATUS(w.status) == 0 && !w.report.empty()) {
        o.reported = true;
        o.report = w.report;
    } else if (WIFEXITED(w.status) && WEXITSTATUS(w.status) == 0) {
        o.cause = "worker exited with status 0 without a report";
        o.kind = "no_report";
    } else if (WIFSIGNALED(w.status)) {
        o.cause = "worker was " + DescribeExit(w.status);
        o.kind = "signal";
    } else {
        o.cause = "worker " + DescribeExit(w.status) + " without a report";
        o.kind = "exit";
    }
    return o;
}

}  // namespace

// Job ids are indices into `jobs`, which is read by reference until the pool returns.
int RunWorkerPool(const std::vector<WorkerJob>& jobs, const WorkerPoolOptions& options,
                  const std::function<void(size_t, const WorkerOutcome&)>& onDone) {
    size_t next = 0;
    return RunWorkerPool(
        [&](WorkerJob* job, size_t* id) {
            if (next >= jobs.size()) return false;
            *job = jobs[next];
            *id = next++;
            return true;
        },
        options, onDone);
}

// Returns 0 once the jobs have run out and the workers are done, the signal number after a stop,
// or SIGTERM when poll fails.
int RunWorkerPool(const std::function<bool(WorkerJob*, size_t*)>& nextJob,
                  const WorkerPoolOptions& options,
                  const std::function<void(size_t, const WorkerOutcome&)>& onDone) {
    CatchStopSignals();
    AdoptOrphans();
    const unsigned slots = std::max(1u, options.workers);
    std::vector<Worker> running;
    bool more = true;  // nextJob may have more
    auto endAll = [&running]() {
        for (Worker& w : running) {
            if (w.fd >= 0) close(w.fd);
            if (!w.exited)
                KillAndReap(w.pid);
            else
                kill(-w.pid, SIGKILL);  // anything it left in its group
        }
        running.clear();
        EndOrphans();
    };

    while (more || !running.empty()) {
        if (const int s = StopSignalReceived()) {
            endAll();
            return s;
        }
        // A job that cannot start is reported at once and takes no slot, so the next job is tried
        // in the same round.
        while (running.size() < slots && more) {
            WorkerJob job;
            size_t id = 0;
            if (!(more = nextJob(&job, &id))) break;
            Worker w;
            std::string error;
            if (Start(job, id, options.wallSeconds, &w, &error)) {
                running.push_back(std::move(w));
            } else {
                WorkerOutcome o;
                o.cause = error;
                o.kind = "start";
                onDone(id, o);
            }
        }
        if (running.empty()) continue;
        if (options.tick) options.tick();

        std::vector<pollfd> fds;
        // Entry k names the worker behind fds[k]; the stop descriptor goes last and has no entry,
        // hence the k + 1 bound below.
        std::vector<size_t> owner;
        // A worker's channel need not close when it ends (a process it left
        // behind may hold it): its exit is looked for at least every 50 ms.
        long long wait = 50;
        const long long now = MonotonicMillis();
        for (size_t i = 0; i < running.size(); ++i) {
            const Worker& w = running[i];
            wait = std::min(wait, std::max(0LL, w.deadline - now));
            if (w.fd >= 0) {
                fds.push_back({w.fd, POLLIN, 0});
                owner.push_back(i);
            } else {
                wait = std::min(wait, 10LL);  // closed its channel: watch for the exit
            }
        }
        fds.push_back({StopSignalFd(), POLLIN, 0});
        if (poll(fds.data(), fds.size(), static_cast<int>(wait)) < 0 && errno != EINTR) {
            std::fprintf(stderr, "lander-sim: error: poll failed: %s\n", std::strerror(errno));
            endAll();
            return SIGTERM;
        }
        for (size_t k = 0; k + 1 < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w = running[owner[k]];
            char buf[65536];
            // One read per round: the descriptor still blocks, and a second read could hang on an
            // emptied pipe.
            const ssize_t n = read(w.fd, buf, sizeof buf);
            if (n > 0) {
                w.report.append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(w.fd);
                w.fd = -1;
            }
        }
        const long long after = MonotonicMillis();
        // Backwards, because erasing entry 1 of 4 shifts 2 and 3, which have already been looked
        // at.
        for (size_t i = running.size(); i-- > 0;) {
            Worker& w = running[i];
            // Asked before the deadline test, so a worker that has just finished is judged by its
            // status even if its time is up.
            if (!w.exited && waitpid(w.pid, &w.status, WNOHANG) == w.pid) w.exited = true;
            if (!w.exited && after >= w.deadline) {
                w.failure = "worker gave no report within the wall-clock limit of " +
                            Seconds(options.wallSeconds);
                w.kind = "time_limit";
                KillAndReap(w.pid);
                w.exited = true;
                if (w.fd >= 0) close(w.fd), w.fd = -1;
            }
            // Done once it has exited and its channel is drained; a channel
            // held open by something it left behind is not waited for.
            if (!w.exited) continue;
            if (w.fd >= 0) {
                // Read what is left without blocking.
                fcntl(w.fd, F_SETFL, fcntl(w.fd, F_GETFL) | O_NONBLOCK);
                char buf[65536];
                ssize_t n;
                while ((n = read(w.fd, buf, sizeof buf)) > 0)
                    w.report.append(buf, static_cast<size_t>(n));
                close(w.fd);
                w.fd = -1;
            }
            kill(-w.pid, SIGKILL);  // whatever else is left in its group
            const size_t job = w.job;
            // Taken before the erase, which leaves `w` no longer referring to this worker.
            const WorkerOutcome o = Outcome(w);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            // What the worker left behind outside its group has come to us.
            std::vector<pid_t> keep;
            // Running workers are our children too, so their pids are listed to tell them from
            // leftovers.
            for (const Worker& r : running) keep.push_back(r.pid);
            EndOrphans(keep);
            onDone(job, o);
        }
    }
    return 0;
}

}  // namespace sim
