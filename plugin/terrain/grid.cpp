/*
 * Stores the grid's cost words row by row, maps world points to cells and back, and answers the
 * cost at a world point. A lookup maps the point to a cell, reads its word, and puts a distance
 * estimate in place of the cost where the word holds none. Reads and writes check both the
 * allocation and the index, so a missing grid reads as OUTSIDE_CELL and ignores writes.
 */
#include "terrain/grid.h"

#include <cstdlib>

#include "common/rounding.h"

namespace autopilot {
namespace {

constexpr int32_t CELL_COUNT = GRID_CELLS * GRID_CELLS;

bool InGrid(int32_t cx, int32_t cy) {
    return cx >= 0 && cy >= 0 && cx < GRID_CELLS && cy < GRID_CELLS;
}

// The float rounding after each step must match cell_tables::AxisToCell and the vector lanes, or
// the planner would place a point in different cells.
int32_t AxisToCell(float coordinate, float upperBound) {
    const float shifted = ToFloat(static_cast<double>(coordinate) - WORLD_MIN);
    const double width = static_cast<double>(upperBound) - WORLD_MIN;
    const float fraction = ToFloat(shifted / width);
    const float scaled = ToFloat(static_cast<double>(fraction) * GRID_CELLS);
    return TruncateToInt32(scaled);
}

// Index 400 of an axis 1100 wide gives 550 - 300 = 250. The index is not checked.
float CellToAxis(int32_t index, float upperBound) {
    const double width = static_cast<double>(upperBound) - WORLD_MIN;
    return ToFloat(width * index / GRID_CELLS + WORLD_MIN);
}

}  // namespace

// The old cells go first, so a failure leaves the grid without any. The failure flag works once
// and clears itself.
bool AllocateGrid(TerrainGrid& grid) {
    ReleaseGrid(grid);
    if (grid.failNextAllocation) {
        grid.failNextAllocation = false;
        return false;
    }
    CellWord* cells = static_cast<CellWord*>(std::malloc(sizeof(CellWord) * CELL_COUNT));
    if (cells == nullptr) return false;
    for (int32_t i = 0; i < CELL_COUNT; ++i) cells[i] = CELL_FRESH;
    grid.cells = cells;
    return true;
}

// Freeing null does nothing, so a repeated release is harmless once the pointer is reset.
void ReleaseGrid(TerrainGrid& grid) {
    std::free(grid.cells);
    grid.cells = nullptr;
}

CellIndex WorldToCell(float x, float y) {
    return {AxisToCell(x, WORLD_MAX_X), AxisToCell(y, WORLD_MAX_Y)};
}

WorldPoint CellCorner(int32_t cx, int32_t cy) {
    return {CellToAxis(cx, WORLD_MAX_X), CellToAxis(cy, WORLD_MAX_Y)};
}

CellWord CellAt(const TerrainGrid& grid, int32_t cx, int32_t cy) {
    if (grid.cells == nullptr || !InGrid(cx, cy)) return OUTSIDE_CELL;
    // Column 3 of row 2 is word 2 * 800 + 3 = 1603.
    return grid.cells[cy * GRID_CELLS + cx];
}

void SetCellAt(TerrainGrid& grid, int32_t cx, int32_t cy, CellWord word) {
    if (grid.cells == nullptr || !InGrid(cx, cy)) return;
    grid.cells[cy * GRID_CELLS + cx] = word;
}

ProbeCost LookupCost(const TerrainGrid& grid, WorldPoint aim, float x, float y) {
    const CellIndex cell = WorldToCell(x, y);
    const CellWord word = CellAt(grid, cell.cx, cell.cy);
    // The whole word is compared before its flag and stamp are read separately.
    if (word == CELL_BLOCKED) return CELL_BLOCKED;
    const bool observed = (word & UNOBSERVED_BIT) == 0;
    const bool reached = (word & STAMP_MASK) != (UNREACHED_STAMP << STAMP_SHIFT);
    if (observed && reached) return word;

    // Unobserved or unreached cells rank by the distance from their
    // lower-left corner to the aim point. The corner, not the probed point:
    // every point of a cell answers the same, which lets the rollout look a
    // cell up once however many samples fall into it.
    const WorldPoint corner = CellCorner(cell.cx, cell.cy);
    const float dx = ToFloat(static_cast<double>(corner.x) - aim.x);
    const float dy = ToFloat(static_cast<double>(corner.y) - aim.y);
    const uint32_t distance = static_cast<uint32_t>(TruncateToInt32(Length(dx, dy)));
    // Flag and stamp survive from the word and only the cost bits are replaced: a corner 3 and 4
    // units from the aim gives cost 5.
    return (word & (UNOBSERVED_BIT | STAMP_MASK)) | (distance & COST_MASK);
}

}  // namespace autopilot
