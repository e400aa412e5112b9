// The planner's motion model: closed-form flight over a span with the thrust
// and attitude held fixed.
#pragma once

#include "common/types.h"

namespace autopilot {

/// Thrust acceleration along (-sin angle, cos angle), world units per time unit squared.
extern float THRUST_ACCEL;
/// Gravity toward -y: the float nearest 1.63, used at double precision.
constexpr double GRAVITY = static_cast<double>(1.63f);

/// State after dt with the thrust on or off. The velocity advances by half
/// of a*dt (the planner's own convention); the position by v*dt + a*dt^2/2.
LanderState AdvanceLander(LanderState state, bool thrust, float dt);

}  // namespace autopilot
