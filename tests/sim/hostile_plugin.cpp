// Plug-ins that break the host's trust, one behaviour per build (chosen by a
// HOSTILE_* definition), for the tests that check the simulator survives
// them: a Tick that never returns, one that dereferences a null pointer, one
// that ends the process with status 0, one that prints to stdout, a name
// that is not UTF-8, and one that leaves a process of its own running. Each misbehaves at step
// HOSTILE_STEP, and only when the target lies left of x = 250 (the built-in "flat" scenario, not
// "default" or "cliff"), so a test can check both that the step is reported and that the other
// flights of a batch are flown.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "ai_interface.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifndef HOSTILE_STEP
#define HOSTILE_STEP 5
#endif

namespace {
int g_step = 0;

void Misbehave() {
#if defined(HOSTILE_HANG)
    for (;;) pause();
#elif defined(HOSTILE_CRASH)
    volatile int* nowhere = nullptr;
    *nowhere = 1;
#elif defined(HOSTILE_EXIT)
    std::exit(0);
#elif defined(HOSTILE_DAEMON)
    // A process of its own, in a session of its own, left running.
    if (fork() == 0) {
        setsid();
        sleep(30);
        _exit(0);
    }
#elif defined(HOSTILE_STDOUT)
    std::printf("{\"outcome\": \"landed\"}\nhello from the plug-in\n");
    std::fflush(stdout);
#endif
}
}  // namespace

EXPORT void Set_Callback_Functions(AiTextCallback, AiLineCallback) {}
EXPORT int32_t Init(void) {
    g_step = 0;
    return 0;
}
EXPORT void Tick(int32_t, float, float, float, float vy, float, float targetX, float, const float*,
                 int32_t, uint8_t* thrust, uint8_t* increase, uint8_t* decrease) {
    if (g_step++ == HOSTILE_STEP && targetX < 250.0f) Misbehave();
    *thrust = vy < -1.0f ? 1 : 0;
    *increase = 0;
    *decrease = 0;
}
EXPORT const char* Get_AI_Name(void) {
#if defined(HOSTILE_BAD_NAME)
    // A lone continuation byte, an overlong encoding, a control character and
    // an escape sequence: nothing of it may reach a file or the terminal raw.
    return "bad\x80name\xC0\xAF\x01\x1b[31m<&>\"";
#else
    return "hostile pilot";
#endif
}
EXPORT void Cleanup(void) {}
