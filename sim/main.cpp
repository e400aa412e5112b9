// lander-sim: flies the autopilot plug-in over a scenario and reports what
// happened; `lander-sim batch` flies many.
#include "flight.h"
#include "platform.h"
#include "plugin_loader.h"
#include "record.h"
#include "render_html.h"
#include "render_svg.h"
#include "report.h"
#include "scenario.h"
#ifndef _WIN32
#include "batch.h"
#endif

#include <CLI/CLI.hpp>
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
    std::string plugin;
    std::string json, svg, trace;
    std::string html;               // the replay page
    bool htmlUnlessLanded = false;  // batch workers: the replay only of a flight that did not land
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
    options.keepTrace = !a.trace.empty();
    options.keepPath = !a.svg.empty();
    options.keepOverlay = !a.svg.empty();
    sim::ReplayRecorder replay;
    if (!a.html.empty()) sim::RecordForReplay(options, replay);
    const sim::FlightResult result = sim::Fly(*plugin, scenario, options);
    const long long seed = a.haveSeed ? static_cast<long long>(a.seed) : -1;
    const nlohmann::json report = sim::FlightReportJson(result, scenario, seed);

    if (a.reportLine) {
        if (!a.html.empty() && !(a.htmlUnlessLanded && result.outcome == sim::Outcome::Landed)) {
            std::string error;
            if (!sim::WriteFileAtomically(a.html, sim::ReplayPage(scenario, result, replay, report),
                                          &error)) {
                Fail(error);
                return 1;
            }
        }
        std::cout << report.dump() << "\n";
        return 0;
    }
    // With the report on stdout, the human-readable lines go to stderr.
    std::ostream& info = a.json == "-" ? std::cerr : std::cout;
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
    bool ok = write(a.json, report.dump(2) + "\n", "report");
    if (!a.svg.empty()) {
        if (a.svgStep >= 0 && result.overlay.step != a.svgStep)
            std::cerr << "lander-sim: warning: the flight has no step " << a.svgStep
                      << "; the picture shows the last plan step instead\n";
        ok = write(a.svg, sim::RenderFlightSvg(scenario, result), "picture") && ok;
    }
    if (!a.html.empty())
        ok = write(a.html, sim::ReplayPage(scenario, result, replay, report), "replay") && ok;
    if (!a.trace.empty()) {
        std::ostringstream trace;
        sim::WriteTrace(trace, scenario.name, result.aiName, result.trace);
        ok = write(a.trace, trace.str(), "trace") && ok;
    }
    return ok ? 0 : 1;
}

#ifndef _WIN32
struct BatchArgs {
    std::vector<std::string> scenarios;
    std::string seeds;
    unsigned workers = 0;
    std::string plugin;
    std::string json;
    std::string htmlDir;
    bool htmlAll = false;
};

// Enough for any statistics; more would only exhaust memory listing the jobs.
constexpr unsigned long long MAX_BATCH_SEEDS = 1000000;

