#include "terrain/grid_view.h"

#include "terrain/cell_tables.h"

namespace autopilot {

void DrawGridView(const TerrainGrid& grid, uint32_t currentStamp, const Overlay& overlay, float x0,
                  float y0, float x1, float y1) {
    // Without a grid every probe answers "blocked"; there is no map to show,
    // so draw nothing rather than a window of white crosses.
    if (!GridExists(grid)) return;
    // The view only draws: without a line callback it has no effect (and no
    // callback runs during it that could set one).
    if (overlay.line == nullptr) return;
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
            // The corner's cell comes from the tables, which answer exactly
            // as the lookup's own mapping of the corner point.
            // The colour needs only what the lookup keeps of the word: the
            // blocked value, bit 31 (its sign) and the stamp. Its distance
            // term changes none of them, so the word itself answers.
            const WorldPoint corner = {X_CELLS.corner[cx], Y_CELLS.corner[cy]};
            // A line callback that re-enters the plug-in may have released
            // the grid; the lookup then reads blocked, as it does without one.
            const CellWord* cells = grid.cells;
            const CellWord word =
                cells != nullptr
                    ? cells[Y_CELLS.cornerCell[cy] * GRID_CELLS + X_CELLS.cornerCell[cx]]
                    : CELL_BLOCKED;
            uint32_t color;
            if (word == CELL_BLOCKED) {
                color = GRID_VIEW_BLOCKED_COLOR;
            } else if ((word & UNOBSERVED_BIT) != 0) {
                continue;
            } else {
                const uint32_t stamp = (word & STAMP_MASK) >> STAMP_SHIFT;
                if (stamp == currentStamp) {
                    color = GRID_VIEW_CURRENT_WAVE_COLOR;
                } else if (stamp == currentStamp + 1) {
                    color = GRID_VIEW_PREVIOUS_WAVE_COLOR;
                } else {
                    color = GRID_VIEW_OLDER_COLOR;
                }
            }
            const WorldPoint opposite = {X_CELLS.corner[cx + 1], Y_CELLS.corner[cy + 1]};
            OverlayLine(overlay, corner.x, corner.y, opposite.x, opposite.y, color);
            OverlayLine(overlay, opposite.x, corner.y, corner.x, opposite.y, color);
        }
    }
}

}  // namespace autopilot
