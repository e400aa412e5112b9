/*
 * Chooses lander controls by flying candidate manoeuvres against a cost field, and steers the
 * final touchdown with a small state machine. Plan fixes the per-step facts with ViewOf, then has
 * Evaluate score every target attitude with and without thrust during the turn, and Better ranks
 * the results. Evaluate chains RollOut legs, which carry state and score forward by reference and
 * sample positions through Advance. Touchdown runs apart from this search and keeps its progress
 * in the caller's memory between steps.
 */
#include "rules_reference.h"

#include <cmath>

#include "portable_math.h"

namespace rules_reference {

namespace {

// Arithmetic runs in double and is rounded to float at chosen points, so adding, dropping or
// moving an F can change the last bits of a result.
float F(double v) { return static_cast<float>(v); }

const double THRUST = 8.15f;
const double GRAVITY = 1.63f;
const double TURN_RATE = 3.14159274f;
const float CRASH_SPEED = 10.0f;

// Sum of squares at double precision, rounded to float, then the root.
float Hypot(float dx, float dy) {
    return F(std::sqrt(
        static_cast<double>(F(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy))));
}

// Uses a fixed angle and constant acceleration over dt. The returned velocity is the mean one that
// moved the position: coasting from rest for 1 s gives a fall of about 0.815 and vy of about
// -0.815.
Lander Advance(Lander s, bool thrust, float dt) {
    float ax = 0, ay = 0;
    if (thrust) {
        const float sine = F(portable_math::PortableSin(s.angle));
        const float cosine = F(portable_math::PortableCos(s.angle));
        ax = F(-sine * THRUST);
        ay = F(cosine * THRUST);
    }
    const float gy = F(ay - GRAVITY);
    const double h = dt / 2.0;
    const float hx = F(ax * h), hy = F(gy * h);
    return {F(s.x + dt * (static_cast<double>(s.vx) + hx)),
            F(s.y + dt * (static_cast<double>(s.vy) + hy)), F(static_cast<double>(s.vx) + hx),
            F(static_cast<double>(s.vy) + hy), s.angle};
}

// Rule 6: one of the eight cells around (cx, cy) reads blocked.
bool NextToBlocked(const CellReader& cells, int32_t cx, int32_t cy) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if ((dx != 0 || dy != 0) && cells(cx + dx, cy + dy) == 0xFFFFFFFFu) return true;
    return false;
}

void RollOut(Lander& state, Score& score, bool thrust, float span, float offset, uint32_t color,
             const CostLookup& cost, std::vector<Line>& drawn, const Rules& rules,
             const StepView& view) {
    const Lander s0 = state;
    // Time at which a coasting climb peaks. Measuring the path as two chords through that point
    // keeps an up-and-down flight from looking short: with vy 1.63 and a 2 s coast the ends
    // coincide, yet the length is about 1.63, so n becomes 1 + floor(2.4) = 3.
    float apex = F(s0.vy / GRAVITY);
    if (apex < 0) apex = 0;
    const Lander a = Advance(s0, thrust, span < apex ? span : apex);
    const Lander e = Advance(s0, thrust, span);
    const double length =
        static_cast<double>(
            Hypot(F(static_cast<double>(a.x) - s0.x), F(static_cast<double>(a.y) - s0.y))) +
        Hypot(F(static_cast<double>(e.x) - a.x), F(static_cast<double>(e.y) - a.y));
    // A NaN or infinite path returns before any sample, leaving state, score and drawing
    // untouched.
    if (!std::isfinite(length)) return;
    const double n = 1 + std::floor(1.5 * length);
    if (!(n <= 2147483647.0)) return;
    Lander prev = s0;
    // Every sample is computed afresh from s0, so rounding does not build up. Both ends are
    // included, giving n + 1 samples even for a zero span.
    for (double i = 0; i <= n; ++i) {
        const float t = F(i * span / n);
        const Lander si = Advance(s0, thrust, t);
        drawn.push_back({prev.x, prev.y, si.x, si.y, color});
        const float when = F(static_cast<double>(t) + offset);
        // Must precede the skip and the stop below, so that the next segment and the final state
        // start from this sample.
        prev = si;
        const int32_t cx = AxisCell(si.x), cy = AxisCell(si.y);
        // Rule 5: the lander's own blocked cell is no obstacle to it.
        if (rules.ownCellFree && view.ownBlocked && cx == view.ownCx && cy == view.ownCy) continue;
        uint32_t p = cost(si.x, si.y);
        const float speed = Hypot(si.vx, si.vy);
        // Rule 4: too fast means faster than now as well.
        const bool tooFast =
            speed >= CRASH_SPEED && (!rules.fasterThanNow || speed > view.speedNow);
        if (tooFast) p = 0xFFFFFFFFu;
        // A lander already beside a blocked cell gets no margin at all, otherwise its first sample
        // would stop it. ownNear also guards the call against a null cell reader.
        if (rules.rockMargin && !view.ownNear && static_cast<int32_t>(p) >= 0 &&
            NextToBlocked(view.cells, cx, cy))
            p = 0xFFFFFFFFu;
        // The top bit marks a stop. Such a sample sets the stop time but never competes for the
        // best cost.
        if (static_cast<int32_t>(p) < 0) {
            score.stopTime = when;
            break;
        }
        if (p < score.bestCost) {
            score.bestCost = p;
            score.bestTime = when;
        }
    }
    state = prev;
}

// Side 0 is tested first, so x = 5 with target 0 and vx = -2 gives 0 here, while SideByDrift gives
// 1.
int32_t SideByPosition(float x, float targetX, float vx) {
    if (x > targetX || vx > 1.0f) return 0;
    if (x < targetX || vx < -1.0f) return 1;
    return 2;
}

// Rule 2: the drift decides first, the position only when there is none.
int32_t SideByDrift(float x, float targetX, float vx) {
    if (vx > 1.0f) return 0;
    if (vx < -1.0f) return 1;
    if (x > targetX) return 0;
    if (x < targetX) return 1;
    return 2;
}

}  // namespace

