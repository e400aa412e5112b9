#include "planner/rollout.h"

#include <cmath>

#include "common/rounding.h"
#include "planner/motion.h"

namespace autopilot {

namespace {

// Below this squared speed the rounded root is certainly below CRASH_SPEED
// (sqrt(99) < 9.95), so the root need not be taken at all.
constexpr float SLOW_SPEED_SQUARED = 99.0f;

float Distance(const LanderState& from, const LanderState& to) {
    return Length(ToFloat(static_cast<double>(to.x) - from.x),
                  ToFloat(static_cast<double>(to.y) - from.y));
}

bool ReachesCrashSpeed(const LanderState& sample) {
    const double squared =
        static_cast<double>(sample.vx) * sample.vx + static_cast<double>(sample.vy) * sample.vy;
    const float roundedSquared = ToFloat(squared);
    if (!(roundedSquared >= SLOW_SPEED_SQUARED)) return false;  // slow, or not a number
    return RoundedSqrt(roundedSquared) >= CRASH_SPEED;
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

    // Consecutive samples are closer than a cell, and every point of a cell
    // has the same cost while the grid stays as it is during the search, so
    // the lookup is only repeated when a sample enters another cell.
    CellIndex lastCell = {INT32_MIN, INT32_MIN};
    ProbeCost lastCost = CELL_BLOCKED;
    LanderState previous = start;
    // 64-bit, so that counting past a sampleCount of INT32_MAX cannot overflow;
    // inside the loop it is at most sampleCount and fits in int32.
    int64_t i = 0;
    for (; i <= sampleCount; ++i) {
        // Every sample is closed-form from the phase start, so no error builds up.
        const float t = ToFloat(static_cast<double>(static_cast<int32_t>(i)) * span /
                                static_cast<double>(sampleCount));
        const LanderState sample = AdvanceWithAcceleration(start, accel, t);
        // The segment to a stopping sample is drawn too.
        OverlayLine(context.overlay, previous.x, previous.y, sample.x, sample.y, color);
        const float manoeuvreTime = ToFloat(static_cast<double>(t) + timeOffset);
        previous = sample;
        ProbeCost cost = CELL_BLOCKED;
        if (!ReachesCrashSpeed(sample)) {
            const CellIndex cell = WorldToCell(sample.x, sample.y);
            if (cell.cx != lastCell.cx || cell.cy != lastCell.cy) {
                lastCell = cell;
                lastCost = LookupCost(context.grid, context.aim, sample.x, sample.y);
            }
            cost = lastCost;
        }
        if (static_cast<int32_t>(cost) < 0) {
            score.stopTime = manoeuvreTime;
            ++i;
            break;
        }
        if (cost < score.bestCost) {
            score.bestCost = cost;
            score.bestTime = manoeuvreTime;
        }
    }
    context.samplesTaken += static_cast<uint64_t>(i);
    state = previous;
}

}  // namespace autopilot
