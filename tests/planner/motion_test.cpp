// The motion model: worked values and agreement with the plain reference.
#include "planner/motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/rounding.h"
#include "planner_reference.h"
#include "planner_test_support.h"

using namespace autopilot;
using planner_test::ReferenceAdvance;
using planner_test::SameBits;

namespace {

using test_support::INF;
using test_support::NOT_A_NUMBER;

// This float lies slightly above pi/2, so its cosine is a tiny negative number, about -4.4e-8.
constexpr float QUARTER_TURN = 1.5707964f;

TEST(AdvanceLander, ZeroSpanLeavesTheStateUnchanged) {
    for (bool thrust : {false, true}) {
        const LanderState start = {12.5f, -40.25f, 3.0f, -7.5f, 0.3f};
        EXPECT_TRUE(SameBits(AdvanceLander(start, thrust, 0.0f), start)) << thrust;
    }
}

// The returned velocity is the mean over the step, not the velocity at its end: after 2 units of
// free fall at 1.63 the end value would be -3.26, but vy is -1.63. Multiplying that mean by dt
// gives the full fall of 3.26, so y ends near 96.74.
TEST(AdvanceLander, CoastFromRestFallsWithHalfVelocityStep) {
    const LanderState next = AdvanceLander({0.0f, 100.0f, 0.0f, 0.0f, 0.0f}, false, 2.0f);
    EXPECT_EQ(next.vx, 0.0f);
    EXPECT_EQ(next.vy, -1.63f);  // half of g * dt: the planner's convention
    EXPECT_EQ(next.y, ToFloat(100.0 - 3.26f));
    EXPECT_EQ(next.x, 0.0f);
    EXPECT_EQ(next.angle, 0.0f);
}

TEST(AdvanceLander, UprightThrustRisesAgainstGravity) {
    const LanderState next = AdvanceLander({5.0f, 20.0f, 1.0f, 0.0f, 0.0f}, true, 1.0f);
    // Net acceleration 8.15 - 1.63 rounded to float, then halved: about 3.26.
    const float half =
        ToFloat(ToFloat(static_cast<double>(8.15f) - static_cast<double>(1.63f)) * 0.5);
    EXPECT_NEAR(half, 3.26f, 1e-6f);
    EXPECT_EQ(next.vy, half);
    EXPECT_EQ(next.y, ToFloat(20.0 + half));
    // Upright thrust has no sideways part, so vx is kept and x drifts by vx * dt, from 5 to 6.
    EXPECT_EQ(next.vx, 1.0f);
    EXPECT_EQ(next.x, 6.0f);
}

TEST(AdvanceLander, QuarterTurnPushesTowardNegativeX) {
    // Sideways thrust of 8.15 over 2 units, halved, gives a vx of -8.15; that mean velocity then
    // carries x to about -16.3.
    const LanderState next = AdvanceLander({0.0f, 0.0f, 0.0f, 0.0f, QUARTER_TURN}, true, 2.0f);
    EXPECT_EQ(next.vx, -8.15f);
    EXPECT_EQ(next.x, ToFloat(2.0 * -8.15f));
    // cos of the float quarter turn is not exactly 0, so gravity is not quite alone.
    EXPECT_NEAR(next.vy, -1.63f, 1e-5f);
    EXPECT_EQ(next.angle, QUARTER_TURN);

    const LanderState mirrored = AdvanceLander({0.0f, 0.0f, 0.0f, 0.0f, -QUARTER_TURN}, true, 2.0f);
    EXPECT_EQ(mirrored.vx, 8.15f);
}

TEST(AdvanceLander, MatchesThePlainReferenceBitForBit) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> position(-400.0f, 900.0f);
    std::uniform_real_distribution<float> velocity(-15.0f, 15.0f);
    // Angles up to 8 either way go past a full turn of about 6.28, so the sine and cosine are also
    // compared outside their first period.
    std::uniform_real_distribution<float> angle(-8.0f, 8.0f);
    std::uniform_real_distribution<float> span(0.0f, 9.0f);
    for (int i = 0; i < 200000; ++i) {
        const LanderState state = {position(random), position(random), velocity(random),
                                   velocity(random), angle(random)};
        const bool thrust = (i & 1) != 0;
        const float dt = span(random);
        ASSERT_TRUE(SameBits(AdvanceLander(state, thrust, dt), ReferenceAdvance(state, thrust, dt)))
            << i;
    }
}

TEST(AdvanceLander, NonFiniteInputsPropagateWithoutTrapping) {
    // 3.0e38 is finite but close to the float maximum of about 3.4e38, so multiplying it by a
    // larger span overflows to infinity inside the step.
    const float values[] = {NOT_A_NUMBER, INF, -INF, 3.0e38f, -3.0e38f, 0.0f, 1.0f};
    for (float a : values)
        for (float dt : values) {
            const LanderState state = {a, 1.0f, a, -a, a};
            for (bool thrust : {false, true})
                EXPECT_TRUE(SameBits(AdvanceLander(state, thrust, dt),
                                     ReferenceAdvance(state, thrust, dt)));
        }
}

// The planning benchmark's memoised baseline must keep the portable bits:
// a table entry answers only for the exact bits it was filled with, so
// angles that share a slot (every one of these thousands shares some) and
// revisits after being evicted read the same as computing anew.
TEST(ReferenceTrigonometry, MemoisedKeepsThePortableBits) {
    namespace ref = planner_reference;
    std::mt19937 random(99);
    std::uniform_real_distribution<float> angle(-8.0f, 8.0f);
    std::vector<float> angles = {0.0f, -0.0f, NOT_A_NUMBER, INF, 1e30f, 1.5707964f};
    for (int i = 0; i < 5000; ++i) angles.push_back(angle(random));
    for (int pass = 0; pass < 2; ++pass)
        for (float a : angles) {
            const ref::Acceleration portable =
                ref::ThrustAcceleration(a, true, ref::Trigonometry::Portable);
            const ref::Acceleration memoised =
                ref::ThrustAcceleration(a, true, ref::Trigonometry::Memoised);
            ASSERT_TRUE(test_support::SameFloat(portable.ax, memoised.ax) &&
                        test_support::SameFloat(portable.gy, memoised.gy))
                << "angle " << a << ", pass " << pass;
        }
}

}  // namespace
