// Harder seeded terrain: the kinds of ground a game's levels have (flat
// ground, steep hills, cliffs with vertical steps, overhanging ledges, caves
// with a rock roof, and mixtures), pads from narrow to wide and starts from
// just above the pad to several hundred units away. Every scenario is valid
// by the scenario rules and landable in principle (free_way.h); a draw that
// is not is thrown away and drawn again from the same seed's stream, so the
// same seed gives the same scenario on every platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scenarios/scenario.h"

namespace sim {

enum class TerrainKind { Flat, Hills, Cliffs, Overhang, Cave, Mixed };

/// The kinds by name, in enum order: flat, hills, cliffs, overhang, cave, mixed.
const std::vector<std::string>& TerrainKindNames();
const std::string& TerrainKindName(TerrainKind kind);

/// Time limit of the generated scenarios: enough for a direct approach from
/// the farthest start several times over.
constexpr double HARD_TIME_LIMIT = 180.0;

/// The kind the hard generator picks for this seed.
TerrainKind HardTerrainKind(uint32_t seed);

/// The seed's scenario of its own kind.
Scenario HardScenario(uint32_t seed);
/// The seed's scenario of the given kind; for the seed's own kind this is
/// HardScenario(seed).
Scenario HardScenario(uint32_t seed, TerrainKind kind);

/// Names that pick a seeded generator: "walk" (the smoothed random walk of
/// RandomWalkScenario), "hard" (a kind per seed), or one kind's name.
std::vector<std::string> GeneratorNames();
bool IsGeneratorName(const std::string& name);
/// Throws ScenarioError for an unknown name.
Scenario GeneratedScenario(const std::string& generator, uint32_t seed);

}  // namespace sim
