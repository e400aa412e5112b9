#include "planner/manoeuvre.h"

#include "common/rounding.h"
#include "lander_assert.h"

namespace autopilot {

TrajectoryScore EvaluateManoeuvre(SearchContext& context, ColorWord color, bool thrustDuringTurn,
                                  LanderState state, bool increase, bool decrease, float horizon,
                                  float turnTime, int* bestTrial) {
    int bestIndex = NO_TRIAL;
    TrajectoryScore turnScore = {horizon, LookupCost(context.grid, context.aim, state.x, state.y),
                                 0.0f};

    const int direction = (increase ? 1 : 0) - (decrease ? 1 : 0);
    const float startAngle = state.angle;
    const float targetAngle =
        ToFloat(startAngle + static_cast<double>(direction) * turnTime * TURN_RATE);

    // The turn is flown at the mean of the start and target attitudes. Every
    // manoeuvre ends at the horizon, so a turn that would outlast it is
    // flown only up to it: that bounds the samples of an attitude far from
    // every candidate (a NaN turn time fails the test and stays as it is).
    state.angle = ToFloat((static_cast<double>(startAngle) + targetAngle) / 2.0);
    const float turnSpan = turnTime > horizon ? horizon : turnTime;
    RollOutTrajectory(context, color, state, turnScore, thrustDuringTurn, turnSpan, 0.0f);
    state.angle = targetAngle;
    // Every later phase flies at the target attitude, so the thrusting ones
    // share one set of accelerations.
    const PhaseAcceleration thrusting =
        CachedThrustAcceleration(context.accelerations, targetAngle, true);
    const PhaseAcceleration coasting = ThrustAcceleration(targetAngle, false);

    // A thrusting turn keeps the engine on until MIN_THRUST_TIME, whether or
    // not the turn stopped (a stopped turn then records its stop at turnTime).
    float trialsStart = turnTime;
    if (thrustDuringTurn && turnTime < MIN_THRUST_TIME) {
        RollOutPhase(context, color, state, turnScore, thrusting,
                     ToFloat(static_cast<double>(MIN_THRUST_TIME) - turnTime), turnTime);
        trialsStart = MIN_THRUST_TIME;
    }

    if (turnScore.stopTime < horizon) {
        if (bestTrial != nullptr) *bestTrial = bestIndex;
        return turnScore;
    }

    // A turn that outlasts the horizon leaves no time to split; a NaN stays
    // NaN, and its rollouts take no sample.
    float remaining = ToFloat(static_cast<double>(horizon) - trialsStart);
    if (remaining < 0.0f) remaining = 0.0f;

    TrajectoryScore best = turnScore;
    for (int k = 0; k < MANOEUVRE_TRIALS; ++k) {
        const float thrustSpan = ToFloat(static_cast<double>(k) * remaining / MANOEUVRE_TRIALS);
        const float coastSpan = ToFloat(static_cast<double>(remaining) - thrustSpan);
        LanderState trialState = state;
        TrajectoryScore trialScore = turnScore;
        RollOutPhase(context, color, trialState, trialScore, thrusting, thrustSpan, trialsStart);
        // The coast's times count from the trials' start, not from the end
        // of the thrust phase, so a coast's stop and best time read earlier
        // than the lander gets there. Kept on purpose: IsBetterScore ranks
        // the trials by exactly these times (an early stop before
        // CRITICAL_STOP_TIME, then the best time on equal cost), and the
        // planner's choices in every recorded flight were made with them.
        RollOutPhase(context, color, trialState, trialScore, coasting, coastSpan, trialsStart);
        if (k == 0 || IsBetterScore(trialScore, best)) {
            best = trialScore;
            bestIndex = k;
        }
    }
    LANDER_ASSERT(bestIndex >= 0 && bestIndex < MANOEUVRE_TRIALS);
    if (bestTrial != nullptr) *bestTrial = bestIndex;
    return best;
}

bool IsBetterScore(const TrajectoryScore& contender, const TrajectoryScore& incumbent) {
    // An early stop (before CRITICAL_STOP_TIME) outranks every cost.
    if (incumbent.stopTime < contender.stopTime && incumbent.stopTime < CRITICAL_STOP_TIME)
        return true;
    if (incumbent.stopTime > contender.stopTime && contender.stopTime < CRITICAL_STOP_TIME)
        return false;
    if (contender.bestCost < incumbent.bestCost) return true;
    if (contender.bestCost > incumbent.bestCost) return false;
    return contender.bestTime < incumbent.bestTime;
}

}  // namespace autopilot
