/*
 * Drives the planner on a test's own grid and runs a plain reference on the same kind of inputs,
 * so that tests can compare states, scores and drawn lines bit for bit. Planner lines travel
 * through the overlay callback into the global Segments, while reference lines go to a vector the
 * caller supplies. FreshFlight comes before the box helpers, because it resets the grid they edit.
 */
#include "planner_test_support.h"

#include <cmath>

#include "common/rounding.h"
#include "host/tick.h"
#include "overlay/overlay.h"
#include "planner_reference.h"
#include "terrain/grid.h"

using namespace autopilot;

namespace planner_test {

std::vector<Segment> Segments;

namespace {

void RecordLine(float x0, float y0, float x1, float y1, int32_t, uint32_t color) {
    Segments.push_back({x0, y0, x1, y1, color});
}

// Visits row by row, both corner cells included, so a box whose corners share a cell still visits
// that one. If the second corner's cell lies below or left of the first's, nothing is visited.
template <typename CellFn>
void ForBox(float x0, float y0, float x1, float y1, CellFn fn) {
    const CellIndex low = WorldToCell(x0, y0);
    const CellIndex high = WorldToCell(x1, y1);
    for (int32_t cy = low.cy; cy <= high.cy; ++cy)
        for (int32_t cx = low.cx; cx <= high.cx; ++cx) fn(cx, cy);
}

}  // namespace

void ClearSegments() { Segments.clear(); }

// Clearing first keeps segments of an earlier test out of this one's counts.
void PlannerTest::StartRecording() {
    ClearSegments();
    SetOverlayCallbacks(pilot.overlay, nullptr, RecordLine);
}

void PlannerTest::StopRecording() { SetOverlayCallbacks(pilot.overlay, nullptr, nullptr); }

// Colour, kernel, sample total and recorded segments keep their values; only the pilot and the aim
// point are set.
void PlannerTest::FreshFlight(float aimX, float aimY) {
    InitFlight(pilot);
    aim.x = aimX;
    aim.y = aimY;
}

// Clears one bit and keeps the rest of each cell, so a cell ends up unreached only if it was so
// before.
void PlannerTest::ObserveBox(float x0, float y0, float x1, float y1) {
    TerrainGrid& grid = pilot.grid;
    ForBox(x0, y0, x1, y1, [&](int32_t cx, int32_t cy) {
        SetCellAt(grid, cx, cy, CellAt(grid, cx, cy) & ~UNOBSERVED_BIT);
    });
}

// Overwrites the whole cell. The mask keeps a large cost from spilling into the stamp: stamp
// 0x3FFE with cost 7 is expected to read back as 0x3FFE0007.
void PlannerTest::FillBox(float x0, float y0, float x1, float y1, uint32_t stamp, uint32_t cost) {
    TerrainGrid& grid = pilot.grid;
    ForBox(x0, y0, x1, y1, [&](int32_t cx, int32_t cy) {
        SetCellAt(grid, cx, cy, (stamp << STAMP_SHIFT) | (cost & COST_MASK));
    });
}

// Updates state and score in place, so a following phase can continue from them. Each call has its
// own context, whose sample count is added to the test's running total.
void PlannerTest::RollOut(LanderState& state, TrajectoryScore& score, bool thrust, float span,
                          float timeOffset) {
    SearchContext context{pilot.grid, aim, pilot.overlay, 0, kernel};
    RollOutTrajectory(context, color, state, score, thrust, span, timeOffset);
    samplesTaken += context.samplesTaken;
}

TrajectoryScore PlannerTest::Evaluate(bool thrustDuringTurn, LanderState state, bool increase,
                                      bool decrease, float horizon, float turnTime) {
    SearchContext context{pilot.grid, aim, pilot.overlay, 0, kernel};
    const TrajectoryScore score = EvaluateManoeuvre(context, state, {turnTime, increase, decrease},
                                                    {thrustDuringTurn, horizon, color});
    samplesTaken += context.samplesTaken;
    return score;
}

// The reference itself lives in tests/reference (shared with the planning
// benchmark); these adapt its plain types and its line callback to the
// plug-in's types and a vector of segments.
namespace {

namespace ref = planner_reference;

// Not owned. SinkLine receives no pointer to its target, so the vector is passed through here: it
// must outlive the run, and only one reference run may be active at a time.
std::vector<Segment>* referenceSink = nullptr;

void SinkLine(float x0, float y0, float x1, float y1, int32_t, uint32_t color) {
    referenceSink->push_back({x0, y0, x1, y1, color});
}

// Brace initialisation rejects narrowing, so a field type that could lose bits would not compile.
ref::Lander ToReference(const LanderState& s) { return {s.x, s.y, s.vx, s.vy, s.angle}; }
LanderState FromReference(const ref::Lander& s) { return {s.x, s.y, s.vx, s.vy, s.angle}; }
ref::Score ToReference(const TrajectoryScore& s) { return {s.stopTime, s.bestCost, s.bestTime}; }
TrajectoryScore FromReference(const ref::Score& s) { return {s.stopTime, s.bestCost, s.bestTime}; }

ref::Context ReferenceContext(const TerrainGrid& grid, WorldPoint aim,
                              std::vector<Segment>& drawn) {
    referenceSink = &drawn;
    return {grid.cells, aim.x, aim.y, SinkLine, 0};
}

}  // namespace

LanderState ReferenceAdvance(LanderState state, bool thrust, float dt) {
    return FromReference(ref::Advance(ToReference(state), thrust, dt));
}

// The reference works on converted copies, so both results must be copied back for the caller to
// see them.
void ReferenceRollOut(const TerrainGrid& grid, WorldPoint aim, LanderState& state,
                      TrajectoryScore& score, bool thrust, float span, float timeOffset,
                      uint32_t color, std::vector<Segment>& drawn) {
    ref::Context context = ReferenceContext(grid, aim, drawn);
    ref::Lander s = ToReference(state);
    ref::Score sc = ToReference(score);
    ref::RollOut(context, s, sc, thrust, span, timeOffset, color);
    state = FromReference(s);
    score = FromReference(sc);
}

TrajectoryScore ReferenceEvaluate(const TerrainGrid& grid, WorldPoint aim, bool thrustDuringTurn,
                                  LanderState state, bool increase, bool decrease, float horizon,
                                  float turnTime, uint32_t color, std::vector<Segment>& drawn) {
    ref::Context context = ReferenceContext(grid, aim, drawn);
    return FromReference(ref::Evaluate(context, thrustDuringTurn, ToReference(state), increase,
                                       decrease, horizon, turnTime, color));
}

Controls ReferenceSelect(const TerrainGrid& grid, const LanderState& lander, WorldPoint aim,
                         std::vector<Segment>& drawn) {
    ref::Context context = ReferenceContext(grid, aim, drawn);
    const ref::Controls c = ref::Select(context, ToReference(lander));
    return {c.thrust, c.increase, c.decrease};
}

}  // namespace planner_test
