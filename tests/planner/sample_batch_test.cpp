// Batches of rollout samples, with every sampling kernel, against the motion
// model one sample at a time: every lane bit for bit, over ordinary phases
// and over spans, counts and states at the edges of what a float holds.
#include "planner/sample_batch.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "planner/motion.h"
#include "terrain/grid.h"
#include "test_support.h"

namespace {

using namespace autopilot;
using test_support::INF;
using test_support::NOT_A_NUMBER;
using test_support::SameFloat;

const SamplingKernel KERNELS[] = {SamplingKernel::Best, SamplingKernel::Sse2,
                                  SamplingKernel::Scalar};

// The crash test's threshold on the squared speed (0x42C7FFFF).
constexpr float CRASH_THRESHOLD = 99.9999924f;

// Checks a batch of `count` lanes, with every kernel, against
// AdvanceWithAcceleration at t = i * span / N and WorldToCell, and its events
// against the cell changes and the threshold.
void ExpectLanesMatch(const LanderState& start, PhaseAcceleration accel, float span,
                      int32_t sampleCount, int64_t first, int count = SAMPLE_BATCH,
                      CellIndex previous = {0, 0}, float threshold = CRASH_THRESHOLD) {
    const PhaseSampler sampler = MakeSampler(start, accel, span, sampleCount);
    for (SamplingKernel kernel : KERNELS) {
        SampleBatch batch;
        const uint32_t events =
            ComputeSamples(sampler, first, count, previous, threshold, batch, kernel);
        uint32_t expectedEvents = 0;
        CellIndex before = previous;
        for (int j = 0; j < count; ++j) {
            const double index = static_cast<double>(first + j);
            const float t = static_cast<float>(index * span / static_cast<double>(sampleCount));
            const LanderState s = AdvanceWithAcceleration(start, accel, t);
            const float speedSquared = static_cast<float>(static_cast<double>(s.vx) * s.vx +
                                                          static_cast<double>(s.vy) * s.vy);
            const CellIndex cell = WorldToCell(s.x, s.y);
            // Without a crash threshold the squared speeds are not computed.
            const bool crashPossible = threshold == threshold;
            const bool fast = speedSquared >= threshold;
            const bool same = SameFloat(batch.t[j], t) && SameFloat(batch.x[j], s.x) &&
                              SameFloat(batch.y[j], s.y) && SameFloat(batch.vx[j], s.vx) &&
                              SameFloat(batch.vy[j], s.vy) &&
                              (!crashPossible || SameFloat(batch.speedSquared[j], speedSquared)) &&
                              batch.cx[j] == cell.cx && batch.cy[j] == cell.cy &&
                              ((batch.fast >> j) & 1u) == static_cast<uint32_t>(fast);
            ASSERT_TRUE(same) << SamplingKernelName(kernel) << " lane " << j << " of sample "
                              << first << ", span " << span << ", N " << sampleCount;
            const bool entered = cell.cx != before.cx || cell.cy != before.cy;
            if (entered || fast) expectedEvents |= 1u << j;
            before = cell;
        }
        ASSERT_EQ(events, expectedEvents) << SamplingKernelName(kernel) << " at sample " << first;
    }
}

TEST(SampleBatch, EveryPathMatchesTheMotionModelOverRandomPhases) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> position(-300.0f, 800.0f);
    std::uniform_real_distribution<float> velocity(-30.0f, 30.0f);
    std::uniform_real_distribution<float> angle(-7.0f, 7.0f);
    std::uniform_real_distribution<float> span(0.0f, 8.0f);
    std::uniform_int_distribution<int32_t> count(1, 5000);
    for (int i = 0; i < 20000; ++i) {
        const LanderState start = {position(random), position(random), velocity(random),
                                   velocity(random), angle(random)};
        const PhaseAcceleration accel = ThrustAcceleration(start.angle, i % 2 == 0);
        const int32_t n = count(random);
        // From 1 to SAMPLE_BATCH lanes, so that partly filled batches are covered as well.
        const int lanes = 1 + static_cast<int>(random() % SAMPLE_BATCH);
        const CellIndex previous = WorldToCell(position(random), position(random));
        // Speeds up to 30 cross the crash threshold often; a NaN one never.
        const float threshold = i % 3 == 0 ? NOT_A_NUMBER : CRASH_THRESHOLD;
        // The first sample falls in 0..n. With n = 5, first = 5 and 3 lanes the samples are 5, 6
        // and 7, so times past the span are held to the same formula.
        ExpectLanesMatch(start, accel, span(random), n, random() % (n + 1), lanes, previous,
                         threshold);
    }
}

struct EdgeCase {
    const char* what;
    LanderState start;
    float span;
    // This is N, the divisor of the sample times, not the number of lanes, which stays at the
    // default SAMPLE_BATCH.
    int32_t count;
    int64_t first;
};

