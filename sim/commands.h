// The commands of lander-sim, each in its own file, and what they share: the
// parsed options, the scenario and plug-in lookup, and the error line.
// main.cpp parses the command line and calls one of them.
#pragma once

#include <string>
#include <vector>

#include "scenario.h"

namespace CLI {
class App;
}

namespace sim::cli {

/// Status for input the user can fix: a scenario, a file, a plug-in.
constexpr int EXIT_BAD_INPUT = 2;

struct FlyArgs {
    std::string scenario = "default";
    unsigned long long seed = 0;
    bool haveSeed = false;
    std::string generator = "walk";  // which seeded generator --seed uses
    std::string plugin;
    std::string json, svg, trace;
    std::string html;               // the replay page
    bool htmlUnlessLanded = false;  // batch workers: the replay only of a flight that did not land
    int svgStep = -1;
    double wallLimit = 60;  ///< seconds the plug-in may take for the whole flight
    int reportFd = -1;      ///< batch worker: the report as one JSON line on this descriptor
    bool listScenarios = false;
    bool printScenario = false;
};

struct BatchArgs {
    std::vector<std::string> scenarios;
    std::string seeds;
    std::string generator = "walk";
    unsigned workers = 0;
    std::string plugin;
    std::string json;
    double wallLimit = 60;  ///< seconds each flight may take
    std::string htmlDir;
    bool htmlAll = false;
};

// command_options.cpp: every option of the command line, in the order --help
// lists them.
void AddFlyOptions(CLI::App& app, FlyArgs& args);
/// The batch subcommand; in the Windows build a stub that takes any
/// arguments, so that BatchCommand can answer with a plain message.
CLI::App* AddBatchCommand(CLI::App& app, BatchArgs& args);
/// "A..B", inclusive, both unsigned 32-bit, at most a million seeds.
bool ParseSeedRange(const std::string& text, unsigned long long* a, unsigned long long* b);

// command_support.cpp
/// Prints "lander-sim: error: MESSAGE" on stderr, control characters in
/// MESSAGE escaped (it may quote a file name or a plug-in's text).
void ReportError(const std::string& message);
/// The library this build made, else one next to the executable.
std::string DefaultPluginPath();
/// The seed's scenario from the named generator, else a built-in name, else
/// a file; throws ScenarioError when it is none of them or the file is bad.
Scenario ResolveScenario(const std::string& nameOrFile, bool haveSeed, unsigned long long seed,
                         const std::string& generator);
/// Checks a --generator value for CLI11: "" when known, else the message.
std::string CheckGeneratorName(const std::string& name);

// One file each; every one returns the process exit status.
int FlyCommand(const FlyArgs& args);
int ListScenariosCommand();
int PrintScenarioCommand(const FlyArgs& args);
int BatchCommand(const BatchArgs& args);

}  // namespace sim::cli
