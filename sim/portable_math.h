// Sine and cosine computed by the simulator itself, in plain double
// arithmetic, so that every build of the simulator (Linux, Windows, any C
// library) moves the lander through the same world bit for bit. The C
// libraries differ in the last bit for a fraction of arguments (MinGW's go
// through the x87 unit, glibc's are correctly rounded), and a last-bit
// difference in the lander state can in time change what the plug-in is
// handed.
#pragma once

namespace sim {

/// sin(x) within one unit in the last place for |x| < 823,549 (2^19 · π/2),
/// the same bits on every IEEE-754 double platform without fused
/// multiply-adds. Beyond that the angle is first reduced modulo the double
/// nearest 2π (an exact operation), which keeps the result reproducible but
/// no longer close to the true sine.
double PortableSin(double x);

/// cos(x), with the same accuracy and reproducibility as PortableSin.
double PortableCos(double x);

}  // namespace sim
