// The opt-in rules of the terrain map and the cost wave, case by case: the
// ray shadow, the wave floor, the stuck wave that goes on and the bounded
// frontier. Linked against the opt-in core.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "common/rules.h"
#include "costfield/open_list.h"
#include "costfield/wavefront.h"
#include "host/tick.h"
#include "terrain/grid.h"
#include "terrain/sensor_rays.h"
#include "test_support.h"

using namespace autopilot;

namespace {

static_assert(rules::RAY_SHADOW && rules::WAVE_FLOOR && rules::STUCK_WAVE_GOES_ON &&
                  rules::BOUNDED_OPEN_LIST,
              "these tests are linked against the opt-in core");

constexpr float NaN = test_support::NOT_A_NUMBER;

// ------------------------------------------------ ray shadow

struct ShadowCase {
    const char* name;
    int sensor;
    float x, y;                      // lander position
    float reading;                   // of that sensor; the others read 100 (no hit)
    std::vector<int> blockedSteps;   // steps behind the end cell blocked beforehand
    std::vector<int> observedSteps;  // steps behind the end cell observed beforehand
    std::vector<int> shadowedSteps;  // steps expected to carry the shadow bit
};

void PrintTo(const ShadowCase& c, std::ostream* os) { *os << c.name; }

class RayShadow : public ::testing::TestWithParam<ShadowCase> {
protected:
    test_support::OwnedAutopilot pilot;
};

TEST_P(RayShadow, MarksUnobservedCellsBehindTheHitInTheSensorsDirection) {
    const ShadowCase& c = GetParam();
    InitFlight(pilot);
    const LanderState lander = {c.x, c.y, 0, 0, 0};
    const SensorDirection d = SensorDirections[c.sensor];
    const int32_t sx = (d.x > 0) - (d.x < 0), sy = (d.y > 0) - (d.y < 0);
    const CellIndex end =
        WorldToCell(static_cast<float>(c.x + static_cast<double>(d.x) * c.reading),
                    static_cast<float>(c.y + static_cast<double>(d.y) * c.reading));
    // The cell k steps on, in 64 bits (a NaN end cell lies at INT32_MIN);
    // -1 past the grid's edge.
    const auto index = [&](int k) -> int64_t {
        const int64_t cx = static_cast<int64_t>(end.cx) + k * sx;
        const int64_t cy = static_cast<int64_t>(end.cy) + k * sy;
        if (cx < 0 || cy < 0 || cx >= GRID_CELLS || cy >= GRID_CELLS) return -1;
        return cy * GRID_CELLS + cx;
    };
    const auto at = [&](int k) {
        const int64_t i = index(k);
        return i < 0 ? CELL_BLOCKED : pilot.grid.cells[i];
    };
    for (int k : c.blockedSteps) pilot.grid.cells[index(k)] = CELL_BLOCKED;
    for (int k : c.observedSteps) pilot.grid.cells[index(k)] &= ~UNOBSERVED_BIT;
    float readings[SENSOR_COUNT];
    for (float& r : readings) r = 100.0f;
    readings[c.sensor] = c.reading;
    MarkSensorRays(pilot.grid, pilot.overlay, lander, readings);

    std::vector<int> shadowed;
    for (int k = 1; k <= 20; ++k)
        if (at(k) != CELL_BLOCKED && (at(k) & SHADOW_BIT) != 0) shadowed.push_back(k);
    EXPECT_EQ(shadowed, c.shadowedSteps);
    for (int k : c.blockedSteps) EXPECT_EQ(at(k), CELL_BLOCKED) << k;
    // Nowhere else in the grid.
    int elsewhere = 0;
    for (int32_t i = 0; i < GRID_CELLS * GRID_CELLS; ++i)
        if (pilot.grid.cells[i] != CELL_BLOCKED && (pilot.grid.cells[i] & SHADOW_BIT) != 0)
            ++elsewhere;
    EXPECT_EQ(elsewhere, static_cast<int>(shadowed.size()));
}

std::vector<int> Steps(int from, int to) {
    std::vector<int> steps;
    for (int k = from; k <= to; ++k) steps.push_back(k);
    return steps;
}

std::vector<int> Without(std::vector<int> steps, std::vector<int> drop) {
    for (int k : drop) steps.erase(std::find(steps.begin(), steps.end(), k));
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Rays, RayShadow,
    ::testing::Values(
        ShadowCase{"DownSixteenCells", 6, 100, 100, 20, {}, {}, Steps(1, 16)},
        ShadowCase{"DiagonalDownRight", 7, 100, 100, 20, {}, {}, Steps(1, 16)},
        ShadowCase{"LeftSixteenCells", 3, 100, 100, 20, {}, {}, Steps(1, 16)},
        // Blocked cells are passed over and still count as steps.
        ShadowCase{
            "ThroughBlockedCells", 6, 100, 100, 20, {2, 3}, {}, Without(Steps(1, 16), {2, 3})},
        ShadowCase{"StopsAtAnObservedCell", 6, 100, 100, 20, {}, {5}, Steps(1, 4)},
        ShadowCase{"BlockedThenObserved", 6, 100, 100, 20, {1}, {2}, {}},
        // The end cell is in row 5: the walk stops at the edge after row 0.
        ShadowCase{"StopsAtTheGridEdge", 6, 100, -280, 13.0f, {}, {}, Steps(1, 5)},
        ShadowCase{"NoHitNoShadow", 6, 100, 100, 100, {}, {}, {}},
        ShadowCase{"NaNReadingNoShadow", 6, 100, 100, NaN, {}, {}, {}}),
    [](const ::testing::TestParamInfo<ShadowCase>& info) { return info.param.name; });

TEST(RayShadowGrid, ARayThroughAShadowedCellClearsItAndTheWaveKeepsOutOfIt) {
    test_support::OwnedAutopilot pilot;
    InitFlight(pilot);
    const CellIndex cell = WorldToCell(100, 100);
    SetCellAt(pilot.grid, cell.cx, cell.cy, CELL_FRESH | SHADOW_BIT);
    // A wave seeded in the shadowed cell settles nothing.
    AdvanceWavefront(pilot.wave, pilot.grid, {100, 150, 0, 0, 0}, {100, 100}, 50);
    EXPECT_EQ(CellAt(pilot.grid, cell.cx, cell.cy), CELL_FRESH | SHADOW_BIT);
    // A ray through it (up from below) clears both bits.
    MarkRay(pilot.grid, {100, 90, 0, 0, 0}, 100, 110, 0);
    EXPECT_EQ(CellAt(pilot.grid, cell.cx, cell.cy) & (UNOBSERVED_BIT | SHADOW_BIT), 0u);
    // A stamp reset keeps the shadow bit.
    SetCellAt(pilot.grid, cell.cx, cell.cy, CELL_FRESH | SHADOW_BIT);
    pilot.wave.stamp = 0;
    open_list::Clear(pilot.wave.open);
    AdvanceWavefront(pilot.wave, pilot.grid, {100, 150, 0, 0, 0}, {0, 0}, 1);
    EXPECT_EQ(CellAt(pilot.grid, cell.cx, cell.cy) & SHADOW_BIT, SHADOW_BIT);
}

// ------------------------------------------------ wave floor

struct FloorCase {
    const char* name;
    float landerY;    // the lander stands 100 cells to the right of the aim
    int settledDown;  // deepest unobserved row below the aim row the wave settles
    bool floored;     // false: no floor, the flood goes deeper than settledDown
};

void PrintTo(const FloorCase& c, std::ostream* os) { *os << c.name; }

class WaveFloor : public ::testing::TestWithParam<FloorCase> {
protected:
    test_support::OwnedAutopilot pilot;
};

// The aim at (100, 100), every cell unobserved but a column of observed
// cells from 20 rows below the aim's row down to 40 rows below it (not
// joined to the aim through observed cells), the lander far to the right: a
// whole wave floods downward until the floor stops it.
TEST_P(WaveFloor, KeepsTheWaveOutOfUnobservedRowsMoreThanEightBelow) {
    const FloorCase& c = GetParam();
    InitFlight(pilot);
    const CellIndex aim = WorldToCell(100, 100);
    const int32_t column = aim.cx - 30;
    for (int32_t dy = 20; dy <= 40; ++dy)
        SetCellAt(pilot.grid, column, aim.cy - dy,
                  CellAt(pilot.grid, column, aim.cy - dy) & ~UNOBSERVED_BIT);
    const LanderState lander = {237.5f, c.landerY, 0, 0, 0};
    // The lander's cell blocked: the wave never reaches it and runs its
    // whole allowance.
    const CellIndex landerCell = WorldToCell(lander.x, lander.y);
    SetCellAt(pilot.grid, landerCell.cx, landerCell.cy, CELL_BLOCKED);
    AdvanceWavefront(pilot.wave, pilot.grid, lander, {100, 100}, WAVE_POP_LIMIT);
    const CellWord stamp = pilot.wave.stamp << STAMP_SHIFT;
    int deepest = 0;
    for (int32_t dy = 1; dy <= 60; ++dy)
        for (int32_t dx = -60; dx <= 60; ++dx) {
            const CellWord w = CellAt(pilot.grid, aim.cx + dx, aim.cy - dy);
            if ((w & UNOBSERVED_BIT) != 0 && (w & STAMP_MASK) == stamp && dy > deepest)
                deepest = dy;
        }
    if (c.floored)
        EXPECT_EQ(deepest, c.settledDown);
    else
        EXPECT_GT(deepest, c.settledDown);
}

INSTANTIATE_TEST_SUITE_P(Landers, WaveFloor,
                         ::testing::Values(
                             // Same row as the aim: rows down to 8 below it, not 9.
                             FloorCase{"LanderLevelWithAim", 100.0f, 8, true},
                             // Ten rows lower (13.75 units): the floor follows the lander.
                             FloorCase{"LanderTenRowsLower", 86.25f, 18, true},
                             // Above the aim: the aim's row decides.
                             FloorCase{"LanderAbove", 150.0f, 8, true},
                             // A NaN position has row INT32_MIN: no floor, the flood goes deeper.
                             FloorCase{"NaNLanderNoFloor", NaN, 9, false}),
                         [](const ::testing::TestParamInfo<FloorCase>& info) {
                             return info.param.name;
                         });

TEST(WaveFloorObserved, ObservedCellsBelowTheFloorAreStillSettled) {
    test_support::OwnedAutopilot pilot;
    InitFlight(pilot);
    const CellIndex aim = WorldToCell(100, 100);
    // An observed column from the aim down 30 rows.
    for (int32_t dy = 0; dy <= 30; ++dy)
        SetCellAt(pilot.grid, aim.cx, aim.cy - dy,
                  CellAt(pilot.grid, aim.cx, aim.cy - dy) & ~UNOBSERVED_BIT);
    AdvanceWavefront(pilot.wave, pilot.grid, {237.5f, 100, 0, 0, 0}, {100, 100}, WAVE_POP_LIMIT);
    EXPECT_EQ(CellAt(pilot.grid, aim.cx, aim.cy - 30) & STAMP_MASK,
              pilot.wave.stamp << STAMP_SHIFT);
}

// ------------------------------------------------ stuck wave goes on

// The aim at (100, 100), the lander straight below it in a blocked cell, so
// the wave never reaches it; the wave's start distance is set to 100.
class StuckWave : public ::testing::Test {
protected:
    void SetUp() override {
        InitFlight(pilot);
        Step(100.0f);  // starts the first wave
        firstStamp = pilot.wave.stamp;
    }

