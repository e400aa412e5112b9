// Sensor ray marking: the shape of the walk through the grid, its early ends,
// the hit range, and the rays drawn after marking.
#include "terrain/sensor_rays.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "terrain_fixture.h"

namespace {

using namespace autopilot;
using terrain_test::CellCentre;
using terrain_test::CellsChanged;
using terrain_test::ChangedCells;
using terrain_test::TerrainTest;

using test_support::INF;
using test_support::NOT_A_NUMBER;
// What a fresh cell becomes once a ray has passed over it: only the unobserved bit goes, so the
// wave stamp and cost stay as allocation left them.
constexpr CellWord OBSERVED_FRESH = CELL_FRESH & ~UNOBSERVED_BIT;

using test_support::HalfSqrt2;

// A unit vector in world coordinates; ray ends come from scaling it by the reading, so its length
// has to stay 1.
struct Direction {
    float x;
    float y;
};

// The order is part of the expectation, because a reading's index picks its direction: 1 is
// straight up (+y), 4 is right (+x), 5 to 7 point downward. The ordering tests below rely on it.
std::vector<Direction> ExpectedDirections() {
    const float s = HalfSqrt2();
    return {{-s, s}, {0, 1}, {s, s}, {-1, 0}, {1, 0}, {-s, -s}, {0, -1}, {s, -s}};
}

/// Where ray i of a lander at (x, y) ends: product and sum at double
/// precision, rounded once.
WorldPoint RayEnd(float x, float y, int i, float reading) {
    // The vector is a temporary, so the element is copied out, not referenced.
    const Direction d = ExpectedDirections()[i];
    // For sensor 4, a lander at x = 250.6875 and a reading of 100, the end is x = 350.6875. The
    // reading is not clamped, so 150 ends 150 units away and NaN gives a NaN end. Doing the sum in
    // float would round twice and could differ in the last bit from the expected line ends.
    return {static_cast<float>(x + static_cast<double>(d.x) * reading),
            static_cast<float>(y + static_cast<double>(d.y) * reading)};
}

// Builds the expected difference for cells that were fresh before the walk. A cell that began with
// another stamp or cost needs its own expected word, as this helper would give it the wrong one.
ChangedCells Cleared(std::initializer_list<terrain_test::Cell> cells) {
    ChangedCells changed;
    for (const auto& cell : cells) changed[cell] = OBSERVED_FRESH;
    return changed;
}

// Compares the table itself with independently built values, so a swapped or altered entry is
// caught here and not only through its effect on the rays.
TEST(SensorDirections, AreTheEightFixedWorldDirectionsInTableOrder) {
    const std::vector<Direction> expected = ExpectedDirections();
    for (int i = 0; i < SENSOR_COUNT; ++i) {
        EXPECT_TRUE(recorder::SameFloat(SensorDirections[i].x, expected[i].x)) << i;
        EXPECT_TRUE(recorder::SameFloat(SensorDirections[i].y, expected[i].y)) << i;
    }
}

// One walk from cell (10, 10) to the cell `end`. The `cleared` list leaves out the end cell, whose
// state depends on the hit flag.
struct WalkCase {
    const char* what;
    terrain_test::Cell end;
    ChangedCells cleared;
};

// The walk steps both indices while both differ from the end, then only the remaining one. To (14,
// 12) it goes (10, 10), (11, 11), (12, 12), then (13, 12), and stops before the end cell. Without
// a hit the end stays fresh, so it is missing from the expected map.
TEST_F(TerrainTest, WalkRunsDiagonallyThenStraightAndNeverClearsTheEndCell) {
    const WalkCase cases[] = {
        {"diagonal then along x", {14, 12}, Cleared({{10, 10}, {11, 11}, {12, 12}, {13, 12}})},
        {"down-left, then along -x", {6, 8}, Cleared({{10, 10}, {9, 9}, {8, 8}, {7, 8}})},
        {"diagonal then along y",
         {12, 15},
         Cleared({{10, 10}, {11, 11}, {12, 12}, {12, 13}, {12, 14}})},
        {"straight up", {10, 13}, Cleared({{10, 10}, {10, 11}, {10, 12}})},
        {"straight left", {7, 10}, Cleared({{10, 10}, {9, 10}, {8, 10}})},
        {"down-right diagonal", {13, 7}, Cleared({{10, 10}, {11, 9}, {12, 8}})},
        {"next cell", {11, 11}, Cleared({{10, 10}})},
        {"own cell", {10, 10}, {}},
    };
    for (const WalkCase& c : cases) {
        // The flag counts as a hit for any nonzero value, which is why 7 is tried beside 1.
        for (const uint8_t hit : {uint8_t{0}, uint8_t{1}, uint8_t{7}}) {
            SCOPED_TRACE(testing::Message() << c.what << ", hit " << int{hit});
            // A new grid for each combination, otherwise cells marked by the previous walk would
            // show up in this one's difference.
            ASSERT_TRUE(AllocateGrid(pilot.grid));
            PlaceLander(CellCentre(10, 10));
            const WorldPoint end = CellCentre(c.end.first, c.end.second);
            MarkRay(pilot.grid, pilot.flight.lander, end.x, end.y, hit);
            ChangedCells expected = c.cleared;
            // This also covers the "own cell" row: the walk clears nothing there, yet a hit blocks
            // the cell the lander stands in.
            if (hit != 0) expected[c.end] = CELL_BLOCKED;
            EXPECT_EQ(CellsChanged(), expected);
        }
    }
}

// Clearing touches the top bit alone: 0x92340042 becomes 0x12340042, stamp 0x1234 and cost 0x42
// intact. A cell that is already observed keeps its whole word, and the walk goes on past it.
TEST_F(TerrainTest, WalkKeepsStampAndCostOfTheCellsItClears) {
    SetCellAt(pilot.grid, 11, 11, 0x92340042u);
    SetCellAt(pilot.grid, 12, 12, 0x3FFE0007u);  // already observed
    PlaceLander(CellCentre(10, 10));
    const WorldPoint end = CellCentre(14, 12);
    MarkRay(pilot.grid, pilot.flight.lander, end.x, end.y, 0);
    EXPECT_EQ(CellAt(pilot.grid, 11, 11), 0x12340042u);
    EXPECT_EQ(CellAt(pilot.grid, 12, 12), 0x3FFE0007u);
}

// The obstacle sits on the path, so (13, 12) behind it must stay fresh. Marking the end cell does
// not depend on the walk getting there: a hit at (14, 12) is recorded even though the walk ended
// at (12, 12).
TEST_F(TerrainTest, WalkStopsAtABlockedCellButAHitStillBlocksTheEndCell) {
    for (const uint8_t hit : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int{hit});
        ASSERT_TRUE(AllocateGrid(pilot.grid));
        SetCellAt(pilot.grid, 12, 12, CELL_BLOCKED);
        PlaceLander(CellCentre(10, 10));
        const WorldPoint end = CellCentre(14, 12);
        MarkRay(pilot.grid, pilot.flight.lander, end.x, end.y, hit);
        ChangedCells expected = Cleared({{10, 10}, {11, 11}});
        // Listed because the test put it there before the ray ran and it differs from a fresh
        // cell; the ray must leave it blocked.
        expected[{12, 12}] = CELL_BLOCKED;
        if (hit != 0) expected[{14, 12}] = CELL_BLOCKED;
        EXPECT_EQ(CellsChanged(), expected);
    }
}

