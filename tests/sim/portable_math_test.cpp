#include "portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace sim {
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

const double PI = 3.141592653589793;  // the double nearest π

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
};

TEST(PortableMath, KnownPointsAreExact) {
    for (const KnownPoint& p : KNOWN) {
        EXPECT_EQ(PortableSin(p.x), p.sin) << "sin(" << p.x << ")";
        EXPECT_EQ(PortableCos(p.x), p.cos) << "cos(" << p.x << ")";
    }
    // The sign of a zero survives, as in the C library.
    EXPECT_TRUE(std::signbit(PortableSin(-0.0)));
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
// pieces of π/2 in the reduction, and the angles a long flight reaches.
const Sweep SWEEPS[] = {
    {"polynomials only", -PI / 4, PI / 4, 20001},
    {"a few turns", -10.0, 10.0, 40001},
    {"a long flight's angles", -1000.0, 1000.0, 40001},
    {"up to the reduction's limit", -823000.0, 823000.0, 40001},
};

void ExpectWithinOneUlp(double x) {
    EXPECT_LE(UlpDistance(PortableSin(x), std::sin(x)), 1) << "sin(" << x << ")";
    EXPECT_LE(UlpDistance(PortableCos(x), std::cos(x)), 1) << "cos(" << x << ")";
}

TEST(PortableMath, WithinOneUlpOfTheCLibraryOverSweeps) {
    for (const Sweep& s : SWEEPS) {
        SCOPED_TRACE(s.what);
        for (int i = 0; i < s.points && !HasFailure(); ++i)
            ExpectWithinOneUlp(s.lo + (s.hi - s.lo) * i / (s.points - 1));
    }
}

// Next to the multiples of π/2 the reduced argument is tiny and almost all of
// it comes from the lower pieces of π/2: a wrong piece shows up here first.
TEST(PortableMath, WithinOneUlpNextToMultiplesOfHalfPi) {
    const int multiples[] = {1, 2, 3, 4, 7, 100, 1000, 12345, 100000, 500000};
    for (int k : multiples) {
        double x = k * (PI / 2);
        for (int step = 0; step < 64 && !HasFailure(); ++step) {
            ExpectWithinOneUlp(x);
            ExpectWithinOneUlp(-x);
            x = std::nextafter(x, 2 * x);
        }
    }
}

TEST(PortableMath, OddSineAndEvenCosine) {
    for (double x : {0.3, 1.0, 2.5, 4.0, 10.0, 1234.5, 800000.0}) {
        EXPECT_EQ(PortableSin(-x), -PortableSin(x)) << x;
        EXPECT_EQ(PortableCos(-x), PortableCos(x)) << x;
    }
}

}  // namespace
}  // namespace sim
