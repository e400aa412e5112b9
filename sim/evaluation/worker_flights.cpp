#include "evaluation/worker_flights.h"

#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "base/text_safety.h"
#include "evaluation/batch_record.h"
#include "evaluation/evaluation.h"
#include "evaluation/flight_record.h"
#include "evaluation/run_outputs.h"
#include "process/child_process.h"
#include "process/worker_pool.h"

namespace sim {

using nlohmann::json;

namespace {

std::string SelfPath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// What a worker's outcome says: its report, or {"error", "cause", "step"}
// when it gave none (the worker itself reports a flight the plug-in broke
// the same way).
json WorkerReport(const WorkerOutcome& outcome) {
    if (!outcome.reported) return ErrorReportJson(outcome.cause, outcome.kind);
    json report;
    try {
        report = json::parse(outcome.report);
    } catch (const json::exception&) {
        report = nullptr;
    }
    if (!report.is_object())
        report = ErrorReportJson("the worker's report is not a JSON object",
                                 ErrorCauseName(ErrorCause::NoReport));
    return report;
}

}  // namespace

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the flights `next` hands out on the worker pool, each worker within
// the flight's wall-clock limit (plus a margin for starting and ending), and
// calls `done` with each report as it arrives and `tick` while it waits.
// Returns 0, or the stop signal that ended the run (every worker is ended by
// then).
void EndStoppedRun(const char* command, int signal, const char* done, bool kept,
                   const std::string& recordsPath) {
    std::cerr << "lander-sim: " << command << " stopped by signal " << signal
              << "; every worker ended"
              << (kept ? std::string("; the ") + done + " it finished are in " +
                             EscapeControls(recordsPath) + ", and --resume completes the run"
                       : "")
              << "\n";
    DieOfStopSignal(signal);
}

int FlyOnWorkers(unsigned workers, double wallLimit, const std::function<bool(FlightJob*)>& next,
                 const std::function<void(uint64_t, json)>& done,
                 const std::function<void()>& tick) {
    const std::string self = SelfPath();
    if (self.empty()) {
        Fail("cannot find this executable to start workers");
        return SIGTERM;
    }
    WorkerPoolOptions pool;
    pool.workers = workers;
    pool.wallSeconds = wallLimit + 10.0;  // the worker enforces wallLimit itself, naming the step
    pool.tick = tick;
    return RunWorkerPool(
        [&](WorkerJob* job, size_t* id) {
            FlightJob flight;
            if (!next(&flight)) return false;
            job->argv = {self};
            job->argv.insert(job->argv.end(), flight.args.begin(), flight.args.end());
            job->label = "flight " + std::to_string(flight.id);
            *id = static_cast<size_t>(flight.id);
            return true;
        },
        pool, [&](size_t id, const WorkerOutcome& outcome) { done(id, WorkerReport(outcome)); });
}

// The record of a finished flight of `job` by `plugin`. Its key names the
// scenario the worker hashed; for a job it could not fly, the one `hashes`
// gives, which a batch (`hashErrors`) records with the error, so a retry that
// flies keeps the same key.
FlightRecord FinishedRecord(const BatchJob& job, double timeLimit, json report,
                            const PluginIdentity& plugin, ScenarioHashes* hashes, bool hashErrors) {
    std::string scenarioSha = ReportedScenarioSha256(report);
    if (scenarioSha.empty()) scenarioSha = hashes->Of(job);
    const std::string key = JobKey(job, timeLimit, scenarioSha, plugin.sha256);
    return MakeRecord(job, key, std::move(report), plugin, hashErrors ? scenarioSha : "");
}

}  // namespace sim

#endif  // !_WIN32
