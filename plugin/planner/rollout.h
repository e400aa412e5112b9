// Trajectory rollout: samples one phase of a manoeuvre on the cost field,
// draws it and folds what it meets into a TrajectoryScore.
#pragma once

#include <cstdint>

#include "common/types.h"
#include "overlay/overlay.h"
#include "planner/motion.h"
#include "planner/sample_batch.h"
#include "terrain/grid.h"

namespace autopilot {

constexpr float CRASH_SPEED = 10.0f;      ///< a sample this fast counts as a stop
constexpr double SAMPLES_PER_UNIT = 1.5;  ///< samples per world unit of path length
/// The smallest float whose rounded root is CRASH_SPEED or more: the rounded
/// root is monotone, so speed >= CRASH_SPEED exactly when the float sum of
/// the squared velocities is at least this (and a NaN sum is neither).
constexpr float CRASH_SPEED_SQUARED = 99.9999924f;  // 0x42C7FFFF

/// How the opt-in rules judge the samples of one planning step's rollouts,
/// fixed once per step from the lander's state (see StepSampleRules). The
/// default is the design's judgement.
struct SampleRules {
    /// A sample whose float sum of squared velocities is at least this stops
    /// (NaN: none does). The design's is the crash speed's square.
    float crashSquared = CRASH_SPEED_SQUARED;
    /// Own cell free: samples in ownCell are skipped (the lander's own cell
    /// reads blocked).
    bool skipOwnCell = false;
    CellIndex ownCell = {0, 0};
    /// Rock margin: a sample next to a blocked cell stops.
    bool rockMargin = false;
};

/// The sample rules of a planning step from the lander's state, on the grid
/// after this step's rays and wave step.
SampleRules StepSampleRules(const TerrainGrid& grid, WorldPoint aim, const LanderState& lander);

/// The squared distances from the cell corners to an aim point along each
/// axis, for every column and row, as the cost lookup of a cell that no
/// wave has reached forms them: the float difference, squared at double
/// precision (exactly: a float's square fits in a double). The planner keeps
/// them while the aim point stays; it moves only with the target.
struct AimDistances {
    uint32_t aimBits[2];
    bool filled;
    double xSquared[GRID_CELLS];
    double ySquared[GRID_CELLS];
};

/// The distances to aim, computed again only when aim differs (bit for bit)
/// from the one they hold.
const AimDistances& DistancesTo(AimDistances& distances, WorldPoint aim);

/// What every rollout of one planning step reads: the grid and the aim point
/// of the cost lookup and the overlay it draws through, plus the number of
/// samples taken (only counted, never read by the planner: the benchmark
/// reports samples per planning step from it).
struct SearchContext {
    const TerrainGrid& grid;
    WorldPoint aim;
    const Overlay& overlay;
    uint64_t samplesTaken;
    /// How the samples are computed; every kernel gives the same bits.
    SamplingKernel kernel = SamplingKernel::Best;
    /// The planner's accelerations by attitude (null: computed every time).
    AccelerationCache* accelerations = nullptr;
    /// The opt-in rules' judgement of the samples (the design's by default).
    SampleRules rules = {};
    /// The corners' squared distances to aim (null: computed every time).
    const AimDistances* distances = nullptr;
};

/// A start known to stop a phase at its first sample: the sample the last
/// rollout of a chain stopped at. A phase that starts from it, bit for bit,
/// stops at once on the grid the stop was found on, and its samples need
/// not be computed. When the stop was found while drawing, a line callback
/// may have changed the grid since, and the first sample is judged again.
/// The chain's owner keeps one per chain of phases (see EvaluateManoeuvre);
/// a fresh one knows no stop.
struct StoppingStart {
    LanderState sample = {};
    bool known = false;
    /// A line callback ran after the stop was found.
    bool callbacksSince = false;
};

/// Simulates one phase from state for span (thrust held), drawing each
/// segment in color and reporting sample times at timeOffset + t. Stops at the first sample on a
/// negative ProbeCost or at CRASH_SPEED. The state is advanced to the last sample. A path length
/// that is not finite, or too long to count its samples in 32 bits, takes no sample and changes
/// nothing.
void RollOutTrajectory(SearchContext& context, ColorWord color, LanderState& state,
                       TrajectoryScore& score, bool thrust, float span, float timeOffset);

/// The same rollout with the phase's accelerations given, for callers that
/// fly several phases at one attitude (ThrustAcceleration of the state's
/// angle and thrust flag gives identical results), as one link of a chain:
/// a start equal to stoppingStart stops at once, and stoppingStart becomes
/// this phase's stop when it stopped (else it knows none).
void RollOutPhase(SearchContext& context, ColorWord color, LanderState& state,
                  TrajectoryScore& score, PhaseAcceleration accel, float span, float timeOffset,
                  StoppingStart& stoppingStart);

}  // namespace autopilot
