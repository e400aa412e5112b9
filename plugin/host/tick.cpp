#include "host/tick.h"

#include "common/rounding.h"
#include "costfield/wavefront.h"
#include "host/flight_state.h"
#include "overlay/overlay.h"
#include "planner/control_selection.h"
#include "terrain/grid.h"
#include "terrain/sensor_rays.h"
#include "touchdown/touchdown.h"

namespace autopilot {

FlightState Flight = {};

int32_t InitFlight() {
    // A failed allocation leaves no grid; the flight then runs without a map
    // (see RunTick) rather than failing the host.
    AllocateGrid();
    ResetWavefront();
    Flight.touchdownLatch = 0;
    ResetTouchdown();
    return 0;
}

void CleanupFlight() { ReleaseGrid(); }

namespace {

void DrawStateOverlay(float x, float y, float vx, float vy) {
    const float speed = LengthOfRoundedSquares(vx, vy);
    OverlayText(ToFloat(x - 2.0), ToFloat(y - 2.0), TEXT_SIZE, POSITION_TEXT_COLOR,
                "(%6.2f, %6.2f)", static_cast<double>(x), static_cast<double>(y));
    OverlayText(ToFloat(x - 2.0), ToFloat(y - 2.5), TEXT_SIZE, VELOCITY_COLOR,
                "(%6.2f, %6.2f) %6.2f", static_cast<double>(vx), static_cast<double>(vy),
                static_cast<double>(speed));
    OverlayLine(x, y, ToFloat(static_cast<double>(x) + vx), ToFloat(static_cast<double>(y) + vy),
                VELOCITY_COLOR);
}

void PlanningStep(uint8_t* thrust, uint8_t* increaseAngle, uint8_t* decreaseAngle) {
    Flight.targetY = ToFloat(static_cast<double>(Flight.targetY) + AIM_HEIGHT);
    if (!GridExists()) {
        // Without a map there is nothing to plan over: engine off, no turn.
        *thrust = 0;
        *increaseAngle = 0;
        *decreaseAngle = 0;
        return;
    }
    AdvanceWavefront();
    SelectControls(*thrust, *increaseAngle, *decreaseAngle);
    const float distance =
        LengthOfRoundedSquares(ToFloat(Flight.lander.x - static_cast<double>(Flight.targetX)),
                               ToFloat(Flight.lander.y - static_cast<double>(Flight.targetY)));
    if (distance <= TOUCHDOWN_RADIUS) Flight.touchdownLatch = 1;
}

}  // namespace

void RunTick(float x, float y, float vx, float vy, float angle, float targetX, float targetY,
             const float* sensors, uint8_t* thrust, uint8_t* increaseAngle,
             uint8_t* decreaseAngle) {
    // A host that breaks the pointer contract must not crash us: without the
    // readings no ray is marked or drawn, and a missing output byte is
    // written to a scratch byte instead.
    uint8_t scratch[3];
    if (thrust == nullptr) thrust = &scratch[0];
    if (increaseAngle == nullptr) increaseAngle = &scratch[1];
    if (decreaseAngle == nullptr) decreaseAngle = &scratch[2];

    Flight.lander = {x, y, vx, vy, angle};
    Flight.targetX = targetX;
    Flight.targetY = targetY;
    DrawStateOverlay(x, y, vx, vy);
    if (sensors != nullptr) MarkSensorRays(sensors);
    if (Flight.touchdownLatch != 0) {
        TouchdownStep(*thrust, *increaseAngle, *decreaseAngle);
        return;
    }
    PlanningStep(thrust, increaseAngle, decreaseAngle);
}

}  // namespace autopilot
