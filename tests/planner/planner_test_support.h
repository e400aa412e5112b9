// Shared helpers of the planner tests: a line recorder behind the overlay's
// line callback, grid fields built cell by cell, and a plain reference of
// the planner's arithmetic that the optimised code must match bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/types.h"
#include "planner/control_selection.h"
#include "planner/manoeuvre.h"
#include "planner/rollout.h"
#include "terrain/grid.h"
#include "test_support.h"

namespace planner_test {

struct Segment {
    float x0, y0, x1, y1;
    uint32_t color;
};

/// Segments recorded since the last ClearSegments (when recording is on).
extern std::vector<Segment> Segments;
void ClearSegments();

using test_support::Bits;
using test_support::SameFloat;

/// A planner test's own grid, aim point and overlay, and the colour its
/// rollouts are drawn in.
class PlannerTest : public ::testing::Test {
protected:
    /// Fresh grid (every cell unobserved) with the aim point at (aimX, aimY).
    void FreshFlight(float aimX, float aimY);
    /// Marks every cell whose lower-left corner lies in the box as observed and
    /// unreached: the lookup then ranks it by its distance to the aim point.
    void ObserveBox(float x0, float y0, float x1, float y1);
    /// Marks every cell in the box as observed and reached with a fixed cost.
    void FillBox(float x0, float y0, float x1, float y1, uint32_t stamp, uint32_t cost);
    /// Installs the recording line callback (and no text callback).
    void StartRecording();
    /// Empties both callback slots.
    void StopRecording();

    /// One rollout phase in `color` on this test's field.
    void RollOut(autopilot::LanderState& state, autopilot::TrajectoryScore& score, bool thrust,
                 float span, float timeOffset);
    /// One manoeuvre evaluation in `color` on this test's field.
    autopilot::TrajectoryScore Evaluate(bool thrustDuringTurn, autopilot::LanderState state,
                                        bool increase, bool decrease, float horizon,
                                        float turnTime);

    test_support::OwnedAutopilot pilot;
    autopilot::WorldPoint aim = {0.0f, 0.0f};
    autopilot::ColorWord color = 0;
    /// How this test's rollouts compute their samples.
    autopilot::SamplingKernel kernel = autopilot::SamplingKernel::Best;
    /// Samples the rollouts of this test have taken.
    uint64_t samplesTaken = 0;
};

inline bool SameBits(const autopilot::LanderState& a, const autopilot::LanderState& b) {
    return SameFloat(a.x, b.x) && SameFloat(a.y, b.y) && SameFloat(a.vx, b.vx) &&
           SameFloat(a.vy, b.vy) && SameFloat(a.angle, b.angle);
}

inline bool SameBits(const autopilot::TrajectoryScore& a, const autopilot::TrajectoryScore& b) {
    return SameFloat(a.stopTime, b.stopTime) && a.bestCost == b.bestCost &&
           SameFloat(a.bestTime, b.bestTime);
}

inline bool SameBits(const Segment& a, const Segment& b) {
    return SameFloat(a.x0, b.x0) && SameFloat(a.y0, b.y0) && SameFloat(a.x1, b.x1) &&
           SameFloat(a.y1, b.y1) && a.color == b.color;
}

/// Every sampling kernel; each must give the reference's bits.
constexpr autopilot::SamplingKernel ALL_KERNELS[] = {autopilot::SamplingKernel::Best,
                                                     autopilot::SamplingKernel::Sse2,
                                                     autopilot::SamplingKernel::Scalar};

// Plain reference versions: every step written out as the rules read, with
// nothing hoisted. Reference rollouts append their segments to `drawn`.
autopilot::LanderState ReferenceAdvance(autopilot::LanderState state, bool thrust, float dt);
void ReferenceRollOut(const autopilot::TerrainGrid& grid, autopilot::WorldPoint aim,
                      autopilot::LanderState& state, autopilot::TrajectoryScore& score, bool thrust,
                      float span, float timeOffset, uint32_t color, std::vector<Segment>& drawn);
autopilot::TrajectoryScore ReferenceEvaluate(const autopilot::TerrainGrid& grid,
                                             autopilot::WorldPoint aim, bool thrustDuringTurn,
                                             autopilot::LanderState state, bool increase,
                                             bool decrease, float horizon, float turnTime,
                                             uint32_t color, std::vector<Segment>& drawn);

/// Reference of the whole candidate search from the lander's state.
autopilot::Controls ReferenceSelect(const autopilot::TerrainGrid& grid,
                                    const autopilot::LanderState& lander, autopilot::WorldPoint aim,
                                    std::vector<Segment>& drawn);

}  // namespace planner_test
