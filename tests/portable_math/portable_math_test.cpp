#include "portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>

namespace portable_math {
namespace {

// Position of a double on the line of all doubles, so that neighbours differ
// by one and the distance between two values counts the doubles between them.
int64_t OrderedBits(double d) {
    int64_t bits;
    std::memcpy(&bits, &d, sizeof d);
    return bits < 0 ? -(bits & 0x7fffffffffffffffLL) : bits;
}

int64_t UlpDistance(double a, double b) {
    const int64_t d = OrderedBits(a) - OrderedBits(b);
    return d < 0 ? -d : d;
}

double FromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

const double PI = 3.141592653589793;  // the double nearest π
const double MAX = std::numeric_limits<double>::max();

struct KnownPoint {
    double x;
    double sin, cos;
};

// Values whose correctly rounded results are known and that the reduction
// and both polynomials must hit exactly.
const KnownPoint KNOWN[] = {
    {0.0, 0.0, 1.0},
    {1e-300, 1e-300, 1.0},
    {1e-10, 1e-10, 1.0},
    {1.0, 0.8414709848078965, 0.5403023058681398},
    {PI / 2, 1.0, 6.123233995736766e-17},
    {PI, 1.2246467991473532e-16, -1.0},
    {-PI, -1.2246467991473532e-16, -1.0},
    // The double closest to a multiple of π/2: x = k·π/2 + r, k ≡ 1 mod 4,
    // r ≈ 4.7e-19 (about 2^-61), so sin x = cos r and cos x = −sin r.
    // Worked out with 450-digit decimal arithmetic; glibc 2.36's cos is 8
    // ulps off here, so it cannot serve as the reference.
    {6381956970095103.0 * 0x1p797, 1.0, -0x1.14ae72e6ba22fp-61},
};

TEST(PortableMath, KnownPointsAreExact) {
    for (const KnownPoint& p : KNOWN) {
        EXPECT_EQ(PortableSin(p.x), p.sin) << "sin(" << p.x << ")";
        EXPECT_EQ(PortableCos(p.x), p.cos) << "cos(" << p.x << ")";
    }
    // The sign of a zero survives, as in the C library.
    EXPECT_TRUE(std::signbit(PortableSin(-0.0)));
    EXPECT_EQ(PortableCos(-0.0), 1.0);
}

TEST(PortableMath, NotANumberForNonFiniteArguments) {
    const double inputs[] = {std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double x : inputs) {
        EXPECT_TRUE(std::isnan(PortableSin(x))) << x;
        EXPECT_TRUE(std::isnan(PortableCos(x))) << x;
    }
}

struct Sweep {
    const char* what;
    double lo, hi;  ///< evenly spaced points from lo to hi
    int points;
};

// Each range exercises another part: the polynomials alone, one to three
// pieces of π/2 in the reduction, the angles a long flight reaches, the
// switch from the pieces to the bits of 2/π, and the bits of 2/π alone.
const Sweep SWEEPS[] = {
    {"polynomials only", -PI / 4, PI / 4, 20001},
    {"a few turns", -10.0, 10.0, 40001},
    {"a long flight's angles", -1000.0, 1000.0, 40001},
    {"up to the pieces' limit", -823000.0, 823000.0, 40001},
    {"across the pieces' limit", 823000.0, 824100.0, 40001},
    {"past the pieces' limit", -1e7, 1e7, 40001},
    {"large", 1e15, 1e16, 40001},
    {"huge", -1e300, 1e300, 40001},
};

void ExpectWithinOneUlp(double x) {
    const double s = PortableSin(x), c = PortableCos(x);
    const double libS = std::sin(x), libC = std::cos(x);
    EXPECT_LE(UlpDistance(s, libS), 1)
        << std::hexfloat << "sin(" << x << ") = " << s << ", C library " << libS;
    EXPECT_LE(UlpDistance(c, libC), 1)
        << std::hexfloat << "cos(" << x << ") = " << c << ", C library " << libC;
}

TEST(PortableMath, WithinOneUlpOfTheCLibraryOverSweeps) {
    for (const Sweep& s : SWEEPS) {
        SCOPED_TRACE(s.what);
        for (int i = 0; i < s.points && !HasFailure(); ++i)
            ExpectWithinOneUlp(s.lo + (s.hi - s.lo) / (s.points - 1) * i);
    }
}

// Each binary exponent takes its own window of the bits of 2/π: a wrong
// entry of the table, or a wrong cut of it, shows up at some exponent.
TEST(PortableMath, WithinOneUlpAtEveryBinaryExponent) {
    uint64_t state = 12345;
    for (int e = -30; e <= 1023 && !HasFailure(); ++e) {
        SCOPED_TRACE(e);
        for (int i = 0; i < 64; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const uint64_t mantissa = state >> 12;
            const double x = FromBits((static_cast<uint64_t>(1023 + e) << 52) | mantissa);
            ExpectWithinOneUlp(x);
            ExpectWithinOneUlp(-x);
        }
    }
    ExpectWithinOneUlp(MAX);
    ExpectWithinOneUlp(-MAX);
}

// Next to the multiples of π/2 the reduced argument is tiny and almost all of
// it comes from the lower pieces of π/2 or far bits of 2/π: a short piece or
// a short window shows up here first.
TEST(PortableMath, WithinOneUlpNextToMultiplesOfHalfPi) {
    const double near[] = {
        1 * (PI / 2),
        2 * (PI / 2),
        3 * (PI / 2),
        4 * (PI / 2),
        7 * (PI / 2),
        100 * (PI / 2),
        1000 * (PI / 2),
        12345 * (PI / 2),
        100000 * (PI / 2),
        500000 * (PI / 2),
        524287 * (PI / 2),
        524289 * (PI / 2),
        1e9 * (PI / 2),
        // The float closest to a multiple of π/2 (x − k·π/2 ≈ 1.6e-9), and
        // the double after the double closest of all (itself a known point).
        16367173.0 * 0x1p72,
        std::nextafter(6381956970095103.0 * 0x1p797, MAX),
    };
    for (double start : near) {
        double x = start;
        for (int step = 0; step < 64 && !HasFailure(); ++step) {
            ExpectWithinOneUlp(x);
            ExpectWithinOneUlp(-x);
            x = std::nextafter(x, 2 * x);
        }
    }
}

TEST(PortableMath, OddSineAndEvenCosine) {
    for (double x :
         {0.3, 1.0, 2.5, 4.0, 10.0, 1234.5, 800000.0, 823549.0, 1e10, 1e22, 1e300, MAX}) {
        EXPECT_EQ(PortableSin(-x), -PortableSin(x)) << x;
        EXPECT_EQ(PortableCos(-x), PortableCos(x)) << x;
    }
}

// The plug-in rounds sin and cos of a float angle to float: those must be
// the C library's float-rounded values, for small and huge angles alike.
// Every 97th bit pattern of the positive finite floats, and its negative.
TEST(PortableMath, FloatRoundedValuesOfFloatAnglesMatchTheCLibrary) {
    const uint32_t LAST_FINITE = 0x7F7FFFFF;
    std::ostringstream mismatches;
    int shown = 0;
    for (uint32_t bits = 1; bits <= LAST_FINITE; bits += 97) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        for (const double x : {static_cast<double>(f), -static_cast<double>(f)}) {
            const bool sinDiffers =
                static_cast<float>(PortableSin(x)) != static_cast<float>(std::sin(x));
            const bool cosDiffers =
                static_cast<float>(PortableCos(x)) != static_cast<float>(std::cos(x));
            if ((sinDiffers || cosDiffers) && shown < 20) {
                ++shown;
                mismatches << "\n  " << std::hexfloat << x << (sinDiffers ? " sin" : "")
                           << (cosDiffers ? " cos" : "");
            }
        }
    }
    EXPECT_TRUE(mismatches.str().empty()) << "float-rounded results differ at:" << mismatches.str();
}

}  // namespace
}  // namespace portable_math
