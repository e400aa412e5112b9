// Trajectory rollout: sample count, stop rules, drawing and the score.
#include "planner/rollout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "common/rounding.h"
#include "host/flight_state.h"
#include "planner_test_support.h"
#include "terrain/cell_tables.h"
#include "terrain/grid.h"

using namespace autopilot;
using namespace planner_test;

namespace {

using test_support::INF;
using test_support::NOT_A_NUMBER;

constexpr uint32_t COLOR = 0xff123456u;
// Shifted left by 16 this is 0x3FFE0000, whose sign bit is clear, so a lookup that returns it with
// a small cost does not count as a stop.
constexpr uint32_t REACHED = 0x3FFEu;

class RolloutTest : public PlannerTest {
protected:
    // The grid must be reset before the box is observed, since FreshFlight makes every cell
    // unobserved again. Starts within 150 units of the origin then have a usable cost.
    void SetUp() override {
        FreshFlight(0.0f, 0.0f);
        ObserveBox(-150.0f, -150.0f, 150.0f, 150.0f);
        color = COLOR;
        StartRecording();
    }
    void TearDown() override { StopRecording(); }

    // The cost is the largest 32-bit value, so the first sample that does not stop the rollout
    // replaces it. A stopTime still at 8 afterwards means that no stop was recorded.
    static TrajectoryScore Untouched() { return {8.0f, 0xFFFFFFFFu, 0.0f}; }
};

// The path length is 0, so N = 1 + floor(1.5 * 0) = 1, and samples 0 to N make two, both at time
// 0. The second ties with the first on cost, and bestTime is the offset alone, 1.5.
TEST_F(RolloutTest, ZeroSpanTakesTwoSamplesAtTheStart) {
    LanderState state = {10.0f, 20.0f, 1.0f, 2.0f, 0.5f};
    const LanderState start = state;
    TrajectoryScore score = Untouched();
    RollOut(state, score, true, 0.0f, 1.5f);
    ASSERT_EQ(Segments.size(), 2u);
    for (const Segment& s : Segments)
        EXPECT_TRUE(SameBits(s, Segment{10.0f, 20.0f, 10.0f, 20.0f, COLOR}));
    EXPECT_TRUE(SameBits(state, start));
    EXPECT_EQ(score.stopTime, 8.0f);
    EXPECT_EQ(score.bestCost, LookupCost(pilot.grid, aim, 10.0f, 20.0f));
    EXPECT_EQ(score.bestTime, 1.5f);
}

// A lander already moving down has no apex ahead, so the straight distance from start to end sets
// the count. Here the end is about (3, 47.185), the chord about 4.11, and N = 1 + floor(6.17) = 7,
// which gives 8 segments.
TEST_F(RolloutTest, FallingLanderIsSampledByItsChord) {
    const LanderState start = {0.0f, 50.0f, 3.0f, -2.0f, 0.0f};
    const LanderState end = ReferenceAdvance(start, false, 1.0f);
    const float chord = Length(ToFloat(static_cast<double>(end.x) - start.x),
                               ToFloat(static_cast<double>(end.y) - start.y));
    LanderState state = start;
    TrajectoryScore score = Untouched();
    RollOut(state, score, false, 1.0f, 0.0f);
    const size_t n = 1 + static_cast<size_t>(std::floor(1.5 * chord));
    EXPECT_EQ(Segments.size(), n + 1);
    EXPECT_TRUE(SameBits(state, end));
}

TEST_F(RolloutTest, RisingLanderIsSampledOverItsApex) {
    // Straight up and back down to the start: the chord is 0, the path is not.
    const LanderState start = {0.0f, 50.0f, 0.0f, 3.26f, 0.0f};
    // The apex comes at 3.26 / 1.63 = 2 units, at y = 53.26, and the lander is back at 50 after 4.
    // Up and down add to 6.52, so there are 2 + floor(9.78) = 11 segments, where the chord alone
    // would give 2.
    LanderState state = start;
    TrajectoryScore score = Untouched();
    const float span = 4.0f;
    RollOut(state, score, false, span, 0.0f);
    const LanderState apex =
        ReferenceAdvance(start, false, ToFloat(3.26f / static_cast<double>(1.63f)));
    const LanderState end = ReferenceAdvance(start, false, span);
    const double length =
        static_cast<double>(Length(0.0f, ToFloat(static_cast<double>(apex.y) - start.y))) +
        Length(0.0f, ToFloat(static_cast<double>(end.y) - apex.y));
    EXPECT_GT(length, 3.0);
    EXPECT_EQ(Segments.size(), 2 + static_cast<size_t>(std::floor(1.5 * length)));
}

TEST_F(RolloutTest, SamplesFollowThePathLengthAtEvenTimes) {
    // vx 8 for half a unit of time: a path of about 4.0 units, N = 7.
    const LanderState start = {0.0f, 50.0f, 8.0f, 0.0f, 0.0f};
    LanderState state = start;
    TrajectoryScore score = Untouched();
    RollOut(state, score, false, 0.5f, 0.0f);
    ASSERT_EQ(Segments.size(), 8u);
    LanderState previous = start;
    for (int i = 0; i <= 7; ++i) {
        // Each sample is advanced from the start state, not from the sample before it, so rounding
        // errors do not build up along the path. Times are i * 0.5 / 7, about 0.071 apart.
        const LanderState sample = ReferenceAdvance(start, false, ToFloat(i * 0.5 / 7));
        // A segment joins the previous sample to the current one; the first has no length because
        // previous begins at the start.
        EXPECT_TRUE(
            SameBits(Segments[i], Segment{previous.x, previous.y, sample.x, sample.y, COLOR}))
            << i;
        previous = sample;
    }
    EXPECT_TRUE(SameBits(state, ReferenceAdvance(start, false, 0.5f)));
}

struct StartStopCase {
    const char* name;
    LanderState start;
    bool observedStart;
};

class RolloutStartStop : public RolloutTest, public ::testing::WithParamInterface<StartStopCase> {};

TEST_P(RolloutStartStop, StopsAtTheFirstSampleAtTheOffset) {
    const StartStopCase& c = GetParam();
    // SetUp has already observed the box, so a new flight is needed to make the start cell
    // unobserved again.
    if (!c.observedStart) FreshFlight(0.0f, 0.0f);
    LanderState state = c.start;
    TrajectoryScore score = Untouched();
    // The stop is found at sample 0, so the span of 3 and the thrust have no effect, and stopTime
    // is 0 plus the offset of 2.5.
    RollOut(state, score, true, 3.0f, 2.5f);
    ASSERT_EQ(Segments.size(), 1u);
    EXPECT_EQ(Segments[0].x0, Segments[0].x1);
    EXPECT_EQ(score.stopTime, 2.5f);
    EXPECT_EQ(score.bestCost, 0xFFFFFFFFu);  // a stopping sample never becomes the best
    EXPECT_EQ(score.bestTime, 0.0f);
    EXPECT_TRUE(SameBits(state, c.start));
}

// The cases separate the two stop rules. A start at x = 1000 is at rest, so its position must stop
// it, while 6 and -8 give a speed of exactly 10 on an observed cell, which shows that the limit
// itself counts as a stop. The names become part of the test names, so they must be unique and use
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Starts, RolloutStartStop,
    ::testing::Values(
        StartStopCase{"Unobserved", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, false},
        StartStopCase{"Blocked", {1000.0f, 0.0f, 0.0f, 0.0f, 0.0f}, true},
        StartStopCase{"SpeedTen", {0.0f, 0.0f, 6.0f, -8.0f, 0.0f}, true},
        StartStopCase{"Faster", {0.0f, 0.0f, 0.0f, 12.0f, 0.0f}, true},
        // Squared speed 99.9999924 (the float just below 100): its
        // rounded root is 10.0, so it stops although vx^2 + vy^2 < 100.
        StartStopCase{
            "SquaredSpeedBelowHundredRoundsToTen", {0.0f, 0.0f, 6.0f, 0x1.fffffep+2f, 0.0f}, true},
        // Far outside: both cell indices are INT32_MIN, yet the
        // lookup there still answers 0xFFFFFFFF.
        StartStopCase{"FarOutsideOnBothAxes", {1.0e10f, -1.0e10f, 0.0f, 0.0f, 0.0f}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A speed of 9.99 is under the limit of 10, so both samples of the zero span are taken and
// stopTime keeps its initial 8.
TEST_F(RolloutTest, JustBelowCrashSpeedDoesNotStop) {
    LanderState state = {0.0f, 0.0f, 9.99f, 0.0f, 0.0f};
    TrajectoryScore score = Untouched();
    RollOut(state, score, false, 0.0f, 0.0f);
    EXPECT_EQ(score.stopTime, 8.0f);
    EXPECT_EQ(Segments.size(), 2u);
}

TEST_F(RolloutTest, DrawsTheStoppingSegmentAndEndsOnIt) {
    // Fly right out of the observed box.
    LanderState state = {140.0f, 0.0f, 5.0f, 0.0f, 0.0f};
    TrajectoryScore score = Untouched();
    RollOut(state, score, false, 4.0f, 1.0f);
    ASSERT_GE(Segments.size(), 2u);
    const Segment& last = Segments.back();
    EXPECT_EQ(last.x1, state.x);
    EXPECT_EQ(last.y1, state.y);
    // A lookup that is negative when read as signed marks a stopping cell. The sample before it
    // must not be negative, or the rollout would have gone on past a stop.
    EXPECT_LT(static_cast<int32_t>(LookupCost(pilot.grid, aim, state.x, state.y)), 0);
    const Segment& beforeLast = Segments[Segments.size() - 2];
    EXPECT_GE(static_cast<int32_t>(LookupCost(pilot.grid, aim, beforeLast.x1, beforeLast.y1)), 0);
    // The bounds are the offset and the offset plus the span, so the stop must fall strictly
    // inside this phase.
    EXPECT_GT(score.stopTime, 1.0f);
    EXPECT_LT(score.stopTime, 5.0f);
}

// The stopping start of a chain of phases: recorded when a phase stops,
// read by the next phase from exactly that sample (which stops at once, at
// its own offset, with one sample), and forgotten after a phase that does
// not stop and for any other start.
TEST_F(RolloutTest, AChainRemembersWhereItStopped) {
    StopRecording();
    SearchContext context{pilot.grid, aim, pilot.overlay, 0, kernel};
    const PhaseAcceleration coast = ThrustAcceleration(0.0f, false);
    StoppingStart chain;
    LanderState state = {140.0f, 0.0f, 5.0f, 0.0f, 0.0f};  // flies out of the observed box
    TrajectoryScore score = Untouched();
    RollOutPhase(context, COLOR, state, score, coast, 4.0f, 1.0f, chain);
    ASSERT_LT(score.stopTime, 8.0f);
    ASSERT_TRUE(chain.known);
    EXPECT_FALSE(chain.callbacksSince);
    EXPECT_TRUE(SameBits(chain.sample, state));

    // The next phase from the stop: stops at its first sample.
    const LanderState stop = state;
    const uint64_t before = context.samplesTaken;
    RollOutPhase(context, COLOR, state, score, coast, 2.0f, 3.0f, chain);
    EXPECT_EQ(score.stopTime, 3.0f);
    EXPECT_EQ(context.samplesTaken - before, 1u);
    EXPECT_TRUE(SameBits(state, stop));
    EXPECT_TRUE(chain.known);

    // Another start does not stop, and a phase run to its end forgets the stop.
    LanderState inside = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    TrajectoryScore fresh = Untouched();
    RollOutPhase(context, COLOR, inside, fresh, coast, 1.0f, 0.0f, chain);
    EXPECT_EQ(fresh.stopTime, 8.0f);
    EXPECT_FALSE(chain.known);
}

// A stop found while drawing: the line callbacks ran after it was found and
// may have changed the grid (a host may call back into the plug-in), so the
// next phase judges its first sample on the grid as it is then. Where the
// stopping cell has become free, the phase flies on exactly as one from a
// fresh chain; where it has not, it stops at once and draws its segment.
TEST_F(RolloutTest, AStopFoundWhileDrawingIsJudgedAgain) {
    SearchContext context{pilot.grid, aim, pilot.overlay, 0, kernel};
    const PhaseAcceleration coast = ThrustAcceleration(0.0f, false);
    for (bool gridChanged : {false, true}) {
        FreshFlight(0.0f, 0.0f);
        ObserveBox(-150.0f, -150.0f, 150.0f, 150.0f);
        StoppingStart chain;
        LanderState state = {140.0f, 0.0f, 5.0f, 0.0f, 0.0f};
        TrajectoryScore score = Untouched();
        RollOutPhase(context, COLOR, state, score, coast, 4.0f, 1.0f, chain);
        ASSERT_TRUE(chain.known);
        ASSERT_TRUE(chain.callbacksSince);
        // As a callback might: the stopping cell and the cells beyond it observed.
        if (gridChanged) ObserveBox(140.0f, -150.0f, 250.0f, 150.0f);

        LanderState expectedState = state;
        TrajectoryScore expectedScore = score;
        StoppingStart freshChain;
        ClearSegments();
        RollOutPhase(context, COLOR, expectedState, expectedScore, coast, 2.0f, 3.0f, freshChain);
        const std::vector<Segment> expected = Segments;

        ClearSegments();
        RollOutPhase(context, COLOR, state, score, coast, 2.0f, 3.0f, chain);
        EXPECT_TRUE(SameBits(state, expectedState)) << gridChanged;
        EXPECT_TRUE(SameBits(score, expectedScore)) << gridChanged;
        ASSERT_EQ(Segments.size(), expected.size()) << gridChanged;
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_TRUE(SameBits(Segments[k], expected[k])) << gridChanged << " " << k;
        EXPECT_EQ(score.stopTime == 3.0f, !gridChanged);
    }
}

TEST_F(RolloutTest, EqualLowestCostKeepsTheEarlierTime) {
    // With the same cost in every cell of the box, each sample ties with the first. The best time
    // may move only on a strictly lower cost, so it stays at the offset of 0.75.
    FillBox(-150.0f, -150.0f, 150.0f, 150.0f, REACHED, 7);
    LanderState state = {0.0f, 0.0f, 2.0f, 1.0f, 0.0f};
    TrajectoryScore score = Untouched();
    RollOut(state, score, false, 2.0f, 0.75f);
    EXPECT_GT(Segments.size(), 3u);
    EXPECT_EQ(score.bestCost, (REACHED << 16) | 7u);
    EXPECT_EQ(score.bestTime, 0.75f);
}

TEST_F(RolloutTest, LowerCostLaterMovesTheBestTime) {
    FillBox(-150.0f, -150.0f, 150.0f, 150.0f, REACHED, 7);
    // This must come after the first fill, because it overwrites the cells from x = 10 onwards
    // with the lower cost.
    FillBox(10.0f, -150.0f, 150.0f, 150.0f, REACHED, 3);
    LanderState state = {0.0f, 0.0f, 5.0f, 0.0f, 0.0f};
    // The score already holds cost 7, so samples before x = 10 only tie and leave bestTime at 0.
    // With the offset of 1 the crossing is expected near 3, and later samples at cost 3 tie again.
    TrajectoryScore score = {8.0f, (REACHED << 16) | 7u, 0.0f};
    RollOut(state, score, false, 4.0f, 1.0f);
    EXPECT_EQ(score.bestCost, (REACHED << 16) | 3u);
    EXPECT_GT(score.bestTime, 2.5f);  // x = 10 is reached at t of about 2
    EXPECT_LT(score.bestTime, 3.5f);
    EXPECT_EQ(score.stopTime, 8.0f);
}

TEST_F(RolloutTest, NonFinitePathTakesNoSample) {
    struct Case {
        LanderState start;
        float span;
    } cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f, 0.0f}, NOT_A_NUMBER},
        {{0.0f, 0.0f, 1.0f, 1.0f, 0.0f}, INF},
        {{0.0f, 0.0f, 1.0f, 1.0f, 0.0f}, 1.0e30f},
        {{0.0f, 0.0f, 3.0e38f, 0.0f, 0.0f}, 2.0f},
        {{NOT_A_NUMBER, 0.0f, 1.0f, 1.0f, 0.0f}, 1.0f},
        {{0.0f, 0.0f, 0.0f, NOT_A_NUMBER, 0.0f}, 1.0f},
        {{0.0f, 0.0f, 1.0f, 1.0f, NOT_A_NUMBER}, 1.0f},
        // Finite, but too many samples to count in 32 bits.
        {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 1.0e5f},
    };
    // The last case thrusts upright for 1.0e5 units: half of 6.52 times 1.0e10 is about 3.3e10
    // units of path, and 1.5 samples per unit is far beyond the 32-bit limit of about 4.3e9.
    for (const Case& c : cases) {
        ClearSegments();
        LanderState state = c.start;
        // These values differ from the usual starting score, so a rollout that reset the score
        // instead of leaving it alone would be noticed.
        TrajectoryScore score = {5.0f, 123u, 0.25f};
        RollOut(state, score, true, c.span, 0.0f);
        EXPECT_TRUE(Segments.empty()) << c.span;
        // Some starts hold a NaN, which never equals itself under ==, so the state is compared
        // through SameBits.
        EXPECT_TRUE(SameBits(state, c.start));
        EXPECT_TRUE(SameBits(score, TrajectoryScore{5.0f, 123u, 0.25f}));
    }
}

