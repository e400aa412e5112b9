#include "touchdown/touchdown.h"

#include "common/rules.h"

namespace autopilot {
namespace {

// pi/4 as a float, or one radian with the opt-in lean.
constexpr float LEAN_ANGLE = rules::LEAN_ONE_RADIAN ? 1.0f : 0.78539819f;
constexpr float SIDE_SPEED = 1.0f;
constexpr float SINK_SPEED = -1.0f;
// With the fast descent while high: the sink speed allowed while the ground
// straight below reads farther than HIGH_GROUND_READING.
constexpr float HIGH_SINK_SPEED = -3.0f;
constexpr float HIGH_GROUND_READING = 6.0f;

// The sink speed below which the engine fires (a NaN reading is not high).
float SinkLimit(float downReading) {
    if (rules::FAST_HIGH_DESCENT && downReading > HIGH_GROUND_READING) return HIGH_SINK_SPEED;
    return SINK_SPEED;
}

// Every comparison is strict and false for NaN, so a NaN input makes no
// candidate, clears the turn and leaves the engine off.
int32_t SideCandidate(float x, float targetX, float vx) {
    if (rules::BRAKING_TOUCHDOWN) {
        // The drift first: a lander moving sideways leans against its motion
        // wherever it stands.
        if (vx > SIDE_SPEED) return TOUCHDOWN_LEAN_POSITIVE;
        if (vx < -SIDE_SPEED) return TOUCHDOWN_LEAN_NEGATIVE;
        if (x > targetX) return TOUCHDOWN_LEAN_POSITIVE;
        if (x < targetX) return TOUCHDOWN_LEAN_NEGATIVE;
        return TOUCHDOWN_UNDECIDED;
    }
    if (x > targetX || vx > SIDE_SPEED) return TOUCHDOWN_LEAN_POSITIVE;
    if (x < targetX || vx < -SIDE_SPEED) return TOUCHDOWN_LEAN_NEGATIVE;
    return TOUCHDOWN_UNDECIDED;
}

// Leaning against the drift (a positive angle pushes toward -x): thrust then
// brakes the sideways motion.
bool LeansAgainstDrift(const LanderState& lander) {
    return (lander.vx > SIDE_SPEED && lander.angle > 0.0f) ||
           (lander.vx < -SIDE_SPEED && lander.angle < 0.0f);
}

}  // namespace

void ResetTouchdown(TouchdownController& controller) {
    controller.phase = TOUCHDOWN_UNDECIDED;
    controller.turning = 0;
}

Controls TouchdownStep(TouchdownController& controller, const LanderState& lander, float targetX,
                       float downReading) {
    Controls controls = {0, 0, 0};

    if (controller.turning == 1) {
        if (controller.phase == TOUCHDOWN_LEAN_POSITIVE) {
            if (lander.angle < LEAN_ANGLE)
                controls.increaseAngle = 1;
            else
                controller.turning = 0;
        } else if (controller.phase == TOUCHDOWN_LEAN_NEGATIVE) {
            if (lander.angle > -LEAN_ANGLE)
                controls.decreaseAngle = 1;
            else
                controller.turning = 0;
        }
    }

    // A new side starts its turn on the next step; this step's turn output
    // still belongs to the old side.
    const int32_t candidate = SideCandidate(lander.x, targetX, lander.vx);
    if (candidate != TOUCHDOWN_UNDECIDED && candidate != controller.phase) {
        controller.phase = candidate;
        controller.turning = 1;
    }

    if (lander.vy < SinkLimit(downReading)) controls.thrust = 1;
    if (rules::BRAKING_TOUCHDOWN && LeansAgainstDrift(lander)) controls.thrust = 1;
    return controls;
}

}  // namespace autopilot
