// Control selection: the candidate table, the colours, the search order and
// tie rule, the highlighted repeat and the three bytes.
#include "planner/control_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/rounding.h"
#include "host/flight_state.h"
#include "planner/manoeuvre.h"
#include "planner/rollout.h"
#include "planner_test_support.h"
#include "terrain/grid.h"

using namespace autopilot;
using namespace planner_test;

namespace {

using test_support::INF;
using test_support::NOT_A_NUMBER;

struct Bytes {
    uint8_t thrust, increase, decrease;
};

class SelectionTest : public PlannerTest {
protected:
    void SetUp() override {
        FreshFlight(40.0f, 160.0f);
        ObserveBox(-200.0f, -100.0f, 250.0f, 300.0f);
        StartRecording();
    }
    void TearDown() override { StopRecording(); }

    void Place(LanderState lander) { pilot.flight.lander = lander; }

    Bytes Select() {
        const Controls c =
            SelectControls(pilot.planner, pilot.grid, pilot.flight.lander, aim, pilot.overlay);
        return {c.thrust, c.increaseAngle, c.decreaseAngle};
    }

    /// The search from the placed lander, with every sampling kernel, against the
    /// reference: the same bytes and the same segments in the same order.
    void ExpectReferenceSearch(int what) {
        std::vector<Segment> expected;
        const Controls reference = ReferenceSelect(pilot.grid, pilot.flight.lander, aim, expected);
        for (SamplingKernel p : ALL_KERNELS) {
            pilot.planner.samplingKernel = p;
            ClearSegments();
            const Bytes b = Select();
            ASSERT_EQ(b.thrust, reference.thrust) << what << " " << SamplingKernelName(p);
            ASSERT_EQ(b.increase, reference.increaseAngle) << what;
            ASSERT_EQ(b.decrease, reference.decreaseAngle) << what;
            ASSERT_EQ(Segments.size(), expected.size()) << what << " " << SamplingKernelName(p);
            for (size_t k = 0; k < expected.size(); ++k)
                ASSERT_TRUE(SameBits(Segments[k], expected[k])) << what << " segment " << k;
        }
    }
};

TEST(CandidateTable, IsAQuarterTurnTimesEachFraction) {
    const float expected[CANDIDATE_COUNT] = {
        -1.5707964f, -1.0995574f, -0.7853982f, -0.4712389f, -0.3141593f, -0.1570796f, -0.0471239f,
        0.0471239f,  0.1570796f,  0.3141593f,  0.4712389f,  0.7853982f,  1.0995574f,  1.5707964f};
    const float fractions[CANDIDATE_COUNT] = {-1.0f, -0.7f, -0.5f, -0.3f, -0.2f, -0.1f, -0.03f,
                                              0.03f, 0.1f,  0.2f,  0.3f,  0.5f,  0.7f,  1.0f};
    for (int j = 0; j < CANDIDATE_COUNT; ++j) {
        EXPECT_NEAR(CANDIDATE_ATTITUDES.values[j], expected[j], 1e-7f) << j;
        EXPECT_EQ(CANDIDATE_ATTITUDES.values[j],
                  ToFloat(static_cast<double>(1.5707964f) * fractions[j]))
            << j;
    }
}

TEST(SearchColor, RampsOverTheTwentyEightCandidates) {
    EXPECT_EQ(SearchColor(0, 0), 0xFF00FF00u);
    EXPECT_EQ(SearchColor(0, 1), 0xFF09FF00u);
    EXPECT_EQ(SearchColor(1, 0), 0xFF12FF00u);
    EXPECT_EQ(SearchColor(13, 0), 0xFFECFF00u);
    EXPECT_EQ(SearchColor(13, 1), 0xFFF5FF00u);
}

TEST_F(SelectionTest, DrawsCandidatesInSearchOrderThenTheWinnerHighlighted) {
    Place({0.0f, 100.0f, 1.0f, 0.5f, 0.1f});
    Select();
    std::vector<uint32_t> order;
    for (const Segment& s : Segments)
        if (order.empty() || order.back() != s.color) order.push_back(s.color);
    std::vector<uint32_t> expected;
    for (int pass = 0; pass < 2; ++pass)
        for (int j = 0; j < CANDIDATE_COUNT; ++j) expected.push_back(SearchColor(j, pass));
    expected.push_back(CHOSEN_TRAJECTORY_COLOR);
    EXPECT_EQ(order, expected);
}

TEST_F(SelectionTest, FullTieKeepsTheFirstCandidateAndRepeatsIt) {
    // One cost everywhere and nothing that stops: every candidate scores the
    // same, so the first one (pass 0, -pi/2) must keep the lead.
    FillBox(-200.0f, -100.0f, 250.0f, 300.0f, 0x3FFE, 9);
    Place({0.0f, 100.0f, 0.0f, 0.0f, 0.0f});
    const Bytes b = Select();
    EXPECT_EQ(b.thrust, 0);
    EXPECT_EQ(b.increase, 0);
    EXPECT_EQ(b.decrease, 1);

    std::vector<Segment> first, highlighted;
    for (const Segment& s : Segments) {
        if (s.color == SearchColor(0, 0)) first.push_back(s);
        if (s.color == CHOSEN_TRAJECTORY_COLOR) highlighted.push_back(s);
    }
    ASSERT_EQ(first.size(), highlighted.size());
    for (size_t k = 0; k < first.size(); ++k) {
        first[k].color = CHOSEN_TRAJECTORY_COLOR;
        EXPECT_TRUE(SameBits(first[k], highlighted[k])) << k;
    }
}

TEST_F(SelectionTest, AngleOnATableEntryGivesThatCandidateNoTurn) {
    Place({0.0f, 100.0f, 0.0f, 0.0f, CANDIDATE_ATTITUDES.values[7]});
    ClearSegments();
    Select();
    std::vector<Segment> own;
    for (const Segment& s : Segments)
        if (s.color == SearchColor(7, 0)) own.push_back(s);
    ASSERT_GE(own.size(), 2u);
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(SameBits(own[k], Segment{0.0f, 100.0f, 0.0f, 100.0f, SearchColor(7, 0)}));
}

TEST_F(SelectionTest, MirroredCandidatesTieAndTheNegativeOneWins) {
    // Cost by row only, lower upward, in a corridor wide enough for the
    // near-upright candidates: the two smallest tilts mirror each other.
    for (int row = 0; row < 400; ++row) {
        const float y = -100.0f + 1.375f * row;
        FillBox(-60.0f, y, 60.0f, y, 0x3FFE, static_cast<uint32_t>(1000 - row));
    }
    const LanderState lander = {0.6875f - 300.0f + 1.375f * 218.0f, 100.0f, 0.0f, 0.0f, 0.0f};
    Place(lander);
    TrajectoryScore scores[2][CANDIDATE_COUNT];
    int bestPass = 0, bestJ = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int j = 0; j < CANDIDATE_COUNT; ++j) {
            const float c = CANDIDATE_ATTITUDES.values[j];
            const float turn = ToFloat(std::fabs(static_cast<double>(c)) / TURN_RATE);
            scores[pass][j] = Evaluate(pass == 1, lander, c > 0.0f, c < 0.0f, PLAN_HORIZON, turn);
            if (IsBetterScore(scores[pass][j], scores[bestPass][bestJ])) {
                bestPass = pass;
                bestJ = j;
            }
        }
    // The field must make the two smallest tilts lead the search and tie.
    ASSERT_EQ(bestJ, 6);
    ASSERT_TRUE(SameBits(scores[bestPass][6], scores[bestPass][7]));
    const Bytes b = Select();
    EXPECT_EQ(b.thrust, bestPass);
    EXPECT_EQ(b.increase, 0);
    EXPECT_EQ(b.decrease, 1);
}

