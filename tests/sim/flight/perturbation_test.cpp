// The random streams (pinned, so a perturbed flight is the same on every
// platform) and what the perturbed world does to a step: turbulence, noise,
// dropout and latency.
#include "flight/perturbation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "scenarios/conditions.h"

namespace sim {
namespace {

// The streams are part of what a perturbed record means: if these change,
// every perturbed flight changes with them.
TEST(RandomStreams, ArePinned) {
    // SplitMix64 advances the state it is given, so the two expected values belong to consecutive
    // calls starting from state 0.
    uint64_t state = 0;
    EXPECT_EQ(SplitMix64(state), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(SplitMix64(state), 0x6E789E6AA1B965F4ull);
    Xoshiro256 rng(1);
    // A braced list is evaluated left to right, so the array holds the draws in stream order and
    // can be compared one by one with a second generator of the same seed.
    const uint64_t first[3] = {rng.Next(), rng.Next(), rng.Next()};
    Xoshiro256 again(1);
    for (uint64_t v : first) EXPECT_EQ(again.Next(), v);
    EXPECT_EQ(StreamSeed("seed 1", 0, "turbulence"), StreamSeed("seed 1", 0, "turbulence"));
    EXPECT_NE(StreamSeed("seed 1", 0, "turbulence"), StreamSeed("seed 1", 1, "turbulence"));
    EXPECT_NE(StreamSeed("seed 1", 0, "turbulence"), StreamSeed("seed 1", 0, "dropout"));
    // One seed text is a prefix of the other here, and the streams must still differ.
    EXPECT_NE(StreamSeed("seed 1", 0, "turbulence"), StreamSeed("seed 10", 0, "turbulence"));
}

TEST(RandomStreams, PortableLogMatchesTheLibrary) {
    // 0.7071 and 0.70711 lie on either side of √½ ≈ 0.7071068.
    for (double x : {1e-300, 1e-9, 0.001, 0.1, 0.5, 0.7071, 0.70711, 0.999999, 1.0, 1.5, 2.0,
                     3.14159, 1e6, 1e300}) {
        // The tolerance is absolute while |log x| is below 1 and relative above it: 4e-16 at x =
        // 0.5, but about 2.8e-13 at 1e300, where the logarithm is near 690.8.
        EXPECT_NEAR(PortableLog(x), std::log(x), 4e-16 * std::max(1.0, std::fabs(std::log(x))))
            << x;
    }
    EXPECT_EQ(PortableLog(1.0), 0.0);
}

TEST(RandomStreams, NormalDeviatesHaveTheStandardMoments) {
    NormalStream normal(42);
    const int n = 400000;
    double sum = 0, squares = 0;
    int withinOne = 0, beyondThree = 0;
    for (int i = 0; i < n; ++i) {
        const double z = normal.Next();
        sum += z;
        squares += z * z;
        withinOne += std::fabs(z) < 1;
        beyondThree += std::fabs(z) > 3;
    }
    // With 400000 draws the standard error of the mean is about 0.0016, so the bound is nearly
    // four of them. The seed is fixed, so the outcome does not vary from run to run.
    EXPECT_NEAR(sum / n, 0.0, 0.006);
    EXPECT_NEAR(squares / n, 1.0, 0.01);
    EXPECT_NEAR(static_cast<double>(withinOne) / n, 0.682689, 0.003);
    EXPECT_NEAR(static_cast<double>(beyondThree) / n, 0.0026998, 0.0004);
}

// Lag-one correlation and spread of the turbulence the world adds per step.
void TurbulenceMoments(const Conditions& c, double dt, double* sigma, double* lagOne) {
    PerturbedWorld world(c, "seed 3", dt);
    std::vector<double> a;
    for (int i = 0; i < 200000; ++i) a.push_back(world.NextStep().extraX);
    double mean = 0, var = 0, cov = 0;
    for (double v : a) mean += v / a.size();
    for (size_t i = 0; i < a.size(); ++i) {
        var += (a[i] - mean) * (a[i] - mean) / a.size();
        // The first value has no predecessor, which leaves one pair fewer than there are values.
        if (i) cov += (a[i] - mean) * (a[i - 1] - mean) / (a.size() - 1);
    }
    *sigma = std::sqrt(var);
    *lagOne = cov / var;
}

TEST(PerturbedWorld, TurbulenceIsWhiteOrGustsWithTheGivenSpread) {
    Conditions white;
    white.turbulence = 4;
    double sigma = 0, lag = 0;
    TurbulenceMoments(white, 1.0 / 60, &sigma, &lag);
    EXPECT_NEAR(sigma, 4.0, 0.04);
    EXPECT_NEAR(lag, 0.0, 0.01);

    Conditions gusts = white;
    gusts.gustTime = 0.5;
    TurbulenceMoments(gusts, 1.0 / 60, &sigma, &lag);
    EXPECT_NEAR(sigma, 4.0, 0.25);  // strongly correlated: fewer independent draws
    // The expected correlation is gustTime / (gustTime + dt), here 0.5 / 0.51667 ≈ 0.968.
    EXPECT_NEAR(lag, 0.5 / (0.5 + 1.0 / 60), 0.01);

    Conditions wind;
    wind.windX = 0.2;
    wind.windY = -0.1;
    wind.gravityError = 0.3;
    wind.thrustError = -0.3;
    wind.turnRateError = 0.1;
    // Turbulence is not set, so the wind must arrive exactly as the extra acceleration. The errors
    // are fractions of the nominal constants: 0.3 turns gravity 1.63 into 2.119, and -0.3 turns
    // thrust 8.15 into 5.705.
    const Dynamics d = PerturbedWorld(wind, "x", 0.1).NextStep();
    EXPECT_EQ(d.extraX, 0.2);
    EXPECT_EQ(d.extraY, -0.1);
    EXPECT_DOUBLE_EQ(d.gravity, 1.63 * 1.3);
    EXPECT_DOUBLE_EQ(d.thrust, 8.15 * 0.7);
    EXPECT_DOUBLE_EQ(d.turnRate, M_PI * 1.1);
}

TEST(PerturbedWorld, NoiseTouchesHitsOrMissesAsAskedAndStaysWithinTheRange) {
    auto flown = [](double hits, double misses, int* changedHits, int* changedMisses) {
        Conditions c;
        c.sensorNoise = hits;
        c.sensorNoiseMisses = misses;
        PerturbedWorld world(c, "seed 1", 1.0 / 60);
        *changedHits = *changedMisses = 0;
        for (int step = 0; step < 2000; ++step) {
            // A reading equal to the range of 100 counts as a miss, so there are three hits and
            // five misses. The hits 0.5 and 99.9 sit close to the limits, where noise would leave
            // the range without clamping.
            std::array<float, 8> r = {0.5f, 50, 99.9f, 100, 100, 100, 100, 100};
            world.PerturbReadings(r, 100.0);
            for (int i = 0; i < 8; ++i) {
                EXPECT_GE(r[i], 0.0f);
                EXPECT_LE(r[i], 100.0f);
                const float before = i == 0 ? 0.5f : i == 1 ? 50 : i == 2 ? 99.9f : 100;
                (i < 3 ? *changedHits : *changedMisses) += r[i] != before;
            }
        }
    };
    int hits = 0, misses = 0;
    flown(2, 0, &hits, &misses);
    // 2000 steps with three hits each give 6000 chances. A hit clamped to 0 or 100 still differs
    // from its starting value and counts as changed.
    EXPECT_GT(hits, 5000);
    EXPECT_EQ(misses, 0);
    flown(0, 0.5, &hits, &misses);
    EXPECT_EQ(hits, 0);
    // Upward noise on a miss is clamped back to the range: about half stay.
    EXPECT_NEAR(misses / 10000.0, 0.5, 0.03);
}

TEST(PerturbedWorld, DropoutReadsNothingSeenAtTheGivenRate) {
    Conditions c;
    c.dropout = 0.3;
    PerturbedWorld world(c, "seed 1", 1.0 / 60);
    int dropped = 0;
    for (int step = 0; step < 5000; ++step) {
        // PerturbReadings changes the array in place, so each step starts from fresh readings.
        std::array<float, 8> r;
        r.fill(40.0f);
        world.PerturbReadings(r, 100.0);
        for (float v : r) {
            // No noise is set, so a reading that is kept stays exactly 40, and a dropped one
            // becomes the range, the same value as a miss.
            EXPECT_TRUE(v == 40.0f || v == 100.0f);
            dropped += v == 100.0f;
        }
    }
    EXPECT_NEAR(dropped / 40000.0, 0.3, 0.01);
}

TEST(PerturbedWorld, LatencyDelaysTheControlsByWholeSteps) {
    for (int latency : {0, 1, 3}) {
        Conditions c;
        c.latency = latency;
        PerturbedWorld world(c, "seed 1", 1.0 / 60);
        std::vector<bool> effect;
        // Thrust is commanded on even steps. With latency 3 it takes effect on steps 3, 5, 7 and
        // 9, and steps 0 to 2 run without thrust because no command has come through yet.
        for (int step = 0; step < 10; ++step)
            effect.push_back(world.Delay({step % 2 == 0, step == 4, false}).thrust);
        for (int step = 0; step < 10; ++step)
            EXPECT_EQ(effect[step], step >= latency && (step - latency) % 2 == 0)
                << "latency " << latency << " step " << step;
    }
}

}  // namespace
}  // namespace sim
