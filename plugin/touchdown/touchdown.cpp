#include "touchdown/touchdown.h"

#include "host/flight_state.h"

namespace autopilot {

int32_t TouchdownPhase = TOUCHDOWN_UNDECIDED;
uint8_t TurningFlag = 0;

namespace {

constexpr float LEAN_ANGLE = 0.78539819f;  // pi/4 as a float
constexpr float SIDE_SPEED = 1.0f;
constexpr float SINK_SPEED = -1.0f;

// Every comparison is strict and false for NaN, so a NaN input makes no
// candidate, clears the turn and leaves the engine off.
int32_t SideCandidate(float x, float targetX, float vx) {
    if (x > targetX || vx > SIDE_SPEED) return TOUCHDOWN_LEAN_POSITIVE;
    if (x < targetX || vx < -SIDE_SPEED) return TOUCHDOWN_LEAN_NEGATIVE;
    return TOUCHDOWN_UNDECIDED;
}

}  // namespace

void ResetTouchdown() {
    TouchdownPhase = TOUCHDOWN_UNDECIDED;
    TurningFlag = 0;
}

void TouchdownStep(uint8_t& thrust, uint8_t& increaseAngle, uint8_t& decreaseAngle) {
    const LanderState& lander = Flight.lander;
    thrust = 0;
    increaseAngle = 0;
    decreaseAngle = 0;

    if (TurningFlag == 1) {
        if (TouchdownPhase == TOUCHDOWN_LEAN_POSITIVE) {
            if (lander.angle < LEAN_ANGLE)
                increaseAngle = 1;
            else
                TurningFlag = 0;
        } else if (TouchdownPhase == TOUCHDOWN_LEAN_NEGATIVE) {
            if (lander.angle > -LEAN_ANGLE)
                decreaseAngle = 1;
            else
                TurningFlag = 0;
        }
    }

    // A new side starts its turn on the next step; this step's turn output
    // still belongs to the old side.
    const int32_t candidate = SideCandidate(lander.x, Flight.targetX, lander.vx);
    if (candidate != TOUCHDOWN_UNDECIDED && candidate != TouchdownPhase) {
        TouchdownPhase = candidate;
        TurningFlag = 1;
    }

    if (lander.vy < SINK_SPEED) thrust = 1;
}

}  // namespace autopilot
