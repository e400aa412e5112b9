// Rounding points shared by every subsystem.
//
// The autopilot's arithmetic is bit-exact across compilers and platforms:
// intermediate values are carried at double precision and rounded to float
// only where the algorithm says so. These helpers make those points visible.
#pragma once

#include <cstdint>

namespace autopilot {

/// Rounds a double-precision intermediate result to a stored 32-bit float.
inline float ToFloat(double value) { return static_cast<float>(value); }

/// Float-to-integer conversion used everywhere in the autopilot: truncation
/// toward zero, with NaN and anything outside the int32 range mapped to
/// INT32_MIN. That is the value an x86 conversion instruction produces, and
/// the autopilot was built around it: a bad coordinate becomes a cell far
/// outside the grid (so it reads as blocked and every walk stops there), a
/// distance that overflowed becomes cost 0 in the cost lookup (INT32_MIN has
/// no low bits) and, as the distance to the lander added to a cell's cost,
/// a frontier key of that cost plus 0x80000000. Mapping it anywhere
/// else would change those answers, and with them recorded flights; doing it
/// by hand keeps the result the same on every target without undefined
/// behaviour.
inline int32_t TruncateToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

/// Square root of a float sum of squares, rounded back to float.
float RoundedSqrt(float value);

/// Length of (dx, dy) with the sum of squares formed at double precision and
/// rounded once to float before the root (cost lookups, the wavefront's
/// distance estimate, the planner's path lengths and speeds).
float Length(float dx, float dy);

/// Length of (dx, dy) with each square rounded to float, then their sum, then
/// the root: the tick cycle's own speed and touchdown distance.
float LengthOfRoundedSquares(float dx, float dy);

}  // namespace autopilot
