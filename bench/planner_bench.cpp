// The planning step, the plug-in's hot path: a fixed set of lander states
// over a grid mapped by sensor rays, timed through the whole tick and through
// the candidate search alone, once with no callbacks and once with callbacks
// that only count.
//
//   planner_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>

#include "host/autopilot_state.h"
#include "host/tick.h"
#include "overlay/overlay.h"
#include "planner/control_selection.h"
#include "terrain/grid.h"
#include "terrain/sensor_rays.h"

namespace {

using namespace autopilot;

constexpr float PAD_X = 120.0f;
constexpr float PAD_Y = 0.0f;

struct BenchState {
    float x, y, vx, vy, angle;
};

// Hovering high, descending toward the pad, drifting sideways, tilted, fast
// near a wall, slow close above the ground.
constexpr BenchState STATES[] = {
    {0.0f, 150.0f, 0.0f, 0.0f, 0.0f},    {40.0f, 120.0f, 3.0f, -2.0f, 0.2f},
    {80.0f, 60.0f, 1.5f, -4.0f, -0.3f},  {150.0f, 80.0f, -2.0f, -1.0f, 0.6f},
    {-60.0f, 100.0f, 6.0f, 1.0f, -1.0f}, {200.0f, 40.0f, -7.0f, -3.0f, 0.1f},
    {110.0f, 20.0f, 0.5f, -1.5f, 0.05f}, {20.0f, 200.0f, 2.0f, -6.0f, 1.2f},
};
constexpr int STATE_COUNT = sizeof STATES / sizeof STATES[0];

// Every sensor sees this far unless a wall or the ground is nearer.
float Reading(float x, float y, int sensor) {
    const float floorDistance = y - PAD_Y;
    const float leftWall = x - (-120.0f);
    const float rightWall = 260.0f - x;
    switch (sensor) {
        case 6:
            return floorDistance;
        case 5:
        case 7:
            return floorDistance * 1.41421356f;
        case 3:
            return leftWall;
        case 4:
            return rightWall;
        default:
            return 100.0f;
    }
}

void Readings(const BenchState& s, float readings[SENSOR_COUNT]) {
    for (int i = 0; i < SENSOR_COUNT; ++i) readings[i] = Reading(s.x, s.y, i);
}

// The benchmark's own autopilot state (the plug-in's lives in its exports).
AutopilotState bench;

// A fresh flight whose grid has been mapped by rays from a sweep of points
// above the ground, as after a while of flying.
void PrepareFlight() {
    InitFlight(bench);
    bench.flight.targetX = PAD_X;
    bench.flight.targetY = PAD_Y;
    for (float x = -100.0f; x <= 240.0f; x += 20.0f)
        for (float y = 10.0f; y <= 210.0f; y += 25.0f) {
            const LanderState lander = {x, y, 0.0f, 0.0f, 0.0f};
            float readings[SENSOR_COUNT];
            Readings({x, y, 0.0f, 0.0f, 0.0f}, readings);
            for (int i = 0; i < SENSOR_COUNT; ++i) {
                const float ex = x + SensorDirections[i].x * readings[i];
                const float ey = y + SensorDirections[i].y * readings[i];
                MarkRay(bench.grid, lander, ex, ey, readings[i] < SENSOR_HIT_RANGE ? 1 : 0);
            }
        }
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
        const BenchState& s = STATES[next];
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
        state, [](const BenchState& s, uint8_t& thrust, uint8_t& increase, uint8_t& decrease) {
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
        state, [](const BenchState& s, uint8_t& thrust, uint8_t& increase, uint8_t& decrease) {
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
