// Sensor ray marking: turns the eight range readings of a step into observed
// cells and obstacles in the grid, and draws each ray.
#pragma once

#include <cstdint>

#include "common/types.h"
#include "overlay/overlay.h"
#include "terrain/grid.h"

namespace autopilot {

constexpr int SENSOR_COUNT = 8;
constexpr int DOWN_SENSOR = 6;  ///< the sensor looking straight down
/// A reading below this means the ray ended on an obstacle.
constexpr float SENSOR_HIT_RANGE = 100.0f;
constexpr uint32_t SENSOR_RAY_COLOR = 0xff0000ffu;
/// Most cells the ray shadow marks behind an obstacle.
constexpr int SHADOW_LENGTH = 16;

struct SensorDirection {
    float x;
    float y;
};

/// Unit vectors in the world frame, row by row from the top (y = +1), -x to +x.
extern const SensorDirection SensorDirections[SENSOR_COUNT];

/// Marks and draws the eight rays from the lander's position, sensor 0
/// first. With no grid the rays are drawn but nothing is marked.
void MarkSensorRays(TerrainGrid& grid, const Overlay& overlay, const LanderState& lander,
                    const float readings[SENSOR_COUNT]);

/// Walks from the lander's cell toward the end point's cell (diagonal run,
/// then straight), clearing the unobserved bit; blocks the end cell on a hit.
void MarkRay(TerrainGrid& grid, const LanderState& lander, float ex, float ey, uint8_t hit);

}  // namespace autopilot
