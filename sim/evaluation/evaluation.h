// The evaluation commands: a batch of flights streamed into JSON lines (and
// resumed from them), two plug-ins compared flight for flight, and any number
// of record files summarised. They decide what to fly and what to make of
// each finished flight; worker_pool.h runs the worker processes.
#pragma once

#include <string>
#include <vector>

#include "base/identity.h"
#include "evaluation/group_stats.h"
#include "evaluation/progress.h"
#include "scenarios/jobs.h"

namespace sim {

/// The tables every evaluation command can add to its summary.
struct TableOptions {
    GroupBy by = GroupBy::None;
    std::string csvPath;       ///< one row per flight: "" none, "-" stdout
    std::string markdownPath;  ///< the summary's tables in Markdown: "" none, "-" stdout
    double failUnder = -1;     ///< 0..100: exit 3 when a landing rate is below it
};

struct BatchOptions {
    JobPlan plan;
    unsigned workers = 1;
    std::string pluginPath;
    PluginIdentity plugin;
    std::string jsonPath;   ///< the summary as JSON: "" none, "-" stdout
    std::string jsonlPath;  ///< one record per finished flight: "" none, "-" stdout
    double wallLimit = 60;  ///< seconds each flight may take
    bool resume = false;    ///< skip flights already in jsonlPath and count them
    /// "" for none; else the folder for index.html and replays/ of the
    /// flights that did not land (of every flight with htmlAll).
    std::string htmlDir;
    bool htmlAll = false;
    TableOptions tables;
    double htmlBudgetMb = 1;  ///< each replay page's size at most, in MB
    ProgressStyle progress;
    bool quiet = false;  ///< only errors and the final table: no resume line either
};

/// Flies the batch (POSIX only, like the worker processes); returns the process exit status (0, or
/// 1 when a flight failed or an output could not be written, 2 for a bad record file).
int RunBatch(const BatchOptions& options);

struct CompareOptions {
    JobPlan plan;
    unsigned workers = 1;
    double wallLimit = 60;                 ///< seconds each flight may take
    std::vector<std::string> pluginPaths;  ///< two, or more for every pair of them
    std::vector<PluginIdentity> plugins;
    std::string jsonPath;   ///< "" none, "-" stdout
    std::string jsonlPath;  ///< one paired record per finished job: "" none, "-" stdout
    bool resume = false;    ///< skip the jobs already paired in jsonlPath
    TableOptions tables;
    ProgressStyle progress;
    std::string labels[2];  ///< the sides' names; "" for plain A and B
};

/// Two builds side by side; with more, every pair of them (Holm-adjusted).
int RunCompare(const CompareOptions& options);

/// Pairs the records of two batches by job: the same scenario (hash), seed,
/// generator and time limit, whatever build flew them. Returns the exit
/// status (2 for a bad file or no job in common).
int CompareRecords(const std::string& fileA, const std::string& fileB, const std::string& jsonPath,
                   const TableOptions& tables);

/// Reads record files ("-": stdin) into one summary; returns the exit status
/// (2 for a file that cannot be read or holds something that is no record).
int Summarize(const std::vector<std::string>& files, const std::string& jsonPath,
              const TableOptions& tables = {});

/// Exit status 3 of --fail-under.
constexpr int EXIT_BELOW_RATE = 3;
/// Status of a run in which lander-sim itself failed (a crash or hang in its
/// own work, never the plug-in's): please report it.
constexpr int EXIT_INTERNAL_FAULT = 4;
/// The groups (with --by) or the total whose landing rate is below `rate`
/// percent, as "kind cave 41.2 %"; empty when none is.
std::vector<std::string> BelowRate(const nlohmann::json& summary, double rate);

}  // namespace sim
