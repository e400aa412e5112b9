#include "flight/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace sim {
namespace {

// Reference: the same motion from many small RK4 steps of the equations
// x'' = −T sin θ, y'' = T cos θ − g, θ' = w.
LanderState Reference(LanderState s, const Controls& c, double dt, int steps) {
    const double w = TurnRate(c);
    const double T = c.thrust ? THRUST_ACCEL : 0.0;
    auto accel = [&](double angle, double* ax, double* ay) {
        *ax = -T * std::sin(angle);
        *ay = T * std::cos(angle) - GRAVITY;
    };
    const double h = dt / steps;
    for (int i = 0; i < steps; ++i) {
        double ax1, ay1, ax2, ay2, ax3, ay3;
        accel(s.angle, &ax1, &ay1);
        accel(s.angle + w * h / 2, &ax2, &ay2);
        accel(s.angle + w * h, &ax3, &ay3);
        // The acceleration depends only on time, so RK4 reduces to Simpson.
        const double ax = (ax1 + 4 * ax2 + ax3) / 6, ay = (ay1 + 4 * ay2 + ay3) / 6;
        const double bx = (ax1 + 2 * ax2) / 6, by = (ay1 + 2 * ay2) / 6;  // ∫∫ weights
        s.x += s.vx * h + bx * h * h;
        s.y += s.vy * h + by * h * h;
        s.vx += ax * h;
        s.vy += ay * h;
        s.angle += w * h;
    }
    return s;
}

void ExpectNear(const LanderState& a, const LanderState& b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.vx, b.vx, tol);
    EXPECT_NEAR(a.vy, b.vy, tol);
    EXPECT_NEAR(a.angle, b.angle, tol);
}

TEST(Physics, CoastingFollowsTheFreeFallParabola) {
    const LanderState s{10, 200, 3, -2, 0.4};
    for (double dt : {0.0, 1.0 / 60, 0.5, 2.0}) {
        const LanderState e = Advance(s, {}, dt);
        EXPECT_DOUBLE_EQ(e.x, 10 + 3 * dt);
        EXPECT_DOUBLE_EQ(e.y, 200 - 2 * dt - 0.5 * GRAVITY * dt * dt);
        EXPECT_DOUBLE_EQ(e.vx, 3);
        EXPECT_DOUBLE_EQ(e.vy, -2 - GRAVITY * dt);
        EXPECT_DOUBLE_EQ(e.angle, 0.4);
    }
}

TEST(Physics, ThrustWithoutTurningIsConstantAcceleration) {
    struct Case {
        double angle, ax, ay;
    };
    const double s = std::sin(0.3), c = std::cos(0.3);
    for (const Case& k : {Case{0, 0, THRUST_ACCEL}, Case{0.3, -THRUST_ACCEL * s, THRUST_ACCEL * c},
                          Case{-0.3, THRUST_ACCEL * s, THRUST_ACCEL * c}}) {
        const LanderState s0{0, 100, 1, 0, k.angle};
        const double dt = 1.0;
        const LanderState e = Advance(s0, {true, false, false}, dt);
        EXPECT_NEAR(e.vx, 1 + k.ax * dt, 1e-12);
        EXPECT_NEAR(e.vy, (k.ay - GRAVITY) * dt, 1e-12);
        EXPECT_NEAR(e.x, 1 * dt + 0.5 * k.ax * dt * dt, 1e-12);
        EXPECT_NEAR(e.y, 100 + 0.5 * (k.ay - GRAVITY) * dt * dt, 1e-12);
    }
    // Upright from rest for one unit: net 6.52 upward.
    const LanderState up = Advance({0, 0, 0, 0, 0}, {true, false, false}, 1.0);
    EXPECT_NEAR(up.vy, 6.52, 1e-12);
    EXPECT_NEAR(up.y, 3.26, 1e-12);
}

TEST(Physics, TurningRunsAtPiPerTimeUnitOnlyWithExactlyOneTurnByte) {
    struct Case {
        Controls c;
        double rate;
    };
    for (const Case& k : {Case{{false, true, false}, TURN_RATE},
                          Case{{false, false, true}, -TURN_RATE}, Case{{false, true, true}, 0.0},
                          Case{{false, false, false}, 0.0}, Case{{true, true, false}, TURN_RATE}}) {
        const LanderState e = Advance({0, 100, 0, 0, 0.25}, k.c, 0.5);
        EXPECT_DOUBLE_EQ(e.angle, 0.25 + k.rate * 0.5);
    }
}

