#include "planner/rollout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/rounding.h"
#include "common/rules.h"
#include "lander_assert.h"
#include "planner/motion.h"
#include "planner/sample_batch.h"
#include "terrain/cell_tables.h"

// The steps of a phase are functions of their own for reading, but each
// has one caller and runs once or more per phase: a call per step costs a
// measurable share of a planning step, so they are kept in the caller's body.
#if defined(__GNUC__)
#define AUTOPILOT_STEP_INLINE __attribute__((always_inline)) inline
#else
#define AUTOPILOT_STEP_INLINE inline
#endif

namespace autopilot {

namespace {

// The float sum of the squared coordinate steps between two states: what
// Distance takes the root of.
float SquaredDistance(const LanderState& from, const LanderState& to) {
    const float dx = ToFloat(static_cast<double>(to.x) - from.x);
    const float dy = ToFloat(static_cast<double>(to.y) - from.y);
    return ToFloat(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
}

// Length of the step between two states, written out (the sum of squares
// at double precision, rounded once, then the root) so that no call is made.
float Distance(const LanderState& from, const LanderState& to) {
    return ToFloat(std::sqrt(static_cast<double>(SquaredDistance(from, to))));
}

// True when both legs' squared lengths are below 2^40: each length is then
// at most 2^20, the path length finite and 1.5 times it far below 2^31 - 1,
// so the phase takes samples (a NaN fails the comparison).
constexpr float SHORT_LEG_SQUARED = 1099511627776.0f;  // 2^40
bool PathIsShort(const LanderState& start, const LanderState& apex, const LanderState& end) {
    return SquaredDistance(start, apex) < SHORT_LEG_SQUARED &&
           SquaredDistance(apex, end) < SHORT_LEG_SQUARED;
}

float SpeedSquared(float vx, float vy) {
    return ToFloat(static_cast<double>(vx) * vx + static_cast<double>(vy) * vy);
}

// Within a phase each velocity component is a monotone function of the
// sample time, and the sample times run from 0 to the span, so no sample is
// faster in either component than the start or the end. When even the
// larger of each stays below the crash speed, no sample can reach it. A NaN
// at the end (a NaN start carries into it) makes the comparison false, and
// every sample is then tested.
// The larger magnitude (the second one when either is NaN), chosen without
// a branch: which end of a phase is faster follows no pattern.
float LargerMagnitude(float a, float b) {
    const float magnitudeA = std::fabs(a);
    const float magnitudeB = std::fabs(b);
    return magnitudeA > magnitudeB ? magnitudeA : magnitudeB;
}

bool PhaseStaysBelowCrashSpeed(const LanderState& start, const LanderState& end,
                               float crashSquared) {
    // The squares depend only on the magnitudes.
    return SpeedSquared(LargerMagnitude(start.vx, end.vx), LargerMagnitude(start.vy, end.vy)) <
           crashSquared;
}

float ManoeuvreTime(float t, float timeOffset) {
    return ToFloat(static_cast<double>(t) + timeOffset);
}

// The cost of an observed cell that no wave has reached is its stamp with
// the distance term D (the rounded root of the float sum of the squared
// corner-to-aim distances, truncated, low 16 bits), at least
// UNREACHED_FLOOR. D matters only where it could lower the score's best, so
// the root is skipped when the sum alone shows that it cannot: for a sum
// below 2^30 (no bits of D lost) and B = best - UNREACHED_FLOOR, sum >= B^2
// means the root, its rounding and its truncation are all at least B.
constexpr ProbeCost UNREACHED_FLOOR = UNREACHED_STAMP << STAMP_SHIFT;
constexpr float NO_LOST_BITS_SUM = 1073741824.0f;  // 2^30

// The float sum of the squared corner-to-aim distances of cell (cx, cy).
float SquaredCornerDistance(const SearchContext& context, int32_t cx, int32_t cy) {
    if (context.distances != nullptr)
        return ToFloat(context.distances->xSquared[cx] + context.distances->ySquared[cy]);
    const float dx = ToFloat(static_cast<double>(X_CELLS.corner[cx]) - context.aim.x);
    const float dy = ToFloat(static_cast<double>(Y_CELLS.corner[cy]) - context.aim.y);
    return ToFloat(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
}

bool UnreachedCellLowersBest(const SearchContext& context, int32_t cx, int32_t cy, ProbeCost best,
                             ProbeCost& cost) {
    if (best <= UNREACHED_FLOOR) return false;
    const float sum = SquaredCornerDistance(context, cx, cy);
    if (best <= (UNREACHED_FLOOR | COST_MASK) && sum < NO_LOST_BITS_SUM) {
        const double bound = static_cast<double>(best - UNREACHED_FLOOR);
        if (static_cast<double>(sum) >= bound * bound) return false;
    }
    // The float root: the double root rounded to float is the correctly
    // rounded float root (53 >= 2 * 24 + 2 bits), and the float form is the
    // shorter wait on the way to the next event's comparison.
    const float root = std::sqrt(sum);
    cost = UNREACHED_FLOOR | (static_cast<uint32_t>(TruncateToInt32(root)) & COST_MASK);
    return cost < best;
}

// Rock margin: one of the 8 cells around (cx, cy), a cell inside the grid,
// is blocked; cells outside the grid read as blocked.
bool NextToRock(const CellWord* cells, int32_t cx, int32_t cy) {
    if (cx == 0 || cy == 0 || cx == GRID_CELLS - 1 || cy == GRID_CELLS - 1) return true;
    const CellWord* below = cells + (cy - 1) * GRID_CELLS + cx;
    const CellWord* row = below + GRID_CELLS;
    const CellWord* above = row + GRID_CELLS;
    return (below[-1] == CELL_BLOCKED) | (below[0] == CELL_BLOCKED) | (below[1] == CELL_BLOCKED) |
           (row[-1] == CELL_BLOCKED) | (row[1] == CELL_BLOCKED) | (above[-1] == CELL_BLOCKED) |
           (above[0] == CELL_BLOCKED) | (above[1] == CELL_BLOCKED);
}

// Folds the event sample j of a batch into the score, as the lookup at its
// position would; true when it stops the rollout (crash speed, outside the
// grid, blocked or unobserved: every negative cost; with the rock margin,
// next to a blocked cell). A sample in the lander's own cell, when that is
// skipped, is neither, so that test comes before the batch's fast mask.
bool SampleStops(const SampleBatch& batch, int j, const CellWord* cells,
                 const SearchContext& context, float timeOffset, TrajectoryScore& score) {
    LANDER_ASSERT(j >= 0 && j < SAMPLE_BATCH);
    const int32_t cx = batch.cx[j];
    const int32_t cy = batch.cy[j];
    if (rules::OWN_CELL_FREE && context.rules.skipOwnCell && cx == context.rules.ownCell.cx &&
        cy == context.rules.ownCell.cy)
        return false;
    if (((batch.fast >> j) & 1u) != 0) return true;
    // Outside the grid (or without one) every point reads blocked.
    if (cx < 0 || cy < 0 || cx >= GRID_CELLS || cy >= GRID_CELLS || cells == nullptr) return true;
    const CellWord word = cells[cy * GRID_CELLS + cx];
    // Blocked, or unobserved (the lookup keeps bit 31): negative either way.
    if ((word & UNOBSERVED_BIT) != 0) return true;
    if (rules::ROCK_MARGIN && context.rules.rockMargin && NextToRock(cells, cx, cy)) return true;
    ProbeCost cost = word;
    if ((word & STAMP_MASK) == UNREACHED_FLOOR) {
        if (!UnreachedCellLowersBest(context, cx, cy, score.bestCost, cost)) return false;
    } else if (!(cost < score.bestCost)) {
        return false;
    }
    score.bestCost = cost;
    score.bestTime = ManoeuvreTime(batch.t[j], timeOffset);
    return false;
}

bool SameBits(float a, float b) {
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// True when start is, bit for bit, the finite sample of a known stop. A
// thrust phase that stopped is followed by its coast from the stopping
// sample, a third of all phases.
bool StartsAtStop(const StoppingStart& stop, const LanderState& start) {
    if (!stop.known) return false;
    const LanderState& at = stop.sample;
    return SameBits(start.x, at.x) && SameBits(start.y, at.y) && SameBits(start.vx, at.vx) &&
           SameBits(start.vy, at.vy) && std::isfinite(start.x) && std::isfinite(start.y) &&
           std::isfinite(start.vx) && std::isfinite(start.vy);
}

// How the sampling of a phase ended: the last sample taken (the state the
// phase leaves), how many samples were taken, and whether it stopped there.
struct PhaseEnd {
    LanderState last;
    int64_t taken;
    bool stopped;
};

// The first sample of a phase, as a batch lane computes it: its time is
// 0 * span / N, and dividing a zero by any count N >= 1 leaves it as it is,
// sign and all.
LanderState FirstSampleOf(const LanderState& start, PhaseAcceleration accel, float span, float& t) {
    t = ToFloat(0.0 * static_cast<double>(span));
    const double half = static_cast<double>(t) / 2.0;
    const double vx = static_cast<double>(start.vx) + ToFloat(accel.ax * half);
    const double vy = static_cast<double>(start.vy) + ToFloat(accel.gy * half);
    return {ToFloat(start.x + t * vx), ToFloat(start.y + t * vy), ToFloat(vx), ToFloat(vy),
            start.angle};
}

// The first sample of a phase from a stopping sample, which stops it. With
// finite accelerations (a finite path length implies them) and a finite
// start, the first sample (t = +-0) lies where the start does, up to the
// sign of a zero: in the same cell, at the same squared speed. The stop was
// a negative cost there, on the same grid (when no callback ran since), or
// a squared speed at the crash threshold, which the phase's speed bound
// then cannot clear. Either way sample 0 stops, before it could change the
// best cost; only its time and state are computed.
PhaseEnd StopAtFirstSample(const LanderState& start, PhaseAcceleration accel, float span,
                           float timeOffset, TrajectoryScore& score) {
    float t;
    const LanderState sample = FirstSampleOf(start, accel, span, t);
    score.stopTime = ManoeuvreTime(t, timeOffset);
    return {sample, 1, true};
}

// The apex and the end of a phase. Its path length is measured over the
// apex, so that a rising and falling path is sampled by its whole length
// rather than by its chord.
struct PhasePath {
    LanderState apex;
    LanderState end;
};

PhasePath PathOf(const LanderState& start, PhaseAcceleration accel, float span) {
    float apexTime = ToFloat(start.vy / GRAVITY);
    if (apexTime < 0.0f) apexTime = 0.0f;
    return {AdvanceWithAcceleration(start, accel, span < apexTime ? span : apexTime),
            AdvanceWithAcceleration(start, accel, span)};
}

// The phase's N = 1 + floor(1.5 L), or 0 when L is not finite or N would not
// fit in int32 (the phase then takes no sample). floor(v) < 2^31 - 1 exactly
// when v < 2^31 - 1, and for v >= 0 the truncation is the floor. N and the
// sample index are converted to double through int32: 64-bit conversions
// would go through the x87 unit in the 32-bit Windows build.
int32_t SampleCountOf(const LanderState& start, const PhasePath& path) {
    const double pathLength =
        static_cast<double>(Distance(start, path.apex)) + Distance(path.apex, path.end);
    if (!std::isfinite(pathLength)) return 0;
    const double scaledLength = SAMPLES_PER_UNIT * pathLength;
    if (!(scaledLength < 2147483647.0)) return 0;
    return 1 + static_cast<int32_t>(scaledLength);
}

// The first event sample of a batch that stops the rollout, or -1; the
// events before it are folded into the score.
int FirstStopIn(const SampleBatch& batch, uint32_t events, const SearchContext& context,
                float timeOffset, TrajectoryScore& score) {
    // Read anew for every batch: a line callback of the batch before may
    // have re-entered the plug-in and released or replaced the grid.
    const CellWord* cells = context.grid.cells;
    for (; events != 0; events &= events - 1) {
        const int j = __builtin_ctz(events);
        if (SampleStops(batch, j, cells, context, timeOffset, score)) return j;
    }
    return -1;
}

// The segments from `from` to each of the batch's first `taken` samples.
void DrawSegments(const Overlay& overlay, ColorWord color, const LanderState& from,
                  const SampleBatch& batch, int taken) {
    float fromX = from.x, fromY = from.y;
    for (int j = 0; j < taken; ++j) {
        OverlayLine(overlay, fromX, fromY, batch.x[j], batch.y[j], color);
        fromX = batch.x[j];
        fromY = batch.y[j];
    }
}

float RootOf(float sum) { return ToFloat(std::sqrt(static_cast<double>(sum))); }

// The smallest float sum of squares whose rounded root is above `speed`, a
// finite speed: the rounded root is monotone, so a sample is faster than
// `speed` exactly when its sum is at least this. Infinite when only an
// infinite sum is.
float SquaredSpeedAbove(float speed) {
    const float floor = std::nextafter(speed, std::numeric_limits<float>::infinity());
    float sum = ToFloat(static_cast<double>(floor) * floor);
    // The product's rounding is within a few floats of the answer either way.
    while (sum > 0.0f && RootOf(std::nextafter(sum, 0.0f)) >= floor)
        sum = std::nextafter(sum, 0.0f);
    while (RootOf(sum) < floor) sum = std::nextafter(sum, std::numeric_limits<float>::infinity());
    return sum;
}

// Faster than now: at or above the crash speed and faster than the lander
// is now. Below the crash speed now, the design's threshold; a NaN or
// infinite speed now makes no sample faster (NaN threshold).
float CrashSquaredFrom(float vx, float vy) {
    const float now = RootOf(SpeedSquared(vx, vy));
    if (now < CRASH_SPEED) return CRASH_SPEED_SQUARED;
    if (!std::isfinite(now)) return std::numeric_limits<float>::quiet_NaN();
    return SquaredSpeedAbove(now);
}

// Rock margin: one of the 8 cells around (cx, cy) reads exactly blocked
// (outside the grid, or without one, every cell does).
bool CellNextToRock(const TerrainGrid& grid, CellIndex cell) {
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            if ((dx != 0 || dy != 0) && CellAt(grid, cell.cx + dx, cell.cy + dy) == CELL_BLOCKED)
                return true;
    return false;
}

// One phase of a chain: its start, accelerations, span and time offset, and
// the colour it is drawn in.
struct Phase {
    LanderState start;
    PhaseAcceleration accel;
    float span;
    float timeOffset;
    ColorWord color;
};

// The squared speed at which the phase's samples stop: NaN (none) when its
// speed bound shows that none can reach it.
float CrashThresholdOf(const SearchContext& context, const LanderState& start,
                       const LanderState& end) {
    const float crashSquared = context.rules.crashSquared;
    return PhaseStaysBelowCrashSpeed(start, end, crashSquared)
               ? std::numeric_limits<float>::quiet_NaN()
               : crashSquared;
}

// True when the first sample of a phase from a stopping sample stops on the
// grid as it is now, judged as a batch lane is (on a copy of the score: a
// sample that does not stop may lower the best). A line callback may have
// changed the grid since the stop was found; unless it did under the
// stopping sample, the first sample stops.
bool FirstSampleStopsNow(const SearchContext& context, const Phase& phase, const LanderState& end,
                         TrajectoryScore score) {
    SampleBatch lane;
    const LanderState first = FirstSampleOf(phase.start, phase.accel, phase.span, lane.t[0]);
    lane.x[0] = first.x;
    lane.y[0] = first.y;
    lane.cx[0] = cell_tables::AxisToCell(first.x, WORLD_MAX_X);
    lane.cy[0] = cell_tables::AxisToCell(first.y, WORLD_MAX_Y);
    lane.fast = SpeedSquared(first.vx, first.vy) >= CrashThresholdOf(context, phase.start, end);
    return SampleStops(lane, 0, context.grid.cells, context, phase.timeOffset, score);
}

// Samples 0 .. sampleCount of a phase batch by batch, folding each into the
// score and drawing it, up to the first that stops (whose time becomes the
// stop time). end is the phase's last sample.
AUTOPILOT_STEP_INLINE PhaseEnd SamplePhase(SearchContext& context, const Phase& phase,
                                           const LanderState& end, int32_t sampleCount,
                                           TrajectoryScore& score) {
    const bool drawing = context.overlay.line != nullptr;
    const float crashThreshold = CrashThresholdOf(context, phase.start, end);
    const PhaseSampler sampler = MakeSampler(phase.start, phase.accel, phase.span, sampleCount);
    const BatchFunction computeBatch = SelectBatchFunction(context.kernel, sampler, crashThreshold);

    // Every point of a cell has the same cost and the autopilot does not
    // change the grid during the search, so a sample in the cell of the
    // sample before it needs neither lookup nor comparison: only the first
    // sample, cell entries and samples at the crash speed are events.
    CellIndex previousCell = {0, 0};
    LanderState previous = phase.start;
    SampleBatch batch;
    // 64-bit: the batches of a phase with N = INT32_MAX run past it.
    const int64_t lastSample = sampleCount;
    int count = 0;
    for (int64_t first = 0; first <= lastSample; first += count) {
        // Every batch a whole one, the first included: the phases that stop
        // at their first sample mostly start at a known stop and take no
        // batch, and a half first batch cost most sampled phases a second.
        const int64_t left = lastSample - first + 1;
        const int64_t limit = SAMPLE_BATCH;
        count = static_cast<int>(std::min(left, limit));
        LANDER_ASSERT(count >= 1 && count <= SAMPLE_BATCH);
        // The whole batch is computed before anything of it is drawn.
        uint32_t events = computeBatch(sampler, first, count, previousCell, crashThreshold, batch);
        if (first == 0) events |= 1u;
        previousCell = {batch.cx[count - 1], batch.cy[count - 1]};
        const int stopAt = FirstStopIn(batch, events, context, phase.timeOffset, score);
        const int taken = stopAt < 0 ? count : stopAt + 1;
        // The segment to a stopping sample is drawn too.
        if (drawing) DrawSegments(context.overlay, phase.color, previous, batch, taken);
        const int last = taken - 1;
        previous = {batch.x[last], batch.y[last], batch.vx[last], batch.vy[last],
                    phase.start.angle};
        if (stopAt >= 0) {
            score.stopTime = ManoeuvreTime(batch.t[stopAt], phase.timeOffset);
            return {previous, first + taken, true};
        }
    }
    return {previous, lastSample + 1, false};
}

}  // namespace

const AimDistances& DistancesTo(AimDistances& distances, WorldPoint aim) {
    uint32_t bits[2];
    std::memcpy(&bits[0], &aim.x, sizeof bits[0]);
    std::memcpy(&bits[1], &aim.y, sizeof bits[1]);
    if (distances.filled && bits[0] == distances.aimBits[0] && bits[1] == distances.aimBits[1])
        return distances;
    for (int32_t c = 0; c < GRID_CELLS; ++c) {
        const float dx = ToFloat(static_cast<double>(X_CELLS.corner[c]) - aim.x);
        const float dy = ToFloat(static_cast<double>(Y_CELLS.corner[c]) - aim.y);
        distances.xSquared[c] = static_cast<double>(dx) * dx;
        distances.ySquared[c] = static_cast<double>(dy) * dy;
    }
    distances.aimBits[0] = bits[0];
    distances.aimBits[1] = bits[1];
    distances.filled = true;
    return distances;
}

SampleRules StepSampleRules(const TerrainGrid& grid, WorldPoint aim, const LanderState& lander) {
    SampleRules sampleRules;
    if (rules::FASTER_THAN_NOW) sampleRules.crashSquared = CrashSquaredFrom(lander.vx, lander.vy);
    if (!rules::OWN_CELL_FREE && !rules::ROCK_MARGIN) return sampleRules;
    const CellIndex own = WorldToCell(lander.x, lander.y);
    const bool ownBlocked = LookupCost(grid, aim, lander.x, lander.y) == CELL_BLOCKED;
    if (rules::OWN_CELL_FREE && ownBlocked) {
        sampleRules.skipOwnCell = true;
        sampleRules.ownCell = own;
    }
    const bool ownNear = !GridExists(grid) || ownBlocked || CellNextToRock(grid, own);
    if (rules::ROCK_MARGIN) sampleRules.rockMargin = !ownNear;
    return sampleRules;
}

void RollOutTrajectory(SearchContext& context, ColorWord color, LanderState& state,
                       TrajectoryScore& score, bool thrust, float span, float timeOffset) {
    // The attitude and thrust are fixed over the phase, so its accelerations
    // (and their sine and cosine) are the same at every sample.
    StoppingStart noStop;
    RollOutPhase(context, color, state, score,
                 CachedThrustAcceleration(context.accelerations, state.angle, thrust), span,
                 timeOffset, noStop);
}

void RollOutPhase(SearchContext& context, ColorWord color, LanderState& state,
                  TrajectoryScore& score, PhaseAcceleration accel, float span, float timeOffset,
                  StoppingStart& stoppingStart) {
    const Phase phase = {state, accel, span, timeOffset, color};
    const bool drawing = context.overlay.line != nullptr;
    const bool resumesAtStop = StartsAtStop(stoppingStart, phase.start);
    const bool callbacksSinceStop = stoppingStart.callbacksSince;
    stoppingStart.known = false;

    const PhasePath path = PathOf(phase.start, accel, span);
    // From a stopping start it only matters that the phase takes samples,
    // which two short legs show without their roots.
    int32_t sampleCount = 0;
    if (!resumesAtStop || !PathIsShort(phase.start, path.apex, path.end)) {
        sampleCount = SampleCountOf(phase.start, path);
        if (sampleCount == 0) return;
    }
    PhaseEnd end;
    if (resumesAtStop &&
        (!callbacksSinceStop || FirstSampleStopsNow(context, phase, path.end, score))) {
        end = StopAtFirstSample(phase.start, accel, span, timeOffset, score);
        if (drawing)
            OverlayLine(context.overlay, phase.start.x, phase.start.y, end.last.x, end.last.y,
                        color);
    } else {
        // Two short legs take samples.
        if (sampleCount == 0) sampleCount = SampleCountOf(phase.start, path);
        end = SamplePhase(context, phase, path.end, sampleCount, score);
    }
    context.samplesTaken += static_cast<uint64_t>(end.taken);
    state = end.last;
    if (end.stopped) stoppingStart = {end.last, true, drawing};
}

}  // namespace autopilot
