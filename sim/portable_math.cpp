#include "portable_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The classic scheme: reduce x to r = x − n·π/2 with |r| ≤ π/4, carried as a
// head and a tail, by subtracting π/2 in three pieces of 33 bits (each
// product n·piece is exact for |n| < 2^20), then evaluate a minimax
// polynomial on r. Only additions, subtractions, multiplications and an
// int conversion are used; the build forbids contraction into fused
// multiply-adds, so every platform rounds every step alike.

namespace sim {

namespace {

double FromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

int BiasedExponent(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof d);
    return static_cast<int>((bits >> 52) & 0x7ff);
}

// 2/π, and π/2 as three 33-bit pieces, each followed by the remainder of π/2
// after it (the "tail" used when that piece is the last one subtracted).
const double INV_PIO2 = FromBits(0x3FE45F306DC9C883ull);
const double PIO2_1 = FromBits(0x3FF921FB54400000ull);
const double PIO2_1T = FromBits(0x3DD0B4611A626331ull);
const double PIO2_2 = FromBits(0x3DD0B4611A600000ull);
const double PIO2_2T = FromBits(0x3BA3198A2E037073ull);
const double PIO2_3 = FromBits(0x3BA3198A2E000000ull);
const double PIO2_3T = FromBits(0x397B839A252049C1ull);
const double PIO4 = FromBits(0x3FE921FB54442D18ull);
const double TWO_PI = FromBits(0x401921FB54442D18ull);
const double MEDIUM_LIMIT = 823549.0;  // below 2^19 · π/2: n fits the pieces

// sin on [−π/4, π/4] of x + y, y the tail of the reduced argument.
const double S1 = FromBits(0xBFC5555555555549ull);
const double S2 = FromBits(0x3F8111111110F8A6ull);
const double S3 = FromBits(0xBF2A01A019C161D5ull);
const double S4 = FromBits(0x3EC71DE357B1FE7Dull);
const double S5 = FromBits(0xBE5AE5E68A2B9CEBull);
const double S6 = FromBits(0x3DE5D93A5ACFD57Cull);

double KernelSin(double x, double y) {
    const double z = x * x;
    const double v = z * x;
    const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    if (y == 0.0) return x + v * (S1 + z * r);
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos on [−π/4, π/4] of x + y.
const double C1 = FromBits(0x3FA555555555554Cull);
const double C2 = FromBits(0xBF56C16C16C15177ull);
const double C3 = FromBits(0x3EFA01A019CB1590ull);
const double C4 = FromBits(0xBE927E4F809C52ADull);
const double C5 = FromBits(0x3E21EE9EBDB4B1C4ull);
const double C6 = FromBits(0xBDA8FAE9BE8838D4ull);

double KernelCos(double x, double y) {
    const double z = x * x;
    const double w = z * z;
    const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const double hz = 0.5 * z;
    const double head = 1.0 - hz;
    return head + (((1.0 - head) - hz) + (z * r - x * y));
}

// x = n·π/2 + (y0 + y1), |y0 + y1| ≤ π/4 (a little more at worst); returns n.
int Reduce(double x, double* y0, double* y1) {
    if (!(std::fabs(x) < MEDIUM_LIMIT)) x = std::fmod(x, TWO_PI);  // exact, so reproducible
    const double t = std::fabs(x);
    // Nearest integer to |x|·2/π; a 32-bit conversion, which SSE2 does in
    // one instruction on every x86 target.
    const int m = static_cast<int>(t * INV_PIO2 + 0.5);
    const double fn = static_cast<double>(m);
    double r = t - fn * PIO2_1;  // exact
    double w = fn * PIO2_1T;
    double head = r - w;
    const int e = BiasedExponent(t);
    if (e - BiasedExponent(head) > 16) {
        // Cancellation ate more than 16 bits: subtract the next piece.
        const double t2 = r;
        w = fn * PIO2_2;
        r = t2 - w;
        w = fn * PIO2_2T - ((t2 - r) - w);
        head = r - w;
        if (e - BiasedExponent(head) > 49) {
            const double t3 = r;
            w = fn * PIO2_3;
            r = t3 - w;
            w = fn * PIO2_3T - ((t3 - r) - w);
            head = r - w;
        }
    }
    const double tail = (r - head) - w;
    if (x < 0) {
        *y0 = -head;
        *y1 = -tail;
        return -m;
    }
    *y0 = head;
    *y1 = tail;
    return m;
}

}  // namespace

double PortableSin(double x) {
    if (std::isnan(x) || std::isinf(x)) return x - x;
    // Below 2^-27 the sine rounds to x itself; returning x keeps −0 negative.
    if (std::fabs(x) < 0x1p-27) return x;
    if (std::fabs(x) <= PIO4) return KernelSin(x, 0.0);
    double y0, y1;
    switch (Reduce(x, &y0, &y1) & 3) {
        case 0:
            return KernelSin(y0, y1);
        case 1:
            return KernelCos(y0, y1);
        case 2:
            return -KernelSin(y0, y1);
        default:
            return -KernelCos(y0, y1);
    }
}

double PortableCos(double x) {
    if (std::isnan(x) || std::isinf(x)) return x - x;
    if (std::fabs(x) <= PIO4) return KernelCos(x, 0.0);
    double y0, y1;
    switch (Reduce(x, &y0, &y1) & 3) {
        case 0:
            return KernelCos(y0, y1);
        case 1:
            return -KernelSin(y0, y1);
        case 2:
            return -KernelCos(y0, y1);
        default:
            return KernelSin(y0, y1);
    }
}

}  // namespace sim
