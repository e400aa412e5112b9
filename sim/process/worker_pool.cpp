#include "process/worker_pool.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "process/child.h"
#include "process/child_process.h"
#include "process/supervisor.h"

namespace sim {

namespace {

bool ReportGiven(const std::string& received) { return !received.empty(); }

WorkerOutcome Outcome(const ChildEnding& ending, const std::string& received) {
    WorkerOutcome o;
    o.ending = ending;
    o.reported = ending.ending == Ending::Completed;
    if (o.reported) {
        o.report = received;
    } else {
        o.cause = WorkerCause(ending);
        o.kind = WorkerEndingWord(ending.ending);
    }
    return o;
}

}  // namespace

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

int RunWorkerPool(const std::function<bool(WorkerJob*, size_t*)>& nextJob,
                  const WorkerPoolOptions& options,
                  const std::function<void(size_t, const WorkerOutcome&)>& onDone) {
    CatchStopSignals();
    AdoptOrphans();
    const unsigned slots = std::max(1u, options.workers);
    Supervisor running;
    bool more = true;  // nextJob may have more
    auto endAll = [&running]() {
        running.EndAll(ChildEnding{});
        EndOrphans();
    };

    while (more || !running.Empty()) {
        if (const int s = StopSignalReceived()) {
            endAll();
            return s;
        }
        while (running.Size() < slots && more) {
            WorkerJob job;
            size_t id = 0;
            if (!(more = nextJob(&job, &id))) break;
            ChildProcess worker;
            ChildEnding failure;
            if (SpawnChild(job.argv, WORKER_REPORT_FD, options.wallSeconds, ReportGiven, &worker,
                           &failure))
                running.Add(id, std::move(worker));
            else
                onDone(id, Outcome(failure, ""));
        }
        if (running.Empty()) continue;
        if (options.tick) options.tick();

        Supervisor::Round round = running.Wait(50);
        if (round.pollError) {
            std::fprintf(stderr, "lander-sim: error: poll failed: %s\n",
                         std::strerror(round.pollError));
            endAll();
            return SIGTERM;
        }
        for (Supervisor::Finished& done : round.finished) {
            const WorkerOutcome o = Outcome(done.child.Classify(true), done.child.Received());
            // What the worker left behind outside its group has come to us.
            EndOrphans(running.Pids());
            onDone(done.id, o);
        }
    }
    return 0;
}

}  // namespace sim