TEST_F(RolloutTest, NoLineCallbackChangesNothingButTheDrawing) {
    const LanderState start = {-20.0f, 10.0f, 3.0f, 4.0f, 0.2f};
    LanderState drawnState = start;
    TrajectoryScore drawnScore = Untouched();
    RollOut(drawnState, drawnScore, true, 2.0f, 0.5f);
    // SetUp turned recording on, so the drawn run comes first; from here on the line callback is
    // null.
    StopRecording();
    LanderState quietState = start;
    TrajectoryScore quietScore = Untouched();
    RollOut(quietState, quietScore, true, 2.0f, 0.5f);
    EXPECT_TRUE(SameBits(drawnState, quietState));
    EXPECT_TRUE(SameBits(drawnScore, quietScore));
}

TEST_F(RolloutTest, MatchesThePlainReferenceOverAMixedField) {
    // Reached cells with a cost gradient, unreached observed cells ranked by
    // distance, blocked patches and unobserved holes.
    aim.x = 30.0f;
    aim.y = 40.0f;
    for (int band = 0; band < 10; ++band)
        FillBox(-150.0f + 15.0f * band, -60.0f, -136.0f + 15.0f * band, 60.0f, REACHED - (band % 3),
                static_cast<uint32_t>(50 - band * 4));
    FillBox(20.0f, 20.0f, 30.0f, 30.0f, 0x3FFF, 0);
    for (int i = 0; i < 40; ++i) {
        const CellIndex cell = WorldToCell(-100.0f + 5.0f * i, -30.0f + 2.0f * (i % 17));
        SetCellAt(pilot.grid, cell.cx, cell.cy, i % 2 ? CELL_BLOCKED : CELL_FRESH);
    }

    std::mt19937 random(99);
    std::uniform_real_distribution<float> position(-160.0f, 160.0f);
    std::uniform_real_distribution<float> velocity(-11.0f, 11.0f);
    std::uniform_real_distribution<float> angle(-3.5f, 3.5f);
    std::uniform_real_distribution<float> span(0.0f, 8.0f);
    for (int i = 0; i < 3000; ++i) {
        const LanderState start = {position(random), position(random) * 0.4f, velocity(random),
                                   velocity(random), angle(random)};
        const bool thrust = (i % 3) != 0;
        const float phaseSpan = span(random);
        const float offset = span(random);
        const TrajectoryScore initial = {
            8.0f, LookupCost(pilot.grid, aim, start.x, start.y) | (i % 5 == 0 ? 0u : 0x3u), 0.0f};

        std::vector<Segment> expected;
        LanderState referenceState = start;
        TrajectoryScore referenceScore = initial;
        ReferenceRollOut(pilot.grid, aim, referenceState, referenceScore, thrust, phaseSpan, offset,
                         COLOR + i, expected);

        for (SamplingKernel p : ALL_KERNELS) {
            kernel = p;
            ClearSegments();
            LanderState state = start;
            TrajectoryScore score = initial;
            color = COLOR + i;
            RollOut(state, score, thrust, phaseSpan, offset);
            ASSERT_EQ(Segments.size(), expected.size()) << i << " " << SamplingKernelName(p);
            for (size_t k = 0; k < expected.size(); ++k)
                ASSERT_TRUE(SameBits(Segments[k], expected[k])) << i << " segment " << k;
            ASSERT_TRUE(SameBits(state, referenceState)) << i << " " << SamplingKernelName(p);
            ASSERT_TRUE(SameBits(score, referenceScore)) << i << " " << SamplingKernelName(p);
        }
    }
}

}  // namespace

