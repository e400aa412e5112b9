// The planning step, the plug-in's hot path: a fixed set of lander states
// over a grid mapped by sensor rays, timed through the whole tick and through
// the candidate search alone, once with no callbacks and once with callbacks
// that only count.
//
//   planner_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>

#include "fixed_scene.h"
#include "host/autopilot_state.h"
#include "host/tick.h"
#include "overlay/overlay.h"
#include "planner/control_selection.h"
#include "terrain/grid.h"
#include "terrain/sensor_rays.h"

namespace {

using namespace autopilot;

using namespace bench_scene;

void Readings(const FixedState& s, float readings[SENSOR_COUNT]) {
    for (int i = 0; i < SENSOR_COUNT; ++i) readings[i] = Reading(s.x, s.y, i);
}

// The benchmark's own autopilot state (the plug-in's lives in its exports).
AutopilotState bench;

// A fresh flight whose grid has been mapped by rays from a sweep of points
// above the ground, as after a while of flying.
void PrepareFlight() {
    InitFlight(bench);
    MapScene(bench);
}

uint64_t linesDrawn = 0;
void CountLine(float, float, float, float, int32_t, uint32_t) { ++linesDrawn; }
void CountText(float, float, float, int32_t, uint32_t, const char*) {}

void UseCallbacks(bool counting) {
    if (counting)
        SetOverlayCallbacks(bench.overlay, CountText, CountLine);
    else
        SetOverlayCallbacks(bench.overlay, nullptr, nullptr);
}

void Report(benchmark::State& state, uint64_t samples, uint64_t lines, int64_t ticks) {
    state.counters["samples_per_tick"] =
        benchmark::Counter(static_cast<double>(samples) / static_cast<double>(ticks));
    state.counters["lines_per_tick"] =
        benchmark::Counter(static_cast<double>(lines) / static_cast<double>(ticks));
    state.SetItemsProcessed(ticks);
}

// Runs one planning step per iteration, cycling through the states, and
// reports samples and drawn lines per step.
template <typename PlanOneStep>
void RunPlanningSteps(benchmark::State& state, PlanOneStep planOneStep) {
    PrepareFlight();
    UseCallbacks(state.range(0) != 0);
    const uint64_t samplesBefore = bench.planner.rolloutSamples;
    linesDrawn = 0;
    int64_t ticks = 0;
    int next = 0;
    for (auto _ : state) {
        const FixedState& s = STATES[next];
        next = (next + 1) % STATE_COUNT;
        uint8_t thrust, increase, decrease;
        planOneStep(s, thrust, increase, decrease);
        benchmark::DoNotOptimize(thrust);
        benchmark::DoNotOptimize(increase);
        benchmark::DoNotOptimize(decrease);
        ++ticks;
    }
    Report(state, bench.planner.rolloutSamples - samplesBefore, linesDrawn, ticks);
    UseCallbacks(false);
    CleanupFlight(bench);
}

// The whole cycle of a planning tick: rays, grid view, wavefront, search.
void BM_PlanningTick(benchmark::State& state) {
    RunPlanningSteps(
        state, [](const FixedState& s, uint8_t& thrust, uint8_t& increase, uint8_t& decrease) {
            float readings[SENSOR_COUNT];
            Readings(s, readings);
            bench.flight.touchdownLatch = 0;  // keep planning even where a state is near the aim
            RunTick(bench, s.x, s.y, s.vx, s.vy, s.angle, PAD_X, PAD_Y, readings, &thrust,
                    &increase, &decrease);
        });
}
BENCHMARK(BM_PlanningTick)
    ->ArgName("counting_callbacks")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// The candidate search alone over the same mapped grid.
void BM_SelectControls(benchmark::State& state) {
    RunPlanningSteps(
        state, [](const FixedState& s, uint8_t& thrust, uint8_t& increase, uint8_t& decrease) {
            const Controls controls =
                SelectControls(bench.planner, bench.grid, {s.x, s.y, s.vx, s.vy, s.angle},
                               AimPoint(bench.flight), bench.overlay);
            thrust = controls.thrust;
            increase = controls.increaseAngle;
            decrease = controls.decreaseAngle;
        });
}
BENCHMARK(BM_SelectControls)
    ->ArgName("counting_callbacks")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
