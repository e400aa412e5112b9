// Flights on worker processes for batch and compare (POSIX only): each job
// run by a fresh lander-sim within its wall-clock limit, its report turned
// into the job's record, and the scenario hash of a job as the worker would
// record it.
#pragma once

#ifndef _WIN32

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/identity.h"
#include "evaluation/flight_record.h"
#include "scenarios/jobs.h"
#include "scenarios/scenario.h"
#include "scenarios/scenario_identity.h"

namespace sim {

double SecondsSince(std::chrono::steady_clock::time_point start);

/// One flight for a worker: an id of ours and the arguments after the
/// executable's path.
struct FlightJob {
    uint64_t id = 0;
    std::vector<std::string> args;
};

/// Runs the flights `next` hands out on the worker pool, each worker within
/// the flight's wall-clock limit (plus a margin for starting and ending), and
/// calls `done` with each report as it arrives and `tick` while it waits.
/// Returns 0, or the stop signal that ended the run (every worker is ended by
/// then).
int FlyOnWorkers(unsigned workers, double wallLimit, const std::function<bool(FlightJob*)>& next,
                 const std::function<void(uint64_t, nlohmann::json)>& done,
                 const std::function<void()>& tick);

/// Ends a run of `command` (batch, compare) that the stop signal ended: one
/// line on stderr that says so and, when its records are in a file (kept),
/// that they hold the finished `done` (flights, pairs) and that --resume
/// completes the run; then the process ends as that signal ends it.
[[noreturn]] void EndStoppedRun(const char* command, int signal, const char* done, bool kept,
                                const std::string& recordsPath);

// The scenario hash a job has now, as the worker would record it; "" when
// the scenario cannot be built (the worker will say why). Named scenarios
// are hashed once.
class ScenarioHashes {
public:
    explicit ScenarioHashes(double timeLimit) : timeLimit_(timeLimit) {}
    std::string Of(const BatchJob& job) {
        if (job.seed < 0) {
            // One scenario at several sweep levels is several scenarios.
            const std::string name = job.scenario + ConditionsKeyPart(job.conditions);
            const auto known = named_.find(name);
            if (known != named_.end()) return known->second;
            return named_[name] = Compute(job);
        }
        return Compute(job);
    }

private:
    std::string Compute(const BatchJob& job) const {
        try {
            return ScenarioSha256(JobScenario(job, timeLimit_));
        } catch (const ScenarioError&) {
            return "";
        }
    }
    double timeLimit_;
    std::map<std::string, std::string> named_;
};

// The record of a finished flight of `job` by `plugin`. Its key names the
// scenario the worker hashed; for a job it could not fly, the one `hashes`
// gives, which a batch (`hashErrors`) records with the error, so a retry that
// flies keeps the same key.
FlightRecord FinishedRecord(const BatchJob& job, double timeLimit, nlohmann::json report,
                            const PluginIdentity& plugin, ScenarioHashes* hashes, bool hashErrors);

}  // namespace sim

#endif  // !_WIN32
