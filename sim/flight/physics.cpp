#include "flight/physics.h"

#include "portable_math.h"

namespace sim {

using portable_math::PortableCos;
using portable_math::PortableSin;

double TurnRate(const Controls& c, double turnRate) {
    if (c.increase == c.decrease) return 0.0;
    return c.increase ? turnRate : -turnRate;
}

namespace {

// A semi-implicit Euler step: the velocity first, with the acceleration at
// the starting attitude, then the position with the new velocity.
LanderState EulerStep(const LanderState& s, const Controls& c, double dt, const Dynamics& d) {
    double ax = d.extraX, ay = d.extraY - d.gravity;
    if (c.thrust) {
        ax += -PortableSin(s.angle) * d.thrust;
        ay += PortableCos(s.angle) * d.thrust;
    }
    LanderState out = s;
    out.vx = s.vx + ax * dt;
    out.vy = s.vy + ay * dt;
    out.x = s.x + out.vx * dt;
    out.y = s.y + out.vy * dt;
    out.angle = s.angle + TurnRate(c, d.turnRate) * dt;
    return out;
}

}  // namespace

LanderState Advance(const LanderState& s, const Controls& c, double dt) {
    return Advance(s, c, dt, Dynamics{});
}

LanderState Advance(const LanderState& s, const Controls& c, double dt, const Dynamics& d) {
    if (d.euler) return EulerStep(s, c, dt, d);
    const double w = TurnRate(c, d.turnRate);
    LanderState out = s;
    out.angle = s.angle + w * dt;

    // Gravity alone.
    out.x = s.x + s.vx * dt;
    out.y = s.y + s.vy * dt - 0.5 * d.gravity * dt * dt;
    out.vy = s.vy - d.gravity * dt;
    // A constant added acceleration, only when there is one: adding zeros
    // could still turn a -0 into +0.
    if (d.extraX != 0.0 || d.extraY != 0.0) {
        out.x += 0.5 * d.extraX * dt * dt;
        out.y += 0.5 * d.extraY * dt * dt;
        out.vx += d.extraX * dt;
        out.vy += d.extraY * dt;
    }
    if (!c.thrust) return out;

    // Our own sine and cosine (shared with the plug-in), so every platform's
    // build moves the lander through the same world.
    const double sin0 = PortableSin(s.angle);
    const double cos0 = PortableCos(s.angle);
    if (w == 0.0) {
        const double ax = -sin0 * d.thrust;
        const double ay = cos0 * d.thrust;
        out.vx += ax * dt;
        out.vy += ay * dt;
        out.x += 0.5 * ax * dt * dt;
        out.y += 0.5 * ay * dt * dt;
        return out;
    }

    // Thrust direction (−sin θ(t), cos θ(t)) with θ(t) = θ0 + w t. The
    // differences of sines and cosines are taken in product form, which keeps
    // full precision for the short turns of a single step.
    const double half = 0.5 * w * dt;
    const double sinHalf = PortableSin(half);
    const double sinMid = PortableSin(s.angle + half);
    const double cosMid = PortableCos(s.angle + half);
    const double dCos = -2.0 * sinMid * sinHalf;  // cos θ(dt) − cos θ0
    const double dSin = 2.0 * cosMid * sinHalf;   // sin θ(dt) − sin θ0
    const double k = d.thrust / w;
    out.vx += k * dCos;
    out.vy += k * dSin;
    out.x += k * (dSin / w - dt * cos0);
    out.y += k * (-dCos / w - dt * sin0);
    return out;
}

}  // namespace sim
