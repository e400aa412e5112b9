// Control selection: searches the 28 candidate manoeuvres and writes the
// first controls of the best.
#pragma once

#include <cstdint>

#include "common/types.h"
#include "overlay/overlay.h"
#include "planner/motion.h"
#include "planner/rollout.h"
#include "planner/sample_batch.h"
#include "terrain/grid.h"

namespace autopilot {

constexpr int CANDIDATE_COUNT = 14;
constexpr uint32_t CHOSEN_TRAJECTORY_COLOR = 0xffff0000u;
/// Colour of the first candidate; the search ramps its red channel per candidate.
constexpr uint32_t SEARCH_TRAJECTORY_COLOR = 0xff00ff00u;

namespace candidate_table {

/// Fractions of a quarter turn, dense near upright where fine corrections matter.
constexpr float FRACTIONS[CANDIDATE_COUNT] = {
    -1.0f, -0.7f, -0.5f, -0.3f, -0.2f, -0.1f, -0.03f, 0.03f, 0.1f, 0.2f, 0.3f, 0.5f, 0.7f, 1.0f,
};
/// A quarter turn rounded to float, as the attitudes are built from it.
constexpr float QUARTER_TURN = static_cast<float>(3.14159265358979323846 / 2.0);

struct Attitudes {
    float values[CANDIDATE_COUNT];
};

// The product is formed at double precision and rounded once to float, as
// everywhere in the planner; a compile-time IEEE product rounds the same.
constexpr Attitudes Build() {
    Attitudes table = {};
    for (int j = 0; j < CANDIDATE_COUNT; ++j)
        table.values[j] = static_cast<float>(static_cast<double>(QUARTER_TURN) * FRACTIONS[j]);
    return table;
}

}  // namespace candidate_table

/// Target attitudes in search order: quarter turn times each fraction.
constexpr candidate_table::Attitudes CANDIDATE_ATTITUDES = candidate_table::Build();

/// The planner's own counters across steps (its tables are all constant).
struct PlannerState {
    /// Samples taken by all rollouts since load, for the benchmark's figures.
    uint64_t rolloutSamples = 0;
    /// The kernel rollouts compute their samples with; the tests and the
    /// benchmark choose the narrower ones, which give the same bits.
    SamplingKernel samplingKernel = SamplingKernel::Best;
    /// Thrust accelerations of the attitudes seen so far (see AccelerationCache).
    AccelerationCache accelerations = {};
    /// The cell corners' squared distances to the last aim point.
    AimDistances aimDistances = {};
};

/// Colour a candidate is drawn in during the search: red 255 * (2j + pass) / 28.
ColorWord SearchColor(int attitudeIndex, int pass);

/// One host step as a float (1/60): the first-step thrust rule looks at turns
/// shorter than this.
constexpr float HOST_STEP_TIME = 0.016666668f;

/// The thrust byte for the winning candidate: its pass (1 when it thrusts
/// during the turn). With the first-step thrust rule, a pass-0 winner that
/// turns for less than HOST_STEP_TIME thrusts when its best trial does (trial
/// 1 or later), and not when that is trial 0 or no trial ran.
uint8_t WinnerThrust(int pass, float turnTime, int bestTrial);

/// Evaluates the candidates from the lander's state on the grid's cost field
/// toward aim, draws each and the winner again, and returns the first
/// controls of the best.
Controls SelectControls(PlannerState& planner, const TerrainGrid& grid, const LanderState& lander,
                        WorldPoint aim, const Overlay& overlay);

}  // namespace autopilot
