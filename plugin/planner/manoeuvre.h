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

/// The turn of a candidate: how long it takes at TURN_RATE and which way it
/// goes (neither when the attitude is already the candidate's).
struct Turn {
    float time;
    bool increase;
    bool decrease;
};

/// The turn from angle to target: |angle - target| / TURN_RATE, the
/// difference, its absolute value and the quotient each rounded to float.
Turn TurnToward(float angle, float target);

/// How a candidate manoeuvre is flown and drawn besides its turn.
struct ManoeuvrePlan {
    bool thrustDuringTurn;  ///< engine on while turning
    float horizon;          ///< manoeuvre time at which every trial ends
    ColorWord color;        ///< colour its rollouts are drawn in
};

/// Scores one candidate manoeuvre from state (the state is copied): the
/// turn, a thrust extension after a short thrusting turn, then the thrust
/// and coast trials. When bestTrial is given it receives the index (0..9) of
/// the trial whose score is returned, or NO_TRIAL when the manoeuvre stopped
/// in its turn or extension; the score and the drawing are the same either
/// way.
TrajectoryScore EvaluateManoeuvre(SearchContext& context, LanderState state, const Turn& turn,
                                  const ManoeuvrePlan& plan, int* bestTrial = nullptr);

/// True when contender beats incumbent: a later stop wins while the earlier
/// stop is below CRITICAL_STOP_TIME, then lower cost, then earlier best time.
bool IsBetterScore(const TrajectoryScore& contender, const TrajectoryScore& incumbent);

}  // namespace autopilot
