// The opt-in rules that judge a rollout's samples, case by case: a crash
// speed stop only when faster than now, the lander's own blocked cell
// skipped, and the one-cell margin from rock. Linked against the opt-in core.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <ostream>

#include "common/rules.h"
#include "host/tick.h"
#include "planner/manoeuvre.h"
#include "planner/rollout.h"
#include "terrain/grid.h"
#include "test_support.h"

using namespace autopilot;

namespace {

static_assert(rules::FASTER_THAN_NOW && rules::OWN_CELL_FREE && rules::ROCK_MARGIN,
              "these tests are linked against the opt-in core");

constexpr float NaN = test_support::NOT_A_NUMBER;
constexpr float INF = test_support::INF;

float RootOf(float sum) { return static_cast<float>(std::sqrt(static_cast<double>(sum))); }

// ------------------------------------------------ faster than now

struct SpeedNowCase {
    const char* name;
    float speedNow;
};

void PrintTo(const SpeedNowCase& c, std::ostream* os) { *os << c.name; }

class FasterThanNow : public ::testing::TestWithParam<SpeedNowCase> {
protected:
    test_support::OwnedAutopilot pilot;
};

// Around the threshold the step's rules fix, every squared speed stops
// exactly when its speed is at least 10 and above the speed now.
TEST_P(FasterThanNow, ThresholdStopsExactlyTheSamplesFasterThanNowAndAtCrashSpeed) {
    InitFlight(pilot);
    const float vx = GetParam().speedNow;
    const SampleRules r = StepSampleRules(pilot.grid, {0, 0}, {100, 100, vx, 0.0f, 0.0f});
    // The speed now by the rollout's formula (1e30 squared is infinite).
    const float now = RootOf(static_cast<float>(static_cast<double>(vx) * vx));
    const auto stops = [&](float sum) {
        const float speed = RootOf(sum);
        return speed >= CRASH_SPEED && speed > now;
    };
    if (std::isnan(r.crashSquared)) {
        // Nothing stops: check a spread of speeds, the largest included.
        for (float sum : {0.0f, 100.0f, 1e20f, FLT_MAX, INF}) EXPECT_FALSE(stops(sum)) << sum;
        return;
    }
    float sum = r.crashSquared;
    for (int i = 0; i < 24 && sum > 0.0f; ++i) sum = std::nextafter(sum, 0.0f);
    for (int i = 0; i < 48 && sum < INF; ++i, sum = std::nextafter(sum, INF))
        EXPECT_EQ(sum >= r.crashSquared, stops(sum)) << "squared speed " << sum;
}

INSTANTIATE_TEST_SUITE_P(
    SpeedsNow, FasterThanNow,
    ::testing::Values(SpeedNowCase{"AtRest", 0.0f}, SpeedNowCase{"JustBelowTen", 9.999999f},
                      SpeedNowCase{"Ten", 10.0f}, SpeedNowCase{"JustAboveTen", 10.000001f},
                      SpeedNowCase{"Twelve", 12.5f}, SpeedNowCase{"Huge", 1e30f},
                      SpeedNowCase{"Largest", FLT_MAX}, SpeedNowCase{"Infinite", INF},
                      SpeedNowCase{"NotANumber", NaN}),
    [](const ::testing::TestParamInfo<SpeedNowCase>& info) { return info.param.name; });

// ------------------------------------------------ own cell and rock margin

// A 200 x 200 observed square around (100, 100), the aim at its middle;
// each case blocks a few cells and evaluates the upright coast of a lander
// at rest at (100, 100), which falls straight down.
class OwnCellAndMargin : public ::testing::Test {
protected:
    void SetUp() override {
        InitFlight(pilot);
        const CellIndex lo = WorldToCell(0, 0), hi = WorldToCell(200, 200);
        for (int32_t cy = lo.cy; cy <= hi.cy; ++cy)
            for (int32_t cx = lo.cx; cx <= hi.cx; ++cx)
                SetCellAt(pilot.grid, cx, cy, CellAt(pilot.grid, cx, cy) & ~UNOBSERVED_BIT);
        own = WorldToCell(lander.x, lander.y);
    }

    void Block(int32_t dx, int32_t dy) {
        SetCellAt(pilot.grid, own.cx + dx, own.cy + dy, CELL_BLOCKED);
    }

    void Unobserve(int32_t dx, int32_t dy) {
        SetCellAt(pilot.grid, own.cx + dx, own.cy + dy,
                  CellAt(pilot.grid, own.cx + dx, own.cy + dy) | UNOBSERVED_BIT);
    }

    TrajectoryScore Coast(const SampleRules& sampleRules) {
        SearchContext context{pilot.grid, aim, pilot.overlay, 0};
        context.rules = sampleRules;
        return EvaluateManoeuvre(context, lander, {0.0f, false, false}, {false, PLAN_HORIZON, 0});
    }

    TrajectoryScore Coast() { return Coast(StepSampleRules(pilot.grid, aim, lander)); }

