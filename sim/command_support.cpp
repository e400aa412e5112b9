// What the commands share: finding the plug-in and the scenario, and the
// one-line error message.
#include <algorithm>
#include <fstream>
#include <iostream>

#include "builtin_scenarios.h"
#include "commands.h"
#include "evaluation.h"
#include "isolation.h"
#include "jobs.h"
#include "platform.h"
#include "plugin_loader.h"
#ifndef _WIN32
#include "child_process.h"
#endif
#include "scenario_json.h"
#include "terrain_kinds.h"
#include "text_safety.h"

namespace sim::cli {

namespace {

#ifdef _WIN32
constexpr const char* PLUGIN_FILE = "ai_interface.dll";
#else
constexpr const char* PLUGIN_FILE = "ai_interface.so";
#endif

// Tests by opening for reading, so a file that exists but may not be read counts as absent.
bool FileExists(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return static_cast<bool>(f);
}

}  // namespace

void ReportError(const std::string& message) {
    std::cerr << "lander-sim: error: " << EscapeControls(message) << "\n";
}

// The result need not exist: when no candidate is found, a path is still returned, so that the
// loader's error can name the file it looked for.
std::string DefaultPluginPath() {
#ifdef LANDER_DEFAULT_PLUGIN
    if (FileExists(LANDER_DEFAULT_PLUGIN)) return LANDER_DEFAULT_PLUGIN;
#endif
    // The two parts are joined without a separator, so ExecutableDir() has to supply the trailing
    // one.
    const std::string beside = ExecutableDir() + PLUGIN_FILE;
    if (FileExists(beside)) return beside;
#ifdef LANDER_DEFAULT_PLUGIN
    return LANDER_DEFAULT_PLUGIN;
#else
    return beside;
#endif
}

// With a seed, nameOrFile is ignored. Otherwise built-in names win over files, so a file named
// like a built-in is reached only by another spelling of its path, such as "./NAME".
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

std::string CheckGeneratorName(const std::string& name) {
    if (IsGeneratorName(name)) return "";
    std::string names;
    for (const auto& n : GeneratorNames()) names += (names.empty() ? "" : ", ") + n;
    return "unknown generator '" + name + "' (known: " + names + ")";
}

unsigned WorkerCount(const PlanArgs& a) { return a.workers ? a.workers : CpuCount(); }

// Collects the named scenarios, then the seeds, and falls back to the built-ins only when there
// are neither. After a false return the plan may be partly filled and must not be flown.
bool BuildPlan(const PlanArgs& a, JobPlan* plan) {
    for (const auto& name : a.scenarios) {
        try {
            // The scenario itself is thrown away; the call is made for the exception a bad name
            // raises.
            ResolveScenario(name, false, 0, "");
        } catch (const ScenarioError& e) {
            ReportError(e.what());
            return false;
        }
        // A name given twice is one flight: flights are deterministic, and
        // the records would count it once.
        if (std::find(plan->scenarios.begin(), plan->scenarios.end(), name) ==
            plan->scenarios.end())
            plan->scenarios.push_back(name);
    }
    if (!a.seeds.empty()) {
        plan->haveSeeds = true;
        ParseSeedRange(a.seeds, MAX_BATCH_SEEDS, &plan->seedFirst, &plan->seedLast);
    }
    if (a.seedList.size() > 1) {
        ReportError("--seed takes one seed; for several give a range, --seeds A..B");
        return false;
    }
    // One seed is stored as a range of one: 7 becomes 7..7. Coming after the --seeds block, it
    // replaces a range set there.
    if (a.seedList.size() == 1) {
        plan->haveSeeds = true;
        plan->seedFirst = plan->seedLast = a.seedList[0];
    }
    // Has to follow both sources, or the built-ins would be added to a plan that asked for
    // something else.
    if (plan->Count() == 0) plan->scenarios = BuiltinScenarioNames();
    plan->generator = a.generator;
    plan->timeLimit = a.timeLimit;
    return true;
}

bool CheckPlugin(const std::string& path, double wallSeconds, PluginIdentity* identity) {
    // The load runs apart from this process, so the callback reports through its returned text:
    // empty when the plug-in loaded, else the loader's message.
    const IsolatedRun load = RunIsolated(
        [&](FlightProgress& progress) {
            // Set before the library is opened, because a crash or hang inside the load leaves no
            // later chance to record the stage.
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
    // Comes before the failure test so that a user's interruption ends the program and is not
    // blamed on the plug-in.
    if (load.stopSignal) DieOfStopSignal(load.stopSignal);
#endif
    // An incomplete run has no answer to show, so its message is built from the cause and place; a
    // completed one with text was refused by the loader.
    if (!load.completed || !load.answer.empty()) {
        ReportError(load.completed ? load.answer
                                   : path + ": the plug-in " + load.cause + " " + load.where);
        return false;
    }
    std::string error;
    if (!IdentifyPlugin(path, identity, &error)) {
        ReportError(error);
        return false;
    }
    return true;
}

// "7..7" sets seed 7, while "7..9" is refused. RunCommand sets haveSeed from --seed before calling
// this; the reverse order would clear the value set here.
bool TakeSeedsAsSeed(FlyArgs& a) {
    if (a.seeds.empty()) return true;
    uint64_t first, last;
    ParseSeedRange(a.seeds, MAX_BATCH_SEEDS, &first, &last);  // checked by the option
    if (first != last) {
        ReportError("--seeds " + a.seeds +
                    ": one flight flies one seed; for a range run: "
                    "lander-sim batch --seeds " +
                    a.seeds);
        return false;
    }
    a.seed = first;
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

// Remembers the first flag whose path is "-" so that the message can name both, as in "--json and
// --csv". Unset paths are empty and never clash.
bool AtMostOneOnStdout(const std::vector<std::pair<const char*, const std::string*>>& outputs) {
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

}  // namespace sim::cli
