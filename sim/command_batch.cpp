// `lander-sim batch`: checks every input once, then hands the flights to the
// worker pool in batch.cpp.
#include "builtin_scenarios.h"
#include "commands.h"
#include "platform.h"
#include "plugin_loader.h"
#ifndef _WIN32
#include "batch.h"
#include "child_process.h"
#include "isolation.h"
#endif

namespace sim::cli {

#ifndef _WIN32
int BatchCommand(const BatchArgs& a) {
    BatchOptions options;
    options.workers = a.workers ? a.workers : CpuCount();
    options.pluginPath = a.plugin.empty() ? DefaultPluginPath() : a.plugin;
    options.jsonPath = a.json;
    options.generator = a.generator;
    options.wallLimit = a.wallLimit;
    options.htmlDir = a.htmlDir;
    options.htmlAll = a.htmlAll;
    for (const auto& name : a.scenarios) {
        try {
            ResolveScenario(name, false, 0, "");  // refuse a bad one before starting anything
        } catch (const ScenarioError& e) {
            ReportError(e.what());
            return EXIT_BAD_INPUT;
        }
        options.jobs.push_back({name, -1});
    }
    if (!a.seeds.empty()) {
        unsigned long long lo, hi;
        ParseSeedRange(a.seeds, &lo, &hi);  // already checked by the option's validator
        for (unsigned long long s = lo; s <= hi; ++s)
            options.jobs.push_back({"", static_cast<long long>(s)});
    }
    if (options.jobs.empty())
        for (const auto& name : BuiltinScenarioNames()) options.jobs.push_back({name, -1});
    // Refuse a bad plug-in once, not per flight; loading runs its code, so
    // that too happens in a child process.
    const IsolatedRun load = RunIsolated(
        [&](FlightProgress& progress) {
            progress.call = FlightProgress::LOAD;
            try {
                Plugin check(options.pluginPath);
            } catch (const PluginError& e) {
                return std::string(e.what());
            }
            return std::string();
        },
        options.wallLimit);
    if (load.stopSignal) DieOfStopSignal(load.stopSignal);
    if (!load.completed || !load.answer.empty()) {
        ReportError(load.completed
                        ? load.answer
                        : options.pluginPath + ": the plug-in " + load.cause + " " + load.where);
        return EXIT_BAD_INPUT;
    }
    return RunBatch(options);
}
#else
int BatchCommand(const BatchArgs&) {
    ReportError(
        "batch: not available in the Windows build (it needs POSIX worker processes); "
        "fly one scenario per run, or use the Linux build for batches");
    return EXIT_BAD_INPUT;
}
#endif

}  // namespace sim::cli
