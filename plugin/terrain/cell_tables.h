// Table forms of the grid's cell corners and of the cost lookup by cell, for
// the planner's inner loop and the grid view: the corner of every cell index
// (its division done once, at compile time), the cell each corner maps back
// to, and the lookup's answer for a cell given by index.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/rounding.h"
#include "common/types.h"
#include "lander_assert.h"
#include "terrain/grid.h"

namespace autopilot {

namespace cell_tables {

constexpr int32_t Truncate(double value) {
    return (value > -2147483649.0 && value < 2147483648.0) ? static_cast<int32_t>(value)
                                                           : INT32_MIN;
}

/// The grid's mapping of one axis, exactly as WorldToCell computes it
/// (s = v + 300, q = s / 1100, p = q * 800, each rounded to float, then
/// truncated).
constexpr int32_t AxisToCell(float v, float upperBound) {
    const float shifted = static_cast<float>(static_cast<double>(v) - WORLD_MIN);
    const float fraction =
        static_cast<float>(shifted / (static_cast<double>(upperBound) - WORLD_MIN));
    const float scaled = static_cast<float>(static_cast<double>(fraction) * GRID_CELLS);
    return Truncate(scaled);
}

/// Lower corner of a cell along one axis, exactly as CellCorner computes it.
constexpr float CornerOf(int32_t index, float upperBound) {
    return static_cast<float>((static_cast<double>(upperBound) - WORLD_MIN) * index / GRID_CELLS +
                              WORLD_MIN);
}

struct AxisCorners {
    /// corner[c]: the lower corner of cell c, c = 0..800.
    float corner[GRID_CELLS + 1];
    /// cornerCell[c]: the cell that corner c maps back to (c, or c - 1 for
    /// the indices whose corner rounds below the cell's edge).
    int32_t cornerCell[GRID_CELLS + 1];
};

constexpr AxisCorners BuildAxisCorners(float upperBound) {
    AxisCorners table = {};
    for (int32_t c = 0; c <= GRID_CELLS; ++c) {
        table.corner[c] = CornerOf(c, upperBound);
        table.cornerCell[c] = AxisToCell(table.corner[c], upperBound);
    }
    return table;
}

/// True when the corner of every cell 0..799 maps back into the grid: the
/// grid view indexes the cell array by these entries. (Corner 800, the
/// grid's upper edge, maps to the cell past it, and is only drawn to.)
constexpr bool CornerCellsInGrid(const AxisCorners& table) {
    for (int32_t c = 0; c < GRID_CELLS; ++c)
        if (table.cornerCell[c] < 0 || table.cornerCell[c] >= GRID_CELLS) return false;
    return true;
}

}  // namespace cell_tables

constexpr cell_tables::AxisCorners X_CELLS = cell_tables::BuildAxisCorners(WORLD_MAX_X);
constexpr cell_tables::AxisCorners Y_CELLS = cell_tables::BuildAxisCorners(WORLD_MAX_Y);
static_assert(cell_tables::CornerCellsInGrid(X_CELLS) && cell_tables::CornerCellsInGrid(Y_CELLS),
              "a corner maps to a cell outside the grid");

/// LookupCost of any point in cell (cx, cy), both in 0..799, of a grid that
/// exists: the cell's word, or for a cell that is unobserved or that no wave
/// has reached, its stamp with the distance from its lower-left corner to the
/// aim point.
inline ProbeCost ProbeCell(const CellWord* cells, WorldPoint aim, int32_t cx, int32_t cy) {
    LANDER_ASSERT(cells != nullptr && cx >= 0 && cx < GRID_CELLS && cy >= 0 && cy < GRID_CELLS);
    const CellWord word = cells[cy * GRID_CELLS + cx];
    if (word == CELL_BLOCKED) return CELL_BLOCKED;
    const bool observed = (word & UNOBSERVED_BIT) == 0;
    const bool reached = (word & STAMP_MASK) != (UNREACHED_STAMP << STAMP_SHIFT);
    if (observed && reached) return word;
    const float dx = ToFloat(static_cast<double>(X_CELLS.corner[cx]) - aim.x);
    const float dy = ToFloat(static_cast<double>(Y_CELLS.corner[cy]) - aim.y);
    // Length(dx, dy), written out so that the inner loops make no call.
    const float sum = ToFloat(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    const float root = ToFloat(std::sqrt(static_cast<double>(sum)));
    const uint32_t distance = static_cast<uint32_t>(TruncateToInt32(root));
    return (word & (UNOBSERVED_BIT | STAMP_MASK)) | (distance & COST_MASK);
}

}  // namespace autopilot
