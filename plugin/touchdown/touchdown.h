// Touchdown controller: the rule-based last stage once the lander is close
// to the aim point. Leans by pi/4 toward the target side and fires the
// engine whenever the lander sinks faster than 1.
#pragma once

#include <cstdint>

namespace autopilot {

constexpr int32_t TOUCHDOWN_LEAN_POSITIVE = 0;  ///< leans +pi/4, pushing toward -x
constexpr int32_t TOUCHDOWN_LEAN_NEGATIVE = 1;  ///< leans -pi/4, pushing toward +x
constexpr int32_t TOUCHDOWN_UNDECIDED = 2;      ///< no side chosen since Init

/// Side the controller leans to: 0 leans +pi/4, 1 leans -pi/4, 2 not chosen yet.
extern int32_t TouchdownPhase;
/// 1 while the lander still turns toward the current phase's lean angle.
extern uint8_t TurningFlag;

/// Phase 2, not turning.
void ResetTouchdown();

/// One touchdown step from the stored flight state: writes all three bytes.
void TouchdownStep(uint8_t& thrust, uint8_t& increaseAngle, uint8_t& decreaseAngle);

}  // namespace autopilot