namespace {

uint64_t DoubleBits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A corner's squared distance to the aim along one axis, as the cost lookup forms it.
double SquaredAxisDistance(float corner, float aim) {
    const float d = ToFloat(static_cast<double>(corner) - aim);
    return static_cast<double>(d) * d;
}

}  // namespace

// The kept distances follow the aim point: filled for the first, filled
// again for each aim point that differs in any bit (a negative zero and a
// NaN among them), kept for the same one.
TEST(AimDistancesTest, FollowTheAimPointBitForBit) {
    static AimDistances distances = {};
    const WorldPoint aims[] = {{250.0f, 105.0f}, {250.0f, 105.0f},     {-0.0f, 0.0f},
                               {0.0f, 0.0f},     {NOT_A_NUMBER, 3.0f}, {250.0f, 105.0f}};
    for (const WorldPoint& aim : aims) {
        const AimDistances& kept = DistancesTo(distances, aim);
        for (int32_t c : {0, 1, 399, 400, 798, 799}) {
            EXPECT_EQ(DoubleBits(kept.xSquared[c]),
                      DoubleBits(SquaredAxisDistance(X_CELLS.corner[c], aim.x)))
                << aim.x << " column " << c;
            EXPECT_EQ(DoubleBits(kept.ySquared[c]),
                      DoubleBits(SquaredAxisDistance(Y_CELLS.corner[c], aim.y)))
                << aim.y << " row " << c;
        }
    }
}