// A walk whose end lies outside the grid. There is no cell to block, so `cleared` is the full
// expectation with and without a hit.
struct EdgeCase {
    const char* what;
    terrain_test::Cell lander;
    WorldPoint end;
    ChangedCells cleared;
};

// The border cell itself is still cleared and the walk ends on the step that would leave the grid.
// From (798, 797) it clears (799, 798) and stops, since the next column would be 800. Ends that
// are NaN or +infinity act as if they lay at lower indices: from (5, 3) the diagonal runs down to
// (2, 0), where the next row would be -1.
TEST_F(TerrainTest, WalkStopsAtTheGridEdgeAndBlocksNoCellOutsideIt) {
    // The y of row 1, so the last case has a NaN x but no vertical distance, and the walk runs
    // straight along the row to column 0.
    const float below = CellCentre(3, 1).y;
    const EdgeCase cases[] = {
        {"ends left of the grid",
         {2, 400},
         {-350.0f, CellCentre(2, 400).y},
         Cleared({{2, 400}, {1, 400}, {0, 400}})},
        {"ends above the grid",
         {400, 797},
         {CellCentre(400, 797).x, 900.0f},
         Cleared({{400, 797}, {400, 798}, {400, 799}})},
        {"ends beyond the top-right corner",
         {798, 797},
         {1e6f, 1e6f},
         Cleared({{798, 797}, {799, 798}})},
        {"not a number: diagonal toward lower indices",
         {5, 3},
         {NOT_A_NUMBER, NOT_A_NUMBER},
         Cleared({{5, 3}, {4, 2}, {3, 1}, {2, 0}})},
        {"infinite", {5, 3}, {INF, INF}, Cleared({{5, 3}, {4, 2}, {3, 1}, {2, 0}})},
        {"x not a number, y in the lander's row",
         {5, 1},
         {NOT_A_NUMBER, below},
         Cleared({{5, 1}, {4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 1}})},
    };
    for (const EdgeCase& c : cases) {
        for (const uint8_t hit : {uint8_t{0}, uint8_t{1}}) {
            SCOPED_TRACE(testing::Message() << c.what << ", hit " << int{hit});
            ASSERT_TRUE(AllocateGrid(pilot.grid));
            PlaceLander(CellCentre(c.lander.first, c.lander.second));
            MarkRay(pilot.grid, pilot.flight.lander, c.end.x, c.end.y, hit);
            EXPECT_EQ(CellsChanged(), c.cleared);
        }
    }
}

