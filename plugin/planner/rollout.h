// Trajectory rollout: samples one phase of a manoeuvre on the cost field,
// draws it and folds what it meets into a TrajectoryScore.
#pragma once

#include "common/types.h"

namespace autopilot {

constexpr float CRASH_SPEED = 10.0f;  ///< a sample this fast counts as a stop

/// Colour every rollout draws in; control selection sets it.
extern ColorWord TrajectoryColor;

/// Simulates one phase from state for span (thrust held), reporting sample
/// times at timeOffset + t. Stops at the first sample on a negative
/// ProbeCost or at CRASH_SPEED. The state is advanced to the last sample.
void RollOutTrajectory(LanderState& state, TrajectoryScore& score, bool thrust, float span,
                       float timeOffset);

}  // namespace autopilot
