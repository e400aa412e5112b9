// lander-sim: flies the autopilot plug-in over a scenario and reports what
// happened; `lander-sim batch` flies many.
#include "compare.h"
#include "flight.h"
#include "identity.h"
#include "jobs.h"
#include "platform.h"
#include "plugin_loader.h"
#include "record.h"
#include "render_svg.h"
#include "report.h"
#include "scenario.h"
#include "evaluation.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>

namespace {

constexpr int EXIT_BAD_INPUT = 2;

#ifdef _WIN32
constexpr const char* PLUGIN_FILE = "ai_interface.dll";
#else
constexpr const char* PLUGIN_FILE = "ai_interface.so";
#endif

bool FileExists(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return static_cast<bool>(f);
}

// The library this build made, else one next to the executable.
std::string DefaultPluginPath() {
#ifdef LANDER_DEFAULT_PLUGIN
    if (FileExists(LANDER_DEFAULT_PLUGIN)) return LANDER_DEFAULT_PLUGIN;
#endif
    const std::string beside = sim::ExecutableDir() + PLUGIN_FILE;
    if (FileExists(beside)) return beside;
#ifdef LANDER_DEFAULT_PLUGIN
    return LANDER_DEFAULT_PLUGIN;
#else
    return beside;
#endif
}

void Fail(const std::string& message) { std::cerr << "lander-sim: error: " << message << "\n"; }

sim::Scenario ResolveScenario(const std::string& nameOrFile, bool haveSeed,
                              unsigned long long seed) {
    if (haveSeed) return sim::RandomScenario(static_cast<uint32_t>(seed));
    if (sim::IsBuiltinScenario(nameOrFile)) return sim::BuiltinScenario(nameOrFile);
    if (FileExists(nameOrFile)) return sim::LoadScenarioFile(nameOrFile);
    std::string names;
    for (const auto& n : sim::BuiltinScenarioNames()) names += (names.empty() ? "" : ", ") + n;
    throw sim::ScenarioError(nameOrFile + ": neither a built-in scenario (" + names +
                             ") nor a readable file");
}

struct FlyArgs {
    std::string scenario = "default";
    unsigned long long seed = 0;
    bool haveSeed = false;
    std::string seeds;      // "A..A" is one seed; a longer range is batch's
    double timeLimit = 0;   // > 0: overrides the scenario's time limit
    bool outputRuns = false;  // worker mode of compare: add every step's output bytes
    std::string plugin;
    std::string json, svg, trace;
    int svgStep = -1;
    bool reportLine = false;  // worker mode of batch: one JSON line on stdout, nothing else
    bool listScenarios = false;
    bool printScenario = false;
};

int FlyOnce(const FlyArgs& a) {
    sim::Scenario scenario;
    try {
        scenario = ResolveScenario(a.scenario, a.haveSeed, a.seed);
    } catch (const sim::ScenarioError& e) {
        Fail(e.what());
        return EXIT_BAD_INPUT;
    }
    if (a.timeLimit > 0) scenario.rules.timeLimit = a.timeLimit;
    if (a.printScenario) {
        std::cout << sim::ScenarioToJson(scenario);
        return 0;
    }
    const std::string pluginPath = a.plugin.empty() ? DefaultPluginPath() : a.plugin;
    std::unique_ptr<sim::Plugin> plugin;
    try {
        plugin = std::make_unique<sim::Plugin>(pluginPath);
    } catch (const sim::PluginError& e) {
        Fail(e.what());
        return EXIT_BAD_INPUT;
    }

    sim::FlightOptions options;
    options.overlayStep = a.svgStep;
    options.keepTrace = !a.trace.empty() || a.outputRuns;
    options.keepPath = !a.svg.empty();
    options.keepOverlay = !a.svg.empty();
    const sim::FlightResult result = sim::Fly(*plugin, scenario, options);
    const long long seed = a.haveSeed ? static_cast<long long>(a.seed) : -1;
    nlohmann::json report = sim::FlightReportJson(result, scenario, seed);

    if (a.reportLine) {
        // The batch adds the identities itself, once for all its flights.
        if (a.outputRuns) report["output_runs"] = sim::OutputRuns(result.trace);
        std::cout << report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return 0;
    }
    sim::PluginIdentity identity;
    std::string identityError;
    if (!sim::IdentifyPlugin(pluginPath, &identity, &identityError)) {
        Fail(identityError);
        return EXIT_BAD_INPUT;
    }
    sim::AddIdentity(report, identity);
    // With an output on stdout, the human-readable lines go to stderr.
    const bool stdoutTaken = a.json == "-" || a.svg == "-" || a.trace == "-";
    std::ostream& info = stdoutTaken ? std::cerr : std::cout;
    info << sim::FlightSummaryText(result, scenario);

    // Outputs are written only now that the flight is complete, each in one
    // piece through a temporary file.
    std::string error;
    auto write = [&](const std::string& path, const std::string& contents, const char* what) {
        if (path.empty()) return true;
        if (path == "-") {
            std::cout << contents;
            return true;
        }
        if (!sim::WriteFileAtomically(path, contents, &error)) {
            Fail(error);
            return false;
        }
        info << what << std::string(13 - std::string(what).size(), ' ') << path << "\n";
        return true;
    };
    bool ok = write(a.json, report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                    "report");
    if (!a.svg.empty()) {
        if (a.svgStep >= 0 && result.overlay.step != a.svgStep)
            std::cerr << "lander-sim: warning: the flight has no step " << a.svgStep
                      << "; the picture shows the last plan step instead\n";
        ok = write(a.svg, sim::RenderFlightSvg(scenario, result), "picture") && ok;
    }
    if (!a.trace.empty()) {
        std::ostringstream trace;
        sim::WriteTrace(trace, scenario.name, result.aiName, result.trace);
        ok = write(a.trace, trace.str(), "trace") && ok;
    }
    return ok ? 0 : 1;
}

// Checks that at most one output goes to stdout, so two never mix there.
bool OneStdoutOutput(std::initializer_list<std::pair<const char*, const std::string*>> outputs) {
    std::string first;
    for (const auto& o : outputs) {
        if (*o.second != "-") continue;
        if (!first.empty()) {
            Fail(std::string(o.first) + " and " + first +
                 " both ask for stdout ('-'); give one of them a file");
            return false;
        }
        first = o.first;
    }
    return true;
}

// Enough for any statistics in one run; more seeds are sharded (scripts/shard.sh).
constexpr uint64_t MAX_BATCH_SEEDS = 1000000;

CLI::Validator SeedRangeValidator() {
    return CLI::Validator(
        [](std::string& v) {
            uint64_t a, b;
            return sim::ParseSeedRange(v, MAX_BATCH_SEEDS, &a, &b)
                       ? std::string()
                       : "expected A..B with 0 <= A <= B < 2^32 and at most " +
                             std::to_string(MAX_BATCH_SEEDS) + " seeds, got '" + v + "'";
        },
        "A..B");
}

CLI::Validator TimeLimitValidator() {
    return CLI::Validator(
        [](std::string& v) {
            double d = 0;
            try {
                size_t used = 0;
                d = std::stod(v, &used);
                if (used != v.size()) d = 0;
            } catch (const std::exception&) {
                d = 0;
            }
            return d > 0 && d <= 1e9 ? std::string()
                                     : "expected a time in time units, > 0 and <= 1e9, got '" + v + "'";
        },
        "T");
}

#ifndef _WIN32
// What batch and compare share: which flights, how many workers.
struct PlanArgs {
    std::vector<std::string> scenarios;
    std::string seeds;
    std::vector<unsigned long long> seedList;  // --seed N, each one flight
    unsigned workers = 0;
    double timeLimit = 0;
};

void AddPlanOptions(CLI::App* cmd, PlanArgs& p) {
    cmd->add_option("--scenarios,--scenario", p.scenarios, "built-in names or files, comma-separated")
        ->delimiter(',');
    cmd->add_option("--seeds", p.seeds, "random scenarios from seeds A..B (inclusive)")
        ->check(SeedRangeValidator());
    cmd->add_option("--seed", p.seedList, "one random scenario (the same as --seeds N..N)")
        ->check(CLI::Range(0ull, 4294967295ull))
        ->excludes("--seeds");
    cmd->add_option("-j,--jobs", p.workers, "worker processes (default: number of cores)")
        ->check(CLI::Range(1u, 1024u));
    cmd->add_option("--time-limit", p.timeLimit,
                    "override every scenario's time limit (time units), e.g. for quick runs")
        ->check(TimeLimitValidator());
}

// Builds the plan, refusing bad scenarios before anything starts; false
// (reported) on bad input.
bool BuildPlan(const PlanArgs& a, sim::JobPlan* plan) {
    for (const auto& name : a.scenarios) {
        try {
            ResolveScenario(name, false, 0);
        } catch (const sim::ScenarioError& e) {
            Fail(e.what());
            return false;
        }
        plan->scenarios.push_back(name);
    }
    if (!a.seeds.empty()) {
        plan->haveSeeds = true;
        sim::ParseSeedRange(a.seeds, MAX_BATCH_SEEDS, &plan->seedFirst, &plan->seedLast);
    }
    // Single seeds go in as one-name scenarios would not: as seeds, so their
    // keys match those of the same seeds from a range.
    if (a.seedList.size() == 1) {
        plan->haveSeeds = true;
        plan->seedFirst = plan->seedLast = a.seedList[0];
    } else if (a.seedList.size() > 1) {
        Fail("--seed takes one seed; for several give a range, --seeds A..B");
        return false;
    }
    if (plan->Count() == 0) plan->scenarios = sim::BuiltinScenarioNames();
    plan->timeLimit = a.timeLimit;
    return true;
}

// Loads the plug-in once (refusing a bad one here, not per flight) and
// hashes it.
bool CheckPlugin(const std::string& path, sim::PluginIdentity* identity) {
    try {
        sim::Plugin check(path);
    } catch (const sim::PluginError& e) {
        Fail(e.what());
        return false;
    }
    std::string error;
    if (!sim::IdentifyPlugin(path, identity, &error)) {
        Fail(error);
        return false;
    }
    return true;
}

struct BatchArgs {
    PlanArgs plan;
    std::string plugin;
    std::string json, jsonl;
    bool resume = false;
};

int Batch(const BatchArgs& a) {
    sim::BatchOptions options;
    if (!BuildPlan(a.plan, &options.plan)) return EXIT_BAD_INPUT;
    options.workers = a.plan.workers ? a.plan.workers : sim::CpuCount();
    options.pluginPath = a.plugin.empty() ? DefaultPluginPath() : a.plugin;
    options.jsonPath = a.json;
    options.jsonlPath = a.jsonl;
    options.resume = a.resume;
    if (!OneStdoutOutput({{"--json", &a.json}, {"--jsonl", &a.jsonl}})) return EXIT_BAD_INPUT;
    if (a.resume && (a.jsonl.empty() || a.jsonl == "-")) {
        Fail("--resume needs --jsonl FILE: the records of the run to complete");
        return EXIT_BAD_INPUT;
    }
    if (!CheckPlugin(options.pluginPath, &options.plugin)) return EXIT_BAD_INPUT;
    return sim::RunBatch(options);
}

struct CompareArgs {
    PlanArgs plan;
    std::vector<std::string> plugins;
    std::string json;
};

int Compare(const CompareArgs& a) {
    sim::CompareOptions options;
    if (!BuildPlan(a.plan, &options.plan)) return EXIT_BAD_INPUT;
    options.workers = a.plan.workers ? a.plan.workers : sim::CpuCount();
    options.jsonPath = a.json;
    for (int side = 0; side < 2; ++side) {
        options.pluginPaths[side] = a.plugins[static_cast<size_t>(side)];
        if (!CheckPlugin(options.pluginPaths[side], &options.plugins[side])) return EXIT_BAD_INPUT;
    }
    return sim::RunCompare(options);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "lander-sim: flies the autopilot plug-in over a lander scenario and reports the outcome"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", [] { return sim::VersionText(); }, "print the version and exit");
    FlyArgs fly;
    app.add_option("--scenario", fly.scenario, "built-in scenario name or scenario JSON file")
        ->capture_default_str();
    app.add_option("--seed", fly.seed, "fly a random scenario generated from this seed")
        ->check(CLI::Range(0ull, 4294967295ull))
        ->excludes("--scenario");
    app.add_option("--seeds", fly.seeds, "N..N: the same as --seed N (ranges: lander-sim batch)")
        ->check(SeedRangeValidator())
        ->excludes("--scenario")
        ->excludes("--seed");
    app.add_option("--plugin", fly.plugin,
                   "plug-in library to load (default: the one this build made)");
    app.add_option("--json", fly.json, "write the flight report as JSON to FILE ('-': stdout)");
    app.add_option("--svg", fly.svg, "write a picture of the flight to FILE ('-': stdout)");
    app.add_option("--svg-step", fly.svgStep,
                   "step whose overlay the picture shows (default: last plan step)")
        ->check(CLI::Range(0, std::numeric_limits<int>::max()));
    app.add_option("--trace", fly.trace,
                   "write every step's inputs and outputs to FILE ('-': stdout)");
    app.add_option("--time-limit", fly.timeLimit, "override the scenario's time limit (time units)")
        ->check(TimeLimitValidator());
    app.add_flag("--list-scenarios", fly.listScenarios, "list the built-in scenarios");
    app.add_flag("--print-scenario", fly.printScenario, "print the scenario as JSON and exit");
    app.add_flag("--report-line", fly.reportLine, "print only the JSON report on one line")
        ->group("");
    app.add_flag("--output-runs", fly.outputRuns, "add the output bytes of every step to the report")
        ->group("");

    std::vector<std::string> summarizeFiles;
    std::string summarizeJson;
    CLI::App* summarizeCmd = app.add_subcommand(
        "summarize", "merge the JSON lines of batches (any number of files) into one summary");
    summarizeCmd->add_option("files", summarizeFiles, "files written by batch --jsonl ('-': stdin)")
        ->required();
    summarizeCmd->add_option("--json", summarizeJson, "write the summary as JSON to FILE ('-': stdout)");

#ifndef _WIN32
    BatchArgs batch;
    CLI::App* batchCmd =
        app.add_subcommand("batch", "fly many scenarios in parallel worker processes");
    AddPlanOptions(batchCmd, batch.plan);
    batchCmd->add_option("--plugin", batch.plugin, "plug-in library to load");
    batchCmd->add_option("--json", batch.json, "write the summary as JSON to FILE ('-': stdout)");
    batchCmd->add_option("--jsonl", batch.jsonl,
                         "append one JSON line per flight to FILE as it finishes ('-': stdout)");
    batchCmd->add_flag("--resume", batch.resume,
                       "skip the flights already in the --jsonl file and complete the run");

    CompareArgs compare;
    CLI::App* compareCmd = app.add_subcommand(
        "compare", "fly the same scenarios with two plug-ins and compare them flight for flight");
    AddPlanOptions(compareCmd, compare.plan);
    compareCmd->add_option("--plugin", compare.plugins, "the two plug-in libraries, A then B")
        ->required()
        ->expected(2);
    compareCmd->add_option("--json", compare.json, "write the comparison as JSON to FILE ('-': stdout)");
#else
    // Batch mode starts worker processes with POSIX calls and is not built
    // here; asking for it gets a plain answer instead of a parse error.
    CLI::App* batchCmd = app.add_subcommand("batch", "not available in the Windows build");
    batchCmd->allow_extras();
    CLI::App* compareCmd = app.add_subcommand("compare", "not available in the Windows build");
    compareCmd->allow_extras();
#endif

    // Every usage error exits with 2, like bad input; help and version with 0.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return EXIT_BAD_INPUT;
    }

