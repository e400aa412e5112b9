// World-to-cell mapping, cell corners, cell access and the grid's lifetime.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "terrain_fixture.h"

namespace {

using namespace autopilot;
using terrain_test::TerrainTest;

using test_support::INF;
using test_support::NOT_A_NUMBER;

// One coordinate and the index it must give on either axis; both axes share the same bounds and
// cell width.
struct AxisCase {
    const char* what;
    float coordinate;
    int32_t index;
};

// The index is (coordinate + 300) / 1.375 cut toward zero: 0 gives 218.18 and so 218, while -301
// gives -0.73 and so 0, not -1. Corner 53 would be exactly 53 in real arithmetic, but float
// rounding leaves it just short. Values with no 32-bit index give INT32_MIN.
const AxisCase AXIS_CASES[] = {
    {"lower bound", -300.0f, 0},
    {"one unit below the lower bound truncates toward zero", -301.0f, 0},
    {"just above one cell below the bound", std::nextafter(-301.375f, 0.0f), 0},
    {"one cell below the lower bound", -301.375f, -1},
    {"origin", 0.0f, 218},
    {"lower edge of cell 1", -298.625f, 1},
    {"just below the lower edge of cell 1", std::nextafter(-298.625f, -INF), 0},
    {"corner of cell 53 rounds into cell 52", -227.125f, 52},
    {"middle of cell 53", -226.5f, 53},
    {"corner of the last cell", 798.625f, 799},
    // Every intermediate rounded to float: s = 1100 exactly, so this is 800.
    {"largest float below the upper bound", std::nextafter(800.0f, 0.0f), 800},
    {"upper bound", 800.0f, 800},
    {"not a number", NOT_A_NUMBER, INT32_MIN},
    {"plus infinity", INF, INT32_MIN},
    {"minus infinity", -INF, INT32_MIN},
    {"too large for 32 bits", 1e10f, INT32_MIN},
    {"too small for 32 bits", -1e10f, INT32_MIN},
    {"largest float", FLT_MAX, INT32_MIN},
};

TEST(WorldToCell, RoundsEachAxisAtCellEdgesAndMapsBadValuesFarOutside) {
    for (const AxisCase& c : AXIS_CASES) {
        SCOPED_TRACE(c.what);
        const CellIndex diagonal = WorldToCell(c.coordinate, c.coordinate);
        EXPECT_EQ(diagonal.cx, c.index);
        EXPECT_EQ(diagonal.cy, c.index);
        // The axes are independent of each other.
        const CellIndex alongX = WorldToCell(c.coordinate, 0.0f);
        EXPECT_EQ(alongX.cx, c.index);
        // The other coordinate is 0 and must stay in cell 218 whatever the tested axis does, even
        // when that one is not a number.
        EXPECT_EQ(alongX.cy, 218);
        const CellIndex alongY = WorldToCell(0.0f, c.coordinate);
        EXPECT_EQ(alongY.cx, 218);
        EXPECT_EQ(alongY.cy, c.index);
    }
}

TEST(CellCorner, IsTheExactMultipleOfTheCellWidth) {
    // The range runs two corners past the grid at both ends, since corners are defined there too.
    // Using i for x and 800 - i for y makes swapped axes show.
    for (int32_t i = -2; i <= 802; ++i) {
        const WorldPoint corner = CellCorner(i, 800 - i);
        // -300 + 1.375 i is a multiple of 1/8 below 2^11: exact as a float.
        EXPECT_EQ(corner.x, static_cast<float>(-300.0 + 1.375 * i)) << i;
        EXPECT_EQ(corner.y, static_cast<float>(-300.0 + 1.375 * (800 - i))) << i;
    }
    // Converting the index to floating point before multiplying is what keeps these extremes from
    // overflowing 32-bit integers.
    const WorldPoint far = CellCorner(INT32_MIN, INT32_MAX);
    EXPECT_EQ(far.x, static_cast<float>(-300.0 + 1.375 * INT32_MIN));
    EXPECT_EQ(far.y, static_cast<float>(-300.0 + 1.375 * INT32_MAX));
}

TEST(CellCorner, MapsBackToItsOwnCellExceptThirtyIndicesPerAxis) {
    std::vector<int32_t> lowerColumns;
    std::vector<int32_t> lowerRows;
    for (int32_t i = 0; i < GRID_CELLS; ++i) {
        const WorldPoint corner = CellCorner(i, i);
        const CellIndex back = WorldToCell(corner.x, corner.y);
        // Rounding may lose one cell but must not gain one or lose two.
        EXPECT_TRUE(back.cx == i || back.cx == i - 1) << i;
        EXPECT_TRUE(back.cy == i || back.cy == i - 1) << i;
        if (back.cx != i) lowerColumns.push_back(i);
        if (back.cy != i) lowerRows.push_back(i);
    }
    // This has to be an ASSERT: the copy of the first six entries below would run past the end of
    // a shorter list.
    ASSERT_EQ(lowerColumns.size(), 30u);
    EXPECT_EQ(lowerRows, lowerColumns);
    const std::vector<int32_t> first(lowerColumns.begin(), lowerColumns.begin() + 6);
    EXPECT_EQ(first, (std::vector<int32_t>{53, 59, 105, 106, 117, 118}));
}

TEST_F(TerrainTest, CellsAreRowMajorAndStartFresh) {
    CellWord* cells = pilot.grid.cells;
    ASSERT_NE(cells, nullptr);
    // ASSERT stops at the first wrong cell instead of reporting up to 640000 of them.
    for (int32_t i = 0; i < GRID_CELLS * GRID_CELLS; ++i) ASSERT_EQ(cells[i], CELL_FRESH) << i;

    SetCellAt(pilot.grid, 3, 2, 0x12345678u);
    // The index is row times 800 plus column, so column 3 of row 2 is 1603; unequal coordinates
    // reveal a swapped order.
    EXPECT_EQ(cells[2 * 800 + 3], 0x12345678u);
    EXPECT_EQ(CellAt(pilot.grid, 3, 2), 0x12345678u);
    SetCellAt(pilot.grid, 799, 799, 7u);
    EXPECT_EQ(cells[640000 - 1], 7u);
    SetCellAt(pilot.grid, 0, 0, 9u);
    EXPECT_EQ(cells[0], 9u);
}

TEST_F(TerrainTest, CellsOutsideTheGridReadBlockedAndIgnoreWrites) {
    const terrain_test::Cell outside[] = {
        {-1, 0},
        {0, -1},
        {800, 0},
        {0, 800},
        {-1, -1},
        {800, 800},
        {INT32_MIN, INT32_MIN},
        {INT32_MAX, 5},
        {5, INT32_MAX},
        {INT32_MIN, 0},
    };
    for (const auto& [cx, cy] : outside) {
        EXPECT_EQ(CellAt(pilot.grid, cx, cy), OUTSIDE_CELL) << cx << ", " << cy;
        // Zero differs from what the reads expect, so a write that got through would show in the
        // next line.
        SetCellAt(pilot.grid, cx, cy, 0u);
        EXPECT_EQ(CellAt(pilot.grid, cx, cy), CELL_BLOCKED) << cx << ", " << cy;
    }
    // Guards against writes landing on a real cell: without a column check, (800, 0) would become
    // index 800, which is cell (0, 1).
    EXPECT_TRUE(CellsChanged().empty());
}

// Reads, writes, lookups and release must all cope with a null cell pointer. A lookup then returns
// the largest 32-bit value.
TEST_F(TerrainTest, WithoutAGridEveryCellReadsBlockedAndNothingIsWritten) {
    ReleaseGrid(pilot.grid);
    EXPECT_FALSE(GridExists(pilot.grid));
    EXPECT_EQ(pilot.grid.cells, nullptr);
    EXPECT_EQ(CellAt(pilot.grid, 10, 10), OUTSIDE_CELL);
    SetCellAt(pilot.grid, 10, 10, 0u);
    EXPECT_EQ(LookupCost(pilot.grid, aim, 0.0f, 0.0f), 0xFFFFFFFFu);
    ReleaseGrid(pilot.grid);  // a second release does nothing
    EXPECT_FALSE(GridExists(pilot.grid));
}

TEST_F(TerrainTest, ReallocationStartsAFreshGridAndBlockedCellsAreGone) {
    SetCellAt(pilot.grid, 10, 10, CELL_BLOCKED);
    SetCellAt(pilot.grid, 11, 10, 0x3FFE000Cu);
    // Called while a grid still exists: the earlier writes must vanish without a release in
    // between. The second half takes the other route, release first.
    ASSERT_TRUE(AllocateGrid(pilot.grid));
    EXPECT_TRUE(CellsChanged().empty());

    ReleaseGrid(pilot.grid);
    ASSERT_TRUE(AllocateGrid(pilot.grid));
    EXPECT_TRUE(CellsChanged().empty());
}

TEST_F(TerrainTest, FailedAllocationLeavesNoGridAndTheNextOneSucceeds) {
    // The flag acts once. The test does not clear it, yet the second allocation below must
    // succeed.
    pilot.grid.failNextAllocation = true;
    EXPECT_FALSE(AllocateGrid(pilot.grid));
    // The fixture already had a grid, so a failed allocation also gives up the old one rather than
    // keeping it.
    EXPECT_FALSE(GridExists(pilot.grid));
    EXPECT_EQ(CellAt(pilot.grid, 0, 0), OUTSIDE_CELL);
    EXPECT_TRUE(AllocateGrid(pilot.grid));
    EXPECT_EQ(CellAt(pilot.grid, 0, 0), CELL_FRESH);
}

}  // namespace
