// The terrain grid: 800 x 800 cells over the world box [-300, 800) on both
// axes, the mapping between world points and cells, and the cost lookup.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace autopilot {

constexpr int32_t GRID_CELLS = 800;   ///< cells per axis
constexpr float WORLD_MIN = -300.0f;  ///< lower bound of the world box on both axes

constexpr CellWord UNOBSERVED_BIT = 0x80000000u;  ///< set until a sensor ray passes through
constexpr CellWord STAMP_MASK = 0x3FFF0000u;      ///< wave stamp field, bits 16..29
constexpr CellWord COST_MASK = 0x0000FFFFu;       ///< cost field, bits 0..15
constexpr int STAMP_SHIFT = 16;
constexpr CellWord CELL_BLOCKED = 0xFFFFFFFFu;  ///< an obstacle; also every cell outside the grid
constexpr CellWord CELL_FRESH = 0xBFFF0000u;    ///< unobserved, unreached, cost 0
constexpr uint32_t UNREACHED_STAMP = 0x3FFFu;   ///< stamp of a cell no wave has settled
/// What every cell outside the grid reads as: an obstacle, so that walks and
/// waves stop at the edge. Writes to outside cells are dropped, so it never
/// changes.
constexpr CellWord OUTSIDE_CELL = CELL_BLOCKED;

/// Upper bounds of the world box (800 on both axes; nothing changes them).
extern float WorldMaxX;
extern float WorldMaxY;

/// Stamp of the current cost wave; counts down from 0x3FFE (see wavefront).
extern uint32_t WaveStamp;

struct CellIndex {
    int32_t cx;
    int32_t cy;
};

struct WorldPoint {
    float x;
    float y;
};

/// Replaces the grid with a fresh one, every cell CELL_FRESH. Returns false
/// (and leaves no grid) when the memory cannot be had.
bool AllocateGrid();
/// Releases the grid; without one it does nothing.
void ReleaseGrid();
bool GridExists();

/// World point to cell, per axis s = x + 300, q = s / 1100, p = q * 800, each
/// rounded to float, then truncated. No range check: NaN and overflow give
/// INT32_MIN.
CellIndex WorldToCell(float x, float y);

/// Lower-left corner of a cell in world units (-300 + 1.375 * index).
WorldPoint CellCorner(int32_t cx, int32_t cy);

/// Cell word at (cx, cy); OUTSIDE_CELL outside the grid or when no grid exists.
CellWord CellAt(int32_t cx, int32_t cy);

/// Writes a cell word; a write outside the grid (or with no grid) is dropped.
void SetCellAt(int32_t cx, int32_t cy, CellWord word);

/// Cost to the aim point at a world point (see ProbeCost). Reads the aim
/// point from the flight state of the current step.
ProbeCost LookupCost(float x, float y);

/// For tests and the stamp reset: direct access to the cell array, or null.
CellWord* GridCells();

/// For tests: makes the next AllocateGrid fail as if memory had run out.
void FailNextGridAllocationForTesting();

}  // namespace autopilot
