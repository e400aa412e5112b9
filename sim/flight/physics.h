// The lander's motion between two Ticks: gravity, main thrust and turning,
// integrated exactly over the step.
#pragma once

namespace sim {

constexpr double GRAVITY = 1.63;       ///< toward −y, units per time unit²
constexpr double THRUST_ACCEL = 8.15;  ///< along (−sin angle, cos angle) while thrusting
constexpr double TURN_RATE = 3.14159265358979323846;  ///< radians per time unit

/// Host-side lander state, kept at double precision; the plug-in is handed
/// each value rounded to float.
struct LanderState {
    double x = 0, y = 0, vx = 0, vy = 0;
    double angle = 0;  ///< radians, unbounded (no wrapping)
};

/// The three bytes the plug-in writes, read as on (non-zero) or off.
struct Controls {
    bool thrust = false;
    bool increase = false;
    bool decrease = false;
};

/// The constants of one step's motion. The defaults are the plug-in's own
/// model; conditions (conditions.h) change them and add an acceleration
/// (wind and turbulence) held over the step.
struct Dynamics {
    double gravity = GRAVITY;
    double thrust = THRUST_ACCEL;
    double turnRate = TURN_RATE;
    double extraX = 0, extraY = 0;  ///< added acceleration, units/time²
    bool euler = false;             ///< semi-implicit Euler instead of the exact step
};

/// Angular rate for these controls: ±turnRate while exactly one turn byte is
/// set, 0 when none or both are.
double TurnRate(const Controls& controls, double turnRate = TURN_RATE);

/// The state after `dt` time units with the controls held. The attitude turns
/// at a constant rate and the thrust direction follows it, so the thrust is
/// integrated in closed form along the turning angle (no sub-stepping, no
/// approximation beyond double rounding).
LanderState Advance(const LanderState& state, const Controls& controls, double dt);
/// The same under other dynamics; with the defaults, bit for bit the above.
/// With `euler` the velocity takes the step's acceleration at the starting
/// attitude first and the position moves with the new velocity.
LanderState Advance(const LanderState& state, const Controls& controls, double dt,
                    const Dynamics& dynamics);

}  // namespace sim
