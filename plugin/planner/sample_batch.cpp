#include "planner/sample_batch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define AUTOPILOT_HAS_AVX_PATH 1
#endif

namespace autopilot {

namespace {

void ComputeScalar(const PhaseSampler& s, int64_t first, SampleBatch& b) {
    for (int j = 0; j < SAMPLE_BATCH; ++j) {
        const double index = static_cast<double>(first + j);
        const float t = static_cast<float>(index * s.span / s.count);
        const double half = static_cast<double>(t) / 2.0;
        const float hx = static_cast<float>(s.ax * half);
        const float hy = static_cast<float>(s.gy * half);
        const double vx = s.vx + hx;
        const double vy = s.vy + hy;
        const float fvx = static_cast<float>(vx);
        const float fvy = static_cast<float>(vy);
        b.t[j] = t;
        b.x[j] = static_cast<float>(s.x + t * vx);
        b.y[j] = static_cast<float>(s.y + t * vy);
        b.vx[j] = fvx;
        b.vy[j] = fvy;
        b.speedSquared[j] = static_cast<float>(static_cast<double>(fvx) * fvx +
                                               static_cast<double>(fvy) * fvy);
    }
}

#if defined(__SSE2__)
// Rounds each double lane to float and back, as a float store would.
inline __m128d RoundToFloat2(__m128d v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }

inline void Store2(float* to, __m128d v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(to), _mm_cvtpd_ps(v));
}

void ComputeSse2(const PhaseSampler& s, int64_t first, SampleBatch& b) {
    const __m128d span = _mm_set1_pd(s.span);
    const __m128d count = _mm_set1_pd(s.count);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d ax = _mm_set1_pd(s.ax);
    const __m128d gy = _mm_set1_pd(s.gy);
    const __m128d x0 = _mm_set1_pd(s.x);
    const __m128d y0 = _mm_set1_pd(s.y);
    const __m128d vx0 = _mm_set1_pd(s.vx);
    const __m128d vy0 = _mm_set1_pd(s.vy);
    const double base = static_cast<double>(first);
    for (int j = 0; j < SAMPLE_BATCH; j += 2) {
        const __m128d index = _mm_set_pd(base + (j + 1), base + j);
        // t / 2 is exact, so multiplying by 0.5 is the same as dividing by 2.
        const __m128d t = RoundToFloat2(_mm_div_pd(_mm_mul_pd(index, span), count));
        const __m128d h = _mm_mul_pd(t, half);
        const __m128d vx = _mm_add_pd(vx0, RoundToFloat2(_mm_mul_pd(ax, h)));
        const __m128d vy = _mm_add_pd(vy0, RoundToFloat2(_mm_mul_pd(gy, h)));
        const __m128d fvx = RoundToFloat2(vx);
        const __m128d fvy = RoundToFloat2(vy);
        Store2(b.t + j, t);
        Store2(b.x + j, _mm_add_pd(x0, _mm_mul_pd(t, vx)));
        Store2(b.y + j, _mm_add_pd(y0, _mm_mul_pd(t, vy)));
        Store2(b.vx + j, fvx);
        Store2(b.vy + j, fvy);
        Store2(b.speedSquared + j, _mm_add_pd(_mm_mul_pd(fvx, fvx), _mm_mul_pd(fvy, fvy)));
    }
}
#endif

#if defined(AUTOPILOT_HAS_AVX_PATH)
// AVX only, not FMA: a fused multiply-add would round differently.
__attribute__((target("avx"))) inline __m256d RoundToFloat4(__m256d v) {
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
}

__attribute__((target("avx"))) inline void Store4(float* to, __m256d v) {
    _mm_storeu_ps(to, _mm256_cvtpd_ps(v));
}

__attribute__((target("avx"))) void ComputeAvx(const PhaseSampler& s, int64_t first,
                                               SampleBatch& b) {
    const __m256d span = _mm256_set1_pd(s.span);
    const __m256d count = _mm256_set1_pd(s.count);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d ax = _mm256_set1_pd(s.ax);
    const __m256d gy = _mm256_set1_pd(s.gy);
    const __m256d x0 = _mm256_set1_pd(s.x);
    const __m256d y0 = _mm256_set1_pd(s.y);
    const __m256d vx0 = _mm256_set1_pd(s.vx);
    const __m256d vy0 = _mm256_set1_pd(s.vy);
    const double base = static_cast<double>(first);
    for (int j = 0; j < SAMPLE_BATCH; j += 4) {
        const __m256d index = _mm256_set_pd(base + (j + 3), base + (j + 2), base + (j + 1), base + j);
        const __m256d t = RoundToFloat4(_mm256_div_pd(_mm256_mul_pd(index, span), count));
        const __m256d h = _mm256_mul_pd(t, half);
        const __m256d vx = _mm256_add_pd(vx0, RoundToFloat4(_mm256_mul_pd(ax, h)));
        const __m256d vy = _mm256_add_pd(vy0, RoundToFloat4(_mm256_mul_pd(gy, h)));
        const __m256d fvx = RoundToFloat4(vx);
        const __m256d fvy = RoundToFloat4(vy);
        Store4(b.t + j, t);
        Store4(b.x + j, _mm256_add_pd(x0, _mm256_mul_pd(t, vx)));
        Store4(b.y + j, _mm256_add_pd(y0, _mm256_mul_pd(t, vy)));
        Store4(b.vx + j, fvx);
        Store4(b.vy + j, fvy);
        Store4(b.speedSquared + j,
               _mm256_add_pd(_mm256_mul_pd(fvx, fvx), _mm256_mul_pd(fvy, fvy)));
    }
}

bool ProcessorHasAvx() { return __builtin_cpu_supports("avx"); }
#endif

enum class Form : uint8_t { Scalar, Sse2, Avx };

Form Resolve(SamplingPath path) {
#if defined(AUTOPILOT_HAS_AVX_PATH)
    if (path == SamplingPath::Best && ProcessorHasAvx()) return Form::Avx;
#endif
#if defined(__SSE2__)
    if (path != SamplingPath::Scalar) return Form::Sse2;
#endif
    (void)path;
    return Form::Scalar;
}

}  // namespace

PhaseSampler MakeSampler(const LanderState& start, PhaseAcceleration accel, float span,
                         int32_t sampleCount) {
    return {start.x, start.y, start.vx, start.vy, accel.ax, accel.gy, span,
            static_cast<double>(sampleCount)};
}

void ComputeSamples(const PhaseSampler& sampler, int64_t first, SampleBatch& batch,
                    SamplingPath path) {
    switch (Resolve(path)) {
#if defined(AUTOPILOT_HAS_AVX_PATH)
        case Form::Avx:
            ComputeAvx(sampler, first, batch);
            return;
#endif
#if defined(__SSE2__)
        case Form::Sse2:
            ComputeSse2(sampler, first, batch);
            return;
#endif
        default:
            ComputeScalar(sampler, first, batch);
            return;
    }
}

const char* SamplingPathName(SamplingPath path) {
    switch (Resolve(path)) {
        case Form::Avx:
            return "avx";
        case Form::Sse2:
            return "sse2";
        default:
            return "scalar";
    }
}

}  // namespace autopilot
