// The benchmarks' fixed scene: ground at y = 0 with walls at x = -120 and
// 260, a pad at x = 120, eight lander states over it, and a grid mapped by
// rays from a sweep of points, as after a while of flying.
#pragma once

#include "host/autopilot_state.h"
#include "terrain/sensor_rays.h"

namespace bench_scene {

constexpr float PAD_X = 120.0f;
constexpr float PAD_Y = 0.0f;

struct FixedState {
    float x, y, vx, vy, angle;
};

// Hovering high, descending toward the pad, drifting sideways, tilted, fast
// near a wall, slow close above the ground.
constexpr FixedState STATES[] = {
    {0.0f, 150.0f, 0.0f, 0.0f, 0.0f},    {40.0f, 120.0f, 3.0f, -2.0f, 0.2f},
    {80.0f, 60.0f, 1.5f, -4.0f, -0.3f},  {150.0f, 80.0f, -2.0f, -1.0f, 0.6f},
    {-60.0f, 100.0f, 6.0f, 1.0f, -1.0f}, {200.0f, 40.0f, -7.0f, -3.0f, 0.1f},
    {110.0f, 20.0f, 0.5f, -1.5f, 0.05f}, {20.0f, 200.0f, 2.0f, -6.0f, 1.2f},
};
constexpr int STATE_COUNT = sizeof STATES / sizeof STATES[0];

/// Sensor `sensor`'s reading at (x, y): every sensor sees 100 unless a wall
/// or the ground is nearer.
inline float Reading(float x, float y, int sensor) {
    const float floorDistance = y - PAD_Y;
    switch (sensor) {
        case 6:
            return floorDistance;
        case 5:
        case 7:
            return floorDistance * 1.41421356f;
        case 3:
            return x - (-120.0f);
        case 4:
            return 260.0f - x;
        default:
            return 100.0f;
    }
}

/// Sets the pad as the target of a fresh flight and maps the scene into its
/// grid with the rays of a sweep of points above the ground.
inline void MapScene(autopilot::AutopilotState& state) {
    using namespace autopilot;
    state.flight.targetX = PAD_X;
    state.flight.targetY = PAD_Y;
    for (float x = -100.0f; x <= 240.0f; x += 20.0f)
        for (float y = 10.0f; y <= 210.0f; y += 25.0f) {
            const LanderState lander = {x, y, 0.0f, 0.0f, 0.0f};
            for (int i = 0; i < SENSOR_COUNT; ++i) {
                const float r = Reading(x, y, i);
                MarkRay(state.grid, lander, x + SensorDirections[i].x * r,
                        y + SensorDirections[i].y * r, r < SENSOR_HIT_RANGE ? 1 : 0);
            }
        }
}

}  // namespace bench_scene
