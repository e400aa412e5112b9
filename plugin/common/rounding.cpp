/*
 * Computes roots and vector lengths in double, narrowing to float at fixed points that can decide
 * the last bit.
 */
#include "common/rounding.h"

#include <cmath>

namespace autopilot {

float RoundedSqrt(float value) { return ToFloat(std::sqrt(static_cast<double>(value))); }

float Length(float dx, float dy) {
    const double sum = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    // With dx = 1e20 the sum, 1e40, exceeds float's range, so the length becomes infinity.
    return RoundedSqrt(ToFloat(sum));
}

float LengthOfRoundedSquares(float dx, float dy) {
    const float dx2 = ToFloat(static_cast<double>(dx) * dx);
    const float dy2 = ToFloat(static_cast<double>(dy) * dy);
    return RoundedSqrt(ToFloat(static_cast<double>(dx2) + dy2));
}

}  // namespace autopilot
