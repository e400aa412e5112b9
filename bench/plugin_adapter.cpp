#include "plugin_adapter.h"

#include "host/flight_state.h"
#include "host/tick.h"
#include "overlay/overlay.h"
#include "planner/control_selection.h"
#include "planner/rollout.h"
#include "terrain/grid.h"
#include "terrain/grid_view.h"
#include "terrain/sensor_rays.h"

namespace adapter {

using namespace autopilot;

namespace {

constexpr float PAD_X = 120.0f;
constexpr float PAD_Y = 0.0f;

struct FixedState {
    float x, y, vx, vy, angle;
};

// Hovering high, descending toward the pad, drifting sideways, tilted, fast
// near a wall, slow close above the ground (the states of planner_bench).
constexpr FixedState STATES[] = {
    {0.0f, 150.0f, 0.0f, 0.0f, 0.0f},    {40.0f, 120.0f, 3.0f, -2.0f, 0.2f},
    {80.0f, 60.0f, 1.5f, -4.0f, -0.3f},  {150.0f, 80.0f, -2.0f, -1.0f, 0.6f},
    {-60.0f, 100.0f, 6.0f, 1.0f, -1.0f}, {200.0f, 40.0f, -7.0f, -3.0f, 0.1f},
    {110.0f, 20.0f, 0.5f, -1.5f, 0.05f}, {20.0f, 200.0f, 2.0f, -6.0f, 1.2f},
};
constexpr int STATE_COUNT = sizeof STATES / sizeof STATES[0];

// Every sensor sees this far unless a wall or the ground is nearer.
float Reading(float x, float y, int sensor) {
    const float floorDistance = y - PAD_Y;
    switch (sensor) {
        case 6:
            return floorDistance;
        case 5:
        case 7:
            return floorDistance * 1.41421356f;
        case 3:
            return x - (-120.0f);
        case 4:
            return 260.0f - x;
        default:
            return 100.0f;
    }
}

planner_reference::LineFn currentLine = nullptr;

}  // namespace

bool SelectIsa(const std::string& name, std::string& error) {
    if (name == "auto") return true;
    error = "--isa " + name + ": this build has only the plain path (auto)";
    return false;
}

const char* IsaName() { return "plain"; }

void SetLineCallback(planner_reference::LineFn line) {
    currentLine = line;
    SetOverlayCallbacks(nullptr, line);
}

uint64_t SamplesTaken() { return RolloutSamplesTaken; }

void StartFlight() {
    SetOverlayCallbacks(nullptr, nullptr);
    InitFlight();
}

bool FeedTick(const bench::FlightStep& step, float targetX, float targetY,
              planner_reference::LineFn line) {
    SetOverlayCallbacks(nullptr, line);
    const bool planning = Flight.touchdownLatch == 0;
    uint8_t thrust, increase, decrease;
    RunTick(step.lander[0], step.lander[1], step.lander[2], step.lander[3], step.lander[4],
            targetX, targetY, step.sensors, &thrust, &increase, &decrease);
    return planning;
}

void EndFlight() {
    SetOverlayCallbacks(nullptr, nullptr);
    CleanupFlight();
}

void PrepareFixedFlight() {
    StartFlight();
    Flight.targetX = PAD_X;
    Flight.targetY = PAD_Y + AIM_HEIGHT;
    for (float x = -100.0f; x <= 240.0f; x += 20.0f)
        for (float y = 10.0f; y <= 210.0f; y += 25.0f) {
            Flight.lander = {x, y, 0.0f, 0.0f, 0.0f};
            for (int i = 0; i < SENSOR_COUNT; ++i) {
                const float r = Reading(x, y, i);
                MarkRay(x + SensorDirections[i].x * r, y + SensorDirections[i].y * r,
                        r < SENSOR_HIT_RANGE ? 1 : 0);
            }
        }
}

int FixedStateCount() { return STATE_COUNT; }

void FeedStateOverFixedTerrain(const float lander[5], planner_reference::LineFn line) {
    bench::FlightStep step;
    for (int k = 0; k < 5; ++k) step.lander[k] = lander[k];
    for (int k = 0; k < SENSOR_COUNT; ++k) step.sensors[k] = Reading(lander[0], lander[1], k);
    Flight.touchdownLatch = 0;
    FeedTick(step, PAD_X, PAD_Y, line);
    Flight.touchdownLatch = 0;
    SetOverlayCallbacks(nullptr, nullptr);
}

void FeedFixedState(int i) {
    const FixedState& s = STATES[i];
    const float lander[5] = {s.x, s.y, s.vx, s.vy, s.angle};
    FeedStateOverFixedTerrain(lander, nullptr);
}

planner_reference::Controls PlanningStep() {
    const LanderState& l = Flight.lander;
    DrawGridView(ToFloat(l.x - 25.0), ToFloat(l.y - 25.0), ToFloat(l.x + 25.0),
                 ToFloat(l.y + 25.0));
    uint8_t thrust, increase, decrease;
    SelectControls(thrust, increase, decrease);
    return {thrust, increase, decrease};
}

planner_reference::Context ReferenceContext(planner_reference::LineFn line) {
    SetOverlayCallbacks(nullptr, nullptr);
    return {GridCells(), Flight.targetX, Flight.targetY, line, 0};
}

planner_reference::Lander CurrentLander() {
    const LanderState& l = Flight.lander;
    return {l.x, l.y, l.vx, l.vy, l.angle};
}

uint32_t CurrentWaveStamp() { return WaveStamp; }

}  // namespace adapter
