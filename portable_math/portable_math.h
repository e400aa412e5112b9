// Sine and cosine in plain double arithmetic, shared by the plug-in and the
// simulator, so that every build (Linux, Windows, any C library, any CPU)
// computes the same bits. The C libraries differ in the last bit for some
// arguments, and MinGW's go through the x87 unit, whose argument reduction
// loses accuracy for large angles; a last-bit difference in an acceleration
// can in time change a whole flight.
#pragma once

namespace portable_math {

/// sin(x) within one unit in the last place for every finite double, the
/// same bits on every IEEE-754 double platform without fused multiply-adds.
/// NaN for NaN and ±infinity; sin(−0) = −0.
double PortableSin(double x);

/// cos(x), with the same accuracy and reproducibility as PortableSin.
double PortableCos(double x);

}  // namespace portable_math
