#include "touchdown/touchdown.h"

namespace autopilot {

int32_t TouchdownPhase = 2;
uint8_t TurningFlag = 0;

void ResetTouchdown() {
    TouchdownPhase = 2;
    TurningFlag = 0;
}

void TouchdownStep(uint8_t& thrust, uint8_t& increaseAngle, uint8_t& decreaseAngle) {
    thrust = 0;
    increaseAngle = 0;
    decreaseAngle = 0;
}

}  // namespace autopilot
