// The motion model for a run of consecutive samples of one rollout phase,
// computed several at a time.
//
// Every sample of a phase is closed-form from the phase start, so a batch
// of them has no dependence between lanes. Each lane performs the motion
// model's operations in the same order and precision as the one-sample form
// (double arithmetic rounded to float at the same points; no fused
// multiply-add), so every lane's result is bit-identical to it. The cell
// mapping runs in float lanes: each of its steps is one operation on two
// floats (x + 300, / 1100, * 800), whose double result rounded to float is
// the float operation's result, since 53 >= 2 * 24 + 2 bits.
#pragma once

#include <cstdint>

#include "common/types.h"
#include "planner/motion.h"
#include "terrain/grid.h"

namespace autopilot {

constexpr int SAMPLE_BATCH = 16;
static_assert(SAMPLE_BATCH % 8 == 0, "batches and half batches are whole groups of four lanes");

/// The kernel that computes a batch's samples. Best: the widest this
/// processor has (four lanes with AVX on x86 when it has it, else two lanes
/// with SSE2 on x86, else one). The others ask for one form, for the tests
/// and the benchmark; a form this build or processor lacks resolves to the
/// next narrower one. Every kernel gives the same bits.
enum class SamplingKernel : uint8_t { Best, Avx, Sse2, Scalar };

/// One phase's start, accelerations, span and sample count N, widened to
/// double once for every batch of the phase; and the halves of the
/// accelerations as floats, for the lean form of the half-span increments.
struct PhaseSampler {
    double x, y, vx, vy;
    double ax, gy;
    double span;
    double count;
    float axHalf, gyHalf;
    /// True when axHalf and gyHalf are exactly ax / 2 and gy / 2, both
    /// finite. The increment hx = ax * (t / 2), formed at double precision
    /// and rounded to float, is then the float product axHalf * t: the
    /// double product of two floats is exact, so both round the same exact
    /// value once (overflow, subnormals and the sign of a zero included).
    bool halvesExact;
};

inline bool IsExactHalf(float value, float half) {
    return static_cast<double>(half) * 2.0 == static_cast<double>(value) &&
           value - value == 0.0f;  // finite: inf - inf and NaN - NaN are NaN
}

inline PhaseSampler MakeSampler(const LanderState& start, PhaseAcceleration accel, float span,
                                int32_t sampleCount) {
    const float axHalf = accel.ax * 0.5f;
    const float gyHalf = accel.gy * 0.5f;
    return {start.x,
            start.y,
            start.vx,
            start.vy,
            accel.ax,
            accel.gy,
            span,
            static_cast<double>(sampleCount),
            axHalf,
            gyHalf,
            IsExactHalf(accel.ax, axHalf) && IsExactHalf(accel.gy, gyHalf)};
}

/// Samples first .. first + count - 1 (count 1..SAMPLE_BATCH) of a phase:
/// times t = i * span / N, positions, velocities, the float sum of the
/// squared velocities (the crash-speed test's radicand; only when the
/// crash threshold is not NaN, else unwritten), the lanes at the crash
/// speed (bit j for sample j) and the grid cell of each position exactly as
/// WorldToCell maps it. Lanes past count (up to half the batch, or all of
/// it) may be written as well; nothing reads them.
struct SampleBatch {
    float t[SAMPLE_BATCH];
    float x[SAMPLE_BATCH];
    float y[SAMPLE_BATCH];
    float vx[SAMPLE_BATCH];
    float vy[SAMPLE_BATCH];
    float speedSquared[SAMPLE_BATCH];
    int32_t cx[SAMPLE_BATCH];
    int32_t cy[SAMPLE_BATCH];
    uint32_t fast;  ///< bit j: speedSquared[j] is at or above the crash threshold
};

/// Computes a batch and returns its events: bit j is set when sample j lies
/// in another cell than the sample before it (for j = 0: than previous), or
/// when its squared speed is crashThreshold or more (never, for a NaN
/// threshold).
uint32_t ComputeSamples(const PhaseSampler& sampler, int64_t first, int count, CellIndex previous,
                        float crashThreshold, SampleBatch& batch, SamplingKernel kernel);

/// The batch computation of one phase, as ComputeSamples does it with one
/// kernel, for the phase's sampler and crash threshold. A phase picks it
/// once, so that its batches pay for no choice of kernel or form.
using BatchFunction = uint32_t (*)(const PhaseSampler& sampler, int64_t first, int count,
                                   CellIndex previous, float crashThreshold, SampleBatch& batch);

/// The batch function ComputeSamples uses for kernel, sampler and
/// crashThreshold; it requires count 1..SAMPLE_BATCH as ComputeSamples does.
BatchFunction SelectBatchFunction(SamplingKernel kernel, const PhaseSampler& sampler,
                                  float crashThreshold);

/// The kernel that a request resolves to on this processor (never Best).
SamplingKernel ResolveKernel(SamplingKernel requested);

/// The name of the kernel a request resolves to: "avx", "sse2" or "scalar".
const char* SamplingKernelName(SamplingKernel requested);

}  // namespace autopilot
