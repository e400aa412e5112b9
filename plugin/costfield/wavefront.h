// The cost wavefront: a best-first wave from the aim cell toward the lander's
// cell that writes a cost-to-aim into the cells it settles, a bounded number
// of pops per step, each wave marked with its own stamp.
#pragma once

#include <cstdint>

#include "common/types.h"
#include "costfield/open_list.h"
#include "terrain/grid.h"

namespace autopilot {

constexpr uint32_t POPS_PER_TICK = 50;       ///< most pops one planning step makes
constexpr uint32_t WAVE_POP_LIMIT = 0xFFFF;  ///< most pops one wave makes
constexpr uint32_t DOWNWARD_PENALTY = 4;     ///< extra cost of stepping to the cell below
/// Stuck wave goes on: the pops a stuck wave gets once more, and its pops per step.
constexpr uint32_t WAVE_EXTENSION_POPS = 15 * WAVE_POP_LIMIT;
constexpr uint32_t EXTENDED_POPS_PER_TICK = 200;
/// Stuck wave goes on: the progress toward the aim that counts as not stuck.
constexpr float WAVE_PROGRESS = 20.0f;
/// Wave floor: unobserved rows more than this far below the aim and the
/// lander are not expanded.
constexpr int64_t WAVE_FLOOR_ROWS = 8;

/// The wave in progress: its stamp (counting down from 0x3FFE, see
/// StartWave), the pops it may still make and its frontier.
struct WaveState {
    uint32_t stamp = UNREACHED_STAMP;
    uint32_t popsLeft = WAVE_POP_LIMIT;
    OpenList open;
    /// Stuck wave goes on: whether this wave got its extension, and the
    /// lander's distance to the aim in the step that started it.
    bool extended = false;
    float startDistance = 0.0f;
};

/// Stamp back to UNREACHED_STAMP, empty frontier, full pop allowance.
void ResetWavefront(WaveState& wave);

/// Continues the current wave, or starts a new one from the aim's cell when
/// the frontier is empty, the lander's cell is settled or the allowance is
/// spent, then makes at most budget pops (with the stuck wave rule, a stuck
/// wave may get more pops instead, and an extended one makes at most
/// EXTENDED_POPS_PER_TICK). Returns true when the wave ended in
/// this call (lander's cell settled, frontier empty or allowance spent), so
/// that the next call starts a new one. Without a grid does nothing.
bool AdvanceWavefront(WaveState& wave, TerrainGrid& grid, const LanderState& lander, WorldPoint aim,
                      uint32_t budget);

}  // namespace autopilot
