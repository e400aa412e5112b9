// Everything the autopilot keeps between calls, in one place. The binary
// interface has no handle, so the exports hold one instance per process;
// tests and benchmarks make their own.
#pragma once

#include "costfield/wavefront.h"
#include "host/flight_state.h"
#include "overlay/overlay.h"
#include "planner/control_selection.h"
#include "terrain/grid.h"
#include "touchdown/touchdown.h"

namespace autopilot {

/// Every member has a constant initialiser, so the exports' instance is
/// filled in at load time without running any code.
struct AutopilotState {
    FlightState flight;
    TerrainGrid grid;
    WaveState wave;
    TouchdownController touchdown;
    Overlay overlay;
    PlannerState planner;
};

}  // namespace autopilot
