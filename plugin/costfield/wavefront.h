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

/// The wave in progress: its stamp (counting down from 0x3FFE, see
/// StartWave), the pops it may still make and its frontier.
struct WaveState {
    uint32_t stamp = UNREACHED_STAMP;
    uint32_t popsLeft = WAVE_POP_LIMIT;
    OpenList open;
};

/// Stamp back to UNREACHED_STAMP, empty frontier, full pop allowance.
void ResetWavefront(WaveState& wave);

/// Continues the current wave, or starts a new one from the aim's cell when
/// the frontier is empty, the lander's cell is settled or the allowance is
/// spent, then makes at most budget pops. Returns true when the wave ended in
/// this call (lander's cell settled, frontier empty or allowance spent), so
/// that the next call starts a new one. Without a grid does nothing.
bool AdvanceWavefront(WaveState& wave, TerrainGrid& grid, const LanderState& lander, WorldPoint aim,
                      uint32_t budget);

}  // namespace autopilot
