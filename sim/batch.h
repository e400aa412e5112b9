// Worker processes for many flights at once: one process per flight (the
// plug-in's state is process-wide), each printing its report as one JSON
// line. POSIX only; the Windows build leaves it out.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sim {

/// One run of this executable: an id of the caller's choosing and the
/// arguments after the program name.
struct WorkerJob {
    uint64_t id = 0;
    std::vector<std::string> args;
};

/// Hands out the next job; false when there are no more.
using NextWorkerJob = std::function<bool(WorkerJob* job)>;
/// Called once per job as it finishes, with the worker's JSON report, or
/// with {"error": cause} when it produced none.
using WorkerJobDone = std::function<void(uint64_t id, nlohmann::json report)>;

/// Runs the jobs with up to `workers` processes at a time; false (with
/// `error`) when the workers cannot be run at all.
bool RunWorkers(unsigned workers, const NextWorkerJob& next, const WorkerJobDone& done,
                std::string* error);

}  // namespace sim
