// Manoeuvre evaluation: turn, optional thrust extension and ten thrust/coast
// trials of one candidate, and the order between two scores.
#pragma once

#include "common/rules.h"
#include "common/types.h"
#include "planner/rollout.h"

namespace autopilot {

constexpr float TURN_RATE = 3.14159274f;  ///< radians per time unit
constexpr float MIN_THRUST_TIME = 1.0f;   ///< a thrusting turn thrusts at least this long
/// Stops before this decide the score order.
constexpr float CRITICAL_STOP_TIME = rules::SHORT_STOP_HORIZON ? 1.5f : 3.0f;
constexpr float PLAN_HORIZON = 8.0f;  ///< manoeuvre time every evaluation runs to
constexpr int MANOEUVRE_TRIALS = 10;
/// What EvaluateManoeuvre reports as its best trial when no trial ran.
constexpr int NO_TRIAL = -1;

/// Scores one candidate manoeuvre from state (the state is copied), drawing
/// its rollouts in color. When bestTrial is given it receives the index
/// (0..9) of the trial whose score is returned, or NO_TRIAL when the
/// manoeuvre stopped in its turn or extension; the score and the drawing are
/// the same either way.
TrajectoryScore EvaluateManoeuvre(SearchContext& context, ColorWord color, bool thrustDuringTurn,
                                  LanderState state, bool increase, bool decrease, float horizon,
                                  float turnTime, int* bestTrial = nullptr);

/// True when contender beats incumbent: a later stop wins while the earlier
/// stop is below CRITICAL_STOP_TIME, then lower cost, then earlier best time.
bool IsBetterScore(const TrajectoryScore& contender, const TrajectoryScore& incumbent);

}  // namespace autopilot
