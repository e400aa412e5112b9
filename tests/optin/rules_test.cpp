// The opt-in build's first three rules, row by row: the thrust byte of the
// winner, the best trial the evaluation reports, the touchdown rows that
// change and the score order around the shorter stop horizon; and the
// touchdown controller's fast descent while high and lean of one radian.
// Linked against the opt-in core.
#include "common/rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "planner/control_selection.h"
#include "planner/manoeuvre.h"
#include "rules_reference.h"
#include "terrain/grid.h"
#include "test_support.h"
#include "touchdown/touchdown.h"

using namespace autopilot;

namespace {

static_assert(rules::FIRST_STEP_THRUST && rules::BRAKING_TOUCHDOWN && rules::SHORT_STOP_HORIZON,
              "these tests are linked against the opt-in core");

constexpr float NaN = test_support::NOT_A_NUMBER;
constexpr float LEAN = 0.78539819f;
// The float just below one host step; HOST_STEP_TIME itself is the float
// nearest 1/60.
const float JUST_BELOW_STEP = std::nextafter(0.016666668f, 0.0f);

// ------------------------------------------------------ rule 1: thrust byte

struct ThrustCase {
    const char* name;
    int pass;
    float turnTime;
    int bestTrial;
    uint8_t thrust;
};

// A row as ctest lists it beside its name: its values, the same in every
// build.
void PrintTo(const ThrustCase& c, std::ostream* os) {
    *os << "pass " << c.pass << " turn " << c.turnTime << " trial " << c.bestTrial << " -> "
        << int(c.thrust);
}

class WinnerThrustRows : public ::testing::TestWithParam<ThrustCase> {};

TEST_P(WinnerThrustRows, FollowsTheBestTrialOnlyForShortCoastingTurns) {
    const ThrustCase& c = GetParam();
    EXPECT_EQ(WinnerThrust(c.pass, c.turnTime, c.bestTrial), c.thrust);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WinnerThrustRows,
    ::testing::Values(
        ThrustCase{"Pass0JustBelowStepTrial0Coasts", 0, JUST_BELOW_STEP, 0, 0},
        ThrustCase{"Pass0JustBelowStepTrial1Thrusts", 0, JUST_BELOW_STEP, 1, 1},
        ThrustCase{"Pass0JustBelowStepTrial9Thrusts", 0, JUST_BELOW_STEP, 9, 1},
        ThrustCase{"Pass0JustBelowStepNoTrialCoasts", 0, JUST_BELOW_STEP, NO_TRIAL, 0},
        ThrustCase{"Pass0NoTurnTrial3Thrusts", 0, 0.0f, 3, 1},
        ThrustCase{"Pass0AtStepKeepsPass", 0, 0.016666668f, 5, 0},
        ThrustCase{"Pass0LongTurnKeepsPass", 0, 0.5f, 9, 0},
        ThrustCase{"Pass0NaNTurnKeepsPass", 0, NaN, 4, 0},
        ThrustCase{"Pass1NoTurnTrial0Thrusts", 1, 0.0f, 0, 1},
        ThrustCase{"Pass1JustBelowStepNoTrialThrusts", 1, JUST_BELOW_STEP, NO_TRIAL, 1},
        ThrustCase{"Pass1AtStepThrusts", 1, 0.016666668f, 0, 1}),
    [](const ::testing::TestParamInfo<ThrustCase>& info) { return info.param.name; });

TEST(WinnerThrustRows, OneHostStepIsTheFloatNearestOneSixtieth) {
    EXPECT_EQ(HOST_STEP_TIME, static_cast<float>(1.0 / 60.0));
    EXPECT_EQ(test_support::Bits(HOST_STEP_TIME), 0x3C888889u);
}

// ------------------------------------- rule 1: the best trial an evaluation reports

// A field of observed, unreached cells around the lander: each ranks by its
// distance to the aim point, so the manoeuvre that gets closest soonest wins.
class BestTrialTest : public ::testing::Test {
protected:
    void SetUp() override { InitFlight(pilot); }

    void Observe(float x0, float y0, float x1, float y1) {
        const CellIndex lo = WorldToCell(x0, y0), hi = WorldToCell(x1, y1);
        for (int32_t cy = lo.cy; cy <= hi.cy; ++cy)
            for (int32_t cx = lo.cx; cx <= hi.cx; ++cx)
                SetCellAt(pilot.grid, cx, cy, CellAt(pilot.grid, cx, cy) & ~UNOBSERVED_BIT);
    }

