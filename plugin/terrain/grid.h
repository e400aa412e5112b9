// The terrain grid: 800 x 800 cells over the world box [-300, 800) on both
// axes, the mapping between world points and cells, and the cost lookup.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace autopilot {

constexpr int32_t GRID_CELLS = 800;    ///< cells per axis
constexpr float WORLD_MIN = -300.0f;   ///< lower bound of the world box on both axes
constexpr float WORLD_MAX_X = 800.0f;  ///< upper bound of the world box in x
constexpr float WORLD_MAX_Y = 800.0f;  ///< upper bound of the world box in y

constexpr CellWord UNOBSERVED_BIT = 0x80000000u;  ///< set until a sensor ray passes through
/// Set (opt-in ray shadow) on an unobserved cell behind an obstacle a ray
/// met; cleared with the unobserved bit. Only the wave reads it.
constexpr CellWord SHADOW_BIT = 0x40000000u;
constexpr CellWord STAMP_MASK = 0x3FFF0000u;  ///< wave stamp field, bits 16..29
constexpr CellWord COST_MASK = 0x0000FFFFu;   ///< cost field, bits 0..15
constexpr int STAMP_SHIFT = 16;
constexpr CellWord CELL_BLOCKED = 0xFFFFFFFFu;  ///< an obstacle; also every cell outside the grid
constexpr CellWord CELL_FRESH = 0xBFFF0000u;    ///< unobserved, unreached, cost 0
constexpr uint32_t UNREACHED_STAMP = 0x3FFFu;   ///< stamp of a cell no wave has settled
/// What every cell outside the grid reads as: an obstacle, so that walks and
/// waves stop at the edge. Writes to outside cells are dropped, so it never
/// changes.
constexpr CellWord OUTSIDE_CELL = CELL_BLOCKED;

/// The cell array (row-major, GRID_CELLS * GRID_CELLS words), or null when
/// there is no grid: before Init, after Cleanup, after a failed allocation.
struct TerrainGrid {
    CellWord* cells = nullptr;
    /// For tests: makes the next AllocateGrid fail as if memory had run out.
    bool failNextAllocation = false;
};

struct CellIndex {
    int32_t cx;
    int32_t cy;
};

/// Replaces the grid with a fresh one, every cell CELL_FRESH. Returns false
/// (and leaves no grid) when the memory cannot be had.
bool AllocateGrid(TerrainGrid& grid);
/// Releases the grid; without one it does nothing.
void ReleaseGrid(TerrainGrid& grid);
inline bool GridExists(const TerrainGrid& grid) { return grid.cells != nullptr; }

/// World point to cell, per axis s = x + 300, q = s / 1100, p = q * 800, each
/// rounded to float, then truncated. No range check: NaN and overflow give
/// INT32_MIN (see TruncateToInt32), which every caller treats as outside.
CellIndex WorldToCell(float x, float y);

/// Lower-left corner of a cell in world units (-300 + 1.375 * index).
WorldPoint CellCorner(int32_t cx, int32_t cy);

/// Cell word at (cx, cy); OUTSIDE_CELL outside the grid or when no grid exists.
CellWord CellAt(const TerrainGrid& grid, int32_t cx, int32_t cy);

/// Writes a cell word; a write outside the grid (or with no grid) is dropped.
void SetCellAt(TerrainGrid& grid, int32_t cx, int32_t cy, CellWord word);

/// Cost of reaching the aim point from the world point (x, y) (see
/// ProbeCost): a settled, observed cell answers its own word; any other
/// cell ranks by the distance from its lower-left corner to the aim.
ProbeCost LookupCost(const TerrainGrid& grid, WorldPoint aim, float x, float y);

}  // namespace autopilot