struct StopCase {
    const char* name;
    float vx, vy, angle;
    bool observed;
    Bytes expected;
};

class SelectionAtStop : public SelectionTest, public ::testing::WithParamInterface<StopCase> {};

// Every manoeuvre stops at its first sample: only a thrusting turn that ends
// strictly between 0 and 1 records a later stop (its extension's offset), so
// the longest such turn wins, the earliest on a tie.
TEST_P(SelectionAtStop, LongestThrustingTurnBelowOneWins) {
    const StopCase& c = GetParam();
    if (!c.observed) FreshFlight(40.0f, 160.0f);
    Place({0.0f, 100.0f, c.vx, c.vy, c.angle});
    const Bytes b = Select();
    EXPECT_EQ(b.thrust, c.expected.thrust);
    EXPECT_EQ(b.increase, c.expected.increase);
    EXPECT_EQ(b.decrease, c.expected.decrease);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionAtStop,
    ::testing::Values(
        // At angle 0, -pi/2 and +pi/2 both turn for 0.5: the earlier wins.
        StopCase{"SpeedTenUpright", 10.0f, 0.0f, 0.0f, true, {1, 0, 1}},
        StopCase{"SpeedTenDiagonal", 6.0f, -8.0f, 0.0f, true, {1, 0, 1}},
        StopCase{"UnobservedUpright", 0.0f, 0.0f, 0.0f, false, {1, 0, 1}},
        StopCase{"SpeedTenTiltedRight", 10.0f, 0.0f, -0.3f, true, {1, 1, 0}},
        StopCase{"SpeedTenTiltedLeft", 10.0f, 0.0f, 0.3f, true, {1, 0, 1}},
        // -pi/2 is over one unit away: -0.7 pi/2 is the longest below one.
        StopCase{"UnobservedFarTilt", 0.0f, 0.0f, 2.0f, false, {1, 0, 1}},
        // No turn below one unit: the very first candidate wins.
        StopCase{"SpeedTenNoShortTurn", 10.0f, 0.0f, 10.0f, true, {0, 0, 1}},
        StopCase{"UnobservedNoShortTurnBelow", 0.0f, 0.0f, -10.0f, false, {0, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionTest, MatchesThePlainReferenceBitForBit) {
    // A field with reached cells of two waves, blocked patches and holes.
    aim.x = 20.0f;
    aim.y = 60.0f;
    FillBox(-60.0f, 0.0f, 100.0f, 120.0f, 0x3FFD, 40);
    for (int i = 0; i < 30; ++i) {
        const float y = 10.0f + 1.375f * i * 3;
        FillBox(-40.0f + i, y, 80.0f - i, y + 1.0f, 0x3FFE, static_cast<uint32_t>(200 - 5 * i));
    }
    for (int i = 0; i < 60; ++i) {
        const CellIndex cell = WorldToCell(-150.0f + 6.0f * i, 130.0f - (i % 9) * 7.0f);
        SetCellAt(pilot.grid, cell.cx, cell.cy, i % 3 ? CELL_BLOCKED : CELL_FRESH);
    }
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> x(-150.0f, 200.0f);
    std::uniform_real_distribution<float> y(-50.0f, 250.0f);
    std::uniform_real_distribution<float> velocity(-9.0f, 9.0f);
    std::uniform_real_distribution<float> angle(-2.5f, 2.5f);
    for (int i = 0; i < 120; ++i) {
        Place({x(random), y(random), velocity(random), velocity(random), angle(random)});
        ExpectReferenceSearch(i);
    }
}

// Attitudes far from every candidate (a host that never wraps its angle),
// values that are not numbers or are huge anywhere in the state, and aim
// points far outside the world (whose distance terms lose their high bits)
// or not a number.
TEST_F(SelectionTest, MatchesThePlainReferenceForHostileStatesAndAims) {
    FillBox(-60.0f, 0.0f, 100.0f, 60.0f, 0x3FFD, 40);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float angles[] = {12.0f, -25.0f, 125892.539f, -112563.68f, 3.0e7f, 1.0e30f, -inf, nan};
    const WorldPoint aims[] = {{40.0f, 160.0f}, {9.0e4f, -7.0e4f}, {3.0e38f, 0.0f}, {nan, 10.0f}};
    int i = 0;
    for (const WorldPoint& a : aims) {
        aim = a;
        for (float angle : angles) {
            Place({20.0f, 90.0f, 1.5f, -2.0f, angle});
            ExpectReferenceSearch(i++);
        }
        for (const LanderState& odd :
             {LanderState{nan, 90.0f, 0.0f, 0.0f, 0.2f}, LanderState{20.0f, 90.0f, inf, -inf, 0.2f},
              LanderState{20.0f, 90.0f, 9.999f, 0.01f, 1.2f},
              LanderState{20.0f, 3.0e38f, 0.0f, 0.0f, 0.2f}}) {
            Place(odd);
            ExpectReferenceSearch(i++);
        }
    }
}

TEST_F(SelectionTest, FarAttitudeTakesAFewThousandSamplesNotMillions) {
    // About 1.3e5 radians: every turn lasts some 4e4 time units. Flown for
    // the whole turn time, one search took some 9 million samples.
    Place({0.0f, 150.0f, 0.0f, 0.0f, -125892.539f});
    ExpectReferenceSearch(0);
    EXPECT_LT(Segments.size(), 100000u);
}

TEST_F(SelectionTest, NoLineCallbackChangesNoByte) {
    std::mt19937 random(31);
    std::uniform_real_distribution<float> position(-100.0f, 200.0f);
    std::uniform_real_distribution<float> velocity(-9.0f, 9.0f);
    std::uniform_real_distribution<float> angle(-2.5f, 2.5f);
    for (int i = 0; i < 40; ++i) {
        Place({position(random), position(random), velocity(random), velocity(random),
               angle(random)});
        StartRecording();
        const Bytes drawn = Select();
        StopRecording();
        const Bytes quiet = Select();
        ASSERT_EQ(drawn.thrust, quiet.thrust) << i;
        ASSERT_EQ(drawn.increase, quiet.increase) << i;
        ASSERT_EQ(drawn.decrease, quiet.decrease) << i;
    }
}

TEST_F(SelectionTest, BytesAreValidForAnyFloats) {
    const float odd[] = {NOT_A_NUMBER, INF,  -INF,  3.0e38f,  -3.0e38f,
                         1.0e30f,      0.0f, -0.0f, 1.0e-40f, 50.0f};
    StopRecording();
    for (float a : odd)
        for (float b : odd) {
            for (const LanderState& s :
                 {LanderState{a, 100.0f, 0.0f, 0.0f, b}, LanderState{0.0f, 100.0f, a, b, 0.0f},
                  LanderState{b, a, 1.0f, -1.0f, a}}) {
                Place(s);
                const Bytes bytes = Select();
                EXPECT_LE(bytes.thrust, 1);
                EXPECT_LE(bytes.increase, 1);
                EXPECT_LE(bytes.decrease, 1);
                EXPECT_FALSE(bytes.increase == 1 && bytes.decrease == 1);
            }
        }
}

}  // namespace
