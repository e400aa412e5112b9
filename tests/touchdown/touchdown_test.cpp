// Touchdown controller: its state table, NaN inputs, and how the tick cycle
// hands over to it.
#include "touchdown/touchdown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "host/tick.h"
#include "overlay/overlay.h"
#include "test_support.h"

using namespace autopilot;

namespace {

// The lean angle as a float, about pi/4. The table uses this exact value because the edge matters:
// an angle equal to it already counts as reached.
constexpr float LEAN = 0.78539819f;
constexpr float NaN = test_support::NOT_A_NUMBER;

// Short names for the controller's two fields taken together. The digit is the phase; T means the
// turn is still running and H that it is over and the lean is held. S2 is the start, with no side
// chosen yet.
enum State { S2, T0, H0, T1, H1 };

// Maps the turning and holding states of a side to the same phase; only FlagOf tells them apart.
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

// One table row: a state and inputs, then the three output bytes and the state after a single
// step. The rows are filled by position, so the order of the fields must not change. Height is not
// part of a row because the test passes a fixed 50.
struct StepCase {
    const char* name;
    State from;
    float x, targetX, vx, vy, angle;
    uint8_t thrust, increase, decrease;
    State to;
};

// Parameterised over the rows, so each runs as a test of its own and is reported under its name.
class TouchdownTable : public ::testing::TestWithParam<StepCase> {};

// The output bytes belong to the state the step starts in, while the side is chosen for the next
// one. In T0 at x = -5 and angle 0, the step still asks for a larger angle (increase 1) but leaves
// the controller in T1. Candidate 0 is preferred when both apply: x = -5 with vx = 2 gives T0.
TEST_P(TouchdownTable, WritesTheBytesAndMovesToTheNextState) {
    const StepCase& c = GetParam();
    // The state is set directly instead of being reached by earlier steps, so a row depends on
    // nothing but its own values.
    TouchdownController controller = {PhaseOf(c.from), FlagOf(c.from)};
    const Controls controls =
        TouchdownStep(controller, {c.x, 50.0f, c.vx, c.vy, c.angle}, c.targetX);
    EXPECT_EQ(controls.thrust, c.thrust);
    EXPECT_EQ(controls.increaseAngle, c.increase);
    EXPECT_EQ(controls.decreaseAngle, c.decrease);
    // Phase and flag are checked together, since T0 and H0, or T1 and H1, differ only in the flag.
    EXPECT_EQ(controller.phase, PhaseOf(c.to));
    EXPECT_EQ(controller.turning, FlagOf(c.to));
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

// Follows one controller over four steps with the angle held at 0, so the turn never completes by
// itself. This shows the one-step delay between choosing a side and acting on it.
TEST(TouchdownSequence, SwitchWhileTurningFinishesTheOldOutputFirst) {
    TouchdownController controller;
    ResetTouchdown(controller);
    LanderState lander = {5.0f, 50.0f, 0.0f, 0.0f, 0.0f};
    Controls controls = TouchdownStep(controller, lander, 0.0f);  // S2 -> T0, no turn yet
    EXPECT_EQ(controls.increaseAngle, 0);
    controls = TouchdownStep(controller, lander, 0.0f);  // turning toward +pi/4
    EXPECT_EQ(controls.increaseAngle, 1);
    // Moves the lander to the other side of the target in mid-turn, which makes side 1 the
    // candidate.
    lander.x = -5.0f;
    controls = TouchdownStep(controller, lander, 0.0f);  // still the old turn; switches to T1
    EXPECT_EQ(controls.increaseAngle, 1);
    EXPECT_EQ(controls.decreaseAngle, 0);
    // Only now do the bytes follow the new side. Both angle bytes are checked so that the old
    // command is seen to end as the new one begins.
    controls = TouchdownStep(controller, lander, 0.0f);
    EXPECT_EQ(controls.increaseAngle, 0);
    EXPECT_EQ(controls.decreaseAngle, 1);
}

// Thrust is worked out afresh from vy at each step and not held over: -2.0 is below the limit of
// -1.0 and fires, -0.5 is not and switches the engine off again.
TEST(TouchdownSequence, ThrustIsClearedOnceSinkingSlows) {
    TouchdownController controller;
    LanderState lander = {0.0f, 50.0f, 0.0f, -2.0f, 0.0f};
    EXPECT_EQ(TouchdownStep(controller, lander, 0.0f).thrust, 1);
    lander.vy = -0.5f;
    EXPECT_EQ(TouchdownStep(controller, lander, 0.0f).thrust, 0);
}

// --------------------------------------------- hand-over from the tick cycle

std::vector<uint32_t> LineColors;

// A plain function serving as the line callback, with no object to write to, so the colours go
// into the namespace-level list that SetUp empties before each test.
void CountLine(float, float, float, float, int32_t, uint32_t color) { LineColors.push_back(color); }

// Runs whole ticks through RunTick instead of calling the controller, to check when the cycle
// switches over to it and what it stops doing then.
class TouchdownHandover : public ::testing::Test {
protected:
    void SetUp() override {
        InitFlight(pilot);
        LineColors.clear();
        SetOverlayCallbacks(pilot.overlay, nullptr, CountLine);
    }

    // The host's pad at (10, 20); the aim point is 5 above it.
    void Tick(float x, float y, uint8_t bytes[3]) {
        // Readings of exactly 100 are not hits, so the rays clear cells but put no obstacles into
        // the grid.
        const float sensors[8] = {100, 100, 100, 100, 100, 100, 100, 100};
        RunTick(pilot, x, y, 0.0f, 0.0f, 0.0f, 10.0f, 20.0f, sensors, &bytes[0], &bytes[1],
                &bytes[2]);
    }

    test_support::OwnedAutopilot pilot;
};

// A lander position for the first tick after initialisation and the latch value expected once that
// tick is over.
struct LatchCase {
    const char* name;
    float x, y;
    uint8_t latched;
};

// Joins the fixture with the parameter interface, so each case gets its own freshly initialised
// pilot and no latch carries over from the case before.
class TouchdownLatch : public TouchdownHandover, public ::testing::WithParamInterface<LatchCase> {};

// The aim point is (10, 25): the latch is set at a distance of 3 or less.
TEST_P(TouchdownLatch, IsSetOnlyWithinThreeUnitsOfTheAimPoint) {
    uint8_t bytes[3];
    Tick(GetParam().x, GetParam().y, bytes);
    EXPECT_EQ(pilot.flight.touchdownLatch, GetParam().latched);
}

// At y = 28 the distance to the aim point is exactly 3 and the latch is set; 28.001 is just too
// far. A NaN position gives a NaN distance, which fails the comparison, so the latch stays clear.
INSTANTIATE_TEST_SUITE_P(Distances, TouchdownLatch,
                         ::testing::Values(LatchCase{"ExactlyThreeAbove", 10.0f, 28.0f, 1},
                                           LatchCase{"JustOutside", 10.0f, 28.001f, 0},
                                           LatchCase{"NaNPosition", NaN, 25.0f, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The evidence is indirect: the wave stamp, the pops left and the rollout count must stand still,
// and no lines beyond those of the rays and the velocity may appear.
TEST_F(TouchdownHandover, LatchedStepsRunNeitherPlannerNorWavefront) {
    uint8_t bytes[3];
    // Two units above the aim point, so this tick sets the latch. The counters are saved after it,
    // and whatever this tick did is not held against the latched ones.
    Tick(10.0f, 27.0f, bytes);
    ASSERT_EQ(pilot.flight.touchdownLatch, 1);
    const uint32_t stamp = pilot.wave.stamp;
    const uint32_t popsLeft = pilot.wave.popsLeft;
    const uint64_t samples = pilot.planner.rolloutSamples;
    // At y = 60 the lander is at least 35 units from the aim point, far outside the limit of 3.
    // The latch is therefore kept and not decided anew from the distance.
    for (float x : {10.0f, 40.0f, -30.0f}) {  // drifting away keeps the latch
        LineColors.clear();
        // 7 is no valid output, so a byte that the tick failed to write would break the checks for
        // at most 1 below.
        bytes[0] = bytes[1] = bytes[2] = 7;
        Tick(x, 60.0f, bytes);
        // Only the velocity line and the eight sensor rays.
        EXPECT_EQ(LineColors.size(), 9u);
        // Once latched, the target is the pad's own height of 20 and no longer the aim point at
        // 25.
        EXPECT_EQ(pilot.flight.targetY, 20.0f);  // the pad as given
        EXPECT_EQ(pilot.wave.stamp, stamp);
        EXPECT_EQ(pilot.wave.popsLeft, popsLeft);
        EXPECT_EQ(pilot.planner.rolloutSamples, samples) << "no rollout ran";
        EXPECT_LE(bytes[0], 1);
        EXPECT_LE(bytes[1], 1);
        EXPECT_LE(bytes[2], 1);
        EXPECT_EQ(pilot.flight.touchdownLatch, 1);
    }
}

// Starts from the state called T1 above, which differs from the initial one in both fields, so a
// reset that missed either of them would show.
TEST_F(TouchdownHandover, InitResetsTheController) {
    pilot.touchdown.phase = 1;
    pilot.touchdown.turning = 1;
    InitFlight(pilot);
    EXPECT_EQ(pilot.touchdown.phase, 2);
    EXPECT_EQ(pilot.touchdown.turning, 0);
}

}  // namespace