// The rollout takes an unreached cell's root in float; that is the double
// root rounded to float only if the float root is correctly rounded. Swept
// over a spread of every bit pattern, both signs, zeros, subnormals,
// infinities and NaNs included (NaNs compared as NaN).
TEST(FloatRootTest, IsTheDoubleRootRoundedToFloat) {
    int checked = 0;
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 997) {
        const uint32_t pattern = static_cast<uint32_t>(bits);
        float value;
        std::memcpy(&value, &pattern, sizeof value);
        const float viaDouble = ToFloat(std::sqrt(static_cast<double>(value)));
        const float inFloat = std::sqrt(value);
        if (std::isnan(viaDouble)) {
            ASSERT_TRUE(std::isnan(inFloat)) << std::hexfloat << value;
        } else {
            ASSERT_EQ(test_support::Bits(inFloat), test_support::Bits(viaDouble))
                << std::hexfloat << value;
        }
        ++checked;
    }
    for (float edge : {0.0f, -0.0f, 1.0f, 2.0f, 1073741824.0f, INF, 1e-45f, 3.4028235e38f}) {
        EXPECT_EQ(test_support::Bits(std::sqrt(edge)),
                  test_support::Bits(ToFloat(std::sqrt(double{edge}))))
            << edge;
    }
    EXPECT_GT(checked, 4000000);
}
