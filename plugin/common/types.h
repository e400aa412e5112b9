// Value types that cross subsystem boundaries inside the autopilot.
#pragma once

#include <cstdint>

namespace autopilot {

/// Lander pose and motion in world units and radians. y grows upward; at
/// angle 0 the thrust points up, a positive angle tilts it toward -x.
struct LanderState {
    float x;
    float y;
    float vx;
    float vy;
    float angle;
};

/// A point in world units: the aim point, a cell corner.
struct WorldPoint {
    float x;
    float y;
};

/// The three control bytes of one step, each 0 or 1: engine on, increase the
/// angle, decrease the angle.
struct Controls {
    uint8_t thrust;
    uint8_t increaseAngle;
    uint8_t decreaseAngle;
};

/// Colour handed to the host unchanged (0xAARRGGBB as our own host reads it).
using ColorWord = uint32_t;

/// One grid cell: bit 31 never-observed, bits 16..29 wave stamp, bits 0..15
/// cost; 0xFFFFFFFF is an obstacle.
using CellWord = uint32_t;

/// Answer of the cost lookup at a world point: negative (as int32) where the
/// lander must not go, otherwise smaller-is-better as an unsigned number.
using ProbeCost = uint32_t;

/// What one simulated manoeuvre achieved: when it stopped (manoeuvre time),
/// the lowest cost it met and when it first met it.
struct TrajectoryScore {
    float stopTime;
    uint32_t bestCost;
    float bestTime;
};

/// Entry of the wavefront's frontier: grid column, grid row, ordering key.
struct FrontierNode {
    int32_t x;
    int32_t y;
    uint32_t cost;
};

}  // namespace autopilot
