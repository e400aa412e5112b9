// Times the plug-in's Tick through the library as a host loads it: the
// Windows DLL with LoadLibraryA (under Wine, timed with
// QueryPerformanceCounter), or the Linux library with dlopen. It replays the
// recorded flights (data/flights.txt: each step fed REPEAT times, as the
// planning benchmark feeds them), with no callbacks and with callbacks that
// only count, the two modes taking turns flight by flight. Every Tick is
// timed; each Tick's figure is its median over the replays, and the program
// prints the median and 99th percentile of those per Tick in microseconds.
//
//   dll_timing PLUGIN_PATH [--data FILE] [--replays N]
//
// The whole Tick is timed (rays, grid view, wave and search), since that is
// all a host can call.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai_interface.h"
#include "flights.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>

#include <chrono>
#endif

namespace {

#if defined(_WIN32)
void* OpenLibrary(const char* path) { return reinterpret_cast<void*>(LoadLibraryA(path)); }
void* FindExport(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}
double TicksPerMicrosecond() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1e6;
}
int64_t Now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}
#else
void* OpenLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* FindExport(void* library, const char* name) { return dlsym(library, name); }
double TicksPerMicrosecond() { return 1000.0; }
int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
#endif

uint64_t drawn = 0;
void AI_CDECL CountText(float, float, float, int32_t, uint32_t, const char*) { ++drawn; }
void AI_CDECL CountLine(float, float, float, float, int32_t, uint32_t) { ++drawn; }

struct Plugin {
    AiSetCallbackFunctionsFn setCallbacks;
    AiInitFn init;
    AiTickFn tick;
    AiCleanupFn cleanup;
};

template <typename Fn>
bool Find(void* library, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(FindExport(library, name));
    return fn != nullptr;
}

// Flies one recorded flight, appending each Tick's time (counter ticks).
void FlyFlight(const Plugin& plugin, const bench::RecordedFlight& flight, bool counting,
               std::vector<int64_t>& times) {
    plugin.setCallbacks(counting ? CountText : nullptr, counting ? CountLine : nullptr);
    plugin.init();
    for (const bench::FlightStep& step : flight.steps) {
        for (int r = 0; r < flight.repeat; ++r) {
            uint8_t thrust = 0, increase = 0, decrease = 0;
            float sensors[8];
            std::copy(step.sensors, step.sensors + 8, sensors);
            const int64_t start = Now();
            plugin.tick(0, step.lander[0], step.lander[1], step.lander[2], step.lander[3],
                        step.lander[4], flight.targetX, flight.targetY, sensors, 0, &thrust,
                        &increase, &decrease);
            times.push_back(Now() - start);
        }
    }
    plugin.cleanup();
}

double Quantile(std::vector<double> v, double fraction) {
    std::sort(v.begin(), v.end());
    size_t index = static_cast<size_t>(fraction * static_cast<double>(v.size()));
    if (index >= v.size()) index = v.size() - 1;
    return v[index];
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "dll_timing: error: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Fail("usage: dll_timing PLUGIN_PATH [--data FILE] [--replays N]");
    const char* path = argv[1];
    std::string data = "bench/data/flights.txt";
    int replays = 5;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else if (arg == "--replays" && i + 1 < argc) {
            replays = std::atoi(argv[++i]);
            if (replays < 1 || replays > 100) return Fail("--replays: expected 1..100");
        } else {
            return Fail("unknown or incomplete argument '" + arg + "'");
        }
    }
    std::vector<bench::RecordedFlight> flights;
    std::string error;
    if (!bench::LoadFlights(data, flights, error)) return Fail(error);
    void* library = OpenLibrary(path);
    if (library == nullptr) return Fail(std::string(path) + ": cannot be loaded");
    Plugin plugin;
    if (!Find(library, "Set_Callback_Functions", plugin.setCallbacks) ||
        !Find(library, "Init", plugin.init) || !Find(library, "Tick", plugin.tick) ||
        !Find(library, "Cleanup", plugin.cleanup))
        return Fail(std::string(path) + ": an entry point is missing");

    // times[mode][replay]: every Tick of every flight, in order.
    std::vector<int64_t> times[2][100];
    for (int replay = 0; replay < replays; ++replay)
        for (const bench::RecordedFlight& flight : flights)
            for (int mode = 0; mode < 2; ++mode)
                FlyFlight(plugin, flight, mode == 1, times[mode][replay]);

    const double perMicrosecond = TicksPerMicrosecond();
    std::printf("%s: per-Tick times in us (each Tick's median over %d replays)\n", path, replays);
    std::printf("%-9s %7s %9s %9s %9s\n", "callbacks", "ticks", "median", "p99", "mean");
    for (int mode = 0; mode < 2; ++mode) {
        const size_t ticks = times[mode][0].size();
        std::vector<double> perTick;
        double sum = 0.0;
        for (size_t t = 0; t < ticks; ++t) {
            std::vector<double> samples;
            for (int replay = 0; replay < replays; ++replay)
                samples.push_back(static_cast<double>(times[mode][replay][t]) / perMicrosecond);
            const double median = Quantile(samples, 0.5);
            perTick.push_back(median);
            sum += median;
        }
        std::printf("%-9s %7zu %9.1f %9.1f %9.1f\n", mode == 0 ? "null" : "counting", ticks,
                    Quantile(perTick, 0.5), Quantile(perTick, 0.99),
                    sum / static_cast<double>(ticks));
    }
    return 0;
}
