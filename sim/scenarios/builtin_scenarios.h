// The scenarios that ship with the simulator, by name.
#pragma once

#include <string>
#include <vector>

#include "scenarios/scenario.h"

namespace sim {

/// Names of the built-in scenarios, the default one first.
std::vector<std::string> BuiltinScenarioNames();
bool IsBuiltinScenario(const std::string& name);
/// The named scenario, validated; throws ScenarioError for an unknown name.
Scenario BuiltinScenario(const std::string& name);

}  // namespace sim
