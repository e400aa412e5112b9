#include "planner/control_selection.h"

#include <cmath>

#include "common/rounding.h"
#include "common/rules.h"
#include "lander_assert.h"
#include "planner/manoeuvre.h"
#include "planner/rollout.h"

namespace autopilot {
namespace {

constexpr int PASSES = 2;  // pass 0: engine off during the turn; pass 1: on

}  // namespace

uint8_t WinnerThrust(int pass, float turnTime, int bestTrial) {
    LANDER_ASSERT((pass == 0 || pass == 1) && bestTrial >= NO_TRIAL &&
                  bestTrial < MANOEUVRE_TRIALS);
    if (rules::FIRST_STEP_THRUST && pass == 0 && turnTime < HOST_STEP_TIME)
        return bestTrial >= 1 ? 1 : 0;
    return static_cast<uint8_t>(pass);
}

ColorWord SearchColor(int attitudeIndex, int pass) {
    LANDER_ASSERT(attitudeIndex >= 0 && attitudeIndex < CANDIDATE_COUNT && pass >= 0 &&
                  pass < PASSES);
    const uint32_t red =
        static_cast<uint32_t>(255 * (2 * attitudeIndex + pass) / (PASSES * CANDIDATE_COUNT));
    return (SEARCH_TRAJECTORY_COLOR & ~0x00ff0000u) | ((red & 0xffu) << 16);
}

Controls SelectControls(PlannerState& planner, const TerrainGrid& grid, const LanderState& lander,
                        WorldPoint aim, const Overlay& overlay) {
    SearchContext context{grid, aim, overlay, 0, planner.samplingKernel, &planner.accelerations};
    context.rules = StepSampleRules(grid, aim, lander);
    context.distances = &DistancesTo(planner.aimDistances, aim);
    const LanderState current = lander;

    // A starting score that the first candidate always beats.
    TrajectoryScore best = {0.0f, 0xFFFFFFFFu, PLAN_HORIZON};
    Controls chosenControls = {0, 0, 0};
    int chosenIndex = 0;
    int chosenPass = 0;
    float chosenTurnTime = 0.0f;
    int chosenTrial = NO_TRIAL;

    // Pass-major, then attitude: this order is the order the candidates are
    // drawn in, and on equal scores the earlier one keeps the lead.
    for (int pass = 0; pass < PASSES; ++pass) {
        for (int j = 0; j < CANDIDATE_COUNT; ++j) {
            const Turn turn = TurnToward(current.angle, CANDIDATE_ATTITUDES.values[j]);
            int trial = NO_TRIAL;
            const ManoeuvrePlan plan = {pass == 1, PLAN_HORIZON, SearchColor(j, pass)};
            const TrajectoryScore score = EvaluateManoeuvre(context, current, turn, plan, &trial);
            // Strictly better only: on a tie the earlier candidate keeps the lead.
            if (IsBetterScore(score, best)) {
                best = score;
                chosenControls = {static_cast<uint8_t>(pass), static_cast<uint8_t>(turn.increase),
                                  static_cast<uint8_t>(turn.decrease)};
                chosenIndex = j;
                chosenPass = pass;
                chosenTurnTime = turn.time;
                chosenTrial = trial;
            }
        }
    }

    // Draw the winner once more in the highlight colour. Its score is not
    // needed, so without a line callback the repeat would have no effect.
    if (overlay.line != nullptr) {
        const Turn chosen = TurnToward(current.angle, CANDIDATE_ATTITUDES.values[chosenIndex]);
        const ManoeuvrePlan plan = {chosenPass == 1, PLAN_HORIZON, CHOSEN_TRAJECTORY_COLOR};
        EvaluateManoeuvre(context, current, chosen, plan);
    }

    planner.rolloutSamples += context.samplesTaken;
    chosenControls.thrust = WinnerThrust(chosenPass, chosenTurnTime, chosenTrial);
    return chosenControls;
}

}  // namespace autopilot
