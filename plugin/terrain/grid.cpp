#include "terrain/grid.h"

#include <cstdlib>

#include "common/rounding.h"
#include "host/flight_state.h"

namespace autopilot {

float WorldMaxX = 800.0f;
float WorldMaxY = 800.0f;
uint32_t WaveStamp = UNREACHED_STAMP;

namespace {

constexpr int32_t CELL_COUNT = GRID_CELLS * GRID_CELLS;

CellWord* grid = nullptr;
bool failNextAllocation = false;

bool InGrid(int32_t cx, int32_t cy) {
    return cx >= 0 && cy >= 0 && cx < GRID_CELLS && cy < GRID_CELLS;
}

int32_t AxisToCell(float coordinate, float upperBound) {
    const float shifted = ToFloat(static_cast<double>(coordinate) - WORLD_MIN);
    const double width = static_cast<double>(upperBound) - WORLD_MIN;
    const float fraction = ToFloat(shifted / width);
    const float scaled = ToFloat(static_cast<double>(fraction) * GRID_CELLS);
    return TruncateToInt32(scaled);
}

float CellToAxis(int32_t index, float upperBound) {
    const double width = static_cast<double>(upperBound) - WORLD_MIN;
    return ToFloat(width * index / GRID_CELLS + WORLD_MIN);
}

}  // namespace

bool AllocateGrid() {
    ReleaseGrid();
    if (failNextAllocation) {
        failNextAllocation = false;
        return false;
    }
    grid = static_cast<CellWord*>(std::malloc(sizeof(CellWord) * CELL_COUNT));
    if (grid == nullptr) return false;
    for (int32_t i = 0; i < CELL_COUNT; ++i) grid[i] = CELL_FRESH;
    return true;
}

void ReleaseGrid() {
    std::free(grid);
    grid = nullptr;
}

bool GridExists() { return grid != nullptr; }

CellWord* GridCells() { return grid; }

void FailNextGridAllocationForTesting() { failNextAllocation = true; }

CellIndex WorldToCell(float x, float y) {
    return {AxisToCell(x, WorldMaxX), AxisToCell(y, WorldMaxY)};
}

WorldPoint CellCorner(int32_t cx, int32_t cy) {
    return {CellToAxis(cx, WorldMaxX), CellToAxis(cy, WorldMaxY)};
}

CellWord CellAt(int32_t cx, int32_t cy) {
    if (grid == nullptr || !InGrid(cx, cy)) return OUTSIDE_CELL;
    return grid[cy * GRID_CELLS + cx];
}

void SetCellAt(int32_t cx, int32_t cy, CellWord word) {
    if (grid == nullptr || !InGrid(cx, cy)) return;
    grid[cy * GRID_CELLS + cx] = word;
}

ProbeCost LookupCost(float x, float y) {
    const CellIndex cell = WorldToCell(x, y);
    const CellWord word = CellAt(cell.cx, cell.cy);
    if (word == CELL_BLOCKED) return CELL_BLOCKED;
    const bool observed = (word & UNOBSERVED_BIT) == 0;
    const bool reached = (word & STAMP_MASK) != (UNREACHED_STAMP << STAMP_SHIFT);
    if (observed && reached) return word;

    // Unobserved or unreached cells rank by the distance from their
    // lower-left corner to the aim point.
    const WorldPoint corner = CellCorner(cell.cx, cell.cy);
    const float dx = ToFloat(static_cast<double>(corner.x) - Flight.targetX);
    const float dy = ToFloat(static_cast<double>(corner.y) - Flight.targetY);
    const uint32_t distance = static_cast<uint32_t>(TruncateToInt32(Length(dx, dy)));
    return (word & (UNOBSERVED_BIT | STAMP_MASK)) | (distance & COST_MASK);
}

}  // namespace autopilot