    if (fly.listScenarios) {
        for (const auto& name : sim::BuiltinScenarioNames())
            std::cout << name << "  " << sim::BuiltinScenario(name).description << "\n";
        return 0;
    }
    if (summarizeCmd->parsed()) {
        if (std::count(summarizeFiles.begin(), summarizeFiles.end(), "-") > 1) {
            Fail("summarize: stdin ('-') can be read only once");
            return EXIT_BAD_INPUT;
        }
        return sim::Summarize(summarizeFiles, summarizeJson);
    }
#ifndef _WIN32
    if (batchCmd->parsed()) return Batch(batch);
    if (compareCmd->parsed()) return Compare(compare);
#else
    for (CLI::App* cmd : {batchCmd, compareCmd}) {
        if (cmd->parsed()) {
            Fail(cmd->get_name() +
                 ": not available in the Windows build (it needs POSIX worker processes); "
                 "fly one scenario per run, or use the Linux build for batches");
            return EXIT_BAD_INPUT;
        }
    }
#endif
    fly.haveSeed = app.count("--seed") > 0;
    if (!fly.seeds.empty()) {
        uint64_t first, last;
        sim::ParseSeedRange(fly.seeds, MAX_BATCH_SEEDS, &first, &last);
        if (first != last) {
            Fail("--seeds " + fly.seeds +
                 ": one flight flies one seed; fly a range with: lander-sim batch --seeds " +
                 fly.seeds);
            return EXIT_BAD_INPUT;
        }
        fly.seed = first;
        fly.haveSeed = true;
    }
    if (!OneStdoutOutput({{"--json", &fly.json}, {"--svg", &fly.svg}, {"--trace", &fly.trace}}))
        return EXIT_BAD_INPUT;
    return FlyOnce(fly);
}