StepView ViewOf(const Lander& s, const CostLookup& cost, const CellReader& cells) {
    StepView view;
    view.speedNow = Hypot(s.vx, s.vy);
    view.ownCx = AxisCell(s.x);
    view.ownCy = AxisCell(s.y);
    view.ownBlocked = cost(s.x, s.y) == 0xFFFFFFFFu;
    // The order matters: the null test must come first, because calling an empty std::function
    // throws.
    view.ownNear = !cells || view.ownBlocked || NextToBlocked(cells, view.ownCx, view.ownCy);
    view.cells = cells;
    return view;
}

// Stop times count only when the earlier one is below the critical limit; otherwise cost and then
// time decide. Stops at 2.0 and 8.0 are ranked by cost under the 1.5 limit, but the 8.0 wins under
// 3.0. A full tie keeps the incumbent.
bool Better(const Score& c, const Score& b, const Rules& rules) {
    const float critical = rules.shortStopHorizon ? 1.5f : 3.0f;
    if (b.stopTime < c.stopTime && b.stopTime < critical) return true;
    if (b.stopTime > c.stopTime && c.stopTime < critical) return false;
    if (c.bestCost < b.bestCost) return true;
    if (c.bestCost > b.bestCost) return false;
    return c.bestTime < b.bestTime;
}

Score Evaluate(bool thrustDuringTurn, Lander state, bool increase, bool decrease, float horizon,
               float turnTime, uint32_t color, const CostLookup& cost, std::vector<Line>& drawn,
               const Rules& rules, int* bestTrial, const StepView& view) {
    *bestTrial = NO_TRIAL;
    Score r = {horizon, cost(state.x, state.y), 0.0f};
    const int d = (increase ? 1 : 0) + (decrease ? -1 : 0);
    const float target = F(state.angle + d * static_cast<double>(turnTime) * TURN_RATE);
    // Advance takes one fixed angle, so the turn is flown at the midpoint of start and target.
    state.angle = F((static_cast<double>(state.angle) + target) / 2);
    // A turn longer than the horizon is flown only up to it (the plug-in's
    // own choice where the rules leave it open; a NaN stays as it is).
    RollOut(state, r, thrustDuringTurn, turnTime > horizon ? horizon : turnTime, 0.0f, color, cost,
            drawn, rules, view);
    state.angle = target;
    float tel = turnTime;
    // A thrusting turn is stretched to one second: after a turn of 0.4, 0.6 more is flown at the
    // target angle.
    if (thrustDuringTurn && turnTime < 1.0f) {
        RollOut(state, r, true, F(1.0 - turnTime), turnTime, color, cost, drawn, rules, view);
        tel = 1.0f;
    }
    if (r.stopTime < horizon) return r;
    // Nor does it leave anything to split.
    float rem = F(static_cast<double>(horizon) - tel);
    if (rem < 0) rem = 0;
    Score best = r;
    // Trial k thrusts for k tenths of the remaining time, then coasts. With 7 s left, k = 3 gives
    // 2.1 s of thrust and 4.9 s of coasting.
    for (int k = 0; k < 10; ++k) {
        const float thrustSpan = F(k * static_cast<double>(rem) / 10);
        const float coastSpan = F(static_cast<double>(rem) - thrustSpan);
        Lander s = state;
        Score trial = r;
        RollOut(s, trial, true, thrustSpan, tel, color, cost, drawn, rules, view);
        RollOut(s, trial, false, coastSpan, tel, color, cost, drawn, rules, view);
        // Trial 0 is taken unconditionally, since r has met no stop before the horizon and could
        // otherwise outrank every real trial.
        if (k == 0 || Better(trial, best, rules)) {
            best = trial;
            *bestTrial = k;
        }
    }
    return best;
}

