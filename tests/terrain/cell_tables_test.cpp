// The table form of the point-to-cell mapping and of the cost lookup
// against the grid's own WorldToCell and LookupCost: every cell boundary,
// random points, and the values that fall outside.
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

// The table's answer in the grid's terms: -1 stands for every index outside.
int32_t Expected(int32_t index) { return index < 0 || index >= GRID_CELLS ? -1 : index; }

TEST(CellTables, EveryBoundaryIsTheFirstFloatOfItsCell) {
    for (int32_t c = 0; c <= GRID_CELLS; ++c) {
        const float lowest = X_CELLS.lowest[c];
        const float below = std::nextafter(lowest, -INF);
        EXPECT_EQ(WorldToCell(lowest, 0.0f).cx, c) << c;
        EXPECT_EQ(WorldToCell(below, 0.0f).cx, c - 1) << c;
        EXPECT_EQ(WorldToCell(0.0f, Y_CELLS.lowest[c]).cy, c) << c;
        EXPECT_EQ(WorldToCell(0.0f, std::nextafter(Y_CELLS.lowest[c], -INF)).cy, c - 1) << c;
    }
    // The edges the grid's own rules name.
    EXPECT_EQ(X_CELLS.lowest[0], std::nextafter(-301.375f, 0.0f));
    EXPECT_EQ(X_CELLS.lowest[GRID_CELLS], std::nextafter(800.0f, 0.0f));
}

TEST(CellTables, CornersAreTheGridsCorners) {
    for (int32_t c = 0; c <= GRID_CELLS; ++c) {
        const WorldPoint corner = CellCorner(c, c);
        EXPECT_EQ(X_CELLS.corner[c], corner.x) << c;
        EXPECT_EQ(Y_CELLS.corner[c], corner.y) << c;
        EXPECT_EQ(X_CELLS.cornerCell[c], WorldToCell(corner.x, 0.0f).cx) << c;
    }
    EXPECT_EQ(X_CELLS.cornerCell[53], 52);
}

TEST(CellTables, AxisCellAgreesWithTheMappingNearEveryBoundary) {
    for (int32_t c = 0; c <= GRID_CELLS; ++c) {
        float v = X_CELLS.lowest[c];
        for (int k = 0; k < 4; ++k) v = std::nextafter(v, -INF);
        for (int k = 0; k < 8; ++k, v = std::nextafter(v, INF)) {
            ASSERT_EQ(AxisCell(X_CELLS, v), Expected(WorldToCell(v, 0.0f).cx)) << v;
            ASSERT_EQ(AxisCell(Y_CELLS, v), Expected(WorldToCell(0.0f, v).cy)) << v;
        }
    }
}

TEST(CellTables, AxisCellAgreesWithTheMappingAnywhere) {
    const float odd[] = {NOT_A_NUMBER, -NOT_A_NUMBER, INF, -INF, 0.0f, -0.0f, 1e-40f, -1e-40f,
                         1e10f, -1e10f, 3.0e38f, -3.0e38f, -301.375f, -300.0f, 800.0f, 2e9f,
                         -2e9f, std::numeric_limits<float>::max(), 799.999f, -301.37f};
    for (float v : odd) {
        EXPECT_EQ(AxisCell(X_CELLS, v), Expected(WorldToCell(v, 0.0f).cx)) << v;
        EXPECT_EQ(AxisCell(Y_CELLS, v), Expected(WorldToCell(0.0f, v).cy)) << v;
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> near(-310.0f, 810.0f);
    std::uniform_int_distribution<uint32_t> anyBits;
    for (int i = 0; i < 2000000; ++i) {
        float v = near(random);
        if (i % 4 == 0) {
            const uint32_t bits = anyBits(random);
            std::memcpy(&v, &bits, sizeof v);
        }
        ASSERT_EQ(AxisCell(X_CELLS, v), Expected(WorldToCell(v, 0.0f).cx)) << v;
    }
}

class ProbeCellTest : public terrain_test::TerrainTest {};

TEST_F(ProbeCellTest, EqualsTheLookupForEveryKindOfCellAndAim) {
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> anyWord;
    std::uniform_int_distribution<int32_t> cell(0, GRID_CELLS - 1);
    const CellWord kinds[] = {CELL_BLOCKED, CELL_FRESH, 0x3FFE000Cu, 0x3FFF1234u, 0x92340077u,
                              0x0000FFFFu};
    for (int i = 0; i < 40000; ++i) {
        const int32_t cx = cell(random), cy = cell(random);
        const CellWord word = i % 3 == 0 ? anyWord(random) & 0xBFFFFFFFu : kinds[i % 6];
        SetCellAt(pilot.grid, cx, cy, word);
        const WorldPoint aims[] = {{0.0f, 0.0f}, {-27.5f, 109.6f}, {1e30f, -1e30f},
                                   {NOT_A_NUMBER, 5.0f}, {INF, 0.0f}, {700.0f, -290.0f}};
        const WorldPoint aim = aims[i % 6];
        const WorldPoint inside = terrain_test::CellCentre(cx, cy);
        ASSERT_EQ(ProbeCell(pilot.grid.cells, aim, cx, cy),
                  LookupCost(pilot.grid, aim, inside.x, inside.y))
            << cx << ", " << cy << " word " << word;
    }
}

}  // namespace