    // The evaluation with and without asking for the best trial, drawn both
    // times: score and segments must not depend on the question.
    int BestTrial(const LanderState& s, WorldPoint aim, bool thrustDuringTurn) {
        std::vector<rules_reference::Line> asked, plain;
        SetOverlayCallbacks(pilot.overlay, nullptr, Record);
        int trial = 12345;
        sink = &asked;
        SearchContext context{pilot.grid, aim, pilot.overlay, 0};
        const Turn none = {0.0f, false, false};
        const ManoeuvrePlan plan = {thrustDuringTurn, PLAN_HORIZON, 0xff123456u};
        const TrajectoryScore withTrial = EvaluateManoeuvre(context, s, none, plan, &trial);
        sink = &plain;
        const TrajectoryScore without = EvaluateManoeuvre(context, s, none, plan);
        sink = nullptr;
        SetOverlayCallbacks(pilot.overlay, nullptr, nullptr);
        EXPECT_EQ(test_support::Bits(withTrial.stopTime), test_support::Bits(without.stopTime));
        EXPECT_EQ(withTrial.bestCost, without.bestCost);
        EXPECT_EQ(test_support::Bits(withTrial.bestTime), test_support::Bits(without.bestTime));
        EXPECT_EQ(asked.size(), plain.size());
        for (size_t i = 0; i < asked.size() && i < plain.size(); ++i)
            EXPECT_EQ(test_support::Bits(asked[i].x1), test_support::Bits(plain[i].x1)) << i;

        // The reference's evaluation reports the same trial.
        int expected = -2;
        std::vector<rules_reference::Line> drawn;
        rules_reference::Evaluate(
            thrustDuringTurn, {s.x, s.y, s.vx, s.vy, s.angle}, false, false, PLAN_HORIZON, 0.0f,
            0xff123456u, [&](float x, float y) { return LookupCost(pilot.grid, aim, x, y); }, drawn,
            rules_reference::OPT_IN_RULES, &expected);
        EXPECT_EQ(trial, expected);
        return trial;
    }

    static void AI_CDECL Record(float x0, float y0, float x1, float y1, int32_t, uint32_t color) {
        if (sink != nullptr) sink->push_back({x0, y0, x1, y1, color});
    }
    static inline std::vector<rules_reference::Line>* sink = nullptr;

