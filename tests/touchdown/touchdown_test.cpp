// Touchdown controller: its state table, NaN inputs, and how the tick cycle
// hands over to it.
#include "touchdown/touchdown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "costfield/wavefront.h"
#include "host/flight_state.h"
#include "host/tick.h"
#include "overlay/overlay.h"
#include "planner/rollout.h"
#include "terrain/grid.h"

using namespace autopilot;

namespace {

constexpr float LEAN = 0.78539819f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

enum State { S2, T0, H0, T1, H1 };

int32_t PhaseOf(State s) {
    switch (s) {
        case T0:
        case H0:
            return 0;
        case T1:
        case H1:
            return 1;
        default:
            return 2;
    }
}
uint8_t FlagOf(State s) { return (s == T0 || s == T1) ? 1 : 0; }

struct StepCase {
    const char* name;
    State from;
    float x, targetX, vx, vy, angle;
    uint8_t thrust, increase, decrease;
    State to;
};

class TouchdownTable : public ::testing::TestWithParam<StepCase> {};

TEST_P(TouchdownTable, WritesTheBytesAndMovesToTheNextState) {
    const StepCase& c = GetParam();
    TouchdownPhase = PhaseOf(c.from);
    TurningFlag = FlagOf(c.from);
    Flight.lander = {c.x, 50.0f, c.vx, c.vy, c.angle};
    Flight.targetX = c.targetX;
    uint8_t thrust = 7, increase = 7, decrease = 7;  // the step must overwrite all three
    TouchdownStep(thrust, increase, decrease);
    EXPECT_EQ(thrust, c.thrust);
    EXPECT_EQ(increase, c.increase);
    EXPECT_EQ(decrease, c.decrease);
    EXPECT_EQ(TouchdownPhase, PhaseOf(c.to));
    EXPECT_EQ(TurningFlag, FlagOf(c.to));
}

// Candidate 0: x > target or vx > 1; candidate 1: x < target or vx < -1;
// none: x == target and |vx| <= 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, TouchdownTable,
    ::testing::Values(
        StepCase{"S2_PlusSide", S2, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, T0},
        StepCase{"S2_MinusSide", S2, -5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, T1},
        StepCase{"S2_NoCandidate", S2, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0, 0, 0, S2},
        StepCase{"S2_NoCandidateSlowLeft", S2, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0, 0, 0, S2},
        StepCase{"T0_Turning_SwitchTo1", T0, -5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 1, 0, T1},
        StepCase{"T0_Turning_Stays", T0, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 1, 0, T0},
        StepCase{"T0_Turning_NoCandidate", T0, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0, 1, 0, T0},
        StepCase{"T0_Reached_SwitchTo1", T0, -5.0f, 0.0f, 0.0f, 0.0f, LEAN, 0, 0, 0, T1},
        StepCase{"T0_ReachedExactly_Holds", T0, 5.0f, 0.0f, 0.0f, 0.0f, LEAN, 0, 0, 0, H0},
        StepCase{"T0_Beyond_NoCandidateHolds", T0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0, 0, 0, H0},
        StepCase{"H0_SwitchTo1", H0, -5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, T1},
        StepCase{"H0_DriftedAngleIsNotWatched", H0, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, H0},
        StepCase{"H0_NoCandidate", H0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, H0},
        StepCase{"T1_Turning_SwitchTo0", T1, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 1, T0},
        StepCase{"T1_Turning_Stays", T1, -5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 1, T1},
        StepCase{"T1_Turning_NoCandidate", T1, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0, 0, 1, T1},
        StepCase{"T1_Reached_SwitchTo0", T1, 5.0f, 0.0f, 0.0f, 0.0f, -LEAN, 0, 0, 0, T0},
        StepCase{"T1_ReachedExactly_Holds", T1, -5.0f, 0.0f, 0.0f, 0.0f, -LEAN, 0, 0, 0, H1},
        StepCase{"T1_Beyond_NoCandidateHolds", T1, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0, 0, 0, H1},
        StepCase{"H1_SwitchTo0", H1, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, T0},
        StepCase{"H1_Stays", H1, -5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, H1},
        StepCase{"H1_NoCandidate", H1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, H1},
        // The choice of side.
        StepCase{"MinusSideMovingRightIsCandidate0", S2, -5.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0, 0, 0,
                 T0},
        StepCase{"PlusSideMovingLeftIsCandidate0", S2, 5.0f, 0.0f, -2.0f, 0.0f, 0.0f, 0, 0, 0, T0},
        StepCase{"OnTargetMovingLeftIsCandidate1", S2, 0.0f, 0.0f, -1.01f, 0.0f, 0.0f, 0, 0, 0, T1},
        StepCase{"OnTargetMovingRightIsCandidate0", H1, 3.0f, 3.0f, 1.01f, 0.0f, 0.0f, 0, 0, 0, T0},
        // The engine: strictly faster sinking than 1.0.
        StepCase{"SinkOneLeavesEngineOff", H0, 5.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0, 0, 0, H0},
        StepCase{"SinkFasterFires", H0, 5.0f, 0.0f, 0.0f, -1.01f, 0.0f, 1, 0, 0, H0},
        StepCase{"FiresWhileTurning", T0, 5.0f, 0.0f, 0.0f, -3.0f, 0.0f, 1, 1, 0, T0},
        StepCase{"RisingLeavesEngineOff", S2, 5.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0, 0, 0, T0},
        // NaN: false comparisons everywhere.
        StepCase{"NaNAngleClearsTurn", T0, 5.0f, 0.0f, 0.0f, 0.0f, NaN, 0, 0, 0, H0},
        StepCase{"NaNAngleClearsTurnOnMinusSide", T1, -5.0f, 0.0f, 0.0f, 0.0f, NaN, 0, 0, 0, H1},
        StepCase{"NaNPositionNoCandidate", S2, NaN, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, S2},
        StepCase{"NaNTargetNoCandidate", H1, 5.0f, NaN, 0.5f, 0.0f, 0.0f, 0, 0, 0, H1},
        StepCase{"NaNSideSpeedUsesPosition", S2, -5.0f, 0.0f, NaN, 0.0f, 0.0f, 0, 0, 0, T1},
        StepCase{"NaNSinkEngineOff", H0, 5.0f, 0.0f, 0.0f, NaN, 0.0f, 0, 0, 0, H0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TouchdownSequence, SwitchWhileTurningFinishesTheOldOutputFirst) {
    ResetTouchdown();
    Flight.targetX = 0.0f;
    uint8_t thrust, increase, decrease;
    Flight.lander = {5.0f, 50.0f, 0.0f, 0.0f, 0.0f};
    TouchdownStep(thrust, increase, decrease);  // S2 -> T0, no turn yet
    EXPECT_EQ(increase, 0);
    TouchdownStep(thrust, increase, decrease);  // turning toward +pi/4
    EXPECT_EQ(increase, 1);
    Flight.lander.x = -5.0f;
    TouchdownStep(thrust, increase, decrease);  // still the old turn; switches to T1
    EXPECT_EQ(increase, 1);
    EXPECT_EQ(decrease, 0);
    TouchdownStep(thrust, increase, decrease);
    EXPECT_EQ(increase, 0);
    EXPECT_EQ(decrease, 1);
}

TEST(TouchdownSequence, ThrustIsClearedOnceSinkingSlows) {
    ResetTouchdown();
    Flight.targetX = 0.0f;
    uint8_t thrust, increase, decrease;
    Flight.lander = {0.0f, 50.0f, 0.0f, -2.0f, 0.0f};
    TouchdownStep(thrust, increase, decrease);
    EXPECT_EQ(thrust, 1);
    Flight.lander.vy = -0.5f;
    TouchdownStep(thrust, increase, decrease);
    EXPECT_EQ(thrust, 0);
}

// --------------------------------------------- hand-over from the tick cycle

std::vector<uint32_t> LineColors;

void CountLine(float, float, float, float, int32_t, uint32_t color) { LineColors.push_back(color); }

class TouchdownHandover : public ::testing::Test {
protected:
    void SetUp() override {
        InitFlight();
        LineColors.clear();
        SetOverlayCallbacks(nullptr, CountLine);
    }
    void TearDown() override { SetOverlayCallbacks(nullptr, nullptr); }

    // The host's pad at (10, 20); the aim point is 5 above it.
    void Tick(float x, float y, uint8_t bytes[3]) {
        const float sensors[8] = {100, 100, 100, 100, 100, 100, 100, 100};
        RunTick(x, y, 0.0f, 0.0f, 0.0f, 10.0f, 20.0f, sensors, &bytes[0], &bytes[1], &bytes[2]);
    }
};

TEST_F(TouchdownHandover, LatchesAtExactlyThreeUnits) {
    uint8_t bytes[3];
    Tick(10.0f, 28.0f, bytes);  // 3 above the aim point
    EXPECT_EQ(Flight.touchdownLatch, 1);
}

TEST_F(TouchdownHandover, DoesNotLatchJustOutside) {
    uint8_t bytes[3];
    Tick(10.0f, 28.001f, bytes);
    EXPECT_EQ(Flight.touchdownLatch, 0);
}

TEST_F(TouchdownHandover, DoesNotLatchOnNaN) {
    uint8_t bytes[3];
    Tick(NaN, 25.0f, bytes);
    EXPECT_EQ(Flight.touchdownLatch, 0);
}

TEST_F(TouchdownHandover, LatchedStepsRunNeitherPlannerNorWavefront) {
    uint8_t bytes[3];
    Tick(10.0f, 27.0f, bytes);
    ASSERT_EQ(Flight.touchdownLatch, 1);
    const uint32_t stamp = WaveStamp;
    const uint32_t popsLeft = WavePopsLeft;
    TrajectoryColor = 0x12345678u;
    for (float x : {10.0f, 40.0f, -30.0f}) {  // drifting away keeps the latch
        LineColors.clear();
        bytes[0] = bytes[1] = bytes[2] = 7;
        Tick(x, 60.0f, bytes);
        // Only the velocity line and the eight sensor rays.
        EXPECT_EQ(LineColors.size(), 9u);
        EXPECT_EQ(Flight.targetY, 20.0f);  // no aim offset in touchdown steps
        EXPECT_EQ(WaveStamp, stamp);
        EXPECT_EQ(WavePopsLeft, popsLeft);
        EXPECT_EQ(TrajectoryColor, 0x12345678u);
        EXPECT_LE(bytes[0], 1);
        EXPECT_LE(bytes[1], 1);
        EXPECT_LE(bytes[2], 1);
        EXPECT_EQ(Flight.touchdownLatch, 1);
    }
}

TEST_F(TouchdownHandover, InitResetsTheController) {
    TouchdownPhase = 1;
    TurningFlag = 1;
    InitFlight();
    EXPECT_EQ(TouchdownPhase, 2);
    EXPECT_EQ(TurningFlag, 0);
}

}  // namespace
