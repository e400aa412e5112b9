#include "planner/sample_batch.h"

#include "lander_assert.h"
#include "terrain/cell_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The AVX path on 64- and 32-bit x86 alike. In the 32-bit Windows DLL the
// host's thread may call with a stack aligned to 4 bytes only: the AVX
// kernel is the only code with 32-byte values, the compiler realigns the
// stack in its prologue for their spill slots, and its memory operands are
// VEX forms, which need no alignment. A processor or system without AVX
// state keeps the SSE2 path by the run-time check.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && defined(__SSE2__)
#include <immintrin.h>
// The AVX loop relies on a per-function target attribute and a run-time processor check, both
// compiler extensions, hence the test for GNU C as well as for x86-64.
#define AUTOPILOT_HAS_AVX_PATH 1
#endif

namespace autopilot {

namespace {

uint32_t ComputeScalar(const PhaseSampler& s, int64_t first, int count, CellIndex previous,
                       float crashThreshold, SampleBatch& b) {
    uint32_t events = 0;
    b.fast = 0;
    for (int j = 0; j < count; ++j) {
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
        b.speedSquared[j] =
            static_cast<float>(static_cast<double>(fvx) * fvx + static_cast<double>(fvy) * fvy);
        const CellIndex cell = {cell_tables::AxisToCell(b.x[j], WORLD_MAX_X),
                                cell_tables::AxisToCell(b.y[j], WORLD_MAX_Y)};
        b.cx[j] = cell.cx;
        b.cy[j] = cell.cy;
        const bool entered = cell.cx != previous.cx || cell.cy != previous.cy;
        const bool fast = b.speedSquared[j] >= crashThreshold;
        b.fast |= static_cast<uint32_t>(fast) << j;
        events |= static_cast<uint32_t>(entered || fast) << j;
        previous = cell;
    }
    return events;
}

#if defined(__SSE2__)
// The grid cells of four positions: (v + 300) / 1100 * 800 in float lanes,
// truncated (NaN and overflow give INT32_MIN, as TruncateToInt32 does).
inline __m128i CellsOf4(__m128 v, float upperBound) {
    const __m128 shifted = _mm_sub_ps(v, _mm_set1_ps(WORLD_MIN));
    const __m128 fraction = _mm_div_ps(shifted, _mm_set1_ps(upperBound - WORLD_MIN));
    return _mm_cvttps_epi32(_mm_mul_ps(fraction, _mm_set1_ps(static_cast<float>(GRID_CELLS))));
}

// The cells of lanes 0 .. groups * 4 - 1 and their events: a lane whose cell
// differs from the lane before it (lane 0: from previous), or whose squared
// speed reaches crashThreshold (only when Crash: else no lane is fast, and
// the squared speeds were not computed).
template <bool Crash>
inline uint32_t CellsAndEvents(SampleBatch& b, int groups, CellIndex previous,
                               float crashThreshold) {
    const __m128 threshold = _mm_set1_ps(crashThreshold);
    uint32_t fast = 0;
    __m128i lastX = _mm_cvtsi32_si128(previous.cx);
    __m128i lastY = _mm_cvtsi32_si128(previous.cy);
    uint32_t events = 0;
    for (int g = 0; g < groups; ++g) {
        const int j = g * 4;
        const __m128i cx = CellsOf4(_mm_loadu_ps(b.x + j), WORLD_MAX_X);
        const __m128i cy = CellsOf4(_mm_loadu_ps(b.y + j), WORLD_MAX_Y);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b.cx + j), cx);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b.cy + j), cy);
        // Each lane's predecessor: the lanes moved up by one, the previous
        // group's last lane in front.
        const __m128i beforeX = _mm_or_si128(_mm_slli_si128(cx, 4), lastX);
        const __m128i beforeY = _mm_or_si128(_mm_slli_si128(cy, 4), lastY);
        const __m128i same =
            _mm_and_si128(_mm_cmpeq_epi32(cx, beforeX), _mm_cmpeq_epi32(cy, beforeY));
        const int sameLanes = _mm_movemask_ps(_mm_castsi128_ps(same));
        const int fastLanes =
            Crash ? _mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(b.speedSquared + j), threshold)) : 0;
        fast |= static_cast<uint32_t>(fastLanes) << j;
        events |= static_cast<uint32_t>((~sameLanes | fastLanes) & 0xF) << j;
        lastX = _mm_srli_si128(cx, 12);
        lastY = _mm_srli_si128(cy, 12);
    }
    b.fast = fast;
    return events;
}

