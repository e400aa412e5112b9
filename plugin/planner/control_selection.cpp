#include "planner/control_selection.h"

namespace autopilot {

float CandidateAttitudes[CANDIDATE_COUNT] = {};

void SelectControls(uint8_t& thrust, uint8_t& increaseAngle, uint8_t& decreaseAngle) {
    thrust = 0;
    increaseAngle = 0;
    decreaseAngle = 0;
}

}  // namespace autopilot
