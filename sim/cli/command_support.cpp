// What the commands share: finding the plug-in and the scenario, and the
// one-line error message.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "base/output_files.h"
#include "base/platform.h"
#include "cli/commands.h"
#include "evaluation/compare.h"
#include "evaluation/evaluation.h"
#include "evaluation/flight_record.h"
#include "evaluation/jsonl.h"
#include "evaluation/summary.h"
#include "flight/plugin_loader.h"
#include "process/isolation.h"
#include "scenarios/builtin_scenarios.h"
#include "scenarios/jobs.h"
#ifndef _WIN32
#include "process/child_process.h"
#endif
#include "base/text_safety.h"
#include "scenarios/scenario_json.h"
#include "scenarios/terrain_kinds.h"

namespace sim::cli {

namespace {

#ifdef _WIN32
// Turns command-line arguments into what a run needs: a plug-in path, a resolved scenario, a job
// plan and checked output paths. BuildPlan gathers named scenarios and seeds, takes listed jobs
// from a records file through AddFailedJobs or falls back to the built-in scenarios, and last has
// BuildSweep set the condition levels. The plan builders and output checks report a failure
// themselves and return false, whereas ResolveScenario throws ScenarioError and leaves the report
// to its caller.
constexpr const char* PLUGIN_FILE = "ai_interface.dll";
#else
constexpr const char* PLUGIN_FILE = "ai_interface.so";
#endif

// Tests by opening for reading, so a file that is there but may not be read counts as missing.
bool FileExists(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return static_cast<bool>(f);
}

}  // namespace

// Messages can quote file names and record text, so the escaping is done here and callers may pass
// them raw.
void ReportError(const std::string& message) {
    std::cerr << "lander-sim: error: " << EscapeControls(message) << "\n";
}

std::string DefaultPluginPath() {
    // Installed: the default plug-in in its private folder, found relative to
    // lander-sim's own. Looked at first, so that an installed lander-sim never
    // flies the build tree it came from; a build tree has no such folder, and
    // there the order stays: the library this build made, then one beside
    // lander-sim.
#ifdef LANDER_INSTALLED_PLUGIN_DIR
    const std::string self = ExecutableDir();
    // Without its own folder the joined path would point somewhere unrelated, so this step is
    // skipped.
    if (!self.empty()) {
        // The normalising works on the text alone: "/opt/x/bin/../lib/" becomes "/opt/x/lib/"
        // without a look at the disk.
        const std::string installed =
            std::filesystem::path(self + LANDER_INSTALLED_PLUGIN_DIR + PLUGIN_FILE)
                .lexically_normal()
                .string();
        if (FileExists(installed)) return installed;
    }
#endif
#ifdef LANDER_DEFAULT_PLUGIN
    if (FileExists(LANDER_DEFAULT_PLUGIN)) return LANDER_DEFAULT_PLUGIN;
#endif
    // Plain joining, so the folder has to end in its separator; an empty folder leaves a bare file
    // name, looked up in the current directory.
    const std::string beside = ExecutableDir() + PLUGIN_FILE;
    if (FileExists(beside)) return beside;
#ifdef LANDER_DEFAULT_PLUGIN
    // Nothing was found. A path is returned all the same, so a caller must not take the result as
    // proof that the file exists.
    return LANDER_DEFAULT_PLUGIN;
#else
    return beside;
#endif
}

// The first match wins: a seed makes the name irrelevant, and a built-in name hides a file called
// the same in the current directory. A name that fits nothing throws, with the built-in names in
// the message.
Scenario ResolveScenario(const std::string& nameOrFile, bool haveSeed, unsigned long long seed,
                         const std::string& generator) {
    if (haveSeed) return GeneratedScenario(generator, static_cast<uint32_t>(seed));
    if (IsBuiltinScenario(nameOrFile)) return BuiltinScenario(nameOrFile);
    if (FileExists(nameOrFile)) return LoadScenarioFile(nameOrFile);
    std::string names;
    for (const auto& n : BuiltinScenarioNames()) names += (names.empty() ? "" : ", ") + n;
    throw ScenarioError(nameOrFile + ": neither a built-in scenario (" + names +
                        ") nor a readable file");
}

// An empty result means the name is known; otherwise the text is the error, left for the caller to
// report.
std::string CheckGeneratorName(const std::string& name) {
    if (IsGeneratorName(name)) return "";
    std::string names;
    for (const auto& n : GeneratorNames()) names += (names.empty() ? "" : ", ") + n;
    return "unknown generator '" + name + "' (known: " + names + ")";
}

namespace {

// "seed 17 generator hard time_limit 40.0 scenario_sha256 ..." -> the value
// after `word`, or "".
std::string KeyPart(const std::string& key, const std::string& word) {
    // The spaces on both sides keep a word from matching inside a longer one. They also mean the
    // key's very first word is not found, as no space precedes it. In "seed 17 generator hard
    // time_limit 40.0", "generator" gives "hard", and "time_limit" gives "40.0" by running to the
    // end.
    const std::string marker = " " + word + " ";
    const size_t at = key.find(marker);
    if (at == std::string::npos) return "";
    const size_t from = at + marker.size(), to = key.find(' ', from);
    return key.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The conditions a scenario holds itself; none when it cannot be read (its
// flight then fails, naming why).
Conditions OwnConditions(const std::string& nameOrFile) {
    try {
        return ResolveScenario(nameOrFile, false, 0, "").conditions;
    } catch (const ScenarioError&) {
        return {};
    }
}

// --failed-from: every job whose last word in the file is not a landing,
// with the time limit its key names (one for all of them).
bool AddFailedJobs(const std::string& path, double givenTimeLimit, bool quiet, JobPlan* plan) {
    // The map sorts by key, so the separate list keeps the order of first appearance, in which the
    // jobs are added to the plan.
    std::map<std::string, std::pair<bool, BatchJob>> jobs;  // by key: landed?, the job
    std::vector<std::string> order;
    std::string timeLimit, error;
    bool mixedLimits = false;
    // For each record the callback returns an empty string to accept it, or the text of what is
    // wrong with it.
    const bool read = ReadJsonl(
        path,
        [&](const nlohmann::json& doc, size_t) {
            if (IsPairRecord(doc))
                return std::string(
                    "a paired record: --failed-from reads "
                    "batch records");
            FlightRecord r;
            std::string problem;
            if (!ReadFlightRecordLine(doc, &r, &problem)) return problem;
            const std::string& key = r.key;
            BatchJob job;
            if (r.seed.HasValue()) {
                job.seed = static_cast<long long>(*r.seed.value);
                // A seeded key that names no generator stands for "walk".
                const std::string generator = KeyPart(key, "generator");
                job.generator = generator.empty() ? "walk" : generator;
                if (!IsGeneratorName(job.generator))
                    return "key names an unknown generator '" + job.generator + "'";
            } else {
                job.scenario = r.job;
            }
            // The conditions it was flown at (those that differ from the
            // defaults), which the flags and a sweep level lay over.
            if (r.conditions && r.conditions->is_object()) {
                for (const auto& [name, value] : r.conditions->items()) {
                    ConditionField field;
                    if (!FindCondition(name, &field))
                        return "unknown condition '" + EscapeControls(name) + "'";
                    const std::string problem = SetCondition(job.overrides, field, value);
                    if (!problem.empty()) return "conditions." + name + ": " + problem;
                }
            }
            // What of them the scenario does not hold itself is laid over it,
            // as the flags and a sweep level were.
            if (job.seed < 0) {
                // The record lists only what differs from the defaults, so the full conditions are
                // rebuilt from defaults first and then compared with the scenario's own. If a file
                // sets a wind and the flight ran at the default wind, the record names no wind,
                // yet the comparison still yields an override back to the default.
                job.conditions = OwnConditions(job.scenario);
                job.overrides = OverridesBetween(job.conditions, ApplyOverrides({}, job.overrides));
            }
            const std::string limit = KeyPart(key, "time_limit");
            // Comparing with the previous record is enough: if no neighbours differ, none do.
            // Records of landed jobs count too, and a key without a limit differs from one that
            // has it.
            if (!order.empty() && limit != timeLimit) mixedLimits = true;
            timeLimit = limit;
            const bool landed = r.Landed();
            // A known key keeps the job of its first record; only the landed flag can change.
            // Landed then error stays landed, landed then crashed becomes failed, and error then
            // landed becomes landed.
            auto [at, inserted] = jobs.emplace(key, std::make_pair(landed, job));
            if (inserted) order.push_back(key);
            // A flight replaces an error of its key; a later error does not.
            else if (!at->second.first || !r.IsError())
                at->second.first = landed;
            return std::string();
        },
        &error);
    if (!read) {
        ReportError(error);
        return false;
    }
    // The plan holds a single limit, so differing ones are refused unless the user gave one that
    // replaces them.
    if (givenTimeLimit <= 0 && mixedLimits) {
        ReportError(path +
                    ": its records were flown with different time limits; give "
                    "--time-limit");
        return false;
    }
    if (givenTimeLimit <= 0 && !timeLimit.empty()) plan->timeLimit = std::stod(timeLimit);
    size_t failed = 0;
    for (const std::string& key : order) {
        const auto& entry = jobs[key];
        if (entry.first) continue;
        ++failed;
        plan->AddListed(entry.second);
    }
    if (!quiet)
        std::cerr << "lander-sim: " << failed << " of " << order.size() << " jobs in "
                  << EscapeControls(path) << " did not land or failed; flying them again\n";
    return true;
}

}  // namespace

// Zero workers means the option was left out, and the CPU count is used.
unsigned WorkerCount(const PlanArgs& a) { return a.workers ? a.workers : CpuCount(); }

bool BuildPlan(const PlanArgs& a, JobPlan* plan) {
    for (const auto& name : a.scenarios) {
        Scenario scenario;
        try {
            // Resolved here although the plan keeps just the name and conditions, so that a bad
            // name is reported before anything is flown.
            scenario = ResolveScenario(name, false, 0, "");
        } catch (const ScenarioError& e) {
            ReportError(e.what());
            return false;
        }
        // A name given twice is one flight: flights are deterministic, and
        // the records would count it once.
        if (std::find(plan->scenarios.begin(), plan->scenarios.end(), name) ==
            plan->scenarios.end()) {
            // The two lists run in parallel, one conditions entry per name, so they must grow
            // together. Names are compared as text: "a.json" and "./a.json" remain two scenarios.
            plan->scenarios.push_back(name);
            // The file's own conditions, for the keys: the workers read them
            // from the file again.
            plan->scenarioConditions.push_back(scenario.conditions);
        }
    }
    std::vector<SeedRange> seeds;
    if (!a.seeds.empty()) ParseSeedList(a.seeds, MAX_BATCH_SEEDS, &seeds);  // checked by the option
    // A single seed becomes a range of one: seed 7 is {7, 7}.
    if (a.seed != NO_SEED) seeds.push_back({a.seed, a.seed});
    plan->SetSeeds(seeds);
    plan->generator = a.generator;
    plan->timeLimit = a.timeLimit;
    plan->overrides = a.conditions;
    // The fallback is tied to the absence of a records file. A file whose jobs all landed adds
    // nothing, and that must not start a run of every built-in scenario.
    if (!a.failedFrom.empty()) {
        if (!AddFailedJobs(a.failedFrom, a.timeLimit, a.quiet, plan)) return false;
    } else if (plan->Count() == 0) {
        plan->scenarios = BuiltinScenarioNames();
    }
    return BuildSweep(a.sweeps, plan);
}

namespace {

// One --sweep: the field and a level per value; false (reported) when bad.
bool ParseSweep(const std::string& text, ConditionField* field,
                std::vector<ConditionOverrides>* values) {
    const auto eq = text.find('=');
    // Without an "=" this takes the whole text, which is harmless because the next test rejects
    // that case first.
    const std::string name = text.substr(0, eq);
    if (eq == std::string::npos || !FindCondition(name, field)) {
        ReportError("--sweep " + text + ": expected NAME=V1,V2,... with NAME a condition (" +
                    "wind, turbulence, sensor_noise, ...; see --help)");
        return false;
    }
    std::string rest = text.substr(eq + 1);
    // For "2,4" the start goes 0, 2, 4 and stops past the size of 3. The "<=" lets an empty value
    // through, as in "2," or nothing after the "=", so that SetConditionFromText judges it instead
    // of it being dropped silently.
    for (size_t start = 0; start <= rest.size();) {
        const size_t comma = std::min(rest.find(',', start), rest.size());
        ConditionOverrides level;
        const std::string value = rest.substr(start, comma - start);
        const std::string problem = SetConditionFromText(level, *field, value);
        if (!problem.empty()) {
            ReportError("--sweep " + text + ": " + ConditionName(*field) + ": " + problem);
            return false;
        }
        values->push_back(level);
        start = comma + 1;
    }
    return true;
}

}  // namespace

// Builds the cross product of the sweeps. The plan's levels are replaced only after every sweep
// has parsed; with no sweeps they stay as they were.
bool BuildSweep(const std::vector<std::string>& sweeps, JobPlan* plan) {
    if (sweeps.empty()) return true;
    // One empty level to start from, so the first product is simply the first sweep's values; an
    // empty list would make every product empty.
    std::vector<ConditionOverrides> levels{ConditionOverrides{}};
    for (const std::string& text : sweeps) {
        ConditionField field;
        std::vector<ConditionOverrides> values;
        if (!ParseSweep(text, &field, &values)) return false;
        // Two sweeps of one field would overwrite each other's value when merged, giving levels
        // that repeat.
        if (std::find(plan->swept.begin(), plan->swept.end(), field) != plan->swept.end()) {
            ReportError("--sweep " + text + ": " + ConditionName(field) + " is swept twice");
            return false;
        }
        // Checked before the product is built, so an oversized request costs no memory for it.
        // Three winds and four noise values make 12 levels.
        if (levels.size() * values.size() > MAX_SWEEP_LEVELS) {
            ReportError("--sweep: more than " + std::to_string(MAX_SWEEP_LEVELS) +
                        " levels in all; sweep fewer values or split the run");
            return false;
        }
        plan->swept.push_back(field);
        std::vector<ConditionOverrides> product;
        // The earlier sweep varies slowest: winds 1,2 with noises 5,6 give 1/5, 1/6, 2/5, 2/6.
        for (const ConditionOverrides& level : levels)
            for (const ConditionOverrides& value : values)
                product.push_back(MergeOverrides(level, value));
        levels = std::move(product);
    }
    plan->levels = std::move(levels);
    return true;
}

// Fills in a batch job so the name comes from the same JobName; a job whose seed is left unset is
// named by its scenario.
std::string FlightName(const FlyArgs& a) {
    BatchJob job;
    if (a.haveSeed) {
        job.seed = static_cast<long long>(a.seed);
        job.generator = a.generator;
    } else {
        job.scenario = a.scenario;
    }
    return JobName(job);
}

// Loads the plug-in once in an isolated run, so a crash or a hang while loading becomes a message
// here. Returns 0 with the identity filled in, or the exit code after reporting.
int CheckPlugin(const std::string& path, double wallSeconds, PluginIdentity* identity) {
    const IsolatedRun load = RunIsolated(
        [&](FlightProgress& progress) {
            progress.call = FlightProgress::LOAD;
            try {
                Plugin check(path);
            } catch (const PluginError& e) {
                return std::string(e.what());
            }
            return std::string();
        },
        wallSeconds);
#ifndef _WIN32
    // Comes before the failure branches, so that a user stopping the program is not told the
    // plug-in failed.
    if (load.stopSignal) DieOfStopSignal(load.stopSignal);
#endif
    // A failure of the isolation itself is not the plug-in's doing, hence its own exit code rather
    // than the one for bad input.
    if (!load.completed && load.internal) {
        std::cerr << "lander-sim: " << EscapeControls(FailureMessage(load, path, "")) << "\n";
        return EXIT_INTERNAL;
    }
    // A completed run with text carries the loader's error; an empty answer means it loaded.
    if (!load.completed || !load.answer.empty()) {
        ReportError(load.completed ? load.answer : FailureMessage(load, path, ""));
        return EXIT_BAD_INPUT;
    }
    std::string error;
    if (!IdentifyPlugin(path, identity, &error)) {
        ReportError(error);
        return EXIT_BAD_INPUT;
    }
    return 0;
}

// Accepts a list that comes down to one seed, such as "7"; "3,8" and "12..20" are refused. An
// empty list leaves the seed fields untouched.
bool TakeSeedsAsSeed(FlyArgs& a) {
    if (a.seeds.empty()) return true;
    std::vector<SeedRange> seeds;
    ParseSeedList(a.seeds, MAX_BATCH_SEEDS, &seeds);  // checked by the option
    if (seeds.size() != 1 || seeds[0].first != seeds[0].last) {
        ReportError("--seeds " + a.seeds +
                    ": one flight flies one seed; for more run: "
                    "lander-sim batch --seeds " +
                    a.seeds);
        return false;
    }
    a.seed = seeds[0].first;
    a.haveSeed = true;
    return true;
}

TableOptions MakeTableOptions(const TableArgs& a) {
    TableOptions o;
    ParseGroupBy(a.by, &o.by);  // the option checked the name
    o.csvPath = a.csv;
    o.markdownPath = a.markdown;
    o.failUnder = a.failUnder;
    return o;
}

bool CheckOutputFiles(const std::vector<std::string>& outputs,
                      const std::vector<std::string>& inputs) {
    std::string error;
    std::vector<std::string> files;
    for (const std::string& o : outputs)
        if (o != "-") files.push_back(o);  // stdout is AtMostOneOnStdout's
    if (!CheckDistinctOutputs(files, &error)) {
        ReportError(error);
        return false;
    }
    // Inputs are checked against outputs pair by pair and not against each other, so a records
    // file named twice is no error here.
    for (const std::string& in : inputs) {
        if (in == "-") continue;
        for (const std::string& out : files) {
            if (!CheckDistinctOutputs({in, out}, &error)) {
                ReportError(out + ": the file is read as records and asked for an output");
                return false;
            }
        }
    }
    return true;
}

// Compares the paths but remembers the option's name, which the message needs; options holding a
// file or nothing pass.
bool AtMostOneOnStdout(const std::vector<NamedOutput>& outputs) {
    std::string first;
    for (const auto& o : outputs) {
        if (*o.second != "-") continue;
        if (!first.empty()) {
            ReportError(std::string(first) + " and " + o.first +
                        " both ask for stdout ('-'); give one of them a file");
            return false;
        }
        first = o.first;
    }
    return true;
}

// The list points at the caller's strings, so the arguments must outlive it. A null jsonl leaves
// that row out, for commands without the option; options not given stay in with their empty path.
std::vector<NamedOutput> EvaluationOutputs(const std::string& json, const std::string* jsonl,
                                           const TableArgs& tables) {
    std::vector<NamedOutput> outputs{{"--json", &json}};
    if (jsonl) outputs.push_back({"--jsonl", jsonl});
    outputs.push_back({"--csv", &tables.csv});
    outputs.push_back({"--markdown", &tables.markdown});
    return outputs;
}

std::vector<std::string> PathsOf(const std::vector<NamedOutput>& outputs) {
    std::vector<std::string> paths;
    for (const NamedOutput& o : outputs) paths.push_back(*o.second);
    return paths;
}

}  // namespace sim::cli
