#include "costfield/wavefront.h"

namespace autopilot {

uint32_t WavePopsLeft = WAVE_POP_LIMIT;

void ResetWavefront() {}
void AdvanceWavefront() {}

}  // namespace autopilot
