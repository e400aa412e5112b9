// Control selection: searches the 28 candidate manoeuvres and writes the
// first controls of the best.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace autopilot {

constexpr int CANDIDATE_COUNT = 14;
constexpr uint32_t CHOSEN_TRAJECTORY_COLOR = 0xffff0000u;
/// Colour of the first candidate; the search ramps its red channel per candidate.
constexpr uint32_t SEARCH_TRAJECTORY_COLOR = 0xff00ff00u;

/// Target attitudes in search order, built on the first SelectControls call.
extern float CandidateAttitudes[CANDIDATE_COUNT];

/// Colour a candidate is drawn in during the search: red 255 * (2j + pass) / 28.
ColorWord SearchColor(int attitudeIndex, int pass);

/// Evaluates the candidates, draws each and the winner again, and writes the
/// thrust, increase-angle and decrease-angle bytes (each 0 or 1).
void SelectControls(uint8_t& thrust, uint8_t& increaseAngle, uint8_t& decreaseAngle);

}  // namespace autopilot
