// What the tick cycle keeps of the host's step: the lander, the pad and the
// touchdown latch.
#pragma once

#include <cstdint>

#include "common/rounding.h"
#include "common/types.h"

namespace autopilot {

/// Height above the pad at which the planner aims.
constexpr float AIM_HEIGHT = 5.0f;
/// Distance from the aim point at which the touchdown controller takes over.
constexpr float TOUCHDOWN_RADIUS = 3.0f;

struct FlightState {
    LanderState lander = {};
    /// The pad as the host gives it, never changed by the autopilot.
    float targetX = 0.0f;
    float targetY = 0.0f;
    /// Set once a planning step ends within TOUCHDOWN_RADIUS of the aim point;
    /// only Init clears it.
    uint8_t touchdownLatch = 0;
};

/// The point the planner steers toward: AIM_HEIGHT above the pad.
inline WorldPoint AimPoint(const FlightState& flight) {
    return {flight.targetX, ToFloat(static_cast<double>(flight.targetY) + AIM_HEIGHT)};
}

}  // namespace autopilot