    // One wave step with the lander `distance` below the aim (cell blocked).
    void Step(float distance) {
        const float y = static_cast<float>(100.0 - distance);
        const CellIndex cell = WorldToCell(100, y);
        SetCellAt(pilot.grid, cell.cx, cell.cy, CELL_BLOCKED);
        AdvanceWavefront(pilot.wave, pilot.grid, {100, y, 0, 0, 0}, {100, 100}, POPS_PER_TICK);
    }

    void SpendAllowance() { pilot.wave.popsLeft = 0; }

    test_support::OwnedAutopilot pilot;
    uint32_t firstStamp = 0;
};

TEST_F(StuckWave, StartsWithItsDistanceAndUnextended) {
    EXPECT_FALSE(pilot.wave.extended);
    EXPECT_EQ(pilot.wave.startDistance, 100.0f);
    EXPECT_EQ(pilot.wave.popsLeft, WAVE_POP_LIMIT - POPS_PER_TICK);
}

struct ProgressCase {
    const char* name;
    float distance;
    bool extends;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class StuckWaveProgress : public StuckWave, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(StuckWaveProgress, GoesOnOnlyWithoutTwentyUnitsOfProgress) {
    const ProgressCase& c = GetParam();
    SpendAllowance();
    Step(c.distance);
    EXPECT_EQ(pilot.wave.extended, c.extends);
    if (c.extends) {
        EXPECT_EQ(pilot.wave.stamp, firstStamp);
        EXPECT_EQ(pilot.wave.popsLeft, WAVE_EXTENSION_POPS - EXTENDED_POPS_PER_TICK);
        EXPECT_EQ(pilot.wave.startDistance, 100.0f);
    } else {
        EXPECT_EQ(pilot.wave.stamp, firstStamp - 1);
        EXPECT_EQ(pilot.wave.popsLeft, WAVE_POP_LIMIT - POPS_PER_TICK);
        if (c.distance == c.distance) {
            EXPECT_EQ(pilot.wave.startDistance, c.distance);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Distances, StuckWaveProgress,
                         ::testing::Values(ProgressCase{"NoProgress", 100.0f, true},
                                           ProgressCase{"FartherAway", 120.0f, true},
                                           ProgressCase{"JustUnderTwenty", 80.5f, true},
                                           ProgressCase{"ExactlyTwenty", 80.0f, false},
                                           ProgressCase{"MoreThanTwenty", 50.0f, false},
                                           ProgressCase{"NaNDistance", NaN, false}),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) {
                             return info.param.name;
                         });

TEST_F(StuckWave, AnExtendedWaveIsNotExtendedAgainAndANewWaveResetsIt) {
    SpendAllowance();
    Step(100.0f);
    ASSERT_TRUE(pilot.wave.extended);
    SpendAllowance();
    Step(100.0f);
    EXPECT_EQ(pilot.wave.stamp, firstStamp - 1);
    EXPECT_FALSE(pilot.wave.extended);
    EXPECT_EQ(pilot.wave.popsLeft, WAVE_POP_LIMIT - POPS_PER_TICK);
    // The new wave may be extended in its turn.
    SpendAllowance();
    Step(100.0f);
    EXPECT_TRUE(pilot.wave.extended);
    EXPECT_EQ(pilot.wave.stamp, firstStamp - 1);
}

TEST_F(StuckWave, AWaveWithAllowanceLeftGoesOnUnextended) {
    Step(100.0f);
    EXPECT_FALSE(pilot.wave.extended);
    EXPECT_EQ(pilot.wave.stamp, firstStamp);
    EXPECT_EQ(pilot.wave.popsLeft, WAVE_POP_LIMIT - 2 * POPS_PER_TICK);
}

TEST_F(StuckWave, ResetClearsTheExtension) {
    SpendAllowance();
    Step(100.0f);
    ASSERT_TRUE(pilot.wave.extended);
    InitFlight(pilot);
    EXPECT_FALSE(pilot.wave.extended);
}

// ------------------------------------------------ bounded frontier

TEST(BoundedOpenList, DropsPushesBeyondTwoToTheTwenty) {
    OpenList list;
    const uint32_t bound = 1u << 20;
    for (uint32_t i = 0; i < bound + 5; ++i)
        open_list::Push(list, FrontierNode{0, 0, (i * 2654435761u) >> 8});
    EXPECT_EQ(list.size, bound);
    // Still a heap: the keys come out in order.
    uint32_t last = 0;
    for (int i = 0; i < 1000; ++i) {
        const uint32_t key = open_list::Top(list).cost;
        ASSERT_LE(last, key);
        last = key;
        open_list::Pop(list);
    }
    open_list::Release(list);
}

}  // namespace
