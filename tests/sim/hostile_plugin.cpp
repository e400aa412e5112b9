// Plug-ins that break the host's trust, one behaviour per build (chosen by a
// HOSTILE_* definition), for the tests that check the simulator survives
// them: a Tick that never returns, one that dereferences a null pointer, one
// that ends the process with status 0, one that prints to stdout, a name
// that is not UTF-8, and one that leaves a process of its own running. Each misbehaves at step
// HOSTILE_STEP, and only when the target lies left of x = 250 (the built-in "flat" scenario, not
// "default" or "cliff"), so a test can check both that the step is reported and that the other
// flights of a batch are flown.
//
// Others draw what no output may take whole, in every flight: 800 texts
// stacked one unit apart in every step, texts of 400 bytes that are not
// UTF-8 (32 a step), a name of 64 MiB, and 5 million segments in the first
// step.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

AiTextCallback g_text = nullptr;
AiLineCallback g_line = nullptr;

// What the drawing builds draw in a step, at the lander's position.
void Draw(float x, float y) {
#if defined(HOSTILE_STACKED_TEXTS)
    for (int i = 0; i < 800; ++i) g_text(x, y + static_cast<float>(i), 1.0f, 0, 0xFFFFFFFFu, "abc");
#elif defined(HOSTILE_TEXT_FLOOD)
    static char bytes[401];
    std::memset(bytes, 0xFF, 400);
    for (int i = 0; i < 32; ++i) g_text(x, y - static_cast<float>(i), 1.0f, 0, 0xFFFF0000u, bytes);
#elif defined(HOSTILE_SEGMENT_FLOOD)
    if (g_step != 1) return;
    for (int i = 0; i < 5000000; ++i) {
        const float f = static_cast<float>(i % 1000);
        g_line(x + f * 0.1f, y, x + f * 0.1f + 0.05f, y + 1.0f, 0, 0xFF00FF00u);
    }
#else
    (void)x;
    (void)y;
#endif
}
}  // namespace

EXPORT void Set_Callback_Functions(AiTextCallback text, AiLineCallback line) {
    g_text = text;
    g_line = line;
}
EXPORT int32_t Init(void) {
    g_step = 0;
    return 0;
}
EXPORT void Tick(int32_t, float x, float y, float, float vy, float, float targetX, float,
                 const float*, int32_t, uint8_t* thrust, uint8_t* increase, uint8_t* decrease) {
    if (g_step++ == HOSTILE_STEP && targetX < 250.0f) Misbehave();
    if (g_text && g_line) Draw(x, y);
    *thrust = vy < -1.0f ? 1 : 0;
    *increase = 0;
    *decrease = 0;
}
EXPORT const char* Get_AI_Name(void) {
#if defined(HOSTILE_BAD_NAME)
    // A lone continuation byte, an overlong encoding, a control character and
    // an escape sequence: nothing of it may reach a file or the terminal raw.
    return "bad\x80name\xC0\xAF\x01\x1b[31m<&>\"";
#elif defined(HOSTILE_LONG_NAME)
    static char* name = nullptr;
    if (!name) {
        const size_t size = size_t{64} << 20;
        name = static_cast<char*>(std::malloc(size + 1));
        if (!name) return "long name (no memory)";
        std::memset(name, 'n', size);
        name[size] = '\0';
    }
    return name;
#else
    return "hostile pilot";
#endif
}
EXPORT void Cleanup(void) {}
