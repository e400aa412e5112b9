// Soak: one long flight of the autopilot, by default a million Ticks through
// the functions behind the exports (on a state of its own, so it can watch
// the wave's stamp and the open list's storage), long enough for the cost
// wave's stamps to run out and be reset several times. Prints the ticks per second, the resident
// memory after Init and at the end, and how many heap allocations happened after warm-up (the first
// Tick, and until the open list has grown to its working size): the
// per-step path must not allocate, so that figure is expected to be 0, and
// the command fails if it is not. SOAK_NO_DRAW=1 leaves the drawing
// callbacks unset.
// Usage: soak [--ticks N]
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "ai_interface.h"
#include "host/autopilot_state.h"
#include "host/tick.h"

extern "C" {
// Every heap allocation of this process passes here: glibc lets a program
// replace malloc and its siblings and still reach its own through the
// __libc_ names.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {
unsigned long long g_allocations = 0;
}

extern "C" void* malloc(size_t n) {
    ++g_allocations;
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
    ++g_allocations;
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n) {
    ++g_allocations;
    return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

namespace {

unsigned long long g_texts = 0, g_lines = 0;
void AI_CDECL CountText(float, float, float, int32_t, uint32_t, const char* text) {
    g_texts += text[0] != 0;
}
void AI_CDECL CountLine(float, float, float, float, int32_t, uint32_t) { ++g_lines; }

// Resident set size in KiB, from /proc/self/statm (pages).
long ResidentKiB() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long size = 0, resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return got == 2 ? resident * 4 : -1;
}

}  // namespace

int main(int argc, char** argv) {
    long long ticks = 1000000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
            ticks = std::atoll(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: soak [--ticks N]\n");
            return 2;
        }
    }
    if (ticks <= 0) {
        std::fprintf(stderr, "soak: --ticks must be positive\n");
        return 2;
    }

    static autopilot::AutopilotState state;
    if (!getenv("SOAK_NO_DRAW"))
        autopilot::SetOverlayCallbacks(state.overlay, CountText, CountLine);
    autopilot::InitFlight(state);
    const long rssStart = ResidentKiB();

    // A lander circling the aim point (5 above the target on flat ground at
    // y = 0) at 4 to 6 units: never within the touchdown radius of 3, and so
    // close that a wave settles its cell within a step or two, so the stamps
    // run out every few ten thousand steps.
    const float targetX = 250.0f, targetY = 0.0f;
    uint32_t lastStamp = state.wave.stamp;
    long rssEarly = -1;
    long long resets = 0, waves = 0, lastGrowthTick = -1;
    unsigned long long allocationsAtGrowth = g_allocations;
    uint32_t capacity = state.wave.open.capacity;
    const auto started = std::chrono::steady_clock::now();
    for (long long k = 0; k < ticks; ++k) {
        const double phase = static_cast<double>(k % 6283) / 1000.0;
        const double radius = 5.0 + std::sin(7.0 * phase);
        const float x = static_cast<float>(targetX + radius * std::cos(phase));
        const float y = static_cast<float>(targetY + 6.0 + radius * std::fabs(std::sin(phase)));
        const float vx = static_cast<float>(-0.02 * std::sin(phase));
        const float vy = static_cast<float>(0.03 * std::cos(3.0 * phase));
        float sensors[8] = {100, 100, 100, 100, 100, 100, y, 100};
        const float diagonal = y / 0.70710677f;
        if (diagonal < 100) sensors[5] = sensors[7] = diagonal;
        uint8_t thrust = 0, increase = 0, decrease = 0;
        autopilot::RunTick(state, x, y, vx, vy, 0.0f, targetX, targetY, sensors, &thrust, &increase,
                           &decrease);
        if (state.wave.stamp != lastStamp) ++waves;
        if (k == 0 || state.wave.open.capacity != capacity) {
            capacity = state.wave.open.capacity;
            lastGrowthTick = k;
            allocationsAtGrowth = g_allocations;
        }
        if (k == ticks / 100) {
            // /proc is read through a FILE, which allocates: not the plug-in's.
            const unsigned long long before = g_allocations;
            rssEarly = ResidentKiB();
            allocationsAtGrowth += g_allocations - before;
        }
        if (state.wave.stamp > lastStamp) ++resets;
        lastStamp = state.wave.stamp;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Counted before reading /proc, whose FILE allocates.
    const unsigned long long afterWarmUp = g_allocations - allocationsAtGrowth;
    const long rssEnd = ResidentKiB();
    autopilot::CleanupFlight(state);
    autopilot::SetOverlayCallbacks(state.overlay, nullptr, nullptr);

    std::printf("ticks                    %lld\n", ticks);
    std::printf("ticks per second         %.0f (%.3f s)\n", ticks / seconds, seconds);
    std::printf("waves started            %lld, stamp resets %lld\n", waves, resets);
    std::printf("open list working size   %u nodes, reached at tick %lld\n", capacity,
                lastGrowthTick);
    std::printf("allocations after that   %llu (%llu in all, Init and warm-up included)\n",
                afterWarmUp, g_allocations);
    std::printf(
        "resident memory          %ld KiB after Init, %ld KiB at tick %lld, %ld KiB at the end\n",
        rssStart, rssEarly, ticks / 100, rssEnd);
    std::printf("overlay calls            %llu texts, %llu lines\n", g_texts, g_lines);
    if (afterWarmUp != 0) {
        std::fprintf(stderr, "soak: the per-step path allocated %llu times after warm-up\n",
                     afterWarmUp);
        return 1;
    }
    return 0;
}
