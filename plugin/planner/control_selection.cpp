#include "planner/control_selection.h"

#include <cmath>

#include "common/rounding.h"
#include "host/flight_state.h"
#include "planner/manoeuvre.h"
#include "planner/rollout.h"

namespace autopilot {

float CandidateAttitudes[CANDIDATE_COUNT] = {};

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int PASSES = 2;  // pass 0: engine off during the turn; pass 1: on

// Fractions of a quarter turn, dense near upright where fine corrections matter.
const float ATTITUDE_FRACTIONS[CANDIDATE_COUNT] = {
    -1.0f, -0.7f, -0.5f, -0.3f, -0.2f, -0.1f, -0.03f, 0.03f, 0.1f, 0.2f, 0.3f, 0.5f, 0.7f, 1.0f,
};

bool quarterTurnBuilt = false;
float quarterTurn = 0.0f;
bool candidatesBuilt = false;

void BuildCandidateAttitudes() {
    if (!quarterTurnBuilt) {
        quarterTurn = ToFloat(PI / 2.0);
        quarterTurnBuilt = true;
    }
    if (candidatesBuilt) return;
    for (int j = 0; j < CANDIDATE_COUNT; ++j)
        CandidateAttitudes[j] = ToFloat(static_cast<double>(quarterTurn) * ATTITUDE_FRACTIONS[j]);
    candidatesBuilt = true;
}

struct Turn {
    float time;
    bool increase;
    bool decrease;
};

Turn TurnToward(float angle, float target) {
    const float difference = ToFloat(static_cast<double>(angle) - target);
    return {ToFloat(std::fabs(static_cast<double>(difference)) / TURN_RATE), target > angle,
            target < angle};
}

}  // namespace

ColorWord SearchColor(int attitudeIndex, int pass) {
    const uint32_t red =
        static_cast<uint32_t>(255 * (2 * attitudeIndex + pass) / (PASSES * CANDIDATE_COUNT));
    return (SEARCH_TRAJECTORY_COLOR & ~0x00ff0000u) | ((red & 0xffu) << 16);
}

void SelectControls(uint8_t& thrust, uint8_t& increaseAngle, uint8_t& decreaseAngle) {
    BuildCandidateAttitudes();
    const LanderState current = Flight.lander;

    // A starting score that the first candidate always beats.
    TrajectoryScore best = {0.0f, 0xFFFFFFFFu, PLAN_HORIZON};
    uint8_t chosenThrust = 0;
    uint8_t chosenIncrease = 0;
    uint8_t chosenDecrease = 0;
    int chosenIndex = 0;
    int chosenPass = 0;

    for (int pass = 0; pass < PASSES; ++pass) {
        for (int j = 0; j < CANDIDATE_COUNT; ++j) {
            const Turn turn = TurnToward(current.angle, CandidateAttitudes[j]);
            TrajectoryColor = SearchColor(j, pass);
            const TrajectoryScore score = EvaluateManoeuvre(pass == 1, current, turn.increase,
                                                            turn.decrease, PLAN_HORIZON, turn.time);
            // Strictly better only: on a tie the earlier candidate keeps the lead.
            if (IsBetterScore(score, best)) {
                best = score;
                chosenThrust = static_cast<uint8_t>(pass);
                chosenIncrease = turn.increase ? 1 : 0;
                chosenDecrease = turn.decrease ? 1 : 0;
                chosenIndex = j;
                chosenPass = pass;
            }
        }
    }

    // Draw the winner once more in the highlight colour; its score is not needed.
    const Turn chosen = TurnToward(current.angle, CandidateAttitudes[chosenIndex]);
    TrajectoryColor = CHOSEN_TRAJECTORY_COLOR;
    EvaluateManoeuvre(chosenPass == 1, current, chosen.increase, chosen.decrease, PLAN_HORIZON,
                      chosen.time);

    thrust = chosenThrust;
    increaseAngle = chosenIncrease;
    decreaseAngle = chosenDecrease;
}

}  // namespace autopilot