Bytes Plan(const Lander& s, const CostLookup& cost, std::vector<Line>& drawn, const Rules& rules,
           Winner* winner, const CellReader& cells) {
    const StepView view = ViewOf(s, cost, cells);
    static const float fractions[14] = {-1.0f, -0.7f, -0.5f, -0.3f, -0.2f, -0.1f, -0.03f,
                                        0.03f, 0.1f,  0.2f,  0.3f,  0.5f,  0.7f,  1.0f};
    const float quarter = F(3.14159265358979323846 / 2);
    auto candidate = [&](int j) { return F(static_cast<double>(quarter) * fractions[j]); };
    auto turnTime = [&](float c) {
        return F(std::fabs(static_cast<double>(F(static_cast<double>(s.angle) - c))) / TURN_RATE);
    };
    // A placeholder that the first candidate replaces: stop time 0 loses to any later stop, and a
    // candidate stopping at 0 still wins on cost or on its time 0 before 8.
    Score best = {0.0f, 0xFFFFFFFFu, 8.0f};
    int bestJ = 0, bestPass = 0, bestK = NO_TRIAL;
    float bestTurn = 0;
    Bytes out = {0, 0, 0};
    for (int pass = 0; pass < 2; ++pass)
        for (int j = 0; j < 14; ++j) {
            const float c = candidate(j);
            const float tt = turnTime(c);
            const uint32_t color =
                0xFF00FF00u | (static_cast<uint32_t>(255 * (2 * j + pass) / 28) << 16);
            int k;
            const Score r = Evaluate(pass == 1, s, c > s.angle, c < s.angle, 8.0f, tt, color, cost,
                                     drawn, rules, &k, view);
            // Better is strict, so on a tie the earlier candidate stays, which favours the
            // coasting pass.
            if (Better(r, best, rules)) {
                best = r;
                out = {static_cast<uint8_t>(pass), static_cast<uint8_t>(c > s.angle),
                       static_cast<uint8_t>(c < s.angle)};
                bestJ = j, bestPass = pass, bestK = k, bestTurn = tt;
            }
        }
    const float c = candidate(bestJ);
    // Evaluate writes its trial index unconditionally, so this repeat for the drawing needs a real
    // target.
    int unused;
    Evaluate(bestPass == 1, s, c > s.angle, c < s.angle, 8.0f, turnTime(c), 0xFFFF0000u, cost,
             drawn, rules, &unused, view);
    // Rule 1: a coasting turn shorter than one host step is flown mostly in
    // the winner's next phase, the thrust of its best trial.
    if (rules.firstStepThrust && bestPass == 0 && bestTurn < ONE_STEP)
        out.thrust = bestK >= 1 ? 1 : 0;
    if (winner != nullptr) *winner = {bestPass, bestJ, bestTurn, bestK};
    return out;
}

// Turn bytes follow the phase stored by earlier calls; a side chosen below only steers from the
// next call on. Side 2 leaves the phase alone, and a NaN angle ends a turn because both
// comparisons fail.
Bytes Touchdown(TouchdownMemory& m, const Lander& s, float targetX, const Rules& rules,
                float downReading) {
    Bytes out = {0, 0, 0};
    const float lean = rules.leanOneRadian ? 1.0f : 0.78539819f;
    if (m.turning == 1) {
        if (m.phase == 0) {
            if (s.angle < lean)
                out.increase = 1;
            else
                m.turning = 0;
        } else if (m.phase == 1) {
            if (s.angle > -lean)
                out.decrease = 1;
            else
                m.turning = 0;
        }
    }
    const int32_t side = rules.brakingTouchdown ? SideByDrift(s.x, targetX, s.vx)
                                                : SideByPosition(s.x, targetX, s.vx);
    if (side != 2 && side != m.phase) {
        m.phase = side;
        m.turning = 1;
    }
    // A NaN reading fails the comparison and so keeps the limit of -1.
    const float sink = rules.fastHighDescent && downReading > 6.0f ? -3.0f : -1.0f;
    bool fire = s.vy < sink;
    // Thrust pushes toward -x at small positive angles, so firing while the angle and drift share
    // a sign slows the drift.
    if (rules.brakingTouchdown)
        fire = fire || (s.vx > 1.0f && s.angle > 0) || (s.vx < -1.0f && s.angle < 0);
    out.thrust = fire ? 1 : 0;
    return out;
}

}  // namespace rules_reference