// "A..B", inclusive, both unsigned 32-bit, at most MAX_BATCH_SEEDS of them.
bool ParseSeedRange(const std::string& text, unsigned long long* a, unsigned long long* b) {
    const auto dots = text.find("..");
    if (dots == std::string::npos || dots == 0 || dots + 2 >= text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if ((i < dots || i >= dots + 2) && (text[i] < '0' || text[i] > '9')) return false;
    if (dots > 10 || text.size() - dots - 2 > 10) return false;
    *a = std::stoull(text.substr(0, dots));
    *b = std::stoull(text.substr(dots + 2));
    return *a <= *b && *b <= 0xFFFFFFFFull && *b - *a < MAX_BATCH_SEEDS;
}

int Batch(const BatchArgs& a) {
    sim::BatchOptions options;
    options.workers = a.workers ? a.workers : sim::CpuCount();
    options.pluginPath = a.plugin.empty() ? DefaultPluginPath() : a.plugin;
    options.jsonPath = a.json;
    options.htmlDir = a.htmlDir;
    options.htmlAll = a.htmlAll;
    for (const auto& name : a.scenarios) {
        try {
            ResolveScenario(name, false, 0);  // refuse a bad one before starting anything
        } catch (const sim::ScenarioError& e) {
            Fail(e.what());
            return EXIT_BAD_INPUT;
        }
        options.jobs.push_back({name, -1});
    }
    if (!a.seeds.empty()) {
        unsigned long long lo, hi;
        ParseSeedRange(a.seeds, &lo, &hi);
        for (unsigned long long s = lo; s <= hi; ++s)
            options.jobs.push_back({"", static_cast<long long>(s)});
    }
    if (options.jobs.empty())
        for (const auto& name : sim::BuiltinScenarioNames()) options.jobs.push_back({name, -1});
    try {
        sim::Plugin check(options.pluginPath);  // refuse a bad plug-in once, not per flight
    } catch (const sim::PluginError& e) {
        Fail(e.what());
        return EXIT_BAD_INPUT;
    }
    return sim::RunBatch(options);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "lander-sim: flies the autopilot plug-in over a lander scenario and reports the outcome"};
    app.require_subcommand(0, 1);
    FlyArgs fly;
    app.add_option("--scenario", fly.scenario, "built-in scenario name or scenario JSON file")
        ->capture_default_str();
    app.add_option("--seed", fly.seed, "fly a random scenario generated from this seed")
        ->check(CLI::Range(0ull, 4294967295ull))
        ->excludes("--scenario");
    app.add_option("--plugin", fly.plugin,
                   "plug-in library to load (default: the one this build made)");
    app.add_option("--json", fly.json, "write the flight report as JSON to FILE ('-': stdout)");
    app.add_option("--svg", fly.svg, "write a picture of the flight to FILE");
    app.add_option("--svg-step", fly.svgStep,
                   "step whose overlay the picture shows (default: last plan step)")
        ->check(CLI::Range(0, std::numeric_limits<int>::max()));
    app.add_option("--trace", fly.trace, "write every step's inputs and outputs to FILE");
    app.add_option("--html", fly.html, "write a page that replays the flight to FILE");
    app.add_flag("--html-unless-landed", fly.htmlUnlessLanded)->group("");
    app.add_flag("--list-scenarios", fly.listScenarios, "list the built-in scenarios");
    app.add_flag("--print-scenario", fly.printScenario, "print the scenario as JSON and exit");
    app.add_flag("--report-line", fly.reportLine, "print only the JSON report on one line")
        ->group("");

#ifndef _WIN32
    BatchArgs batch;
    CLI::App* batchCmd =
        app.add_subcommand("batch", "fly many scenarios in parallel worker processes");
    batchCmd->add_option("--scenarios", batch.scenarios, "built-in names or files")->delimiter(',');
    batchCmd->add_option("--seeds", batch.seeds, "random scenarios from seeds A..B (inclusive)")
        ->check(CLI::Validator(
            [](std::string& v) {
                unsigned long long a, b;
                return ParseSeedRange(v, &a, &b)
                           ? std::string()
                           : "expected A..B with 0 <= A <= B < 2^32 and at most " +
                                 std::to_string(MAX_BATCH_SEEDS) + " seeds, got '" + v + "'";
            },
            "A..B"));
    batchCmd->add_option("-j,--jobs", batch.workers, "worker processes (default: number of cores)")
        ->check(CLI::Range(1u, 1024u));
    batchCmd->add_option("--plugin", batch.plugin, "plug-in library to load");
    batchCmd->add_option("--json", batch.json,
                         "write the summary and every flight as JSON to FILE ('-': stdout)");
    batchCmd->add_option("--html", batch.htmlDir,
                         "write DIR/index.html and replays of the flights that did not land");
    batchCmd->add_flag("--html-all", batch.htmlAll, "with --html: a replay of every flight")
        ->needs("--html");
#else
    // Batch mode starts worker processes with POSIX calls and is not built
    // here; asking for it gets a plain answer instead of a parse error.
    CLI::App* batchCmd = app.add_subcommand("batch", "not available in the Windows build");
    batchCmd->allow_extras();
#endif

    CLI11_PARSE(app, argc, argv);

    if (fly.listScenarios) {
        for (const auto& name : sim::BuiltinScenarioNames())
            std::cout << name << "  " << sim::BuiltinScenario(name).description << "\n";
        return 0;
    }
    fly.haveSeed = app.count("--seed") > 0;
#ifndef _WIN32
    if (batchCmd->parsed()) return Batch(batch);
#else
    if (batchCmd->parsed()) {
        Fail(
            "batch: not available in the Windows build (it needs POSIX worker processes); "
            "fly one scenario per run, or use the Linux build for batches");
        return EXIT_BAD_INPUT;
    }
#endif
    return FlyOnce(fly);
}
