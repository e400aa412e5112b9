#include "planner/rollout.h"

namespace autopilot {

ColorWord TrajectoryColor = 0;

void RollOutTrajectory(LanderState&, TrajectoryScore&, bool, float, float) {}

}  // namespace autopilot
