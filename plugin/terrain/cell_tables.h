// Table forms of the grid's point-to-cell mapping and of the cost lookup's
// distance term, for the planner's inner loop and the grid view.
//
// The mapping of one axis (s = v + 300, q = s / 1100, p = q * 800, each
// rounded to float, then truncated) is a chain of correctly rounded monotone
// steps, so it is monotone in v: a table of the smallest float of each cell
// answers it exactly with compares, without the two divisions. The distance
// term of the lookup starts from the cell's corner, one axis at a
// time up to the final sum, so a table of the corners spares its division.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/rounding.h"

#include "common/types.h"
#include "terrain/grid.h"

namespace autopilot {

namespace cell_tables {

constexpr int32_t Truncate(double value) {
    return (value > -2147483649.0 && value < 2147483648.0) ? static_cast<int32_t>(value)
                                                           : INT32_MIN;
}

/// The grid's mapping of one axis, exactly as WorldToCell computes it.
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

struct AxisBounds {
    /// lowest[c]: the smallest float that maps to cell c or higher, c = 0..800;
    /// [lowest[c], lowest[c + 1]) is cell c.
    float lowest[GRID_CELLS + 1];
    /// corner[c]: the lower corner of cell c, c = 0..800.
    float corner[GRID_CELLS + 1];
    /// cornerCell[c]: the cell that corner c maps back to (c or c - 1).
    int32_t cornerCell[GRID_CELLS + 1];
};

// Smallest float in [low, high] that maps to cell index or higher, by
// bisection: low maps below, high maps at or above. The rounded midpoint of
// two floats lies strictly between them unless they are neighbours.
constexpr float LowestOfCell(int32_t index, float upperBound, float low, float high) {
    for (;;) {
        const float mid = static_cast<float>((static_cast<double>(low) + high) / 2.0);
        if (mid == low || mid == high) return high;
        if (AxisToCell(mid, upperBound) >= index)
            high = mid;
        else
            low = mid;
    }
}

constexpr AxisBounds BuildAxisBounds(float upperBound) {
    AxisBounds table = {};
    const float cellWidth = (upperBound - WORLD_MIN) / GRID_CELLS;
    for (int32_t c = 0; c <= GRID_CELLS; ++c) {
        const float nominal = WORLD_MIN + cellWidth * static_cast<float>(c);
        table.lowest[c] = LowestOfCell(c, upperBound, nominal - cellWidth, nominal + cellWidth);
        table.corner[c] = CornerOf(c, upperBound);
        table.cornerCell[c] = AxisToCell(table.corner[c], upperBound);
    }
    return table;
}

}  // namespace cell_tables

constexpr cell_tables::AxisBounds X_CELLS = cell_tables::BuildAxisBounds(WORLD_MAX_X);
constexpr cell_tables::AxisBounds Y_CELLS = cell_tables::BuildAxisBounds(WORLD_MAX_Y);

/// The cell along one axis, 0..799, or -1 outside the grid or for NaN: the
/// same answer as the grid's mapping wherever that lies in 0..799.
inline int32_t AxisCell(const cell_tables::AxisBounds& axis, float v) {
    if (!(v >= axis.lowest[0] && v < axis.lowest[GRID_CELLS])) return -1;
    // A first guess from the nominal width is off by at most one cell.
    int32_t c = static_cast<int32_t>((static_cast<double>(v) - WORLD_MIN) *
                                     (static_cast<double>(GRID_CELLS) / 1100.0));
    if (c > GRID_CELLS - 1) c = GRID_CELLS - 1;
    if (c < 0) c = 0;
    while (v < axis.lowest[c]) --c;
    while (v >= axis.lowest[c + 1]) ++c;
    return c;
}

/// LookupCost of any point in cell (cx, cy), both in 0..799, of a grid that
/// exists: the cell's word, or for a cell that is unobserved or that no wave
/// has reached, its stamp with the distance from its lower-left corner
/// (from the corner tables, no division) to the aim point.
inline ProbeCost ProbeCell(const CellWord* cells, WorldPoint aim, int32_t cx, int32_t cy) {
    const CellWord word = cells[cy * GRID_CELLS + cx];
    if (word == CELL_BLOCKED) return CELL_BLOCKED;
    const bool observed = (word & UNOBSERVED_BIT) == 0;
    const bool reached = (word & STAMP_MASK) != (UNREACHED_STAMP << STAMP_SHIFT);
    if (observed && reached) return word;
    const float dx = ToFloat(static_cast<double>(X_CELLS.corner[cx]) - aim.x);
    const float dy = ToFloat(static_cast<double>(Y_CELLS.corner[cy]) - aim.y);
    // Length(dx, dy), written out so that the inner loop makes no call.
    const float sum = ToFloat(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    const float root = ToFloat(std::sqrt(static_cast<double>(sum)));
    const uint32_t distance = static_cast<uint32_t>(TruncateToInt32(root));
    return (word & (UNOBSERVED_BIT | STAMP_MASK)) | (distance & COST_MASK);
}

}  // namespace autopilot
