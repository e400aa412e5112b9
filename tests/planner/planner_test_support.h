// Shared helpers of the planner tests: a line recorder behind the overlay's
// line callback, grid fields built cell by cell, and a plain reference of
// the planner's arithmetic that the optimised code must match bit for bit.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/types.h"

namespace planner_test {

struct Segment {
    float x0, y0, x1, y1;
    uint32_t color;
};

/// Segments recorded since the last ClearSegments (when recording is on).
extern std::vector<Segment> Segments;
void ClearSegments();
/// Installs the recording line callback (and no text callback).
void StartRecording();
/// Empties both callback slots.
void StopRecording();

/// Fresh grid (every cell unobserved) with the aim point at (aimX, aimY).
void FreshFlight(float aimX, float aimY);
/// Marks every cell whose lower-left corner lies in the box as observed and
/// unreached: the lookup then ranks it by its distance to the aim point.
void ObserveBox(float x0, float y0, float x1, float y1);
/// Marks every cell in the box as observed and reached with a fixed cost.
void FillBox(float x0, float y0, float x1, float y1, uint32_t stamp, uint32_t cost);

inline uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

/// Same bits, where any two NaNs count as the same: their sign and payload
/// carry no meaning for the host.
inline bool SameFloat(float a, float b) { return Bits(a) == Bits(b) || (a != a && b != b); }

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

// Plain reference versions: every step written out as the rules read, with
// nothing hoisted. Reference rollouts append their segments to `drawn`.
autopilot::LanderState ReferenceAdvance(autopilot::LanderState state, bool thrust, float dt);
void ReferenceRollOut(autopilot::LanderState& state, autopilot::TrajectoryScore& score, bool thrust,
                      float span, float timeOffset, uint32_t color, std::vector<Segment>& drawn);
autopilot::TrajectoryScore ReferenceEvaluate(bool thrustDuringTurn, autopilot::LanderState state,
                                             bool increase, bool decrease, float horizon,
                                             float turnTime, uint32_t color,
                                             std::vector<Segment>& drawn);

struct Controls {
    uint8_t thrust, increase, decrease;
};
/// Reference of the whole candidate search from the stored flight state.
Controls ReferenceSelect(std::vector<Segment>& drawn);

}  // namespace planner_test
