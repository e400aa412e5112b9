// Scenarios as JSON: the file format read by --scenario and written by
// --print-scenario, and the pad and rules objects the flight report repeats.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "scenarios/scenario.h"

namespace sim {

/// Reads and validates a scenario file; throws ScenarioError naming the file
/// and the offending field.
Scenario LoadScenarioFile(const std::string& path);
/// Parses and validates JSON text; `source` names it in error messages.
Scenario ParseScenario(const std::string& text, const std::string& source);
/// The JSON form of a scenario, as read by ParseScenario: fields in the
/// format's order, one point per line.
std::string ScenarioToJson(const Scenario& scenario);

/// The "pad" and "rules" objects, written the same in a scenario file and in
/// a flight report so that the two can be compared field by field.
nlohmann::ordered_json PadToJson(const Pad& pad);
nlohmann::ordered_json RulesToJson(const Rules& rules);

}  // namespace sim
