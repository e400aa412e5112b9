#include "planner_test_support.h"

#include <cmath>

#include "common/rounding.h"
#include "host/tick.h"
#include "overlay/overlay.h"
#include "portable_math.h"
#include "terrain/grid.h"

using namespace autopilot;

namespace planner_test {

std::vector<Segment> Segments;

namespace {

void RecordLine(float x0, float y0, float x1, float y1, int32_t, uint32_t color) {
    Segments.push_back({x0, y0, x1, y1, color});
}

template <typename CellFn>
void ForBox(float x0, float y0, float x1, float y1, CellFn fn) {
    const CellIndex low = WorldToCell(x0, y0);
    const CellIndex high = WorldToCell(x1, y1);
    for (int32_t cy = low.cy; cy <= high.cy; ++cy)
        for (int32_t cx = low.cx; cx <= high.cx; ++cx) fn(cx, cy);
}

}  // namespace

void ClearSegments() { Segments.clear(); }

void PlannerTest::StartRecording() {
    ClearSegments();
    SetOverlayCallbacks(pilot.overlay, nullptr, RecordLine);
}

void PlannerTest::StopRecording() { SetOverlayCallbacks(pilot.overlay, nullptr, nullptr); }

void PlannerTest::FreshFlight(float aimX, float aimY) {
    InitFlight(pilot);
    aim.x = aimX;
    aim.y = aimY;
}

void PlannerTest::ObserveBox(float x0, float y0, float x1, float y1) {
    TerrainGrid& grid = pilot.grid;
    ForBox(x0, y0, x1, y1, [&](int32_t cx, int32_t cy) {
        SetCellAt(grid, cx, cy, CellAt(grid, cx, cy) & ~UNOBSERVED_BIT);
    });
}

void PlannerTest::FillBox(float x0, float y0, float x1, float y1, uint32_t stamp, uint32_t cost) {
    TerrainGrid& grid = pilot.grid;
    ForBox(x0, y0, x1, y1, [&](int32_t cx, int32_t cy) {
        SetCellAt(grid, cx, cy, (stamp << STAMP_SHIFT) | (cost & COST_MASK));
    });
}

void PlannerTest::RollOut(LanderState& state, TrajectoryScore& score, bool thrust, float span,
                          float timeOffset) {
    SearchContext context{pilot.grid, aim, pilot.overlay, 0};
    RollOutTrajectory(context, color, state, score, thrust, span, timeOffset);
    samplesTaken += context.samplesTaken;
}

TrajectoryScore PlannerTest::Evaluate(bool thrustDuringTurn, LanderState state, bool increase,
                                      bool decrease, float horizon, float turnTime) {
    SearchContext context{pilot.grid, aim, pilot.overlay, 0};
    const TrajectoryScore score = EvaluateManoeuvre(context, color, thrustDuringTurn, state,
                                                    increase, decrease, horizon, turnTime);
    samplesTaken += context.samplesTaken;
    return score;
}

LanderState ReferenceAdvance(LanderState state, bool thrust, float dt) {
    const double thrustAccel = 8.15f;
    const double gravity = 1.63f;
    float ax = 0.0f;
    float ay = 0.0f;
    if (thrust) {
        const float s =
            static_cast<float>(portable_math::PortableSin(static_cast<double>(state.angle)));
        const float c =
            static_cast<float>(portable_math::PortableCos(static_cast<double>(state.angle)));
        ax = static_cast<float>(-s * thrustAccel);
        ay = static_cast<float>(c * thrustAccel);
    }
    const float gy = static_cast<float>(ay - gravity);
    const double h = dt / 2.0;
    const float hx = static_cast<float>(ax * h);
    const float hy = static_cast<float>(gy * h);
    LanderState next;
    next.vx = static_cast<float>(static_cast<double>(state.vx) + hx);
    next.vy = static_cast<float>(static_cast<double>(state.vy) + hy);
    next.x = static_cast<float>(state.x + dt * (static_cast<double>(state.vx) + hx));
    next.y = static_cast<float>(state.y + dt * (static_cast<double>(state.vy) + hy));
    next.angle = state.angle;
    return next;
}

void ReferenceRollOut(const TerrainGrid& grid, WorldPoint aim, LanderState& state,
                      TrajectoryScore& score, bool thrust, float span, float timeOffset,
                      uint32_t color, std::vector<Segment>& drawn) {
    const LanderState s0 = state;
    float ta = static_cast<float>(s0.vy / static_cast<double>(1.63f));
    if (ta < 0) ta = 0;
    const LanderState a = ReferenceAdvance(s0, thrust, span < ta ? span : ta);
    const LanderState e = ReferenceAdvance(s0, thrust, span);
    const float l1 = Length(static_cast<float>(static_cast<double>(a.x) - s0.x),
                            static_cast<float>(static_cast<double>(a.y) - s0.y));
    const float l2 = Length(static_cast<float>(static_cast<double>(e.x) - a.x),
                            static_cast<float>(static_cast<double>(e.y) - a.y));
    const double l = static_cast<double>(l1) + l2;
    if (!std::isfinite(l)) return;
    const double n = 1.0 + std::floor(1.5 * l);
    if (n > 2147483647.0) return;
    LanderState prev = s0;
    for (double i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i * span / n);
        const LanderState si = ReferenceAdvance(s0, thrust, t);
        drawn.push_back({prev.x, prev.y, si.x, si.y, color});
        const float when = static_cast<float>(static_cast<double>(t) + timeOffset);
        prev = si;
        uint32_t p = LookupCost(grid, aim, si.x, si.y);
        const float speed = Length(si.vx, si.vy);
        if (speed >= 10.0f) p = 0xFFFFFFFFu;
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

namespace {

bool ReferenceBetter(const TrajectoryScore& c, const TrajectoryScore& b) {
    if (b.stopTime < c.stopTime && b.stopTime < 3.0f) return true;
    if (b.stopTime > c.stopTime && c.stopTime < 3.0f) return false;
    if (c.bestCost < b.bestCost) return true;
    if (c.bestCost > b.bestCost) return false;
    return c.bestTime < b.bestTime;
}

}  // namespace

TrajectoryScore ReferenceEvaluate(const TerrainGrid& grid, WorldPoint aim, bool thrustDuringTurn,
                                  LanderState state, bool increase, bool decrease, float horizon,
                                  float turnTime, uint32_t color, std::vector<Segment>& drawn) {
    const double turnRate = 3.14159274f;
    TrajectoryScore r = {horizon, LookupCost(grid, aim, state.x, state.y), 0.0f};
    const double d = (increase ? 1.0 : 0.0) + (decrease ? -1.0 : 0.0);
    const float target = static_cast<float>(state.angle + d * turnTime * turnRate);
    state.angle = static_cast<float>((static_cast<double>(state.angle) + target) / 2);
    ReferenceRollOut(grid, aim, state, r, thrustDuringTurn, turnTime, 0.0f, color, drawn);
    state.angle = target;
    float tel = turnTime;
    if (thrustDuringTurn && turnTime < 1.0f) {
        ReferenceRollOut(grid, aim, state, r, true, static_cast<float>(1.0 - turnTime), turnTime,
                         color, drawn);
        tel = 1.0f;
    }
    if (r.stopTime < horizon) return r;
    float rem = static_cast<float>(static_cast<double>(horizon) - tel);
    if (rem < 0) rem = 0;
    TrajectoryScore best{};
    for (int k = 0; k < 10; ++k) {
        const float thrustSpan = static_cast<float>(k * static_cast<double>(rem) / 10);
        const float coastSpan = static_cast<float>(static_cast<double>(rem) - thrustSpan);
        LanderState s = state;
        TrajectoryScore sc = r;
        ReferenceRollOut(grid, aim, s, sc, true, thrustSpan, tel, color, drawn);
        ReferenceRollOut(grid, aim, s, sc, false, coastSpan, tel, color, drawn);
        if (k == 0 || ReferenceBetter(sc, best)) best = sc;
    }
    return best;
}

Controls ReferenceSelect(const TerrainGrid& grid, const LanderState& lander, WorldPoint aim,
                         std::vector<Segment>& drawn) {
    const float p = static_cast<float>(3.14159265358979323846 / 2);
    const float fractions[14] = {-1.0f, -0.7f, -0.5f, -0.3f, -0.2f, -0.1f, -0.03f,
                                 0.03f, 0.1f,  0.2f,  0.3f,  0.5f,  0.7f,  1.0f};
    const LanderState s = lander;
    auto turnTime = [&](float c) {
        const float diff = static_cast<float>(static_cast<double>(s.angle) - c);
        return static_cast<float>(std::fabs(static_cast<double>(diff)) /
                                  static_cast<double>(3.14159274f));
    };
    TrajectoryScore best = {0.0f, 0xFFFFFFFFu, 8.0f};
    Controls chosen = {0, 0, 0};
    int chosenJ = 0, chosenP = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int j = 0; j < 14; ++j) {
            const float c = static_cast<float>(static_cast<double>(p) * fractions[j]);
            const uint32_t color =
                0xFF00FF00u | (static_cast<uint32_t>(255 * (2 * j + pass) / 28) << 16);
            const bool inc = c > s.angle;
            const bool dec = c < s.angle;
            const TrajectoryScore r = ReferenceEvaluate(grid, aim, pass == 1, s, inc, dec, 8.0f,
                                                        turnTime(c), color, drawn);
            if (ReferenceBetter(r, best)) {
                best = r;
                chosen = {static_cast<uint8_t>(pass), static_cast<uint8_t>(inc),
                          static_cast<uint8_t>(dec)};
                chosenJ = j;
                chosenP = pass;
            }
        }
    }
    const float c = static_cast<float>(static_cast<double>(p) * fractions[chosenJ]);
    ReferenceEvaluate(grid, aim, chosenP == 1, s, c > s.angle, c < s.angle, 8.0f, turnTime(c),
                      0xFFFF0000u, drawn);
    return chosen;
}

}  // namespace planner_test
