// The commands of lander-sim, each in its own file, and what they share: the
// parsed options, the scenario and plug-in lookup, and the error line.
// main.cpp parses the command line and calls one of them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/identity.h"
#include "evaluation/evaluation.h"
#include "scenarios/jobs.h"
#include "scenarios/scenario.h"

namespace CLI {
class App;
}

namespace sim::cli {

/// Status for input the user can fix: a scenario, a file, a plug-in.
constexpr int EXIT_BAD_INPUT = 2;
/// Status for a fault of lander-sim itself (a crash or hang in its own work,
/// never the plug-in's): please report it.
constexpr int EXIT_INTERNAL = EXIT_INTERNAL_FAULT;

struct FlyArgs {
    std::string scenario = "default";
    unsigned long long seed = 0;
    bool haveSeed = false;
    std::string seeds;               // "N" or "N..N" is the seed N; more seeds are batch's
    std::string generator = "walk";  // which seeded generator --seed uses
    double timeLimit = 0;            // > 0: overrides the scenario's time limit
    bool outputRuns = false;         // worker mode of compare: add every step's output bytes
    std::string plugin;
    std::string json, svg, trace;
    std::string html;               // the replay page
    bool htmlUnlessLanded = false;  // batch workers: the replay only of a flight that did not land
    double htmlBudgetMb = 8;        // the replay page's overall size, in MB (10^6 bytes)
    std::string htmlIndex;          // batch workers: the index the replay links back to
    int svgStep = -1;
    double wallLimit = 60;  ///< seconds the plug-in may take for the whole flight
    int reportFd = -1;      ///< batch worker: the report as one JSON line on this descriptor
    bool listScenarios = false;
    bool printScenario = false;
    ConditionOverrides conditions;  ///< laid over the scenario's own
};

/// --seed not given (a given seed is below 2^32).
constexpr unsigned long long NO_SEED = ~0ull;

/// Which flights batch and compare fly, and with how many workers.
struct PlanArgs {
    std::vector<std::string> scenarios;
    std::string seeds;                  // --seeds 3,8,12..20
    unsigned long long seed = NO_SEED;  // --seed N: one seed
    std::string failedFrom;             // records whose jobs did not land: fly them again
    std::string generator = "walk";     // which seeded generator the seeds use
    unsigned workers = 0;
    double timeLimit = 0;
    double wallLimit = 60;       ///< seconds each flight may take
    bool quiet = false;          ///< only errors and the final table
    double progressSeconds = 0;  ///< > 0: a plain progress line this often
    ConditionOverrides conditions;
    std::vector<std::string> sweeps;  ///< "NAME=V1,V2,...", each a dimension of the sweep
};

/// --by, --csv, --markdown and --fail-under of batch, compare and summarize.
struct TableArgs {
    std::string by = "none";
    std::string csv, markdown;
    double failUnder = -1;  ///< percent; negative: no gate
};

struct BatchArgs {
    PlanArgs plan;
    TableArgs tables;
    std::string plugin;
    std::string json, jsonl;
    bool resume = false;
    std::string htmlDir;
    bool htmlAll = false;
    double htmlBudgetMb = 1;  // each replay page's overall size, in MB: a batch writes many
};

struct CompareArgs {
    PlanArgs plan;
    TableArgs tables;
    std::vector<std::string> plugins;  // A, B
    std::vector<std::string> records;  // two batches' record files, paired without flying
    std::vector<std::string> labels;   // "A=NAME", "B=NAME"
    std::string json, jsonl;
    bool resume = false;
};

struct SummarizeArgs {
    TableArgs tables;
    std::vector<std::string> files;
    std::string json;
};

/// A batch flies at most this many seeds; more are sharded (scripts/shard.sh).
constexpr unsigned long long MAX_BATCH_SEEDS = 1000000;
/// A sweep flies every job at each of at most this many levels.
constexpr size_t MAX_SWEEP_LEVELS = 100;

// command_options.cpp: every option of the command line, in the order --help
// lists them.
void AddFlyOptions(CLI::App& app, FlyArgs& args);
/// The batch and compare subcommands; in the Windows build stubs that take
/// any arguments, so that their commands can answer with a plain message.
CLI::App* AddBatchCommand(CLI::App& app, BatchArgs& args);
CLI::App* AddCompareCommand(CLI::App& app, CompareArgs& args);
CLI::App* AddSummarizeCommand(CLI::App& app, SummarizeArgs& args);

// command_usage.cpp
/// The first argument `command` (root or subcommand) was left with, parsed
/// with extras allowed, as an error line with a suggestion; "" when none.
std::string UnexpectedArgumentError(const CLI::App& command);
/// A parse error's message in lander-sim's words, for one line.
std::string UsageErrorText(const std::string& message, bool inSubcommand);

// command_support.cpp
/// Prints "lander-sim: error: MESSAGE" on stderr, control characters in
/// MESSAGE escaped (it may quote a file name or a plug-in's text).
void ReportError(const std::string& message);
/// The default plug-in installed with lander-sim (relative to its folder),
/// else the library this build made, else one next to the executable.
std::string DefaultPluginPath();
/// The seed's scenario from the named generator, else a built-in name, else
/// a file; throws ScenarioError when it is none of them or the file is bad.
Scenario ResolveScenario(const std::string& nameOrFile, bool haveSeed, unsigned long long seed,
                         const std::string& generator);
/// Checks a --generator value for CLI11: "" when known, else the message.
std::string CheckGeneratorName(const std::string& name);
/// The flights of batch or compare, every named scenario checked before any
/// flight starts; false (reported) on bad input.
bool BuildPlan(const PlanArgs& args, JobPlan* plan);
/// The levels of the --sweep options (their cross product, the first
/// option's values varying slowest) and the swept fields, in `plan`; false
/// (reported) on a bad one.
bool BuildSweep(const std::vector<std::string>& sweeps, JobPlan* plan);
/// The name a flight's random streams are seeded from, for a single flight.
std::string FlightName(const FlyArgs& args);
/// How many worker processes batch and compare run: --workers, else one per
/// CPU.
unsigned WorkerCount(const PlanArgs& args);
/// Loads the plug-in once, so a bad one is refused here and not once per
/// flight (in a child process, within `wallSeconds`: loading runs its code),
/// and hashes it. Returns 0, or the exit status (reported) when it cannot be
/// used: bad input, or an internal error of ours when no process could be
/// started for the check.
int CheckPlugin(const std::string& path, double wallSeconds, PluginIdentity* identity);
/// The table options as the evaluation commands take them.
TableOptions MakeTableOptions(const TableArgs& args);
/// A single flight's `--seeds N` (or N..N) becomes `--seed N`; more seeds
/// are refused (reported) with the batch command that flies them.
bool TakeSeedsAsSeed(FlyArgs& args);
/// No two outputs on one file, and none on a file read as input; false
/// (reported) otherwise.
bool CheckOutputFiles(const std::vector<std::string>& outputs,
                      const std::vector<std::string>& inputs = {});
/// An output option: its flag, and the path it was given.
using NamedOutput = std::pair<const char*, const std::string*>;
/// At most one of the outputs may be "-": two would mix on stdout. False
/// (reported) otherwise.
bool AtMostOneOnStdout(const std::vector<NamedOutput>& outputs);
/// The outputs of batch, compare and summarize in the order they are
/// checked: --json, --jsonl (where the command has it), --csv, --markdown.
std::vector<NamedOutput> EvaluationOutputs(const std::string& json, const std::string* jsonl,
                                           const TableArgs& tables);
/// The paths of `outputs`, in their order.
std::vector<std::string> PathsOf(const std::vector<NamedOutput>& outputs);

// One file each; every one returns the process exit status.
int FlyCommand(const FlyArgs& args);
int ListScenariosCommand();
int PrintScenarioCommand(const FlyArgs& args);
int BatchCommand(const BatchArgs& args);
int CompareCommand(const CompareArgs& args);
int SummarizeCommand(const SummarizeArgs& args);

}  // namespace sim::cli
