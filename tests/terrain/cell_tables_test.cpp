// The corner tables and the lookup by cell against the grid's own
// CellCorner, WorldToCell and LookupCost.
#include "terrain/cell_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "terrain_fixture.h"

namespace {

using namespace autopilot;
using test_support::INF;
using test_support::NOT_A_NUMBER;

TEST(CellTables, CornersAreTheGridsCorners) {
    // The bound is inclusive because the tables hold one corner more than there are cells: entry
    // 800 is the far edge of the last cell, at 800.
    for (int32_t c = 0; c <= GRID_CELLS; ++c) {
        const WorldPoint corner = CellCorner(c, c);
        EXPECT_EQ(X_CELLS.corner[c], corner.x) << c;
        EXPECT_EQ(Y_CELLS.corner[c], corner.y) << c;
        EXPECT_EQ(X_CELLS.cornerCell[c], WorldToCell(corner.x, 0.0f).cx) << c;
        EXPECT_EQ(Y_CELLS.cornerCell[c], WorldToCell(0.0f, corner.y).cy) << c;
    }
    // Corners that round into the cell below, as the grid's rules list them.
    EXPECT_EQ(X_CELLS.cornerCell[53], 52);
    // Corner 59 rounds down like 53, while 54 keeps its own index, so a table that lowered each
    // entry would fail.
    EXPECT_EQ(X_CELLS.cornerCell[59], 58);
    EXPECT_EQ(X_CELLS.cornerCell[54], 54);
}

TEST(CellTables, AxisToCellIsTheGridsMapping) {
    // Values at the edges of the mapping: not a number, infinities, a denormal, numbers too large
    // for an index, and both sides of the world's bounds.
    const float odd[] = {NOT_A_NUMBER, INF,     -INF,       0.0f,    -0.0f,
                         1e-40f,       1e10f,   -1e10f,     3.0e38f, -301.375f,
                         -301.37f,     -300.0f, 799.99994f, 800.0f,  2e9f};
    for (float v : odd) EXPECT_EQ(cell_tables::AxisToCell(v, WORLD_MAX_X), WorldToCell(v, 0.0f).cx);
    // A fixed seed keeps a failure repeatable. The range reaches 10 units past both bounds, so
    // indices outside the grid are compared too.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> near(-310.0f, 810.0f);
    for (int i = 0; i < 200000; ++i) {
        const float v = near(random);
        ASSERT_EQ(cell_tables::AxisToCell(v, WORLD_MAX_Y), WorldToCell(0.0f, v).cy) << v;
    }
}

class ProbeCellTest : public terrain_test::TerrainTest {};

TEST_F(ProbeCellTest, EqualsTheLookupForEveryKindOfCellAndAim) {
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> anyWord;
    std::uniform_int_distribution<int32_t> cell(0, GRID_CELLS - 1);
    const CellWord kinds[] = {CELL_BLOCKED, CELL_FRESH,  0x3FFE000Cu,
                              0x3FFF1234u,  0x92340077u, 0x0000FFFFu};
    for (int i = 0; i < 40000; ++i) {
        const int32_t cx = cell(random), cy = cell(random);
        // The mask clears bit 30 of the random words and leaves their other bits as drawn.
        const CellWord word = i % 3 == 0 ? anyWord(random) & 0xBFFFFFFFu : kinds[i % 6];
        SetCellAt(pilot.grid, cx, cy, word);
        const WorldPoint aims[] = {{0.0f, 0.0f},         {-27.5f, 109.6f}, {1e30f, -1e30f},
                                   {NOT_A_NUMBER, 5.0f}, {INF, 0.0f},      {700.0f, -290.0f}};
        const WorldPoint aim = aims[i % 6];
        // The centre is used because a cell's corner may round into the cell below, and LookupCost
        // would then read a different cell from the one just written.
        const WorldPoint inside = terrain_test::CellCentre(cx, cy);
        ASSERT_EQ(ProbeCell(pilot.grid.cells, aim, cx, cy),
                  LookupCost(pilot.grid, aim, inside.x, inside.y))
            << cx << ", " << cy << " word " << word;
    }
}

}  // namespace
