// Many flights at once: one worker process per flight (the plug-in's state
// is process-wide), a progress line, and the statistics of the lot.
// POSIX only; the Windows build leaves batch out.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sim {

/// One flight of a batch: a scenario name or file, or a random seed.
struct BatchJob {
    std::string scenario;
    long long seed = -1;
    std::string Label() const { return seed >= 0 ? "seed " + std::to_string(seed) : scenario; }
};

struct BatchOptions {
    std::vector<BatchJob> jobs;
    unsigned workers = 1;
    std::string pluginPath;
    std::string generator = "walk";  ///< the seeded generator of the seed jobs
    std::string jsonPath;   ///< "" for none, "-" for stdout
    double wallLimit = 60;  ///< seconds each flight may take
    /// "" for none; else the folder for index.html and replays/ of the
    /// flights that did not land (of every flight with htmlAll).
    std::string htmlDir;
    bool htmlAll = false;
};

/// Statistics over the flights' JSON reports (as FlightReportJson writes
/// them; a job that failed is an object with "error", "cause" and "step").
nlohmann::json BatchSummary(const std::vector<nlohmann::json>& reports, double wallSeconds,
                            unsigned workers);
std::string BatchSummaryText(const nlohmann::json& summary);

/// Runs the batch by starting this executable once per job; returns the
/// process exit status.
int RunBatch(const BatchOptions& options);

}  // namespace sim
