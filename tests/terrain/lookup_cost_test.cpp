// The cost lookup at a world point: its five kinds of answer, and the
// distance term measured from the cell's lower-left corner to the aim point.
#include <gtest/gtest.h>

#include <limits>

#include "terrain_fixture.h"

namespace {

using namespace autopilot;
using terrain_test::TerrainTest;

using test_support::INF;
using test_support::NOT_A_NUMBER;

// Cell (200, 300) has its lower-left corner at (-25, 112.5), and that corner
// maps back into the cell itself.
constexpr int32_t CX = 200;
constexpr int32_t CY = 300;

class LookupCostTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        const WorldPoint corner = CellCorner(CX, CY);
        ASSERT_EQ(corner.x, -25.0f);
        ASSERT_EQ(corner.y, 112.5f);
        // The aim point lies 2.5 left of and 2.9 below the corner: 3.83 from
        // the corner (D = 3), 4.80 from the centre, 5.66 from (corner + 1.3).
        SetAim(-27.5f, 109.6f);
        // The lander is elsewhere: the distance is not taken to it.
        PlaceLander({-25.0f, 112.5f});
    }
    void SetAim(float x, float y) {
        aim.x = x;
        aim.y = y;
    }
    /// Points spread over the cell: its corner, its middle, near its top right.
    static std::vector<WorldPoint> PointsInCell() {
        const WorldPoint corner = CellCorner(CX, CY);
        return {corner,
                {corner.x + 0.6875f, corner.y + 0.6875f},
                {corner.x + 1.3f, corner.y + 1.3f},
                {corner.x + 1.3f, corner.y}};
    }
};

struct WordCase {
    const char* what;
    CellWord word;
    ProbeCost expected;
};

const WordCase WORD_CASES[] = {
    {"blocked", CELL_BLOCKED, 0xFFFFFFFFu},
    {"observed, reached by wave 0x3FFE with cost 12", 0x3FFE000Cu, 0x3FFE000Cu},
    {"observed, reached by wave 0 with the largest cost", 0x0000FFFFu, 0x0000FFFFu},
    {"observed, never reached, stale cost", 0x3FFF1234u, 0x3FFF0003u},
    {"unobserved, reached: stamp kept, cost replaced by D", 0x92340077u, 0x92340003u},
    {"fresh", CELL_FRESH, 0xBFFF0003u},
    {"unobserved, never reached, stale cost", 0xBFFF0042u, 0xBFFF0003u},
};

TEST_F(LookupCostTest, AnswersByTheCellWordAndEveryPointOfTheCellAgrees) {
    for (const WordCase& c : WORD_CASES) {
        SCOPED_TRACE(c.what);
        SetCellAt(pilot.grid, CX, CY, c.word);
        for (const WorldPoint& p : PointsInCell()) {
            ASSERT_EQ(WorldToCell(p.x, p.y).cx, CX);
            EXPECT_EQ(LookupCost(pilot.grid, aim, p.x, p.y), c.expected) << p.x << ", " << p.y;
        }
        EXPECT_EQ(CellAt(pilot.grid, CX, CY), c.word) << "the lookup changes nothing";
    }
}

TEST_F(LookupCostTest, NegativeExactlyWhereTheLanderMustNotGo) {
    for (const WordCase& c : WORD_CASES) {
        SCOPED_TRACE(c.what);
        SetCellAt(pilot.grid, CX, CY, c.word);
        const bool observedFree = c.word != CELL_BLOCKED && (c.word & UNOBSERVED_BIT) == 0;
        EXPECT_EQ(static_cast<int32_t>(LookupCost(pilot.grid, aim, -25.0f, 112.5f)) < 0,
                  !observedFree);
    }
}

TEST_F(LookupCostTest, PointsOutsideTheGridAnswerBlocked) {
    const WorldPoint outside[] = {
        {-301.375f, 0.0f}, {0.0f, -301.375f},    {800.0f, 0.0f},
        {0.0f, 800.0f},    {NOT_A_NUMBER, 0.0f}, {0.0f, NOT_A_NUMBER},
        {INF, 0.0f},       {0.0f, -INF},         {1e10f, 1e10f},
    };
    for (const WorldPoint& p : outside)
        EXPECT_EQ(LookupCost(pilot.grid, aim, p.x, p.y), 0xFFFFFFFFu) << p.x << ", " << p.y;
}

struct AimCase {
    const char* what;
    float aimX;
    float aimY;
    uint32_t distance;  // the expected low 16 bits
};