// The walk and the blocking of the end are checked separately: a start outside the grid gives the
// walk nothing to clear, while a valid end cell can still be blocked.
TEST_F(TerrainTest, LanderOutsideTheGridClearsNothingButAHitBlocksAnEndInside) {
    PlaceLander({NOT_A_NUMBER, NOT_A_NUMBER});
    const WorldPoint end = CellCentre(14, 12);
    MarkRay(pilot.grid, pilot.flight.lander, end.x, end.y, 1);
    ChangedCells expected;
    expected[{14, 12}] = CELL_BLOCKED;
    EXPECT_EQ(CellsChanged(), expected);

    // The grid is not reallocated here, so the expectation still holds the cell blocked by the
    // first ray. This ray has no hit and must add nothing to it.
    PlaceLander({-1e30f, 5e30f});
    MarkRay(pilot.grid, pilot.flight.lander, end.x, end.y, 0);
    EXPECT_EQ(CellsChanged(), expected);
}

// Both a valid end and a non-finite one are tried with the hit flag set, so the clearing and the
// blocking paths each have to cope with a released grid.
TEST_F(TerrainTest, WithoutAGridARayMarksNothingAndDoesNotCrash) {
    ReleaseGrid(pilot.grid);
    PlaceLander(CellCentre(10, 10));
    MarkRay(pilot.grid, pilot.flight.lander, 0.0f, 0.0f, 1);
    MarkRay(pilot.grid, pilot.flight.lander, NOT_A_NUMBER, INF, 1);
    EXPECT_FALSE(GridExists(pilot.grid));
}

// The lander stands in cell (400, 400), at about (250.69, 250.69). Rays of up to 100 units span
// roughly 73 cells along an axis and so end inside the grid, which lets the tests look up their
// end cells.
class SensorRaysTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        lander = CellCentre(400, 400);
        PlaceLander(lander);
    }
    /// Reads `reading` on sensor `sensor` and 100 (no hit) on all others.
    void MarkWithOneReading(int sensor, float reading) {
        // Rays reading 100 still clear cells but block none, so any blocked cell comes from the
        // chosen sensor.
        float readings[SENSOR_COUNT];
        for (float& r : readings) r = 100.0f;
        readings[sensor] = reading;
        MarkSensorRays(pilot.grid, pilot.overlay, pilot.flight.lander, readings);
    }
    // The cells come out in map order, by column and then row, not in the order they were blocked.
    std::vector<terrain_test::Cell> BlockedCells() const {
        std::vector<terrain_test::Cell> blocked;
        for (const auto& [cell, word] : CellsChanged())
            if (word == CELL_BLOCKED) blocked.push_back(cell);
        return blocked;
    }
    WorldPoint lander{};
};

// Drawing uses the raw reading. Zero, values past 100, NaN and minus infinity each still yield one
// line, and its end is neither clipped nor skipped.
TEST_F(SensorRaysTest, DrawsEveryRayFromTheLanderToItsEndInSensorOrder) {
    const float readings[SENSOR_COUNT] = {10.0f,  20.5f,  30.25f,       0.0f,
                                          150.0f, 99.99f, NOT_A_NUMBER, -INF};
    MarkSensorRays(pilot.grid, pilot.overlay, pilot.flight.lander, readings);
    ASSERT_EQ(recorder::lines.size(), 8u);
    EXPECT_TRUE(recorder::texts.empty());
    for (int i = 0; i < SENSOR_COUNT; ++i) {
        SCOPED_TRACE(i);
        const WorldPoint end = RayEnd(lander.x, lander.y, i, readings[i]);
        const recorder::LineCall& line = recorder::lines[i];
        EXPECT_TRUE(recorder::SameSegment(line, lander.x, lander.y, end.x, end.y))
            << line.x1 << ", " << line.y1;
        EXPECT_EQ(line.zero, 0);
        EXPECT_EQ(line.color, 0xff0000ffu);
    }
}