// The lanes 0 .. count - 1 of a mask.
inline uint32_t LanesBelow(int count) { return count >= 32 ? ~0u : (1u << count) - 1u; }

// Each double lane rounded to float, kept both ways: the floats for the
// batch, the doubles (exactly those floats) for the next steps.
struct Rounded2 {
    __m128 asFloat;
    __m128d asDouble;
};

inline Rounded2 RoundToFloat2(__m128d v) {
    const __m128 f = _mm_cvtpd_ps(v);
    return {f, _mm_cvtps_pd(f)};
}

// Writes the low two floats only, with no alignment needed.
inline void Store2(float* to, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64*>(to), v); }

// The half-span increments of two lanes, as IncrementsAvx.
struct Increments2 {
    __m128d hx, hy;
};

template <bool Lean>
inline Increments2 IncrementsSse2(const PhaseSampler& s, const Rounded2& t) {
    if (Lean) {
        const __m128 hx = _mm_mul_ps(_mm_set1_ps(s.axHalf), t.asFloat);
        const __m128 hy = _mm_mul_ps(_mm_set1_ps(s.gyHalf), t.asFloat);
        return {_mm_cvtps_pd(hx), _mm_cvtps_pd(hy)};
    }
    const __m128d h = _mm_mul_pd(t.asDouble, _mm_set1_pd(0.5));
    return {RoundToFloat2(_mm_mul_pd(_mm_set1_pd(s.ax), h)).asDouble,
            RoundToFloat2(_mm_mul_pd(_mm_set1_pd(s.gy), h)).asDouble};
}

template <bool Lean, bool Crash>
void MotionSse2Of(const PhaseSampler& s, int64_t first, int lanes, SampleBatch& b) {
    const __m128d span = _mm_set1_pd(s.span);
    const __m128d samples = _mm_set1_pd(s.count);
    const __m128d x0 = _mm_set1_pd(s.x);
    const __m128d y0 = _mm_set1_pd(s.y);
    const __m128d vx0 = _mm_set1_pd(s.vx);
    const __m128d vy0 = _mm_set1_pd(s.vy);
    const __m128d two = _mm_set1_pd(2.0);
    // Sample indices below 2^32 are exact in double, and so are their sums.
    __m128d index = _mm_add_pd(_mm_set1_pd(static_cast<double>(first)), _mm_set_pd(1.0, 0.0));
    for (int j = 0; j < lanes; j += 2, index = _mm_add_pd(index, two)) {
        // t / 2 is exact, so multiplying by 0.5 is the same as dividing by 2.
        const Rounded2 t = RoundToFloat2(_mm_div_pd(_mm_mul_pd(index, span), samples));
        const Increments2 h = IncrementsSse2<Lean>(s, t);
        const __m128d vx = _mm_add_pd(vx0, h.hx);
        const __m128d vy = _mm_add_pd(vy0, h.hy);
        const Rounded2 fvx = RoundToFloat2(vx);
        const Rounded2 fvy = RoundToFloat2(vy);
        Store2(b.t + j, t.asFloat);
        Store2(b.x + j, _mm_cvtpd_ps(_mm_add_pd(x0, _mm_mul_pd(t.asDouble, vx))));
        Store2(b.y + j, _mm_cvtpd_ps(_mm_add_pd(y0, _mm_mul_pd(t.asDouble, vy))));
        Store2(b.vx + j, fvx.asFloat);
        Store2(b.vy + j, fvy.asFloat);
        if (Crash)
            Store2(b.speedSquared + j,
                   _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(fvx.asDouble, fvx.asDouble),
                                           _mm_mul_pd(fvy.asDouble, fvy.asDouble))));
    }
}

