// Seeded random scenarios: the same seed gives the same scenario on every
// platform.
#pragma once

#include <cstdint>

#include "scenarios/scenario.h"

namespace sim {

/// The "walk" generator behind --seed: ground from a smoothed random walk, a
/// flattened pad, a start to one side and sometimes a boulder between them.
/// Only the fully defined mt19937 and basic floating-point arithmetic are
/// used, so its output is pinned for every seed; changing it changes every
/// seeded scenario users and tests refer to.
Scenario RandomWalkScenario(uint32_t seed);

}  // namespace sim
