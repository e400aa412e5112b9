#include "planner/motion.h"

#include <cmath>

namespace autopilot {

float THRUST_ACCEL = 8.15f;

PhaseAcceleration ThrustAcceleration(float angle, bool thrust) {
    float ax = 0.0f;
    float ay = 0.0f;
    if (thrust) {
        const float s = ToFloat(std::sin(static_cast<double>(angle)));
        const float c = ToFloat(std::cos(static_cast<double>(angle)));
        ax = ToFloat(-static_cast<double>(s) * THRUST_ACCEL);
        ay = ToFloat(static_cast<double>(c) * THRUST_ACCEL);
    }
    return {ax, ToFloat(ay - GRAVITY)};
}

LanderState AdvanceLander(LanderState state, bool thrust, float dt) {
    return AdvanceWithAcceleration(state, ThrustAcceleration(state.angle, thrust), dt);
}

}  // namespace autopilot
