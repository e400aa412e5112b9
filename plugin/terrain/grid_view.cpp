#include "terrain/grid_view.h"

#include "overlay/overlay.h"
#include "terrain/grid.h"

namespace autopilot {

void DrawGridView(float x0, float y0, float x1, float y1) {
    // Without a grid every probe answers "blocked"; there is no map to show,
    // so draw nothing rather than a window of white crosses.
    if (!GridExists()) return;
    const CellIndex low = WorldToCell(x0, y0);
    const CellIndex high = WorldToCell(x1, y1);
    // Clamping to the grid skips the same cells as testing each one, and keeps
    // the loop bounded whatever the window's coordinates are.
    const int32_t cxBegin = low.cx < 0 ? 0 : low.cx;
    const int32_t cyBegin = low.cy < 0 ? 0 : low.cy;
    const int32_t cxEnd = high.cx > GRID_CELLS - 1 ? GRID_CELLS - 1 : high.cx;
    const int32_t cyEnd = high.cy > GRID_CELLS - 1 ? GRID_CELLS - 1 : high.cy;
    const uint32_t current = WaveStamp;
    for (int32_t cy = cyBegin; cy <= cyEnd; ++cy) {
        for (int32_t cx = cxBegin; cx <= cxEnd; ++cx) {
            const WorldPoint corner = CellCorner(cx, cy);
            const ProbeCost probe = LookupCost(corner.x, corner.y);
            uint32_t color;
            if (probe == CELL_BLOCKED) {
                color = GRID_VIEW_BLOCKED_COLOR;
            } else if (static_cast<int32_t>(probe) < 0) {
                continue;
            } else {
                const uint32_t stamp = (probe & STAMP_MASK) >> STAMP_SHIFT;
                if (stamp == current) {
                    color = GRID_VIEW_CURRENT_WAVE_COLOR;
                } else if (stamp == current + 1) {
                    color = GRID_VIEW_PREVIOUS_WAVE_COLOR;
                } else {
                    color = GRID_VIEW_OLDER_COLOR;
                }
            }
            const WorldPoint opposite = CellCorner(cx + 1, cy + 1);
            OverlayLine(corner.x, corner.y, opposite.x, opposite.y, color);
            OverlayLine(opposite.x, corner.y, corner.x, opposite.y, color);
        }
    }
}

}  // namespace autopilot
