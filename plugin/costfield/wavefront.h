// The cost wavefront: a best-first wave from the aim cell toward the lander's
// cell that writes a cost-to-aim into the cells it settles, a bounded number
// of pops per step, each wave marked with its own stamp.
#pragma once

#include <cstdint>

namespace autopilot {

constexpr uint32_t POPS_PER_TICK = 50;       ///< most pops one call makes
constexpr uint32_t WAVE_POP_LIMIT = 0xFFFF;  ///< most pops one wave makes
constexpr uint32_t DOWNWARD_PENALTY = 4;     ///< extra cost of stepping to the cell below
constexpr float GRID_VIEW_HALF_WIDTH = 25.0f;

/// Pops the current wave may still make.
extern uint32_t WavePopsLeft;

/// Stamp back to UNREACHED_STAMP, empty frontier, full pop allowance.
void ResetWavefront();

/// Draws the grid view around the lander, then continues the current wave or
/// starts a new one, for at most POPS_PER_TICK pops.
void AdvanceWavefront();

}  // namespace autopilot
