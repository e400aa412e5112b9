// `lander-sim --list-scenarios` and `--print-scenario`: the scenarios
// themselves, without a flight.
#include <iostream>

#include "cli/commands.h"
#include "scenarios/builtin_scenarios.h"
#include "scenarios/scenario_json.h"

namespace sim::cli {

// Shows scenarios on stdout without flying them: one command walks the built-in names, the other
// resolves a single scenario, lays the given flags over it and writes JSON.
int ListScenariosCommand() {
    for (const auto& name : BuiltinScenarioNames())
        std::cout << name << "  " << BuiltinScenario(name).description << "\n";
    return 0;
}

int PrintScenarioCommand(const FlyArgs& a) {
    Scenario scenario;
    try {
        scenario = ResolveScenario(a.scenario, a.haveSeed, a.seed, a.generator);
    } catch (const ScenarioError& e) {
        ReportError(e.what());
        return EXIT_BAD_INPUT;
    }
    // A time limit of zero or less counts as not given and leaves the scenario's own.
    if (a.timeLimit > 0) scenario.rules.timeLimit = a.timeLimit;
    scenario.conditions = ApplyOverrides(scenario.conditions, a.conditions);
    std::cout << ScenarioToJson(scenario);
    return 0;
}

}  // namespace sim::cli
