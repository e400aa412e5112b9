// Touchdown controller: the rule-based last stage once the lander is close
// to the aim point. Leans by pi/4 toward the target side and fires the
// engine whenever the lander sinks faster than 1 (the opt-in build also
// leans against a sideways drift and brakes it, leans by 1 radian and lets
// the lander sink at 3 while high; see common/rules.h).
#pragma once

#include <cstdint>
#include <limits>

#include "common/types.h"

namespace autopilot {

constexpr int32_t TOUCHDOWN_LEAN_POSITIVE = 0;  ///< leans +pi/4, pushing toward -x
constexpr int32_t TOUCHDOWN_LEAN_NEGATIVE = 1;  ///< leans -pi/4, pushing toward +x
constexpr int32_t TOUCHDOWN_UNDECIDED = 2;      ///< no side chosen since Init

struct TouchdownController {
    /// Side the controller leans to: 0 leans +pi/4, 1 leans -pi/4, 2 not chosen yet.
    int32_t phase = TOUCHDOWN_UNDECIDED;
    /// 1 while the lander still turns toward the current phase's lean angle.
    uint8_t turning = 0;
};

/// Phase 2, not turning.
void ResetTouchdown(TouchdownController& controller);

/// One touchdown step toward the pad's x: all three controls 0 or 1.
/// downReading is this step's straight-down sensor reading (NaN when the
/// host passed none); only the opt-in fast descent reads it.
Controls TouchdownStep(TouchdownController& controller, const LanderState& lander, float targetX,
                       float downReading = std::numeric_limits<float>::quiet_NaN());

}  // namespace autopilot