TEST(Physics, ThrustWhileTurningMatchesTheIntegratedEquations) {
    const LanderState s{5, 300, -2, 1, 0.7};
    for (const Controls& c : {Controls{true, true, false}, Controls{true, false, true}}) {
        for (double dt : {1.0 / 60, 0.25, 1.0}) {
            SCOPED_TRACE(dt);
            ExpectNear(Advance(s, c, dt), Reference(s, c, dt, 4000), 1e-9);
        }
    }
}

TEST(Physics, HalfTurnWithThrustCancelsSidewaysVelocityInClosedForm) {
    // From angle 0 turning up by π over one time unit, the thrust direction
    // sweeps (0,1) → (−1,0) → (0,−1): Δvx = T/π (cos π − cos 0) = −2T/π, and
    // the vertical thrust integrates to zero.
    const LanderState e = Advance({0, 0, 0, 0, 0}, {true, true, false}, 1.0);
    EXPECT_NEAR(e.vx, -2 * THRUST_ACCEL / TURN_RATE, 1e-12);
    EXPECT_NEAR(e.vy, -GRAVITY, 1e-12);
    EXPECT_NEAR(e.angle, TURN_RATE, 1e-15);
}

TEST(Physics, TwoHalfStepsEqualOneStep) {
    // An exact integrator composes: this catches any use of the start angle
    // for the whole step.
    const LanderState s{0, 50, 4, -3, -1.1};
    const Controls c{true, false, true};
    const LanderState whole = Advance(s, c, 0.2);
    const LanderState halves = Advance(Advance(s, c, 0.1), c, 0.1);
    ExpectNear(whole, halves, 1e-12);
}

// Other dynamics: the constants scaled, an acceleration added, still exact
// (two halves make one step) against the reference with the same constants.
TEST(Physics, OtherDynamicsStayExactAndComposeOverHalfSteps) {
    Dynamics d;
    d.gravity = GRAVITY * 1.3;
    d.thrust = THRUST_ACCEL * 0.7;
    d.turnRate = TURN_RATE * 1.1;
    d.extraX = 0.4;
    d.extraY = -0.25;
    const LanderState s{0, 50, 4, -3, -1.1};
    for (const Controls& c : {Controls{false, false, false}, Controls{true, false, false},
                              Controls{true, true, false}}) {
        const LanderState whole = Advance(s, c, 0.2, d);
        ExpectNear(whole, Advance(Advance(s, c, 0.1, d), c, 0.1, d), 1e-12);
        // The same as the model's step with the added acceleration's own
        // parabola on top, with thrust and turn rate scaled by hand.
        Dynamics plain = d;
        plain.extraX = plain.extraY = 0;
        const LanderState without = Advance(s, c, 0.2, plain);
        EXPECT_NEAR(whole.x, without.x + 0.5 * 0.4 * 0.04, 1e-12);
        EXPECT_NEAR(whole.y, without.y - 0.5 * 0.25 * 0.04, 1e-12);
        EXPECT_NEAR(whole.vx, without.vx + 0.4 * 0.2, 1e-12);
        EXPECT_NEAR(whole.vy, without.vy - 0.25 * 0.2, 1e-12);
    }
    const LanderState turned = Advance(s, {false, true, false}, 0.2, d);
    EXPECT_NEAR(turned.angle, s.angle + TURN_RATE * 1.1 * 0.2, 1e-15);
}

TEST(Physics, DefaultDynamicsAreTheModelBitForBit) {
    const LanderState s{3, 50, 4, -3, -1.1};
    for (const Controls& c : {Controls{false, false, false}, Controls{true, false, false},
                              Controls{true, false, true}}) {
        const LanderState a = Advance(s, c, 1.0 / 60), b = Advance(s, c, 1.0 / 60, Dynamics{});
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    }
}

TEST(Physics, EulerMovesWithTheNewVelocityAndTheStartingAttitude) {
    Dynamics d;
    d.euler = true;
    d.extraX = 0.5;
    const LanderState s{0, 50, 4, -3, 0.3};
    const double dt = 0.1;
    const LanderState e = Advance(s, {true, true, false}, dt, d);
    const double vx = 4 + (0.5 - std::sin(0.3) * THRUST_ACCEL) * dt;
    const double vy = -3 + (std::cos(0.3) * THRUST_ACCEL - GRAVITY) * dt;
    EXPECT_NEAR(e.vx, vx, 1e-12);
    EXPECT_NEAR(e.vy, vy, 1e-12);
    EXPECT_NEAR(e.x, vx * dt, 1e-12);
    EXPECT_NEAR(e.y, 50 + vy * dt, 1e-12);
    EXPECT_NEAR(e.angle, 0.3 + TURN_RATE * dt, 1e-15);
}

}  // namespace
}  // namespace sim
