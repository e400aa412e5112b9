// The per-step cycle and the flight lifecycle behind the exports.
#pragma once

#include <cstdint>

#include "host/autopilot_state.h"

namespace autopilot {

constexpr uint32_t POSITION_TEXT_COLOR = 0xffffff00u;
constexpr uint32_t VELOCITY_COLOR = 0xff00ff00u;
constexpr float TEXT_SIZE = 0.5f;
/// Half the side of the grid view's window around the lander.
constexpr float GRID_VIEW_HALF_WIDTH = 25.0f;

/// Prepares a new flight: fresh grid, wave reset, latch and touchdown
/// controller cleared. Lander, target and callbacks stay. Returns 0.
int32_t InitFlight(AutopilotState& state);

/// Releases the grid; a second call does nothing.
void CleanupFlight(AutopilotState& state);

/// Frees every piece of storage the state holds (grid and frontier), as when
/// the library is unloaded.
void ReleaseAutopilot(AutopilotState& state);

/// One control step: store the state, draw the overlay, mark the rays, then
/// either the touchdown controller or a planning step. Writes all three bytes.
void RunTick(AutopilotState& state, float x, float y, float vx, float vy, float angle,
             float targetX, float targetY, const float* sensors, uint8_t* thrust,
             uint8_t* increaseAngle, uint8_t* decreaseAngle);

}  // namespace autopilot
