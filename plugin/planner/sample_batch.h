// The motion model for a run of consecutive samples of one rollout phase,
// computed several at a time.
//
// Every sample of a phase is closed-form from the phase start, so a batch
// of them has no dependence between lanes. Each lane performs the motion
// model's operations in the same order and precision as the one-sample form
// (double arithmetic rounded to float at the same points; no fused
// multiply-add), so every lane's result is bit-identical to it.
#pragma once

#include <cstdint>

#include "common/types.h"
#include "planner/motion.h"

namespace autopilot {

constexpr int SAMPLE_BATCH = 8;

/// How batches are computed. Best: four lanes with AVX on x86-64 when the
/// processor has it, else two lanes with SSE2 on x86, else one. The others
/// force a narrower form, for the tests and the benchmark.
enum class SamplingPath : uint8_t { Best, Sse2, Scalar };

/// One phase's start, accelerations, span and sample count N, widened to
/// double once for every batch of the phase.
struct PhaseSampler {
    double x, y, vx, vy;
    double ax, gy;
    double span;
    double count;
};

PhaseSampler MakeSampler(const LanderState& start, PhaseAcceleration accel, float span,
                         int32_t sampleCount);

/// Samples first .. first + SAMPLE_BATCH - 1 of a phase: times t = i * span / N,
/// positions, velocities and the float sum of the squared velocities (the
/// crash-speed test's radicand). Samples past N are computed like the others
/// and ignored by the caller.
struct SampleBatch {
    float t[SAMPLE_BATCH];
    float x[SAMPLE_BATCH];
    float y[SAMPLE_BATCH];
    float vx[SAMPLE_BATCH];
    float vy[SAMPLE_BATCH];
    float speedSquared[SAMPLE_BATCH];
};

void ComputeSamples(const PhaseSampler& sampler, int64_t first, SampleBatch& batch,
                    SamplingPath path);

/// The form that path resolves to on this processor: "avx", "sse2" or "scalar".
const char* SamplingPathName(SamplingPath path);

}  // namespace autopilot
