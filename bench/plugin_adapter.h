// The plug-in's side of the planning benchmark: flight setup, Ticks and one
// planning step through the plug-in's own internals, and the view of its
// state that the reference reads.
#pragma once

#include <string>

#include "flights.h"
#include "planner_reference.h"

namespace adapter {

/// Chooses the plug-in's sampling path: "auto" (the best the processor
/// has), "sse2" or "scalar". False with a message for a name it lacks.
bool SelectIsa(const std::string& name, std::string& error);
const char* IsaName();

void SetLineCallback(planner_reference::LineFn line);
uint64_t SamplesTaken();

/// A fresh flight (Init) with no callbacks.
void StartFlight();
/// One Tick with the recorded inputs, drawing through line (may be null);
/// true when it was a planning step.
bool FeedTick(const bench::FlightStep& step, float targetX, float targetY,
              planner_reference::LineFn line = nullptr);
void EndFlight();

/// The fixed benchmark states over a grid mapped by rays from a sweep of points.
void PrepareFixedFlight();
int FixedStateCount();
/// Marks every cell of the grid observed (keeping blocked cells): open
/// ground everywhere, where rollouts stop only at the crash speed.
void ObserveWholeGrid();
/// One planning Tick at fixed state i (the touchdown latch held off).
void FeedFixedState(int i);
/// One planning Tick at any lander state over the fixed flight's terrain
/// (the same walls and ground give the sensor readings).
void FeedStateOverFixedTerrain(const float lander[5], planner_reference::LineFn line);

/// The planning step's drawing and search at the current state: the grid
/// view around the lander, then the candidate search.
planner_reference::Controls PlanningStep();

/// The current grid, aim point and lander, as the reference reads them.
planner_reference::Context ReferenceContext(planner_reference::LineFn line);
planner_reference::Lander CurrentLander();
uint32_t CurrentWaveStamp();

}  // namespace adapter
