// The planner's motion model: closed-form flight over a span with the thrust
// and attitude held fixed.
#pragma once

#include <cstdint>

#include "common/rounding.h"
#include "common/types.h"

namespace autopilot {

/// Thrust acceleration along (-sin angle, cos angle), world units per time unit squared.
constexpr float THRUST_ACCEL = 8.15f;
/// Gravity toward -y: the float nearest 1.63, used at double precision.
constexpr double GRAVITY = static_cast<double>(1.63f);

/// The accelerations of one phase (attitude and thrust fixed): horizontal
/// thrust part and net vertical acceleration, both rounded to float. They do
/// not change between the samples of a phase, so a rollout computes them once.
struct PhaseAcceleration {
    float ax;
    float gy;
};

/// Accelerations for an attitude with the thrust on or off (off: ax = 0, gy = -g).
PhaseAcceleration ThrustAcceleration(float angle, bool thrust);

/// Accelerations already computed for some attitudes with the thrust on,
/// kept across planning steps: the sine and cosine behind them are a large
/// share of a step, and the same attitudes come back in every step (the
/// candidates' targets, the turn of each candidate in both passes). An entry
/// holds the exact result for the exact bits of its angle, so a hit answers
/// what ThrustAcceleration would. Zero-initialised: no entry is filled.
struct AccelerationCache {
    static constexpr int ENTRIES = 256;
    struct Entry {
        uint32_t angleBits;
        bool filled;
        PhaseAcceleration thrusting;
    };
    Entry entries[ENTRIES];
};

/// ThrustAcceleration(angle, thrust), from the cache when it holds the
/// angle (a null cache computes it every time).
PhaseAcceleration CachedThrustAcceleration(AccelerationCache* cache, float angle, bool thrust);

/// State after dt under fixed accelerations. The position advances by
/// v*dt + a*dt^2/2 (v + a*dt/2 enters it before it is rounded), but the
/// velocity only by a*dt/2: what comes back is the mean velocity over the
/// span, not the velocity at its end. Kept on purpose: the planner's scores
/// were tuned with this model, the crash-speed test of every sample and the
/// start velocity of each chained phase (turn, extension, trials) read this
/// half-step velocity, and "correcting" it changes which candidate wins in
/// every recorded flight.
inline LanderState AdvanceWithAcceleration(const LanderState& state, PhaseAcceleration accel,
                                           float dt) {
    const double half = static_cast<double>(dt) / 2.0;
    const float hx = ToFloat(accel.ax * half);
    const float hy = ToFloat(accel.gy * half);
    const double vx = static_cast<double>(state.vx) + hx;
    const double vy = static_cast<double>(state.vy) + hy;
    return {ToFloat(state.x + dt * vx), ToFloat(state.y + dt * vy), ToFloat(vx), ToFloat(vy),
            state.angle};
}

/// State after dt with the thrust on or off; the attitude stays fixed.
LanderState AdvanceLander(LanderState state, bool thrust, float dt);

}  // namespace autopilot
