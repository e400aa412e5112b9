// What a record says about the scenario it flew: a hash of the scenario as
// flown, so a resumed batch or a pairing of two batches can tell whether a
// job still means the same flight, and where a seeded scenario came from.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "scenarios/jobs.h"
#include "scenarios/scenario.h"

namespace sim {

/// SHA-256 (64 lowercase hex digits) of the scenario in the file form
/// --print-scenario writes, without "name" and "description", which do not
/// change a flight: the same terrain, pad, start and rules give the same
/// hash whatever the file is called.
std::string ScenarioSha256(const Scenario& scenario);

/// The kind of terrain a seed of `generator` gives: the kind drawn for the
/// seed for "hard", the generator's own name otherwise ("walk", "cave", ...).
std::string SeedKind(const std::string& generator, uint32_t seed);

/// Adds "scenario_sha256", "generator" and "kind" to a flight report; the
/// last two are null for a scenario that no generator made.
void AddScenarioIdentity(nlohmann::json& report, const Scenario& flown, bool seeded,
                         const std::string& generator, uint32_t seed);

/// The scenario a batch job flies, with the batch's time limit override;
/// throws ScenarioError as the worker would.
Scenario JobScenario(const BatchJob& job, double timeLimit);

/// A "scenario_sha256" as this tool writes it: 64 lowercase hex digits.
bool IsSha256Hex(const nlohmann::json& value);

}  // namespace sim
