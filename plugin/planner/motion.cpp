#include "planner/motion.h"

namespace autopilot {

float THRUST_ACCEL = 8.15f;

LanderState AdvanceLander(LanderState state, bool, float) { return state; }

}  // namespace autopilot
