// What the plug-in is told at each step, and the one place that lays it out
// in the order the plug-in reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ai_interface.h"

namespace sim {

/// The plug-in's inputs at one step, as the host measured them.
struct TickInputs {
    float x = 0, y = 0;              ///< the lander's position
    float vx = 0, vy = 0;            ///< its velocity
    float angle = 0;                 ///< its attitude, radians
    float targetX = 0, targetY = 0;  ///< the pad's centre
    std::array<float, 8> sensors{};  ///< the range readings, as perturbed by the conditions
};

/// How many floats the plug-in reads at one step: Tick's seven float
/// arguments, then the eight readings its sensor pointer points at.
constexpr int TICK_INPUT_COUNT = 15;

/// The inputs in the order the plug-in reads them, which is also the order a
/// trace row records them in.
std::array<float, TICK_INPUT_COUNT> TickInputArray(const TickInputs& inputs);

/// Calls `tick` with the inputs, laid out by TickInputArray; the three bytes
/// the plug-in writes (thrust, increase angle, decrease angle) go to `out`,
/// which keeps what it held where the plug-in writes nothing.
void CallTick(AiTickFn tick, const TickInputs& inputs, uint8_t out[3]);

}  // namespace sim