    test_support::OwnedAutopilot pilot;
};

TEST_F(BestTrialTest, NoTrialWhenTheManoeuvreStopsInItsTurn) {
    // Nothing observed: the first sample stops, and so does a start at crash speed.
    EXPECT_EQ(BestTrial({100, 100, 0, 0, 0}, {100, 50}, false), NO_TRIAL);
    Observe(0, 0, 200, 200);
    EXPECT_EQ(BestTrial({100, 100, 10.0f, 0, 0}, {100, 50}, false), NO_TRIAL);
    EXPECT_EQ(BestTrial({100, 100, 10.0f, 0, 0}, {100, 50}, true), NO_TRIAL);
}

TEST_F(BestTrialTest, CoastingWinsWhenTheAimLiesBelow) {
    Observe(0, 0, 200, 200);
    EXPECT_EQ(BestTrial({100, 120, 0, 0, 0}, {100, 80}, false), 0);
}

TEST_F(BestTrialTest, AThrustingTrialWinsWhenTheAimLiesAbove) {
    Observe(0, 0, 200, 200);
    EXPECT_GE(BestTrial({100, 60, 0, 0, 0}, {100, 130}, false), 1);
}

// ------------------------------------------------- rule 2: braking touchdown

enum State { S2, T0, H0, T1, H1 };
int32_t PhaseOf(State s) { return s == T0 || s == H0 ? 0 : s == T1 || s == H1 ? 1 : 2; }
uint8_t FlagOf(State s) { return s == T0 || s == T1 ? 1 : 0; }

struct TouchdownCase {
    const char* name;
    State from;
    float x, vx, vy, angle;  // target x is 0
    uint8_t thrust, increase, decrease;
    State to;
};

void PrintTo(const TouchdownCase& c, std::ostream* os) {
    const char* const states[] = {"S2", "T0", "H0", "T1", "H1"};
    *os << states[c.from] << " x " << c.x << " vx " << c.vx << " vy " << c.vy << " angle "
        << c.angle << " -> " << int(c.thrust) << int(c.increase) << int(c.decrease) << " "
        << states[c.to];
}

class BrakingTouchdownRows : public ::testing::TestWithParam<TouchdownCase> {};

TEST_P(BrakingTouchdownRows, DriftChoosesTheSideAndLeaningAgainstItFires) {
    const TouchdownCase& c = GetParam();
    TouchdownController controller = {PhaseOf(c.from), FlagOf(c.from)};
    const Controls controls = TouchdownStep(controller, {c.x, 50.0f, c.vx, c.vy, c.angle}, 0.0f);
    EXPECT_EQ(controls.thrust, c.thrust);
    EXPECT_EQ(controls.increaseAngle, c.increase);
    EXPECT_EQ(controls.decreaseAngle, c.decrease);
    EXPECT_EQ(controller.phase, PhaseOf(c.to));
    EXPECT_EQ(controller.turning, FlagOf(c.to));
}

// The rows where the opt-in controller differs from the design's (which
// chooses side 0 whenever x > target x or vx > 1, and fires only on vy < -1),
// and the edges of the new conditions.
INSTANTIATE_TEST_SUITE_P(
    Rows, BrakingTouchdownRows,
    ::testing::Values(
        // Side by drift first (the design leans +pi/4 here: x > target).
        TouchdownCase{"S2_PlusSideDriftingMinus", S2, 5, -2, 0, 0, 0, 0, 0, T1},
        TouchdownCase{"H0_PlusSideDriftingMinus", H0, 5, -2, 0, LEAN, 0, 0, 0, T1},
        TouchdownCase{"T0_TurningKeepsOldSideThisStep", T0, 5, -2, 0, 0.3f, 0, 1, 0, T1},
        TouchdownCase{"H1_MinusDriftHoldsAndBrakes", H1, 5, -2, 0, -LEAN, 1, 0, 0, H1},
        // Drift of exactly 1 is no drift: the position decides.
        TouchdownCase{"S2_PlusSideDriftExactlyMinusOne", S2, 5, -1.0f, 0, 0, 0, 0, 0, T0},
        TouchdownCase{"S2_AtTargetDriftMinus", S2, 0, -1.5f, 0, 0, 0, 0, 0, T1},
        TouchdownCase{"S2_AtTargetSlow", S2, 0, 0.5f, 0, 0, 0, 0, 0, S2},
        TouchdownCase{"S2_NaNDriftPositionDecides", S2, 5, NaN, 0, 0, 0, 0, 0, T0},
        // Braking: leaning against the drift fires the engine without sinking.
        TouchdownCase{"H0_PlusDriftLeaningPlusBrakes", H0, -5, 2, 0, LEAN, 1, 0, 0, H0},
        TouchdownCase{"T0_PlusDriftSmallPlusAngleBrakes", T0, -5, 2, 0, 0.1f, 1, 1, 0, T0},
        TouchdownCase{"T1_MinusDriftSmallMinusAngleBrakes", T1, 5, -2, 0, -0.1f, 1, 0, 1, T1},
        TouchdownCase{"H0_PlusDriftExactlyOneNoBrake", H0, -5, 1.0f, 0, LEAN, 0, 0, 0, T1},
        TouchdownCase{"H0_PlusDriftUprightNoBrake", H0, -5, 2, 0, 0.0f, 0, 0, 0, H0},
        TouchdownCase{"H1_PlusDriftLeaningWithItNoBrake", H1, -5, 2, 0, -LEAN, 0, 0, 0, T0},
        TouchdownCase{"H0_NaNAngleNoBrake", H0, -5, 2, 0, NaN, 0, 0, 0, H0},
        TouchdownCase{"H0_SinkingFiresAsDesigned", H0, 5, 0, -1.5f, LEAN, 1, 0, 0, H0},
        TouchdownCase{"H0_SinkExactlyOneNoFire", H0, 5, 0, -1.0f, LEAN, 0, 0, 0, H0}),
    [](const ::testing::TestParamInfo<TouchdownCase>& info) { return info.param.name; });

// -------------------------------------------------- rule 3: stop horizon 1.5

struct ScoreCase {
    const char* name;
    TrajectoryScore contender;
    TrajectoryScore incumbent;
    bool better;
};

void PrintTo(const ScoreCase& c, std::ostream* os) {
    *os << (c.better ? "contender better" : "incumbent kept");
}

class ShortHorizonRows : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ShortHorizonRows, StopsRankAboveCostOnlyBeforeOnePointFive) {
    const ScoreCase& c = GetParam();
    EXPECT_EQ(IsBetterScore(c.contender, c.incumbent), c.better);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShortHorizonRows,
    ::testing::Values(
        // Below 1.5 the later stop wins, whatever the costs.
        ScoreCase{"LaterStopBeatsStopAt1_4", {1.45f, 900, 5.0f}, {1.4f, 10, 0.0f}, true},
        ScoreCase{"SurvivorBeatsStopJustBelow1_5", {8.0f, 900, 5.0f}, {1.4999999f, 10, 0.0f}, true},
        ScoreCase{"StopAt1_49LosesToSurvivor", {1.49f, 1, 0.0f}, {8.0f, 900, 5.0f}, false},
        // From 1.5 on the cost decides (the design ranks these by stop time).
        ScoreCase{"IncumbentStopAt1_5HigherCostWins", {8.0f, 900, 5.0f}, {1.5f, 10, 0.0f}, false},
        ScoreCase{"IncumbentStopAt1_5LowerCostLoses", {8.0f, 10, 5.0f}, {1.5f, 900, 0.0f}, true},
        ScoreCase{"ContenderStopAt1_5LowerCostWins", {1.5f, 10, 5.0f}, {8.0f, 900, 0.0f}, true},
        ScoreCase{"StopAt2_9AgainstStopAt3ByCost", {3.0f, 900, 0.0f}, {2.9f, 10, 0.0f}, false},
        // Equal early stops: the cost, then the best time.
        ScoreCase{"EqualStopsLowerCost", {1.0f, 10, 5.0f}, {1.0f, 20, 0.0f}, true},
        ScoreCase{"EqualStopsEqualCostEarlierTime", {1.0f, 20, 0.5f}, {1.0f, 20, 0.6f}, true}),
    [](const ::testing::TestParamInfo<ScoreCase>& info) { return info.param.name; });