TEST_F(SensorRaysTest, EachRayIsDrawnAfterItIsMarkedAndBeforeTheNextIsMarked) {
    // Sensors 1 (up) and 4 (right) hit; when each ray is drawn its own end
    // cell is already blocked and the other's is blocked only if it came first.
    const float readings[SENSOR_COUNT] = {100, 20, 100, 100, 30, 100, 100, 100};
    const WorldPoint upEnd = RayEnd(lander.x, lander.y, 1, 20.0f);
    const WorldPoint rightEnd = RayEnd(lander.x, lander.y, 4, 30.0f);
    const CellIndex up = WorldToCell(upEnd.x, upEnd.y);
    const CellIndex right = WorldToCell(rightEnd.x, rightEnd.y);
    std::vector<std::pair<CellWord, CellWord>> seen;
    // The callback runs inside MarkSensorRays, so it sees the grid as it is between two rays.
    // Reading the cells after the call would show only the final state.
    recorder::onLine = [&](const recorder::LineCall&) {
        seen.push_back({CellAt(pilot.grid, up.cx, up.cy), CellAt(pilot.grid, right.cx, right.cy)});
    };
    MarkSensorRays(pilot.grid, pilot.overlay, pilot.flight.lander, readings);
    ASSERT_EQ(seen.size(), 8u);
    // Entry i is the grid when ray i is drawn. At ray 0 neither hit has been marked; from ray 1
    // the upper cell is blocked, and the right one stays fresh through ray 3 and turns blocked at
    // ray 4.
    EXPECT_EQ(seen[0], std::make_pair(CELL_FRESH, CELL_FRESH));
    EXPECT_EQ(seen[1], std::make_pair(CELL_BLOCKED, CELL_FRESH));
    EXPECT_EQ(seen[3], std::make_pair(CELL_BLOCKED, CELL_FRESH));
    EXPECT_EQ(seen[4], std::make_pair(CELL_BLOCKED, CELL_BLOCKED));
    EXPECT_EQ(seen[7], std::make_pair(CELL_BLOCKED, CELL_BLOCKED));
}

struct ReadingCase {
    const char* what;
    float reading;
    bool blocksEnd;  // the end cell (inside the grid) becomes blocked
};

// The comparison is strict, and the sign is not checked: -5 counts as a hit and blocks a cell on
// the opposite side of the lander. NaN fails the comparison and so is no hit. Minus infinity
// passes it, but its end is outside the grid, so no cell changes.
TEST_F(SensorRaysTest, OnlyAReadingBelow100IsAHit) {
    const ReadingCase cases[] = {
        {"exactly 100", 100.0f, false},
        {"just below 100", std::nextafter(100.0f, 0.0f), true},
        {"just above 100", std::nextafter(100.0f, 200.0f), false},
        {"short", 5.5f, true},
        {"negative: ends behind the lander", -5.0f, true},
        {"far outside the grid", 1e30f, false},
        {"not a number", NOT_A_NUMBER, false},
        {"infinite", INF, false},
        {"minus infinity: a hit whose end lies outside", -INF, false},
    };
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(AllocateGrid(pilot.grid));
        MarkWithOneReading(4, c.reading);
        const WorldPoint end = RayEnd(lander.x, lander.y, 4, c.reading);
        const CellIndex endCell = WorldToCell(end.x, end.y);
        std::vector<terrain_test::Cell> expected;
        // The cell index is used only for ends inside the grid; for the far and non-finite
        // readings it is computed but ignored.
        if (c.blocksEnd) expected.push_back({endCell.cx, endCell.cy});
        EXPECT_EQ(BlockedCells(), expected);
    }
}

// The end is at x = 350.6875, which falls in column 473 with cells 1.375 wide. Columns 400 to 472
// are cleared and 473 keeps its unobserved bit.
TEST_F(SensorRaysTest, ReadingOfExactly100ClearsUpToTheEndCellOnly) {
    MarkWithOneReading(4, 100.0f);
    const WorldPoint end = RayEnd(lander.x, lander.y, 4, 100.0f);
    const CellIndex endCell = WorldToCell(end.x, end.y);
    ASSERT_EQ(endCell.cy, 400);
    // Guards the loop below: if the end cell were close to the lander, the loop would check little
    // or nothing and still pass.
    ASSERT_GT(endCell.cx, 470);
    for (int32_t cx = 400; cx < endCell.cx; ++cx)
        EXPECT_EQ(CellAt(pilot.grid, cx, 400), OBSERVED_FRESH) << cx;
    EXPECT_EQ(CellAt(pilot.grid, endCell.cx, 400), CELL_FRESH);
}

