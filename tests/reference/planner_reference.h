// A plain reference of the plug-in's planning step: cost lookup, grid view,
// motion model, rollout, manoeuvre evaluation and candidate search, every
// step written out as the rules read, one sample at a time, with nothing
// hoisted, cached or vectorised. It shares no code with the plug-in (only
// the portable sin and cos), reads a bare CellWord array, and draws through
// a host-style line callback. Like the motion model as written, every
// sample computes the sine and cosine of the attitude anew: the portable
// ones by default, or (for the benchmarks' plainer baselines) the C
// library's, or the portable ones remembered by the bits of the angle.
//
// The planner tests require the plug-in to match it bit for bit; the
// planning benchmarks time it as the baseline.
#pragma once

#include <cstdint>

namespace planner_reference {

struct Lander {
    float x, y, vx, vy, angle;
};

struct Score {
    float stopTime;
    uint32_t bestCost;
    float bestTime;
};

struct Controls {
    uint8_t thrust, increase, decrease;
};

/// The host's line callback signature (x0, y0, x1, y1, 0, colour).
using LineFn = void (*)(float, float, float, float, int32_t, uint32_t);

/// Where a rollout's sine and cosine come from. Portable: computed anew at
/// every sample, the same bits everywhere (the planner tests' oracle).
/// Platform: the C library's, computed anew (its last bits may differ from
/// the portable ones). Memoised: the portable ones, remembered by the exact
/// bits of the angle, so the same bits as Portable at the cost of a lookup.
enum class Trigonometry : uint8_t { Portable, Platform, Memoised };

/// What one planning step reads: the 800 x 800 cells (row-major; null reads
/// as blocked everywhere), the aim point, and the line callback (null: no
/// drawing). Samples are counted as they are taken.
struct Context {
    const uint32_t* cells;
    float aimX;
    float aimY;
    LineFn line;
    uint64_t samples;
    Trigonometry trigonometry = Trigonometry::Portable;
};

int32_t AxisToCell(float coordinate);
uint32_t LookupCost(const Context& context, float x, float y);
/// The grid view around (x, y) with the window of 25 units, coloured by waveStamp.
void DrawGridView(Context& context, float x, float y, uint32_t waveStamp);

/// The phase's accelerations: thrust along (-sin, cos) of the attitude, and
/// the net vertical acceleration with gravity.
struct Acceleration {
    float ax, gy;
};
Acceleration ThrustAcceleration(float angle, bool thrust,
                                Trigonometry trigonometry = Trigonometry::Portable);
/// The motion model over dt under fixed accelerations, and with them
/// computed from the state's angle.
Lander AdvanceWith(Lander state, Acceleration accel, float dt);
Lander Advance(Lander state, bool thrust, float dt,
               Trigonometry trigonometry = Trigonometry::Portable);
void RollOut(Context& context, Lander& state, Score& score, bool thrust, float span,
             float timeOffset, uint32_t color);
/// One manoeuvre. A turn longer than the horizon is flown for the horizon
/// only (the trials then have no time left).
Score Evaluate(Context& context, bool thrustDuringTurn, Lander state, bool increase, bool decrease,
               float horizon, float turnTime, uint32_t color);
bool IsBetter(const Score& contender, const Score& incumbent);
/// The 28-candidate search and the winner's repeat in the highlight colour.
Controls Select(Context& context, const Lander& lander);

}  // namespace planner_reference