TEST(ShortHorizonRows, ThresholdIsOnePointFive) { EXPECT_EQ(CRITICAL_STOP_TIME, 1.5f); }

// ------------------------------- fast descent while high, lean of 1 radian

struct DescentCase {
    const char* name;
    State from;
    float vy, angle, downReading;
    uint8_t thrust, increase, decrease;
    State to;
};

void PrintTo(const DescentCase& c, std::ostream* os) { *os << c.name; }

class DescentAndLeanRows : public ::testing::TestWithParam<DescentCase> {};

// The lander hovers over the target (x = target, no drift), so the side
// stays as it is and only the sink limit and the lean angle decide.
TEST_P(DescentAndLeanRows, SinkLimitByTheGroundBelowAndLeanOfOneRadian) {
    const DescentCase& c = GetParam();
    TouchdownController controller = {PhaseOf(c.from), FlagOf(c.from)};
    const Controls controls =
        TouchdownStep(controller, {0.0f, 50.0f, 0.0f, c.vy, c.angle}, 0.0f, c.downReading);
    EXPECT_EQ(controls.thrust, c.thrust);
    EXPECT_EQ(controls.increaseAngle, c.increase);
    EXPECT_EQ(controls.decreaseAngle, c.decrease);
    EXPECT_EQ(controller.phase, PhaseOf(c.to));
    EXPECT_EQ(controller.turning, FlagOf(c.to));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DescentAndLeanRows,
    ::testing::Values(
        // Ground more than 6 below: sinking at up to 3 is allowed.
        DescentCase{"HighSinkTwoNoFire", H0, -2.0f, 1.0f, 6.0001f, 0, 0, 0, H0},
        DescentCase{"HighSinkExactlyThreeNoFire", H0, -3.0f, 1.0f, 50.0f, 0, 0, 0, H0},
        DescentCase{"HighSinkOverThreeFires", H0, -3.01f, 1.0f, 50.0f, 1, 0, 0, H0},
        DescentCase{"NoHitReadingIsHigh", H0, -2.0f, 1.0f, 100.0f, 0, 0, 0, H0},
        // At 6 or closer, and for a NaN reading, the design's limit of 1.
        DescentCase{"ReadingExactlySixFires", H0, -2.0f, 1.0f, 6.0f, 1, 0, 0, H0},
        DescentCase{"LowSinkOneNoFire", H0, -1.0f, 1.0f, 3.0f, 0, 0, 0, H0},
        DescentCase{"NaNReadingFires", H0, -2.0f, 1.0f, NaN, 1, 0, 0, H0},
        DescentCase{"NegativeReadingFires", H0, -2.0f, 1.0f, -5.0f, 1, 0, 0, H0},
        // The lean is 1 radian each way: pi/4 is not far enough any more.
        DescentCase{"T0AtQuarterPiStillTurns", T0, 0.0f, LEAN, 50.0f, 0, 1, 0, T0},
        DescentCase{"T0JustBelowOneTurns", T0, 0.0f, 0.99999994f, 50.0f, 0, 1, 0, T0},
        DescentCase{"T0AtOneHolds", T0, 0.0f, 1.0f, 50.0f, 0, 0, 0, H0},
        DescentCase{"T1AtMinusQuarterPiStillTurns", T1, 0.0f, -LEAN, 50.0f, 0, 0, 1, T1},
        DescentCase{"T1AtMinusOneHolds", T1, 0.0f, -1.0f, 50.0f, 0, 0, 0, H1},
        DescentCase{"T1NaNAngleHolds", T1, 0.0f, NaN, 50.0f, 0, 0, 0, H1}),
    [](const ::testing::TestParamInfo<DescentCase>& info) { return info.param.name; });

}  // namespace