// A batch with SSE2 over a fixed number of groups of four lanes, two for a
// batch of up to eight samples (a short phase, or a phase's last batch),
// else four: the cell step then reads only lanes the motion step wrote, and
// a loop whose length follows the batch's count would be mispredicted at
// the end of most batches, which costs more than the lanes past count that
// this computes (they are dropped from the events and the fast lanes). The
// squared speeds are computed only when a lane may reach the crash
// threshold (Crash).
template <bool Lean, bool Crash, int Groups>
inline uint32_t BatchSse2Of(const PhaseSampler& s, int64_t first, int count, CellIndex previous,
                            float crashThreshold, SampleBatch& b) {
    MotionSse2Of<Lean, Crash>(s, first, Groups * 4, b);
    const uint32_t lanes = LanesBelow(count);
    const uint32_t events = CellsAndEvents<Crash>(b, Groups, previous, crashThreshold) & lanes;
    b.fast &= lanes;
    return events;
}

template <bool Lean, bool Crash>
uint32_t BatchSse2(const PhaseSampler& s, int64_t first, int count, CellIndex previous,
                   float crashThreshold, SampleBatch& b) {
    if (count <= SAMPLE_BATCH / 2)
        return BatchSse2Of<Lean, Crash, SAMPLE_BATCH / 8>(s, first, count, previous, crashThreshold,
                                                          b);
    return BatchSse2Of<Lean, Crash, SAMPLE_BATCH / 4>(s, first, count, previous, crashThreshold, b);
}
#endif

#if defined(AUTOPILOT_HAS_AVX_PATH)
// AVX only, not FMA: a fused multiply-add would round differently.
struct Rounded4 {
    __m128 asFloat;
    __m256d asDouble;
};

// Carries the same target attribute as its caller, since the AVX intrinsics need it and the rest
// of the file is built without it.
__attribute__((target("avx"))) inline Rounded4 RoundToFloat4(__m256d v) {
    const __m128 f = _mm256_cvtpd_ps(v);
    return {f, _mm256_cvtps_pd(f)};
}

// The half-span increments of four lanes, rounded to float: from the
// double form, or with exact halves (see PhaseSampler) as one float
// multiply each.
struct Increments4 {
    __m256d hx, hy;
};

template <bool Lean>
__attribute__((target("avx"))) inline Increments4 IncrementsAvx(const PhaseSampler& s,
                                                                const Rounded4& t) {
    if (Lean) {
        const __m128 hx = _mm_mul_ps(_mm_set1_ps(s.axHalf), t.asFloat);
        const __m128 hy = _mm_mul_ps(_mm_set1_ps(s.gyHalf), t.asFloat);
        return {_mm256_cvtps_pd(hx), _mm256_cvtps_pd(hy)};
    }
    const __m256d h = _mm256_mul_pd(t.asDouble, _mm256_set1_pd(0.5));
    return {RoundToFloat4(_mm256_mul_pd(_mm256_set1_pd(s.ax), h)).asDouble,
            RoundToFloat4(_mm256_mul_pd(_mm256_set1_pd(s.gy), h)).asDouble};
}

template <bool Lean, bool Crash>
__attribute__((target("avx"))) void MotionAvxOf(const PhaseSampler& s, int64_t first, int lanes,
                                                SampleBatch& b) {
    const __m256d span = _mm256_set1_pd(s.span);
    const __m256d samples = _mm256_set1_pd(s.count);
    const __m256d x0 = _mm256_set1_pd(s.x);
    const __m256d y0 = _mm256_set1_pd(s.y);
    const __m256d vx0 = _mm256_set1_pd(s.vx);
    const __m256d vy0 = _mm256_set1_pd(s.vy);
    const __m256d four = _mm256_set1_pd(4.0);
    // Sample indices below 2^32 are exact in double, and so are their sums.
    __m256d index = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(first)),
                                  _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
    for (int j = 0; j < lanes; j += 4, index = _mm256_add_pd(index, four)) {
        const Rounded4 t = RoundToFloat4(_mm256_div_pd(_mm256_mul_pd(index, span), samples));
        const Increments4 h = IncrementsAvx<Lean>(s, t);
        const __m256d vx = _mm256_add_pd(vx0, h.hx);
        const __m256d vy = _mm256_add_pd(vy0, h.hy);
        const Rounded4 fvx = RoundToFloat4(vx);
        const Rounded4 fvy = RoundToFloat4(vy);
        _mm_storeu_ps(b.t + j, t.asFloat);
        _mm_storeu_ps(b.x + j, _mm256_cvtpd_ps(_mm256_add_pd(x0, _mm256_mul_pd(t.asDouble, vx))));
        _mm_storeu_ps(b.y + j, _mm256_cvtpd_ps(_mm256_add_pd(y0, _mm256_mul_pd(t.asDouble, vy))));
        _mm_storeu_ps(b.vx + j, fvx.asFloat);
        _mm_storeu_ps(b.vy + j, fvy.asFloat);
        if (Crash)
            _mm_storeu_ps(b.speedSquared + j, _mm256_cvtpd_ps(_mm256_add_pd(
                                                  _mm256_mul_pd(fvx.asDouble, fvx.asDouble),
                                                  _mm256_mul_pd(fvy.asDouble, fvy.asDouble))));
    }
}

