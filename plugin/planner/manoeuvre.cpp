#include "planner/manoeuvre.h"

#include <cmath>

#include "common/rounding.h"
#include "lander_assert.h"

namespace autopilot {

namespace {

// A manoeuvre after its turn and extension: the state and score the trials
// start from, the attitude they fly at and the manoeuvre time they start at.
struct TurnEnd {
    LanderState state;
    TrajectoryScore score;
    float trialsStart;
};

// The turn phase, then the thrust extension of a short thrusting turn; the
// state is left at the target attitude.
TurnEnd FlyTurn(SearchContext& context, LanderState state, const Turn& turn,
                const ManoeuvrePlan& plan, StoppingStart& stoppingStart) {
    TurnEnd flown = {state,
                     {plan.horizon, LookupCost(context.grid, context.aim, state.x, state.y), 0.0f},
                     turn.time};
    const int direction = (turn.increase ? 1 : 0) - (turn.decrease ? 1 : 0);
    const float startAngle = state.angle;
    const float targetAngle =
        ToFloat(startAngle + static_cast<double>(direction) * turn.time * TURN_RATE);

    // The turn is flown at the mean of the start and target attitudes. Every
    // manoeuvre ends at the horizon, so a turn that would outlast it is
    // flown only up to it: that bounds the samples of an attitude far from
    // every candidate (a NaN turn time fails the test and stays as it is).
    flown.state.angle = ToFloat((static_cast<double>(startAngle) + targetAngle) / 2.0);
    const float turnSpan = turn.time > plan.horizon ? plan.horizon : turn.time;
    RollOutPhase(
        context, plan.color, flown.state, flown.score,
        CachedThrustAcceleration(context.accelerations, flown.state.angle, plan.thrustDuringTurn),
        turnSpan, 0.0f, stoppingStart);
    flown.state.angle = targetAngle;

    // A thrusting turn keeps the engine on until MIN_THRUST_TIME, whether or
    // not the turn stopped (a stopped turn then records its stop at the turn time).
    if (plan.thrustDuringTurn && turn.time < MIN_THRUST_TIME) {
        RollOutPhase(context, plan.color, flown.state, flown.score,
                     CachedThrustAcceleration(context.accelerations, targetAngle, true),
                     ToFloat(static_cast<double>(MIN_THRUST_TIME) - turn.time), turn.time,
                     stoppingStart);
        flown.trialsStart = MIN_THRUST_TIME;
    }
    return flown;
}

}  // namespace

Turn TurnToward(float angle, float target) {
    const float difference = ToFloat(static_cast<double>(angle) - target);
    return {ToFloat(std::fabs(static_cast<double>(difference)) / TURN_RATE), target > angle,
            target < angle};
}

TrajectoryScore EvaluateManoeuvre(SearchContext& context, LanderState state, const Turn& turn,
                                  const ManoeuvrePlan& plan, int* bestTrial) {
    // One chain of phases: a phase that starts where the one before it
    // stopped, with nothing drawn between, stops at once.
    StoppingStart stoppingStart;
    const TurnEnd turned = FlyTurn(context, state, turn, plan, stoppingStart);
    if (turned.score.stopTime < plan.horizon) {
        if (bestTrial != nullptr) *bestTrial = NO_TRIAL;
        return turned.score;
    }

    // Every trial flies at the target attitude, so the thrusting phases
    // share one set of accelerations.
    const float targetAngle = turned.state.angle;
    const PhaseAcceleration thrusting =
        CachedThrustAcceleration(context.accelerations, targetAngle, true);
    const PhaseAcceleration coasting = ThrustAcceleration(targetAngle, false);
    // A turn that outlasts the horizon leaves no time to split; a NaN stays
    // NaN, and its rollouts take no sample.
    float remaining = ToFloat(static_cast<double>(plan.horizon) - turned.trialsStart);
    if (remaining < 0.0f) remaining = 0.0f;

    TrajectoryScore best = turned.score;
    int bestIndex = NO_TRIAL;
    for (int k = 0; k < MANOEUVRE_TRIALS; ++k) {
        const float thrustSpan = ToFloat(static_cast<double>(k) * remaining / MANOEUVRE_TRIALS);
        const float coastSpan = ToFloat(static_cast<double>(remaining) - thrustSpan);
        LanderState trialState = turned.state;
        TrajectoryScore trialScore = turned.score;
        RollOutPhase(context, plan.color, trialState, trialScore, thrusting, thrustSpan,
                     turned.trialsStart, stoppingStart);
        // The coast's times count from the trials' start, not from the end
        // of the thrust phase, so a coast's stop and best time read earlier
        // than the lander gets there. Kept on purpose: IsBetterScore ranks
        // the trials by exactly these times (an early stop before
        // CRITICAL_STOP_TIME, then the best time on equal cost), and the
        // planner's choices in every recorded flight were made with them.
        RollOutPhase(context, plan.color, trialState, trialScore, coasting, coastSpan,
                     turned.trialsStart, stoppingStart);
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
