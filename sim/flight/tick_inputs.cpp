/*
 * Flattens the named inputs into the plug-in's argument order and makes the Tick call from that
 * same array, so what is recorded and what is passed cannot drift apart.
 */
#include "flight/tick_inputs.h"

namespace sim {

namespace {

// Where the readings start among the inputs: after Tick's float arguments.
constexpr int FIRST_SENSOR = 7;

}  // namespace

std::array<float, TICK_INPUT_COUNT> TickInputArray(const TickInputs& inputs) {
    std::array<float, TICK_INPUT_COUNT> a = {inputs.x,     inputs.y,       inputs.vx,     inputs.vy,
                                             inputs.angle, inputs.targetX, inputs.targetY};
    for (std::size_t i = 0; i < inputs.sensors.size(); ++i) a[FIRST_SENSOR + i] = inputs.sensors[i];
    return a;
}

void CallTick(AiTickFn tick, const TickInputs& inputs, uint8_t out[3]) {
    const std::array<float, TICK_INPUT_COUNT> a = TickInputArray(inputs);
    // The sensor pointer leads into the local array, so it is valid only during this call.
    tick(0, a[0], a[1], a[2], a[3], a[4], a[5], a[6], &a[FIRST_SENSOR], 0, &out[0], &out[1],
         &out[2]);
}

}  // namespace sim
