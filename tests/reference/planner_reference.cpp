/*
 * Simulates a lander moving over an 800 by 800 cell grid and chooses whether to thrust during the
 * next turn and which way to turn. Select tries each target angle with and without thrust,
 * Evaluate flies the turn and then ten splits of thrust and coast, and RollOut samples each leg,
 * reading cell costs through LookupCost into a Score that IsBetter ranks. The Context carries the
 * cells, the aim point, the line callback, the trigonometry choice and a running sample count.
 * Arithmetic runs in double with casts to float at fixed points, and those roundings are part of
 * the result: moving one can shift a sample into another cell.
 */
#include "planner_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "portable_math.h"

namespace planner_reference {

namespace {

// As an unsigned cost this is the largest value, and as a signed integer it is negative, so one
// word both loses cost comparisons and trips the sign test that ends a roll-out.
constexpr uint32_t BLOCKED = 0xFFFFFFFFu;

// NaN fails both comparisons, so it yields INT32_MIN like a value out of range, where a bare cast
// would be undefined behaviour.
int32_t Truncate(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Cells are 1100 / 800 = 1.375 wide: index 0 gives -300, 400 gives 250, and 800 gives the far
// edge.
float CornerAxis(int32_t index) {
    return static_cast<float>((800.0 + 300.0) * index / 800 + -300.0);
}

// The sum is rounded to float before the root, which matters at the speed limit: a sum of
// 99.9999924 already gives 10.0f.
float Length(float dx, float dy) {
    const float sum =
        static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

struct SineCosine {
    double sine, cosine;
};

// The portable sine and cosine of recently seen angles, by the angle's bits:
// a direct-mapped table, so a repeat costs one load and one comparison.
SineCosine MemoisedSineCosine(float angle) {
    struct Entry {
        // Needed because the zeroed table would otherwise claim to hold angle 0.0f, whose bits are
        // 0, with a cosine of 0.
        uint32_t bits;
        bool filled;
        SineCosine value;
    };
    static Entry table[1024];
    uint32_t bits;
    std::memcpy(&bits, &angle, sizeof bits);
    // The shift keeps the top 10 bits of the product, an index from 0 to 1023. Angles that share a
    // slot overwrite each other, which costs a recomputation but never a wrong value, since the
    // full bits are compared.
    Entry& entry = table[(bits * 0x9E3779B1u) >> 22];
    if (!entry.filled || entry.bits != bits) {
        entry = {bits,
                 true,
                 {portable_math::PortableSin(static_cast<double>(angle)),
                  portable_math::PortableCos(static_cast<double>(angle))}};
    }
    return entry.value;
}

SineCosine SineCosineOf(float angle, Trigonometry trigonometry) {
    const double a = static_cast<double>(angle);
    switch (trigonometry) {
        case Trigonometry::Platform:
            return {std::sin(a), std::cos(a)};
        case Trigonometry::Memoised:
            return MemoisedSineCosine(angle);
        default:
            return {portable_math::PortableSin(a), portable_math::PortableCos(a)};
    }
}

void Draw(const Context& context, float x0, float y0, float x1, float y1, uint32_t color) {
    if (context.line != nullptr) context.line(x0, y0, x1, y1, 0, color);
}

}  // namespace

// Coordinate 250 becomes 550, then 0.5, then cell 400. Truncation goes toward zero, so -301 still
// lands in cell 0, and NaN ends as INT32_MIN, which the callers' range checks reject.
int32_t AxisToCell(float coordinate) {
    const float s = static_cast<float>(static_cast<double>(coordinate) + 300.0);
    const float q = static_cast<float>(s / (800.0 + 300.0));
    const float p = static_cast<float>(static_cast<double>(q) * 800);
    return Truncate(p);
}

uint32_t LookupCost(const Context& context, float x, float y) {
    const int32_t cx = AxisToCell(x);
    const int32_t cy = AxisToCell(y);
    if (cx < 0 || cy < 0 || cx >= 800 || cy >= 800 || context.cells == nullptr) return BLOCKED;
    const uint32_t w = context.cells[cy * 800 + cx];
    if (w == BLOCKED) return BLOCKED;
    // Words with bit 31 clear and bits 16 to 29 not all set are returned unchanged; the others get
    // a distance computed below.
    if ((w & 0x80000000u) == 0 && (w & 0x3FFF0000u) != 0x3FFF0000u) return w;
    const float dx = static_cast<float>(static_cast<double>(CornerAxis(cx)) - context.aimX);
    const float dy = static_cast<float>(static_cast<double>(CornerAxis(cy)) - context.aimY);
    const uint32_t d = static_cast<uint32_t>(Truncate(Length(dx, dy)));
    // The low 16 bits become the whole-number distance from the cell's corner to the aim point,
    // and bit 30 is cleared. With a distance of 300, 0x7FFF1234 gives 0x3FFF012C. Bit 31 survives,
    // so such a cell still stops a roll-out.
    return (w & 0xBFFF0000u) | (d & 0xFFFFu);
}

// Crosses out the cells in a 50 by 50 window around the point; x = 250 covers columns 381 to 418.
// A NaN coordinate leaves an empty loop.
void DrawGridView(Context& context, float x, float y, uint32_t waveStamp) {
    if (context.cells == nullptr) return;
    const float x0 = static_cast<float>(x - 25.0);
    const float y0 = static_cast<float>(y - 25.0);
    const float x1 = static_cast<float>(x + 25.0);
    const float y1 = static_cast<float>(y + 25.0);
    // Cells outside the grid are skipped, so the loops start and end at its edges.
    const int32_t cx0 = std::max(AxisToCell(x0), 0);
    const int32_t cy0 = std::max(AxisToCell(y0), 0);
    const int32_t cx1 = std::min(AxisToCell(x1), 799);
    const int32_t cy1 = std::min(AxisToCell(y1), 799);
    for (int32_t cy = cy0; cy <= cy1; ++cy) {
        for (int32_t cx = cx0; cx <= cx1; ++cx) {
            const float wx0 = CornerAxis(cx);
            const float wy0 = CornerAxis(cy);
            const uint32_t p = LookupCost(context, wx0, wy0);
            const float wx1 = CornerAxis(cx + 1);
            const float wy1 = CornerAxis(cy + 1);
            uint32_t color;
            // This test must precede the sign test, because BLOCKED is negative too and would be
            // skipped instead of drawn.
            if (p == BLOCKED) {
                color = 0xffffffffu;
            } else if (static_cast<int32_t>(p) < 0) {
                continue;
            } else {
                const uint32_t stamp = (p >> 16) & 0x3FFFu;
                if (stamp == waveStamp)
                    color = 0xff00ff00u;
                else if (stamp == waveStamp + 1)
                    color = 0xffffff00u;
                else
                    color = 0xff0000ffu;
            }
            Draw(context, wx0, wy0, wx1, wy1, color);
            Draw(context, wx1, wy0, wx0, wy1, color);
        }
    }
}

// Angle 0 pushes straight up, for a net 8.15 - 1.63 = 6.52, and a small positive angle pushes
// toward negative x. Without thrust the angle is not used.
Acceleration ThrustAcceleration(float angle, bool thrust, Trigonometry trigonometry) {
    const double thrustAccel = 8.15f;
    const double gravity = 1.63f;
    float ax = 0.0f;
    float ay = 0.0f;
    if (thrust) {
        const SineCosine sc = SineCosineOf(angle, trigonometry);
        const float s = static_cast<float>(sc.sine);
        const float c = static_cast<float>(sc.cosine);
        ax = static_cast<float>(-s * thrustAccel);
        ay = static_cast<float>(c * thrustAccel);
    }
    return {ax, static_cast<float>(ay - gravity)};
}

Lander AdvanceWith(Lander state, Acceleration accel, float dt) {
    const double h = dt / 2.0;
    const float hx = static_cast<float>(accel.ax * h);
    const float hy = static_cast<float>(accel.gy * h);
    Lander next;
    next.vx = static_cast<float>(static_cast<double>(state.vx) + hx);
    next.vy = static_cast<float>(static_cast<double>(state.vy) + hy);
    next.x = static_cast<float>(state.x + dt * (static_cast<double>(state.vx) + hx));
    next.y = static_cast<float>(state.y + dt * (static_cast<double>(state.vy) + hy));
    next.angle = state.angle;
    return next;
}

Lander Advance(Lander state, bool thrust, float dt, Trigonometry trigonometry) {
    return AdvanceWith(state, ThrustAcceleration(state.angle, thrust, trigonometry), dt);
}

// Flies one leg at a fixed angle, updating the score and leaving state at the last sample taken. A
// path length that is not finite, or too many steps, returns before sampling with both unchanged.
void RollOut(Context& context, Lander& state, Score& score, bool thrust, float span,
             float timeOffset, uint32_t color) {
    const Lander s0 = state;
    // Time at which gravity alone brings vy to zero. Measuring the path through that point keeps a
    // rise and fall from looking short.
    float ta = static_cast<float>(s0.vy / static_cast<double>(1.63f));
    if (ta < 0) ta = 0;
    const Trigonometry trig = context.trigonometry;
    const Lander a = Advance(s0, thrust, span < ta ? span : ta, trig);
    const Lander e = Advance(s0, thrust, span, trig);
    const float l1 = Length(static_cast<float>(static_cast<double>(a.x) - s0.x),
                            static_cast<float>(static_cast<double>(a.y) - s0.y));
    const float l2 = Length(static_cast<float>(static_cast<double>(e.x) - a.x),
                            static_cast<float>(static_cast<double>(e.y) - a.y));
    const double l = static_cast<double>(l1) + l2;
    if (!std::isfinite(l)) return;
    // A length of 10 gives n = 16, hence 17 samples including both ends, about 0.625 apart against
    // a cell width of 1.375.
    const double n = 1.0 + std::floor(1.5 * l);
    if (n > 2147483647.0) return;
    Lander prev = s0;
    for (double i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i * span / n);
        const Lander si = Advance(s0, thrust, t, trig);
        Draw(context, prev.x, prev.y, si.x, si.y, color);
        const float when = static_cast<float>(static_cast<double>(t) + timeOffset);
        prev = si;
        ++context.samples;
        uint32_t p = LookupCost(context, si.x, si.y);
        const float speed = Length(si.vx, si.vy);
        if (speed >= 10.0f) p = BLOCKED;
        if (static_cast<int32_t>(p) < 0) {
            score.stopTime = when;
            break;
        }
        // The strict comparison keeps the earliest time among equal costs.
        if (p < score.bestCost) {
            score.bestCost = p;
            score.bestTime = when;
        }
    }
    state = prev;
}

// Stop times decide first, but just when the earlier one is below 3: 4.0 beats 2.5, while 5.0 and
// 4.0 go on to cost. Then the lower cost wins, then the earlier time; a full tie returns false, so
// the incumbent stays.
bool IsBetter(const Score& c, const Score& b) {
    if (b.stopTime < c.stopTime && b.stopTime < 3.0f) return true;
    if (b.stopTime > c.stopTime && c.stopTime < 3.0f) return false;
    if (c.bestCost < b.bestCost) return true;
    if (c.bestCost > b.bestCost) return false;
    return c.bestTime < b.bestTime;
}

Score Evaluate(Context& context, bool thrustDuringTurn, Lander state, bool increase, bool decrease,
               float horizon, float turnTime, uint32_t color) {
    const double turnRate = 3.14159274f;
    Score r = {horizon, LookupCost(context, state.x, state.y), 0.0f};
    const double d = (increase ? 1.0 : 0.0) + (decrease ? -1.0 : 0.0);
    const float target = static_cast<float>(state.angle + d * turnTime * turnRate);
    // The turn is flown at the mean of the start and target angles, and the target is set
    // afterwards.
    state.angle = static_cast<float>((static_cast<double>(state.angle) + target) / 2);
    const float turnSpan = turnTime > horizon ? horizon : turnTime;
    RollOut(context, state, r, thrustDuringTurn, turnSpan, 0.0f, color);
    state.angle = target;
    float tel = turnTime;
    // Thrust begun in a short turn lasts until time 1.0, so a turn of 0.4 is followed by 0.6 of
    // thrust at the target angle.
    if (thrustDuringTurn && turnTime < 1.0f) {
        RollOut(context, state, r, true, static_cast<float>(1.0 - turnTime), turnTime, color);
        tel = 1.0f;
    }
    // A stop during the turn settles the score, so the splits below are not flown.
    if (r.stopTime < horizon) return r;
    float rem = static_cast<float>(static_cast<double>(horizon) - tel);
    if (rem < 0) rem = 0;
    Score best{};
    for (int k = 0; k < 10; ++k) {
        // With 6 left, k = 3 thrusts for 1.8 and coasts for 4.2. Each split starts from copies of
        // the state and score after the turn.
        const float thrustSpan = static_cast<float>(k * static_cast<double>(rem) / 10);
        const float coastSpan = static_cast<float>(static_cast<double>(rem) - thrustSpan);
        Lander s = state;
        Score sc = r;
        RollOut(context, s, sc, true, thrustSpan, tel, color);
        RollOut(context, s, sc, false, coastSpan, tel, color);
        if (k == 0 || IsBetter(sc, best)) best = sc;
    }
    return best;
}

Controls Select(Context& context, const Lander& s) {
    const float p = static_cast<float>(3.14159265358979323846 / 2);
    const float fractions[14] = {-1.0f, -0.7f, -0.5f, -0.3f, -0.2f, -0.1f, -0.03f,
                                 0.03f, 0.1f,  0.2f,  0.3f,  0.5f,  0.7f,  1.0f};
    // Turning runs at π per unit of time, so a difference of π/2 takes 0.5.
    auto turnTime = [&](float c) {
        const float diff = static_cast<float>(static_cast<double>(s.angle) - c);
        return static_cast<float>(std::fabs(static_cast<double>(diff)) /
                                  static_cast<double>(3.14159274f));
    };
    // A stop time of 0 makes this lose to a candidate that stops later than 0.
    Score best = {0.0f, 0xFFFFFFFFu, 8.0f};
    Controls chosen = {0, 0, 0};
    int chosenJ = 0, chosenP = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int j = 0; j < 14; ++j) {
            const float c = static_cast<float>(static_cast<double>(p) * fractions[j]);
            const uint32_t color =
                0xFF00FF00u | (static_cast<uint32_t>(255 * (2 * j + pass) / 28) << 16);
            const bool inc = c > s.angle;
            const bool dec = c < s.angle;
            const Score r = Evaluate(context, pass == 1, s, inc, dec, 8.0f, turnTime(c), color);
            // Ties keep the earlier candidate, so coasting through the turn, tried in pass 0, is
            // preferred to thrusting.
            if (IsBetter(r, best)) {
                best = r;
                chosen = {static_cast<uint8_t>(pass), static_cast<uint8_t>(inc),
                          static_cast<uint8_t>(dec)};
                chosenJ = j;
                chosenP = pass;
            }
        }
    }
    const float c = static_cast<float>(static_cast<double>(p) * fractions[chosenJ]);
    // Flies the winner again just to draw it in its own colour; the score is dropped, but
    // context.samples still grows.
    Evaluate(context, chosenP == 1, s, c > s.angle, c < s.angle, 8.0f, turnTime(c), 0xFFFF0000u);
    return chosen;
}

}  // namespace planner_reference