// With the infinite span, sample 0 has t = 0 * INF = NaN while later samples have an infinite t.
// In the rounding case, 1234567891 times 0.1f needs 54 significant bits, one more than a double
// holds.
const EdgeCase EDGE_CASES[] = {
    {"zero span", {1.0f, 2.0f, 3.0f, 4.0f, 0.5f}, 0.0f, 1, 0},
    {"negative span", {1.0f, 2.0f, 3.0f, 4.0f, 0.5f}, -3.0f, 17, 9},
    {"tiny span", {1.0f, 2.0f, 3.0f, 4.0f, 0.5f}, 1e-42f, 3, 0},
    {"the largest count, at its end",
     {1.0f, 2.0f, 3.0f, 4.0f, 0.5f},
     7.5f,
     INT32_MAX,
     INT32_MAX - 3},
    {"a count whose products round", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, 0.1f, 1999999999, 1234567891},
    {"huge span", {0.0f, 0.0f, 1.0f, 1.0f, 0.0f}, 3e38f, 5, 0},
    {"infinite span", {0.0f, 0.0f, 1.0f, 1.0f, 0.0f}, INF, 5, 0},
    {"NaN span", {0.0f, 0.0f, 1.0f, 1.0f, 0.0f}, NOT_A_NUMBER, 5, 0},
    {"NaN velocity", {0.0f, 0.0f, NOT_A_NUMBER, 1.0f, 0.0f}, 2.0f, 5, 0},
    {"huge velocity", {0.0f, 0.0f, 3e38f, -3e38f, 0.0f}, 2.0f, 5, 0},
    {"huge attitude", {5.0f, 6.0f, 1.0f, 1.0f, 1e30f}, 8.0f, 300, 100},
    {"subnormal state", {1e-42f, -1e-42f, 1e-40f, -1e-41f, 0.0f}, 1.0f, 9, 0},
};

TEST(SampleBatch, EveryPathMatchesTheMotionModelAtTheEdges) {
    for (const EdgeCase& c : EDGE_CASES) {
        SCOPED_TRACE(c.what);
        for (bool thrust : {false, true})
            ExpectLanesMatch(c.start, ThrustAcceleration(c.start.angle, thrust), c.span, c.count,
                             c.first);
    }
}

// Accelerations that no attitude gives, around the points where halving a
// float or multiplying two of them is not exact: subnormal halves (the
// smallest subnormal's half is not a float), the smallest normal, products
// that overflow or fall below the subnormals, infinities and NaN. Every
// pair of them, over spans from subnormal to huge.
TEST(SampleBatch, EveryPathMatchesTheMotionModelForAnyAccelerations) {
    const float max = std::numeric_limits<float>::max();
    const float accelerations[] = {
        0.0f,  -0.0f, 1e-45f, -3e-45f, 1.1754942e-38f, 1.17549435e-38f, 2.3509887e-38f, -6.52f,
        8.15f, 3e38f, -max,   INF,     -INF,           NOT_A_NUMBER};
    const float spans[] = {1e-42f, 2.5e-38f, 0.75f, 8.0f, 3e38f};
    const LanderState start = {10.0f, 20.0f, -3.0f, 4.0f, 0.0f};
    for (float ax : accelerations)
        for (float gy : accelerations)
            for (float span : spans) {
                SCOPED_TRACE(::testing::Message() << "ax " << ax << ", gy " << gy);
                ExpectLanesMatch(start, {ax, gy}, span, 13, 0);
            }
}

TEST(SampleBatch, KernelNamesSayWhatRuns) {
    EXPECT_STREQ(SamplingKernelName(SamplingKernel::Scalar), "scalar");
#if defined(__SSE2__)
    EXPECT_STREQ(SamplingKernelName(SamplingKernel::Sse2), "sse2");
    // Asking for AVX gets what the best kernel is: AVX where the processor
    // has it, SSE2 where it does not.
    EXPECT_STREQ(SamplingKernelName(SamplingKernel::Avx), SamplingKernelName(SamplingKernel::Best));
    EXPECT_NE(ResolveKernel(SamplingKernel::Best), SamplingKernel::Best);
#endif
}

// A count outside 1..SAMPLE_BATCH would write past the lanes (or read lanes
// never written); a Debug build stops at the call, with every kernel.
TEST(SampleBatchDeathTest, CountOutsideTheBatchStopsADebugBuild) {
    if (!LANDER_ASSERTIONS) GTEST_SKIP() << "assertions are compiled out in this build type";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PhaseSampler sampler =
        MakeSampler(LanderState{0.0f, 100.0f, 1.0f, 0.0f, 0.0f}, {0.0f, -1.63f}, 1.0f, 64);
    for (int count : {0, -1, SAMPLE_BATCH + 1, 1 << 20}) {
        for (SamplingKernel kernel : KERNELS) {
            SampleBatch batch;
            EXPECT_DEATH(ComputeSamples(sampler, 0, count, {0, 0}, CRASH_THRESHOLD, batch, kernel),
                         "assertion failed: count >= 1 && count <= SAMPLE_BATCH")
                << "count " << count << ", " << SamplingKernelName(kernel);
        }
    }
}

}  // namespace
