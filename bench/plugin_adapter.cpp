/*
 * Keeps one autopilot state for the benchmark and runs either whole Ticks or a bare planning step
 * on it. Nearly every function works on that shared state, so the order of calls matters: a flight
 * is started, fed and then ended, and the planning step and the reference's view use whatever the
 * last Tick left behind. Overlay callbacks are part of the same state, and several functions clear
 * them on the way.
 */
#include "plugin_adapter.h"

#include "fixed_scene.h"
#include "host/autopilot_state.h"
#include "host/flight_state.h"
#include "host/tick.h"
#include "overlay/overlay.h"
#include "planner/control_selection.h"
#include "terrain/grid.h"
#include "terrain/grid_view.h"
#include "terrain/sensor_rays.h"

namespace adapter {

using namespace autopilot;

namespace {

using namespace bench_scene;

// The benchmark's own autopilot state (the plug-in's lives in its exports).
AutopilotState pilot;

}  // namespace

bool SelectIsa(const std::string& name, std::string& error) {
    if (name == "auto") {
        pilot.planner.samplingKernel = SamplingKernel::Best;
    } else if (name == "sse2") {
        pilot.planner.samplingKernel = SamplingKernel::Sse2;
    } else if (name == "scalar") {
        pilot.planner.samplingKernel = SamplingKernel::Scalar;
    } else {
        error = "--isa " + name + ": expected auto, sse2 or scalar";
        return false;
    }
    // A named kernel is accepted only if SamplingKernelName reports the same name back; "auto"
    // takes whatever is reported. By this point samplingKernel has already changed, while an
    // unknown name leaves it as it was.
    if (name != "auto" && name != SamplingKernelName(pilot.planner.samplingKernel)) {
        error = "--isa " + name + ": this processor or build lacks it";
        return false;
    }
    return true;
}

const char* IsaName() { return SamplingKernelName(pilot.planner.samplingKernel); }

void SetLineCallback(planner_reference::LineFn line) {
    SetOverlayCallbacks(pilot.overlay, nullptr, line);
}

uint64_t SamplesTaken() { return pilot.planner.rolloutSamples; }

void StartFlight() {
    SetOverlayCallbacks(pilot.overlay, nullptr, nullptr);
    InitFlight(pilot);
}

bool FeedTick(const bench::FlightStep& step, float targetX, float targetY,
              planner_reference::LineFn line) {
    SetOverlayCallbacks(pilot.overlay, nullptr, line);
    // Read before RunTick, so the result tells how the Tick found the latch, not how it left it.
    const bool planning = pilot.flight.touchdownLatch == 0;
    uint8_t thrust, increase, decrease;
    RunTick(pilot, step.lander[0], step.lander[1], step.lander[2], step.lander[3], step.lander[4],
            targetX, targetY, step.sensors, &thrust, &increase, &decrease);
    // This also drops a callback set through SetLineCallback, which must be set again before a
    // PlanningStep that should draw.
    SetOverlayCallbacks(pilot.overlay, nullptr, nullptr);
    return planning;
}

void EndFlight() {
    SetOverlayCallbacks(pilot.overlay, nullptr, nullptr);
    CleanupFlight(pilot);
}

void PrepareFixedFlight() {
    StartFlight();
    MapScene(pilot);
}

int FixedStateCount() { return STATE_COUNT; }

void ObserveWholeGrid() {
    // Blocked is compared as a whole cell value, so those cells are skipped; the others lose just
    // the one bit.
    for (int32_t i = 0; i < GRID_CELLS * GRID_CELLS; ++i)
        if (pilot.grid.cells[i] != CELL_BLOCKED) pilot.grid.cells[i] &= ~UNOBSERVED_BIT;
}

void FeedStateOverFixedTerrain(const float lander[5], planner_reference::LineFn line) {
    bench::FlightStep step;
    for (int k = 0; k < 5; ++k) step.lander[k] = lander[k];
    for (int k = 0; k < SENSOR_COUNT; ++k) step.sensors[k] = Reading(lander[0], lander[1], k);
    // With the latch at 0, FeedTick counts this as a planning step whatever the previous state
    // did.
    pilot.flight.touchdownLatch = 0;
    FeedTick(step, PAD_X, PAD_Y, line);
    // Cleared again so that a latch set during this Tick does not carry over to a later direct
    // FeedTick.
    pilot.flight.touchdownLatch = 0;
}

// The index is not checked: i must lie from 0 to FixedStateCount() - 1.
void FeedFixedState(int i) {
    const FixedState& s = STATES[i];
    const float lander[5] = {s.x, s.y, s.vx, s.vy, s.angle};
    FeedStateOverFixedTerrain(lander, nullptr);
}

planner_reference::Controls PlanningStep() {
    const LanderState& l = pilot.flight.lander;
    const WorldPoint aim = AimPoint(pilot.flight);
    // The corners are computed in double and narrowed once, by ToFloat.
    DrawGridView(pilot.grid, pilot.wave.stamp, pilot.overlay,
                 ToFloat(static_cast<double>(l.x) - GRID_VIEW_HALF_WIDTH),
                 ToFloat(static_cast<double>(l.y) - GRID_VIEW_HALF_WIDTH),
                 ToFloat(static_cast<double>(l.x) + GRID_VIEW_HALF_WIDTH),
                 ToFloat(static_cast<double>(l.y) + GRID_VIEW_HALF_WIDTH));
    const Controls c = SelectControls(pilot.planner, pilot.grid, l, aim, pilot.overlay);
    return {c.thrust, c.increaseAngle, c.decreaseAngle};
}

planner_reference::Context ReferenceContext(planner_reference::LineFn line) {
    // From here line reaches only the returned context, so the plug-in's own drawing does not mix
    // with the reference's.
    SetOverlayCallbacks(pilot.overlay, nullptr, nullptr);
    const WorldPoint aim = AimPoint(pilot.flight);
    return {pilot.grid.cells, aim.x, aim.y, line, 0};
}

planner_reference::Lander CurrentLander() {
    const LanderState& l = pilot.flight.lander;
    return {l.x, l.y, l.vx, l.vy, l.angle};
}

uint32_t CurrentWaveStamp() { return pilot.wave.stamp; }

}  // namespace adapter
