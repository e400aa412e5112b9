// Grid debug view: draws the observed cells of a window as coloured crosses.
#pragma once

#include <cstdint>

#include "common/types.h"
#include "overlay/overlay.h"
#include "terrain/grid.h"

namespace autopilot {

constexpr uint32_t GRID_VIEW_BLOCKED_COLOR = 0xffffffffu;
constexpr uint32_t GRID_VIEW_CURRENT_WAVE_COLOR = 0xff00ff00u;
constexpr uint32_t GRID_VIEW_PREVIOUS_WAVE_COLOR = 0xffffff00u;
constexpr uint32_t GRID_VIEW_OLDER_COLOR = 0xff0000ffu;

/// Draws every cell from the cell of (x0, y0) to the cell of (x1, y1): blocked
/// cells white, unobserved cells not at all, others by their wave stamp
/// relative to currentStamp. Each cell is probed at its lower-left corner, as
/// the cost lookup would probe it (whose distance term, the only part that
/// depends on the aim point, plays no part in the colour). Without a grid or
/// without a line callback nothing is drawn.
void DrawGridView(const TerrainGrid& grid, uint32_t currentStamp, const Overlay& overlay, float x0,
                  float y0, float x1, float y1);

}  // namespace autopilot
