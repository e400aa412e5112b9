#include "planner/motion.h"

#include "portable_math.h"

namespace autopilot {

PhaseAcceleration ThrustAcceleration(float angle, bool thrust) {
    float ax = 0.0f;
    float ay = 0.0f;
    if (thrust) {
        // Not the C library's sin and cos: those differ between platforms.
        const float s = ToFloat(portable_math::PortableSin(static_cast<double>(angle)));
        const float c = ToFloat(portable_math::PortableCos(static_cast<double>(angle)));
        ax = ToFloat(-static_cast<double>(s) * THRUST_ACCEL);
        ay = ToFloat(static_cast<double>(c) * THRUST_ACCEL);
    }
    return {ax, ToFloat(ay - GRAVITY)};
}

LanderState AdvanceLander(LanderState state, bool thrust, float dt) {
    return AdvanceWithAcceleration(state, ThrustAcceleration(state.angle, thrust), dt);
}

}  // namespace autopilot
