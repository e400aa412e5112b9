#include "planner/manoeuvre.h"

namespace autopilot {

TrajectoryScore EvaluateManoeuvre(bool, LanderState, bool, bool, float horizon, float) {
    return {horizon, 0xFFFFFFFFu, 0.0f};
}

bool IsBetterScore(const TrajectoryScore&, const TrajectoryScore&) { return false; }

}  // namespace autopilot