// A reading of 0 is a hit that ends in the lander's own cell, so the order of the sensors decides
// which rays still see an open start.
TEST_F(SensorRaysTest, ReadingOf0BlocksTheLandersCellAndStopsTheLaterRays) {
    MarkWithOneReading(4, 0.0f);
    EXPECT_EQ(BlockedCells(), (std::vector<terrain_test::Cell>{{400, 400}}));
    // Rays 0 to 3 ran first and cleared their cells; rays 5 to 7 start in a
    // blocked cell and clear nothing.
    EXPECT_EQ(CellAt(pilot.grid, 399, 401), OBSERVED_FRESH);
    EXPECT_EQ(CellAt(pilot.grid, 399, 400), OBSERVED_FRESH);
    EXPECT_EQ(CellAt(pilot.grid, 399, 399), CELL_FRESH);
    EXPECT_EQ(CellAt(pilot.grid, 400, 399), CELL_FRESH);
    EXPECT_EQ(CellAt(pilot.grid, 401, 399), CELL_FRESH);

    // With all readings 0, ray 0 already blocks the lander's cell and the others find it blocked,
    // so no neighbour is cleared.
    ASSERT_TRUE(AllocateGrid(pilot.grid));
    const float zeros[SENSOR_COUNT] = {};
    MarkSensorRays(pilot.grid, pilot.overlay, pilot.flight.lander, zeros);
    ChangedCells onlyOwn;
    onlyOwn[{400, 400}] = CELL_BLOCKED;
    EXPECT_EQ(CellsChanged(), onlyOwn);
    // Both calls count, eight lines each, since the recorder was not cleared in between.
    EXPECT_EQ(recorder::lines.size(), 16u);
}

TEST_F(SensorRaysTest, MarkingIsTheSameWithoutALineCallback) {
    const float readings[SENSOR_COUNT] = {12, 150, 33, 99, 100, 7, 64, 1e9f};
    MarkSensorRays(pilot.grid, pilot.overlay, pilot.flight.lander, readings);
    const ChangedCells drawn = CellsChanged();
    // An empty result here would make the comparison below pass without proving anything.
    ASSERT_FALSE(drawn.empty());

    ASSERT_TRUE(AllocateGrid(pilot.grid));
    // Drops the lines of the first run, so that the empty lists at the end speak for the second
    // run alone.
    recorder::Clear();
    SetOverlayCallbacks(pilot.overlay, recorder::RecordText, nullptr);
    MarkSensorRays(pilot.grid, pilot.overlay, pilot.flight.lander, readings);
    EXPECT_EQ(CellsChanged(), drawn);
    EXPECT_TRUE(recorder::lines.empty());
    EXPECT_TRUE(recorder::texts.empty());
}

// Drawing does not depend on the grid: the rays come out in full, with the same ends as when there
// is one.
TEST_F(SensorRaysTest, WithoutAGridTheRaysAreStillDrawn) {
    ReleaseGrid(pilot.grid);
    const float readings[SENSOR_COUNT] = {1, 2, 3, 4, 5, 6, 7, 8};
    MarkSensorRays(pilot.grid, pilot.overlay, pilot.flight.lander, readings);
    ASSERT_EQ(recorder::lines.size(), 8u);
    const WorldPoint end = RayEnd(lander.x, lander.y, 7, 8.0f);
    EXPECT_TRUE(recorder::SameSegment(recorder::lines[7], lander.x, lander.y, end.x, end.y));
}

// Each bad value is used as position and as reading, once on x and once on y, with the other
// coordinate a normal 100. The marks pile up in one grid over all the calls; only the number of
// lines is checked.
TEST_F(SensorRaysTest, BadLanderPositionsAndReadingsNeverCrash) {
    const float bad[] = {NOT_A_NUMBER, INF, -INF, 1e30f, -1e30f, 3.4e38f, -0.0f, 1e-45f};
    for (const float position : bad) {
        for (const float reading : bad) {
            PlaceLander({position, 100.0f});
            const float readings[SENSOR_COUNT] = {reading, reading, reading, reading,
                                                  reading, reading, reading, reading};
            MarkSensorRays(pilot.grid, pilot.overlay, pilot.flight.lander, readings);
            PlaceLander({100.0f, position});
            MarkSensorRays(pilot.grid, pilot.overlay, pilot.flight.lander, readings);
        }
    }
    // Eight lines per call, two calls per pair, 8 x 8 = 64 pairs: 1024 lines.
    EXPECT_EQ(recorder::lines.size(), 8u * 2 * 64);
}

}  // namespace
