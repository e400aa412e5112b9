// The flight state that the tick cycle stores and every subsystem reads.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace autopilot {

struct FlightState {
    LanderState lander;
    float targetX;
    /// The host's pad height; raised by AIM_HEIGHT during a planning step, so
    /// that (targetX, targetY) is the aim point for every reader of that step.
    float targetY;
    /// Set once a planning step ends within TOUCHDOWN_RADIUS of the aim point;
    /// only Init clears it.
    uint8_t touchdownLatch;
};

/// Height above the pad at which the planner aims.
constexpr float AIM_HEIGHT = 5.0f;
/// Distance from the aim point at which the touchdown controller takes over.
constexpr float TOUCHDOWN_RADIUS = 3.0f;

extern FlightState Flight;

}  // namespace autopilot