TEST_F(LookupCostTest, DistanceTermRunsFromTheCornerAndKeepsOnlyItsLow16Bits) {
    const AimCase cases[] = {
        {"aim at the corner", -25.0f, 112.5f, 0},
        {"3.9 units to the right of the corner", -21.1f, 112.5f, 3},
        {"4 units above the corner", -25.0f, 116.5f, 4},
        {"3-4-5 triangle", -28.0f, 116.5f, 5},
        {"70000 units away: only the low 16 bits", 69975.0f, 112.5f, 70000 - 65536},
        {"aim not a number", NOT_A_NUMBER, 112.5f, 0},
        {"aim infinitely far", INF, 112.5f, 0},
        {"aim so far that the square overflows a float", -1e30f, 112.5f, 0},
        // dx = -(300 + 2^-15), dy = 400 - 2^-15: the squares, each exact at
        // double precision, sum to 250000 - 0.0061, which rounds to the float
        // 250000 before the root (499 if the root were taken of the double
        // sum, or of the sum of squares each rounded to float).
        {"sum of squares rounds up to 500 squared", 275.0f + 0x1p-15f, -287.5f + 0x1p-15f, 500},
    };
    for (const AimCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetAim(c.aimX, c.aimY);
        SetCellAt(pilot.grid, CX, CY, CELL_FRESH);
        EXPECT_EQ(LookupCost(pilot.grid, aim, -24.0f, 113.0f), 0xBFFF0000u | c.distance);
        SetCellAt(pilot.grid, CX, CY, 0x3FFF0000u);
        EXPECT_EQ(LookupCost(pilot.grid, aim, -24.0f, 113.0f), 0x3FFF0000u | c.distance);
        SetCellAt(pilot.grid, CX, CY, 0x80010000u);
        EXPECT_EQ(LookupCost(pilot.grid, aim, -24.0f, 113.0f), 0x80010000u | c.distance);
    }
}

TEST_F(LookupCostTest, RightAfterAllocationEveryPointIsUnobservedWithItsDistance) {
    ASSERT_TRUE(AllocateGrid(pilot.grid));
    SetAim(799.9f, 799.9f);
    // From the corner of cell (0, 0) across the whole box: 1555.49 units.
    EXPECT_EQ(LookupCost(pilot.grid, aim, -300.0f, -300.0f), 0xBFFF0000u + 1555);
    EXPECT_EQ(LookupCost(pilot.grid, aim, -299.0f, -299.0f), 0xBFFF0000u + 1555);
    // The aim point's own cell, (799, 799), has its corner at (798.625,
    // 798.625): 1.80 units.
    EXPECT_EQ(LookupCost(pilot.grid, aim, 799.9f, 799.9f), 0xBFFF0000u + 1);
    SetAim(0.0f, 0.0f);
    // Cell (218, 218) has its corner at (-0.25, -0.25).
    EXPECT_EQ(LookupCost(pilot.grid, aim, 0.0f, 0.0f), 0xBFFF0000u);
    EXPECT_EQ(LookupCost(pilot.grid, aim, -300.0f, 0.0f), 0xBFFF0000u + 300);
    // (100, 0) lies in cell (290, 218), whose corner (98.75, -0.25) is 98.75
    // units from the aim point: the probed point's own 100 does not count.
    EXPECT_EQ(LookupCost(pilot.grid, aim, 100.0f, 0.0f), 0xBFFF0000u + 98);
}

TEST_F(LookupCostTest, CornerProbeLandsInTheNeighbourCell) {
    // The corner of column 53 rounds into column 52, so the lookup there
    // answers for column 52.
    const WorldPoint corner53 = CellCorner(53, CY);
    SetCellAt(pilot.grid, 52, CY, CELL_BLOCKED);
    SetCellAt(pilot.grid, 53, CY, 0x3FFE0001u);
    EXPECT_EQ(LookupCost(pilot.grid, aim, corner53.x, corner53.y), 0xFFFFFFFFu);
    EXPECT_EQ(LookupCost(pilot.grid, aim, corner53.x + 0.5f, corner53.y), 0x3FFE0001u);
}

TEST_F(LookupCostTest, WithoutAGridEveryPointAnswersBlocked) {
    ReleaseGrid(pilot.grid);
    for (const WorldPoint& p : PointsInCell())
        EXPECT_EQ(LookupCost(pilot.grid, aim, p.x, p.y), 0xFFFFFFFFu);
}

}  // namespace
