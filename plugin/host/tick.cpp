#include "host/tick.h"

#include <limits>

#include "common/rounding.h"
#include "costfield/wavefront.h"
#include "planner/control_selection.h"
#include "terrain/grid_view.h"
#include "terrain/sensor_rays.h"
#include "touchdown/touchdown.h"

namespace autopilot {

int32_t InitFlight(AutopilotState& state) {
    // A failed allocation leaves no grid; the flight then runs without a map
    // (see RunTick) rather than failing the host.
    AllocateGrid(state.grid);
    ResetWavefront(state.wave);
    state.flight.touchdownLatch = 0;
    ResetTouchdown(state.touchdown);
    return 0;
}

void CleanupFlight(AutopilotState& state) { ReleaseGrid(state.grid); }

void ReleaseAutopilot(AutopilotState& state) {
    ReleaseGrid(state.grid);
    open_list::Release(state.wave.open);
}

namespace {

void DrawStateOverlay(Overlay& overlay, const LanderState& lander) {
    const float x = lander.x;
    const float y = lander.y;
    const float vx = lander.vx;
    const float vy = lander.vy;
    const float speed = LengthOfRoundedSquares(vx, vy);
    OverlayText(overlay, ToFloat(x - 2.0), ToFloat(y - 2.0), TEXT_SIZE, POSITION_TEXT_COLOR,
                "(%6.2f, %6.2f)", static_cast<double>(x), static_cast<double>(y));
    OverlayText(overlay, ToFloat(x - 2.0), ToFloat(y - 2.5), TEXT_SIZE, VELOCITY_COLOR,
                "(%6.2f, %6.2f) %6.2f", static_cast<double>(vx), static_cast<double>(vy),
                static_cast<double>(speed));
    OverlayLine(overlay, x, y, ToFloat(static_cast<double>(x) + vx),
                ToFloat(static_cast<double>(y) + vy), VELOCITY_COLOR);
}

// The window of the grid view around the lander; drawn before the wave
// moves on, so the view shows the field as the previous step left it.
void DrawGridWindow(const AutopilotState& state) {
    const float x = state.flight.lander.x;
    const float y = state.flight.lander.y;
    DrawGridView(state.grid, state.wave.stamp, state.overlay,
                 ToFloat(static_cast<double>(x) - GRID_VIEW_HALF_WIDTH),
                 ToFloat(static_cast<double>(y) - GRID_VIEW_HALF_WIDTH),
                 ToFloat(static_cast<double>(x) + GRID_VIEW_HALF_WIDTH),
                 ToFloat(static_cast<double>(y) + GRID_VIEW_HALF_WIDTH));
}

Controls PlanningStep(AutopilotState& state) {
    // Without a map there is nothing to plan over: engine off, no turn.
    if (!GridExists(state.grid)) return {0, 0, 0};
    const LanderState& lander = state.flight.lander;
    const WorldPoint aim = AimPoint(state.flight);
    // Grid view, wave, then search: the host receives the drawings in this
    // order and recorded traces pin it, so the order stays.
    DrawGridWindow(state);
    AdvanceWavefront(state.wave, state.grid, lander, aim, POPS_PER_TICK);
    const Controls controls = SelectControls(state.planner, state.grid, lander, aim, state.overlay);
    const float distance = LengthOfRoundedSquares(ToFloat(lander.x - static_cast<double>(aim.x)),
                                                  ToFloat(lander.y - static_cast<double>(aim.y)));
    if (distance <= TOUCHDOWN_RADIUS) state.flight.touchdownLatch = 1;
    return controls;
}

// A host may pass one byte for several outputs; it then gets the OR of the
// touchdown controls, as the controller has always written them: all zero
// first, then only the set ones (turn before thrust).
void WriteTouchdownControls(Controls controls, uint8_t* thrust, uint8_t* increaseAngle,
                            uint8_t* decreaseAngle) {
    *thrust = 0;
    *increaseAngle = 0;
    *decreaseAngle = 0;
    if (controls.increaseAngle != 0) *increaseAngle = controls.increaseAngle;
    if (controls.decreaseAngle != 0) *decreaseAngle = controls.decreaseAngle;
    if (controls.thrust != 0) *thrust = controls.thrust;
}

}  // namespace

void RunTick(AutopilotState& state, float x, float y, float vx, float vy, float angle,
             float targetX, float targetY, const float* sensors, uint8_t* thrust,
             uint8_t* increaseAngle, uint8_t* decreaseAngle) {
    // A host that breaks the pointer contract must not crash us: without the
    // readings no ray is marked or drawn, and a missing output byte is
    // written to a scratch byte instead.
    uint8_t scratch[3];
    if (thrust == nullptr) thrust = &scratch[0];
    if (increaseAngle == nullptr) increaseAngle = &scratch[1];
    if (decreaseAngle == nullptr) decreaseAngle = &scratch[2];

    state.flight.lander = {x, y, vx, vy, angle};
    state.flight.targetX = targetX;
    state.flight.targetY = targetY;
    // Texts and velocity line, then rays, then the branch: the drawing order
    // every recorded trace pins.
    DrawStateOverlay(state.overlay, state.flight.lander);
    if (sensors != nullptr) MarkSensorRays(state.grid, state.overlay, state.flight.lander, sensors);
    if (state.flight.touchdownLatch != 0) {
        const float down =
            sensors != nullptr ? sensors[DOWN_SENSOR] : std::numeric_limits<float>::quiet_NaN();
        WriteTouchdownControls(TouchdownStep(state.touchdown, state.flight.lander, targetX, down),
                               thrust, increaseAngle, decreaseAngle);
        return;
    }
    const Controls controls = PlanningStep(state);
    *thrust = controls.thrust;
    *increaseAngle = controls.increaseAngle;
    *decreaseAngle = controls.decreaseAngle;
}

}  // namespace autopilot
