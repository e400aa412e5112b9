#include "planner/rollout.h"

#include <cmath>

#include "common/rounding.h"
#include "planner/motion.h"
#include "planner/sample_batch.h"
#include "terrain/cell_tables.h"

namespace autopilot {

namespace {

// The smallest float whose rounded root is CRASH_SPEED or more: the rounded
// root is monotone, so speed >= CRASH_SPEED exactly when the float sum of
// the squared velocities is at least this (and a NaN sum is neither).
constexpr float CRASH_SPEED_SQUARED = 99.9999924f;  // 0x42C7FFFF

float Distance(const LanderState& from, const LanderState& to) {
    return Length(ToFloat(static_cast<double>(to.x) - from.x),
                  ToFloat(static_cast<double>(to.y) - from.y));
}

float SpeedSquared(float vx, float vy) {
    return ToFloat(static_cast<double>(vx) * vx + static_cast<double>(vy) * vy);
}

// Within a phase each velocity component is a monotone function of the
// sample time, and the sample times run from 0 to the span, so no sample is
// faster in either component than the start or the end. When even the
// larger of each stays below the crash speed, no sample can reach it. A NaN
// anywhere makes the comparison false, and every sample is then tested.
bool PhaseStaysBelowCrashSpeed(const LanderState& start, const LanderState& end) {
    const float vx = std::fabs(start.vx) > std::fabs(end.vx) ? start.vx : end.vx;
    const float vy = std::fabs(start.vy) > std::fabs(end.vy) ? start.vy : end.vy;
    return SpeedSquared(vx, vy) < CRASH_SPEED_SQUARED;
}

float ManoeuvreTime(float t, float timeOffset) {
    return ToFloat(static_cast<double>(t) + timeOffset);
}

}  // namespace

void RollOutTrajectory(SearchContext& context, ColorWord color, LanderState& state,
                       TrajectoryScore& score, bool thrust, float span, float timeOffset) {
    // The attitude and thrust are fixed over the phase, so its accelerations
    // (and their sine and cosine) are the same at every sample.
    RollOutPhase(context, color, state, score, ThrustAcceleration(state.angle, thrust), span,
                 timeOffset);
}

void RollOutPhase(SearchContext& context, ColorWord color, LanderState& state,
                  TrajectoryScore& score, PhaseAcceleration accel, float span, float timeOffset) {
    const LanderState start = state;

    // Path length over the apex, so that a rising and falling path is
    // sampled by its whole length rather than by its chord.
    float apexTime = ToFloat(start.vy / GRAVITY);
    if (apexTime < 0.0f) apexTime = 0.0f;
    const LanderState apex =
        AdvanceWithAcceleration(start, accel, span < apexTime ? span : apexTime);
    const LanderState end = AdvanceWithAcceleration(start, accel, span);
    const double pathLength = static_cast<double>(Distance(start, apex)) + Distance(apex, end);
    if (!std::isfinite(pathLength)) return;
    const double extraSamples = std::floor(SAMPLES_PER_UNIT * pathLength);
    // N = 1 + extraSamples must fit in int32. N and the sample index are
    // converted to double through int32: 64-bit conversions would go through
    // the x87 unit in the 32-bit Windows build.
    if (!(extraSamples < 2147483647.0)) return;
    const int32_t sampleCount = 1 + static_cast<int32_t>(extraSamples);

    // No callback runs during the search except the line callback, so with
    // none set now none can be set before the phase ends.
    const bool drawing = context.overlay.line != nullptr;
    const bool mayCrash = !PhaseStaysBelowCrashSpeed(start, end);
    const CellWord* cells = context.grid.cells;
    const PhaseSampler sampler = MakeSampler(start, accel, span, sampleCount);

    // The cell of the last looked-up sample, as the world box it covers
    // (empty at first, so that the first sample is looked up). Every point
    // of a cell has the same cost and the grid does not change during the
    // search, so a sample in that box needs neither lookup nor comparison.
    float cellLowX = 1.0f, cellHighX = 0.0f, cellLowY = 1.0f, cellHighY = 0.0f;
    LanderState previous = start;
    SampleBatch batch;
    // 64-bit: the batches of a phase with N = INT32_MAX run past it.
    const int64_t lastSample = sampleCount;
    for (int64_t first = 0; first <= lastSample; first += SAMPLE_BATCH) {
        // The whole batch is computed before anything of it is drawn.
        ComputeSamples(sampler, first, batch, context.path);
        const int64_t left = lastSample - first + 1;
        const int count = left < SAMPLE_BATCH ? static_cast<int>(left) : SAMPLE_BATCH;
        for (int j = 0; j < count; ++j) {
            const LanderState sample = {batch.x[j], batch.y[j], batch.vx[j], batch.vy[j],
                                        start.angle};
            // The segment to a stopping sample is drawn too.
            if (drawing)
                OverlayLine(context.overlay, previous.x, previous.y, sample.x, sample.y, color);
            previous = sample;
            bool stops = mayCrash && batch.speedSquared[j] >= CRASH_SPEED_SQUARED;
            if (!stops && !(sample.x >= cellLowX && sample.x < cellHighX &&
                            sample.y >= cellLowY && sample.y < cellHighY)) {
                const int32_t cx = AxisCell(X_CELLS, sample.x);
                const int32_t cy = AxisCell(Y_CELLS, sample.y);
                // Outside the grid (or without one) every point reads blocked.
                if (cx < 0 || cy < 0 || cells == nullptr) {
                    stops = true;
                } else {
                    const ProbeCost cost = ProbeCell(cells, context.aim, cx, cy);
                    if (static_cast<int32_t>(cost) < 0) {
                        stops = true;
                    } else {
                        cellLowX = X_CELLS.lowest[cx];
                        cellHighX = X_CELLS.lowest[cx + 1];
                        cellLowY = Y_CELLS.lowest[cy];
                        cellHighY = Y_CELLS.lowest[cy + 1];
                        if (cost < score.bestCost) {
                            score.bestCost = cost;
                            score.bestTime = ManoeuvreTime(batch.t[j], timeOffset);
                        }
                    }
                }
            }
            if (stops) {
                score.stopTime = ManoeuvreTime(batch.t[j], timeOffset);
                context.samplesTaken += static_cast<uint64_t>(first + j + 1);
                state = previous;
                return;
            }
        }
    }
    context.samplesTaken += static_cast<uint64_t>(lastSample + 1);
    state = previous;
}

}  // namespace autopilot
