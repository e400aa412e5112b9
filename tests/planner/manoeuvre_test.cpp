// Manoeuvre evaluation: the phases it chains, their spans and offsets, and
// the score order.
#include "planner/manoeuvre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/rounding.h"
#include "host/flight_state.h"
#include "planner/rollout.h"
#include "planner_test_support.h"
#include "terrain/grid.h"

using namespace autopilot;
using namespace planner_test;

namespace {

using test_support::NOT_A_NUMBER;

constexpr uint32_t COLOR = 0xff445566u;

// ---------------------------------------------------------------- score order

struct ScoreCase {
    const char* name;
    TrajectoryScore contender;
    TrajectoryScore incumbent;
    bool better;
};

class ScoreOrder : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ScoreOrder, FirstApplicableRowDecides) {
    const ScoreCase& c = GetParam();
    EXPECT_EQ(IsBetterScore(c.contender, c.incumbent), c.better);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ScoreOrder,
    ::testing::Values(
        // Row 1: the incumbent stops earlier, before 3.0: later stop wins whatever the cost.
        ScoreCase{"LaterStopBeatsEarlyStop", {2.6f, 900, 5.0f}, {2.5f, 10, 0.0f}, true},
        ScoreCase{"SurvivorBeatsEarlyStop", {8.0f, 900, 5.0f}, {2.9f, 10, 0.0f}, true},
        // Row 2: the contender stops earlier, before 3.0: it loses whatever the cost.
        ScoreCase{"EarlyStopLosesToSurvivor", {2.9f, 1, 0.0f}, {8.0f, 900, 5.0f}, false},
        ScoreCase{"EarlierStopLoses", {0.0f, 1, 0.0f}, {0.5f, 900, 5.0f}, false},
        // Stops at 3.0 or later do not count: the cost decides.
        ScoreCase{"StopAtThreeDecidedByLowerCost", {8.0f, 10, 5.0f}, {3.0f, 20, 0.0f}, true},
        ScoreCase{"StopAtThreeDecidedByHigherCost", {8.0f, 30, 0.0f}, {3.0f, 20, 5.0f}, false},
        ScoreCase{"ContenderStopAtThreeDecidedByCost", {3.0f, 10, 5.0f}, {8.0f, 20, 0.0f}, true},
        // Equal early stops: the cost decides.
        ScoreCase{"EqualEarlyStopsLowerCost", {2.0f, 10, 5.0f}, {2.0f, 20, 0.0f}, true},
        ScoreCase{"EqualEarlyStopsHigherCost", {2.0f, 30, 0.0f}, {2.0f, 20, 5.0f}, false},
        // Costs compare as unsigned numbers.
        ScoreCase{"CostIsUnsigned", {8.0f, 0x7FFFFFFFu, 5.0f}, {8.0f, 0x80000000u, 0.0f}, true},
        // Rows 5 and 6: equal costs, the earlier best time wins; a full tie keeps the incumbent.
        ScoreCase{"EqualCostEarlierTime", {8.0f, 20, 1.0f}, {8.0f, 20, 2.0f}, true},
        ScoreCase{"EqualCostLaterTime", {8.0f, 20, 3.0f}, {8.0f, 20, 2.0f}, false},
        ScoreCase{"FullTieKeepsIncumbent", {8.0f, 20, 2.0f}, {8.0f, 20, 2.0f}, false},
        // Comparisons with NaN are false: the rows fall through to the cost.
        ScoreCase{"NaNStopFallsThroughToCost", {NOT_A_NUMBER, 10, 0.0f}, {1.0f, 20, 0.0f}, true},
        ScoreCase{"NaNTimeKeepsIncumbent", {8.0f, 20, NOT_A_NUMBER}, {8.0f, 20, 2.0f}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- phase chaining

class ManoeuvreTest : public PlannerTest {
protected:
    void SetUp() override {
        // Observed cells ranked by their distance to an aim point above and
        // to the right, so that times and positions show in the score.
        FreshFlight(40.0f, 160.0f);
        ObserveBox(-200.0f, -100.0f, 250.0f, 300.0f);
        color = COLOR;
        StartRecording();
    }
    void TearDown() override { StopRecording(); }
};

struct Phase {
    bool thrust;
    float span;
    float offset;
};

// Replays the given phases through the reference rollout the way the
// evaluation chains them: turn and extension on one score, then each trial
// pair on copies. Returns the best trial (or the turn score when it stops).
TrajectoryScore ReplayPhases(const TerrainGrid& grid, WorldPoint aim, LanderState state,
                             float targetAngle, float turnSpan, bool thrustTurn,
                             const std::vector<Phase>& lead, const std::vector<Phase>& trials,
                             float horizon, std::vector<Segment>& drawn) {
    TrajectoryScore score = {horizon, LookupCost(grid, aim, state.x, state.y), 0.0f};
    state.angle = ToFloat((static_cast<double>(state.angle) + targetAngle) / 2);
    ReferenceRollOut(grid, aim, state, score, thrustTurn, turnSpan, 0.0f, COLOR, drawn);
    state.angle = targetAngle;
    for (const Phase& p : lead)
        ReferenceRollOut(grid, aim, state, score, p.thrust, p.span, p.offset, COLOR, drawn);
    if (score.stopTime < horizon) return score;
    TrajectoryScore best{};
    for (size_t k = 0; k < trials.size(); k += 2) {
        LanderState s = state;
        TrajectoryScore sc = score;
        ReferenceRollOut(grid, aim, s, sc, trials[k].thrust, trials[k].span, trials[k].offset,
                         COLOR, drawn);
        ReferenceRollOut(grid, aim, s, sc, trials[k + 1].thrust, trials[k + 1].span,
                         trials[k + 1].offset, COLOR, drawn);
        if (k == 0 || IsBetterScore(sc, best)) best = sc;
    }
    return best;
}

struct SpanCase {
    const char* name;
    bool thrustTurn;
    float turnTime;
    float turnSpan;  // how long the turn phase is flown
    bool extension;
    float extensionSpan;
    float tel;
    float rem;
};

class ManoeuvreSpans : public ManoeuvreTest, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(ManoeuvreSpans, ChainsTurnExtensionAndTenTrials) {
    const SpanCase& c = GetParam();
    const LanderState start = {0.0f, 100.0f, 3.0f, 0.0f, 0.0f};
    const float target = ToFloat(c.turnTime * static_cast<double>(TURN_RATE));

    const TrajectoryScore result =
        Evaluate(c.thrustTurn, start, true, false, PLAN_HORIZON, c.turnTime);

    std::vector<Phase> lead;
    if (c.extension) lead.push_back({true, c.extensionSpan, c.turnTime});
    std::vector<Phase> trials;
    for (int k = 0; k < 10; ++k) {
        const float thrustSpan = ToFloat(k * static_cast<double>(c.rem) / 10);
        trials.push_back({true, thrustSpan, c.tel});
        trials.push_back({false, ToFloat(static_cast<double>(c.rem) - thrustSpan), c.tel});
    }
    std::vector<Segment> expected;
    const TrajectoryScore replayed =
        ReplayPhases(pilot.grid, aim, start, target, c.turnSpan, c.thrustTurn, lead, trials,
                     PLAN_HORIZON, expected);

    ASSERT_EQ(Segments.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        ASSERT_TRUE(SameBits(Segments[k], expected[k])) << k;
    EXPECT_TRUE(SameBits(result, replayed));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManoeuvreSpans,
    ::testing::Values(
        SpanCase{"ThrustingShortTurnExtends", true, 0.4f, 0.4f, true, 0.6f, 1.0f, 7.0f},
        SpanCase{"ThrustingLongTurnDoesNotExtend", true, 1.2f, 1.2f, false, 0.0f, 1.2f, 6.8f},
        SpanCase{"CoastingTurnDoesNotExtend", false, 0.4f, 0.4f, false, 0.0f, 0.4f, 7.6f},
        SpanCase{"NoTurnWithThrustExtendsFully", true, 0.0f, 0.0f, true, 1.0f, 1.0f, 7.0f},
        // A turn as long as the horizon is flown whole and leaves no time.
        SpanCase{"TurnOfTheHorizonLeavesNoTime", false, 8.0f, 8.0f, false, 0.0f, 8.0f, 0.0f},
        // A turn longer than the horizon is flown up to the horizon only; the
        // trials start at the turn time and have no time: ten trials of span 0.
        SpanCase{"TurnPastTheHorizonEndsAtIt", false, 9.0f, 8.0f, false, 0.0f, 9.0f, 0.0f},
        SpanCase{"ThrustingTurnPastTheHorizonEndsAtIt", true, 9.0f, 8.0f, false, 0.0f, 9.0f, 0.0f},
        SpanCase{"FarTurnEndsAtTheHorizon", true, 4.0e4f, 8.0f, false, 0.0f, 4.0e4f, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManoeuvreTest, WorkedSpansOfTrialThree) {
    // Thrust on, turn time 0.4: extension 0.6 from 0.4, trials from 1.0 over 7.0.
    EXPECT_EQ(ToFloat(static_cast<double>(MIN_THRUST_TIME) - 0.4f), 0.6f);
    EXPECT_EQ(ToFloat(3 * 7.0 / 10), 2.1f);
    EXPECT_EQ(ToFloat(7.0 - static_cast<double>(2.1f)), 4.9f);
}

TEST_F(ManoeuvreTest, CoastIsReportedFromTheTrialsStart) {
    // The replay of the worked case with the coast reported after the thrust
    // phase must give another score, or the span test could not tell.
    const LanderState start = {0.0f, 100.0f, 3.0f, 0.0f, 0.0f};
    const float target = ToFloat(0.4f * static_cast<double>(TURN_RATE));
    std::vector<Phase> lead = {{true, 0.6f, 0.4f}};
    std::vector<Phase> asWritten, shifted;
    for (int k = 0; k < 10; ++k) {
        const float thrustSpan = ToFloat(k * 7.0 / 10);
        const float coastSpan = ToFloat(7.0 - thrustSpan);
        asWritten.push_back({true, thrustSpan, 1.0f});
        asWritten.push_back({false, coastSpan, 1.0f});
        shifted.push_back({true, thrustSpan, 1.0f});
        shifted.push_back({false, coastSpan, ToFloat(1.0 + thrustSpan)});
    }
    std::vector<Segment> drawn;
    const TrajectoryScore written =
        ReplayPhases(pilot.grid, aim, start, target, 0.4f, true, lead, asWritten, 8.0f, drawn);
    const TrajectoryScore other =
        ReplayPhases(pilot.grid, aim, start, target, 0.4f, true, lead, shifted, 8.0f, drawn);
    ASSERT_FALSE(SameBits(written, other));
    EXPECT_TRUE(SameBits(Evaluate(true, start, true, false, 8.0f, 0.4f), written));
}

TEST_F(ManoeuvreTest, TurnPastTheHorizonRunsOnlyEmptyTrials) {
    const LanderState start = {0.0f, 100.0f, 0.0f, 0.0f, 0.0f};
    const TrajectoryScore result = Evaluate(false, start, true, false, 8.0f, 9.0f);
    // The last 40 segments are the ten trials' two samples per phase, all at
    // the end of the turn.
    ASSERT_GT(Segments.size(), 40u);
    const Segment& turnEnd = Segments[Segments.size() - 41];
    for (size_t k = Segments.size() - 40; k < Segments.size(); ++k) {
        EXPECT_EQ(Segments[k].x0, turnEnd.x1);
        EXPECT_EQ(Segments[k].y0, turnEnd.y1);
        EXPECT_EQ(Segments[k].x1, turnEnd.x1);
        EXPECT_EQ(Segments[k].y1, turnEnd.y1);
    }
    EXPECT_EQ(result.stopTime, 8.0f);
}

TEST_F(ManoeuvreTest, NaNTurnTimeTakesNoSampleAnywhere) {
    const LanderState start = {0.0f, 100.0f, 0.0f, 0.0f, 0.0f};
    for (bool thrust : {false, true}) {
        ClearSegments();
        const TrajectoryScore result = Evaluate(thrust, start, true, false, 8.0f, NOT_A_NUMBER);
        EXPECT_TRUE(Segments.empty());
        EXPECT_TRUE(SameBits(
            result, TrajectoryScore{8.0f, LookupCost(pilot.grid, aim, 0.0f, 100.0f), 0.0f}));
    }
}

TEST_F(ManoeuvreTest, NoTurnProbesTheStartTwice) {
    const LanderState start = {0.0f, 100.0f, 2.0f, 1.0f, 0.3f};
    Evaluate(false, start, false, false, 8.0f, 0.0f);
    ASSERT_GE(Segments.size(), 2u);
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(SameBits(Segments[k], Segment{0.0f, 100.0f, 0.0f, 100.0f, COLOR}));
}

struct EarlyStopCase {
    const char* name;
    LanderState start;
    bool observed;
    bool thrustTurn;
    float turnTime;
    size_t segments;
    float stopTime;
};

class ManoeuvreEarlyStop : public ManoeuvreTest,
                           public ::testing::WithParamInterface<EarlyStopCase> {};

TEST_P(ManoeuvreEarlyStop, StopsInTheTurnWithoutTrials) {
    const EarlyStopCase& c = GetParam();
    if (!c.observed) FreshFlight(40.0f, 160.0f);
    const TrajectoryScore result = Evaluate(c.thrustTurn, c.start, true, false, 8.0f, c.turnTime);
    EXPECT_EQ(Segments.size(), c.segments);
    EXPECT_EQ(result.stopTime, c.stopTime);
    EXPECT_EQ(result.bestCost, LookupCost(pilot.grid, aim, c.start.x, c.start.y));
    EXPECT_EQ(result.bestTime, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManoeuvreEarlyStop,
    ::testing::Values(
        EarlyStopCase{
            "UnobservedCoasting", {0.0f, 100.0f, 0.0f, 0.0f, 0.0f}, false, false, 0.4f, 1, 0.0f},
        // The extension starts on the stopping sample and records its own offset.
        EarlyStopCase{
            "UnobservedThrusting", {0.0f, 100.0f, 0.0f, 0.0f, 0.0f}, false, true, 0.4f, 2, 0.4f},
        EarlyStopCase{
            "UnobservedLongTurn", {0.0f, 100.0f, 0.0f, 0.0f, 0.0f}, false, true, 1.2f, 1, 0.0f},
        EarlyStopCase{
            "CrashSpeedCoasting", {0.0f, 100.0f, 10.0f, 0.0f, 0.0f}, true, false, 0.4f, 1, 0.0f},
        EarlyStopCase{
            "CrashSpeedThrusting", {0.0f, 100.0f, 0.0f, -10.0f, 0.0f}, true, true, 0.4f, 2, 0.4f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManoeuvreTest, MatchesThePlainReference) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-180.0f, 230.0f);
    std::uniform_real_distribution<float> y(-80.0f, 280.0f);
    std::uniform_real_distribution<float> velocity(-8.0f, 8.0f);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    std::uniform_real_distribution<float> turn(0.0f, 2.0f);
    for (int i = 0; i < 300; ++i) {
        const LanderState start = {x(random), y(random), velocity(random), velocity(random),
                                   angle(random)};
        const bool thrust = (i & 1) != 0;
        const bool increase = (i % 3) == 1;
        const bool decrease = (i % 3) == 2;
        const float turnTime = (i % 3) == 0 ? 0.0f : turn(random);
        std::vector<Segment> expected;
        const TrajectoryScore reference = ReferenceEvaluate(
            pilot.grid, aim, thrust, start, increase, decrease, 8.0f, turnTime, COLOR, expected);
        for (SamplingKernel p : ALL_KERNELS) {
            kernel = p;
            ClearSegments();
            const TrajectoryScore result =
                Evaluate(thrust, start, increase, decrease, 8.0f, turnTime);
            ASSERT_TRUE(SameBits(result, reference)) << i << " " << SamplingKernelName(p);
            ASSERT_EQ(Segments.size(), expected.size()) << i << " " << SamplingKernelName(p);
            for (size_t k = 0; k < expected.size(); ++k)
                ASSERT_TRUE(SameBits(Segments[k], expected[k])) << i;
            // The best cost never gets worse than the start probe.
            EXPECT_LE(result.bestCost, LookupCost(pilot.grid, aim, start.x, start.y));
            // Without a line callback the rollouts skip work that only the
            // drawing needs (and phases that resume at a stop); the score
            // and the samples taken stay the same.
            const uint64_t drawnSamples = samplesTaken;
            StopRecording();
            const TrajectoryScore quiet =
                Evaluate(thrust, start, increase, decrease, 8.0f, turnTime);
            StartRecording();
            ASSERT_TRUE(SameBits(quiet, reference)) << i << " quiet " << SamplingKernelName(p);
            ASSERT_EQ(samplesTaken - drawnSamples, expected.size()) << i << " quiet";
            samplesTaken = drawnSamples;
        }
    }
}

// Turns far beyond the horizon (attitudes of 10^2 to 10^30 radians, and
// the turn times a host that never wraps its attitude gives) and hostile
// values anywhere in the state, against the reference.
TEST_F(ManoeuvreTest, MatchesThePlainReferenceForFarTurnsAndHostileStates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float turnTimes[] = {7.9999995f, 8.0f,    8.000001f, 40.0f, 4.0e4f,
                               1.0e7f,     3.2e29f, inf,       nan,   0.4f};
    const LanderState starts[] = {{0.0f, 100.0f, 2.0f, 1.0f, 125892.539f},
                                  {30.0f, 60.0f, -3.0f, 4.0f, -1.0e30f},
                                  {nan, 100.0f, 0.0f, 0.0f, 0.0f},
                                  {0.0f, 100.0f, inf, 0.0f, 0.0f},
                                  {0.0f, 100.0f, 0.0f, -nan, 3.0f},
                                  {1e30f, -1e30f, 0.0f, 0.0f, 0.0f},
                                  {0.0f, 100.0f, 9.99f, 0.1f, 1e-40f},
                                  {0.0f, 100.0f, 0.0f, 0.0f, inf},
                                  // Stops at once at crash speed, and the phase after it resumes
                                  // there with legs too long for the short-path proof.
                                  {0.0f, 100.0f, 2.0e6f, 0.0f, 0.0f}};
    for (const LanderState& start : starts)
        for (float turnTime : turnTimes)
            for (bool thrust : {false, true}) {
                std::vector<Segment> expected;
                const TrajectoryScore reference = ReferenceEvaluate(
                    pilot.grid, aim, thrust, start, true, false, 8.0f, turnTime, COLOR, expected);
                for (SamplingKernel p : ALL_KERNELS) {
                    kernel = p;
                    ClearSegments();
                    const TrajectoryScore result =
                        Evaluate(thrust, start, true, false, 8.0f, turnTime);
                    ASSERT_TRUE(SameBits(result, reference))
                        << start.x << " " << start.angle << " turn " << turnTime;
                    ASSERT_EQ(Segments.size(), expected.size()) << turnTime;
                    for (size_t k = 0; k < expected.size(); ++k)
                        ASSERT_TRUE(SameBits(Segments[k], expected[k])) << turnTime;
                    StopRecording();
                    const TrajectoryScore quiet =
                        Evaluate(thrust, start, true, false, 8.0f, turnTime);
                    StartRecording();
                    ASSERT_TRUE(SameBits(quiet, reference))
                        << start.x << " " << start.angle << " turn " << turnTime << " quiet";
                }
            }
}

TEST_F(ManoeuvreTest, TurnPastTheHorizonEndsWhereTheHorizonDoes) {
    // The turn phase of a 9-unit turn is the 8-unit flight at the mean
    // attitude: its last segment ends where that flight ends.
    const LanderState start = {0.0f, 100.0f, 1.0f, 2.0f, 0.0f};
    const float target = ToFloat(9.0 * static_cast<double>(TURN_RATE));
    Evaluate(false, start, true, false, 8.0f, 9.0f);
    LanderState mean = start;
    mean.angle = ToFloat(static_cast<double>(target) / 2);
    const LanderState atHorizon = ReferenceAdvance(mean, false, 8.0f);
    ASSERT_GT(Segments.size(), 40u);
    const Segment& turnEnd = Segments[Segments.size() - 41];
    EXPECT_EQ(turnEnd.x1, atHorizon.x);
    EXPECT_EQ(turnEnd.y1, atHorizon.y);
}

}  // namespace
