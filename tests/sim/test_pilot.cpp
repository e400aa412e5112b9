// A minimal plug-in for the simulator's tests: holds the descent to about
// one unit per time unit (or, built with TEST_PILOT_FREE_FALL, never fires;
// built with TEST_PILOT_CRASHES_LEFT, kills its process, as the system would
// one out of memory, when a flight starts left of x = 100), never turns, and
// logs the order of the host's calls.
#include <signal.h>

#include <string>

#include "ai_interface.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string g_log;
int g_ticks = 0;
void FlushTicks() {
    if (g_ticks) g_log += "T" + std::to_string(g_ticks) + " ";
    g_ticks = 0;
}
}  // namespace

EXPORT void Set_Callback_Functions(AiTextCallback, AiLineCallback) {
    FlushTicks();
    g_log += "S ";
}
EXPORT int32_t Init(void) {
    FlushTicks();
    g_log += "I ";
    return 0;
}
EXPORT void Tick(int32_t, float x, float, float, float vy, float, float, float, const float*,
                 int32_t, uint8_t* thrust, uint8_t* increase, uint8_t* decrease) {
#ifdef TEST_PILOT_CRASHES_LEFT
    if (g_ticks == 0 && x < 100.0f) raise(SIGKILL);
#else
    (void)x;
#endif
    ++g_ticks;
#ifdef TEST_PILOT_FREE_FALL
    (void)vy;
    *thrust = 0;
#else
    *thrust = vy < -1.0f ? 1 : 0;
#endif
    *increase = 0;
    *decrease = 0;
}
EXPORT const char* Get_AI_Name(void) {
    FlushTicks();
    g_log += "N ";
    return "test pilot";
}
EXPORT void Cleanup(void) {
    FlushTicks();
    g_log += "C ";
}
// Not part of the interface: lets a test read back the calls it saw.
EXPORT const char* Test_CallLog(void) {
    FlushTicks();
    return g_log.c_str();
}