    test_support::OwnedAutopilot pilot;
    const LanderState lander = {100.0f, 100.0f, 0.0f, 0.0f, 0.0f};
    const WorldPoint aim = {100.0f, 100.0f};
    CellIndex own = {0, 0};
};

TEST_F(OwnCellAndMargin, ABlockedOwnCellIsSkippedAndTheMarginIsOff) {
    Block(0, 0);
    Block(1, -3);  // next to the path, three rows down
    const SampleRules r = StepSampleRules(pilot.grid, aim, lander);
    EXPECT_TRUE(r.skipOwnCell);
    EXPECT_EQ(r.ownCell.cx, own.cx);
    EXPECT_EQ(r.ownCell.cy, own.cy);
    EXPECT_FALSE(r.rockMargin);
    // The design stops at the first sample; the skip lets the fall go on to
    // the horizon, past the rock beside the path.
    EXPECT_EQ(Coast(SampleRules{}).stopTime, 0.0f);
    const TrajectoryScore s = Coast();
    EXPECT_EQ(s.stopTime, PLAN_HORIZON);
    // The best cost comes from the observed cells the fall reaches.
    EXPECT_LT(s.bestCost, CELL_BLOCKED);
    EXPECT_GT(s.bestTime, 0.0f);
}

TEST_F(OwnCellAndMargin, NextToRockNowTheMarginIsOff) {
    Block(-1, 0);
    Block(1, -3);
    const SampleRules r = StepSampleRules(pilot.grid, aim, lander);
    EXPECT_FALSE(r.skipOwnCell);
    EXPECT_FALSE(r.rockMargin);
    EXPECT_EQ(Coast().stopTime, PLAN_HORIZON);
}

TEST_F(OwnCellAndMargin, FreeOwnCellStopsOneCellBeforeRock) {
    Block(1, -3);
    const SampleRules r = StepSampleRules(pilot.grid, aim, lander);
    EXPECT_FALSE(r.skipOwnCell);
    EXPECT_TRUE(r.rockMargin);
    // The fall passes beside the rock: the design never stops; with the
    // margin the sample entering the row beside it stops.
    EXPECT_EQ(Coast(SampleRules{}).stopTime, PLAN_HORIZON);
    const float stop = Coast().stopTime;
    EXPECT_GT(stop, 0.0f);
    EXPECT_LT(stop, PLAN_HORIZON);
    // Two rows down the rock is a neighbour: the stop lies at the time the
    // lander falls into row own - 2 (y = 100 - g t^2 / 2 below that row's top).
    const float rowTop = CellCorner(own.cx, own.cy - 1).y;
    const float fallen = 100.0f - 0.5f * GRAVITY * stop * stop;
    EXPECT_LT(fallen, rowTop);
}

TEST_F(OwnCellAndMargin, UnobservedNeighboursDoNotCount) {
    for (int32_t dy = -40; dy <= 1; ++dy) {
        Unobserve(-1, dy);
        Unobserve(1, dy);
    }
    const SampleRules r = StepSampleRules(pilot.grid, aim, lander);
    EXPECT_TRUE(r.rockMargin);
    EXPECT_EQ(Coast().stopTime, PLAN_HORIZON);
}

TEST_F(OwnCellAndMargin, WithoutAGridTheMarginIsOff) {
    ReleaseGrid(pilot.grid);
    const SampleRules r = StepSampleRules(pilot.grid, aim, lander);
    EXPECT_FALSE(r.rockMargin);
    // Outside the grid, and without one, the own cell reads blocked.
    EXPECT_TRUE(r.skipOwnCell);
}

// Falling at 12, one phase of 1 time unit: a coast gets faster and stops
// just after its start; a thrust upright slows the fall and does not stop.
// The design stops both at their first sample.
struct FastPhaseCase {
    const char* name;
    bool thrust;
    bool designRules;
    float stopAtLeast, stopAtMost;
};

void PrintTo(const FastPhaseCase& c, std::ostream* os) { *os << c.name; }

class FastStart : public OwnCellAndMargin, public ::testing::WithParamInterface<FastPhaseCase> {};

TEST_P(FastStart, StopsOnlyWhenItGetsFaster) {
    const FastPhaseCase& c = GetParam();
    LanderState state = {100.0f, 150.0f, 0.0f, -12.0f, 0.0f};
    SearchContext context{pilot.grid, aim, pilot.overlay, 0};
    context.rules = c.designRules ? SampleRules{} : StepSampleRules(pilot.grid, aim, state);
    TrajectoryScore score = {PLAN_HORIZON, CELL_BLOCKED, 0.0f};
    RollOutTrajectory(context, 0, state, score, c.thrust, 1.0f, 0.0f);
    EXPECT_GE(score.stopTime, c.stopAtLeast);
    EXPECT_LE(score.stopTime, c.stopAtMost);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, FastStart,
    ::testing::Values(FastPhaseCase{"CoastStopsAfterItsStart", false, false, 1e-3f, 0.1f},
                      FastPhaseCase{"ThrustDoesNotStop", true, false, PLAN_HORIZON, PLAN_HORIZON},
                      FastPhaseCase{"DesignCoastStopsAtOnce", false, true, 0.0f, 0.0f},
                      FastPhaseCase{"DesignThrustStopsAtOnce", true, true, 0.0f, 0.0f}),
    [](const ::testing::TestParamInfo<FastPhaseCase>& info) { return info.param.name; });

}  // namespace
