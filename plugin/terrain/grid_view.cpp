#include "terrain/grid_view.h"

namespace autopilot {

void DrawGridView(const TerrainGrid& grid, WorldPoint aim, uint32_t currentStamp,
                  const Overlay& overlay, float x0, float y0, float x1, float y1) {
    // Without a grid every probe answers "blocked"; there is no map to show,
    // so draw nothing rather than a window of white crosses.
    if (!GridExists(grid)) return;
    const CellIndex low = WorldToCell(x0, y0);
    const CellIndex high = WorldToCell(x1, y1);
    // Clamping to the grid skips the same cells as testing each one, and keeps
    // the loop bounded whatever the window's coordinates are.
    const int32_t cxBegin = low.cx < 0 ? 0 : low.cx;
    const int32_t cyBegin = low.cy < 0 ? 0 : low.cy;
    const int32_t cxEnd = high.cx > GRID_CELLS - 1 ? GRID_CELLS - 1 : high.cx;
    const int32_t cyEnd = high.cy > GRID_CELLS - 1 ? GRID_CELLS - 1 : high.cy;
    for (int32_t cy = cyBegin; cy <= cyEnd; ++cy) {
        for (int32_t cx = cxBegin; cx <= cxEnd; ++cx) {
            // Probed through the world point of the corner, not by index: the
            // corner rounds back into the cell to its left or below for some
            // indices, and the cross then shows that neighbour's word. The
            // drawn view of every recorded flight carries this, so it stays.
            const WorldPoint corner = CellCorner(cx, cy);
            const ProbeCost probe = LookupCost(grid, aim, corner.x, corner.y);
            uint32_t color;
            if (probe == CELL_BLOCKED) {
                color = GRID_VIEW_BLOCKED_COLOR;
            } else if (static_cast<int32_t>(probe) < 0) {
                continue;
            } else {
                const uint32_t stamp = (probe & STAMP_MASK) >> STAMP_SHIFT;
                if (stamp == currentStamp) {
                    color = GRID_VIEW_CURRENT_WAVE_COLOR;
                } else if (stamp == currentStamp + 1) {
                    color = GRID_VIEW_PREVIOUS_WAVE_COLOR;
                } else {
                    color = GRID_VIEW_OLDER_COLOR;
                }
            }
            const WorldPoint opposite = CellCorner(cx + 1, cy + 1);
            OverlayLine(overlay, corner.x, corner.y, opposite.x, opposite.y, color);
            OverlayLine(overlay, opposite.x, corner.y, corner.x, opposite.y, color);
        }
    }
}

}  // namespace autopilot