// A batch with AVX for the motion step, as BatchSse2Of.
template <bool Lean, bool Crash, int Groups>
__attribute__((target("avx"))) inline uint32_t BatchAvxOf(const PhaseSampler& s, int64_t first,
                                                          int count, CellIndex previous,
                                                          float crashThreshold, SampleBatch& b) {
    MotionAvxOf<Lean, Crash>(s, first, Groups * 4, b);
    const uint32_t lanes = LanesBelow(count);
    const uint32_t events = CellsAndEvents<Crash>(b, Groups, previous, crashThreshold) & lanes;
    b.fast &= lanes;
    return events;
}

template <bool Lean, bool Crash>
__attribute__((target("avx"))) uint32_t BatchAvx(const PhaseSampler& s, int64_t first, int count,
                                                 CellIndex previous, float crashThreshold,
                                                 SampleBatch& b) {
    if (count <= SAMPLE_BATCH / 2)
        return BatchAvxOf<Lean, Crash, SAMPLE_BATCH / 8>(s, first, count, previous, crashThreshold,
                                                         b);
    return BatchAvxOf<Lean, Crash, SAMPLE_BATCH / 4>(s, first, count, previous, crashThreshold, b);
}

bool ProcessorHasAvx() { return __builtin_cpu_supports("avx"); }
#endif

}  // namespace

SamplingKernel ResolveKernel(SamplingKernel requested) {
#if defined(AUTOPILOT_HAS_AVX_PATH)
    const bool avxAsked = requested == SamplingKernel::Best || requested == SamplingKernel::Avx;
    if (avxAsked && ProcessorHasAvx()) return SamplingKernel::Avx;
#endif
#if defined(__SSE2__)
    if (requested != SamplingKernel::Scalar) return SamplingKernel::Sse2;
#endif
    (void)requested;
    return SamplingKernel::Scalar;
}

BatchFunction SelectBatchFunction(SamplingKernel kernel, const PhaseSampler& sampler,
                                  float crashThreshold) {
    const bool crash = crashThreshold == crashThreshold;
    const bool lean = sampler.halvesExact;
    switch (ResolveKernel(kernel)) {
#if defined(AUTOPILOT_HAS_AVX_PATH)
        case SamplingKernel::Avx:
            if (lean) return crash ? BatchAvx<true, true> : BatchAvx<true, false>;
            return crash ? BatchAvx<false, true> : BatchAvx<false, false>;
#endif
#if defined(__SSE2__)
        case SamplingKernel::Sse2:
            if (lean) return crash ? BatchSse2<true, true> : BatchSse2<true, false>;
            return crash ? BatchSse2<false, true> : BatchSse2<false, false>;
#endif
        default:
            return ComputeScalar;
    }
}

uint32_t ComputeSamples(const PhaseSampler& sampler, int64_t first, int count, CellIndex previous,
                        float crashThreshold, SampleBatch& batch, SamplingKernel kernel) {
    LANDER_ASSERT(count >= 1 && count <= SAMPLE_BATCH);
    return SelectBatchFunction(kernel, sampler, crashThreshold)(sampler, first, count, previous,
                                                                crashThreshold, batch);
}

const char* SamplingKernelName(SamplingKernel requested) {
    switch (ResolveKernel(requested)) {
        case SamplingKernel::Avx:
            return "avx";
        case SamplingKernel::Sse2:
            return "sse2";
        default:
            return "scalar";
    }
}

}  // namespace autopilot
