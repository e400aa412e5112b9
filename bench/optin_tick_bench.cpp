// The Tick of the design's library against the opt-in library's, on the
// same inputs, in one run: each recorded flight (data/flights.txt) is fed
// to both libraries, one after the other, repeatedly, and every Tick timed.
// Prints per library the median, 99th percentile and largest Tick time of
// the planning Ticks (the median over the repeats, step by step) and the
// ratio opt-in / design. No callbacks are set, as a host that does not draw.
// Nearly every recorded step is a planning step (the flights are recorded up
// to the first touchdown step).
//
//   optin_tick_bench [--data FILE] [--repeats N] [--design LIB] [--optin LIB]
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai_interface.h"
#include "flights.h"

namespace {

struct Library {
    const char* label;
    std::string path;
    void* handle = nullptr;
    AiInitFn init = nullptr;
    AiTickFn tick = nullptr;
    AiCleanupFn cleanup = nullptr;
};

bool Open(Library& lib) {
    // RTLD_LOCAL and a fresh handle each: the two libraries share no state.
    lib.handle = dlopen(lib.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib.handle == nullptr) {
        std::fprintf(stderr, "optin_tick_bench: cannot load %s: %s\n", lib.path.c_str(), dlerror());
        return false;
    }
    lib.init = reinterpret_cast<AiInitFn>(dlsym(lib.handle, "Init"));
    lib.tick = reinterpret_cast<AiTickFn>(dlsym(lib.handle, "Tick"));
    lib.cleanup = reinterpret_cast<AiCleanupFn>(dlsym(lib.handle, "Cleanup"));
    if (lib.init == nullptr || lib.tick == nullptr || lib.cleanup == nullptr) {
        std::fprintf(stderr, "optin_tick_bench: %s lacks Init, Tick or Cleanup\n",
                     lib.path.c_str());
        return false;
    }
    return true;
}

using Clock = std::chrono::steady_clock;

// One flight through one library, each recorded step fed `repeat` times
// (so that the cost field grows as in the flight); times[i] gets Tick i's
// nanoseconds.
void FlyOnce(const Library& lib, const bench::RecordedFlight& flight, double* times) {
    lib.init();
    size_t i = 0;
    for (const bench::FlightStep& s : flight.steps)
        for (int r = 0; r < flight.repeat; ++r, ++i) {
            uint8_t out[3];
            const Clock::time_point start = Clock::now();
            lib.tick(0, s.lander[0], s.lander[1], s.lander[2], s.lander[3], s.lander[4],
                     flight.targetX, flight.targetY, s.sensors, 0, &out[0], &out[1], &out[2]);
            times[i] = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        }
    lib.cleanup();
}

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    std::string data = OPTIN_BENCH_DATA;
    int repeats = 5;
    Library libs[2] = {{"design", DESIGN_LIBRARY}, {"opt-in", OPTIN_LIBRARY}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--data" && hasValue) {
            data = argv[++i];
        } else if (arg == "--repeats" && hasValue) {
            repeats = std::atoi(argv[++i]);
        } else if (arg == "--design" && hasValue) {
            libs[0].path = argv[++i];
        } else if (arg == "--optin" && hasValue) {
            libs[1].path = argv[++i];
        } else {
            std::fprintf(stderr,
                         "optin_tick_bench: unknown argument '%s' (usage: [--data FILE] "
                         "[--repeats N] [--design LIB] [--optin LIB])\n",
                         arg.c_str());
            return 2;
        }
    }
    if (repeats < 1) {
        std::fprintf(stderr, "optin_tick_bench: --repeats must be at least 1\n");
        return 2;
    }
    std::vector<bench::RecordedFlight> flights;
    std::string error;
    if (!bench::LoadFlights(data, flights, error)) {
        std::fprintf(stderr, "optin_tick_bench: %s\n", error.c_str());
        return 1;
    }
    for (Library& lib : libs)
        if (!Open(lib)) return 1;

    // Per library, per Tick of all flights: the median over the repeats.
    std::vector<double> medians[2];
    for (const bench::RecordedFlight& flight : flights) {
        const size_t n = flight.steps.size() * static_cast<size_t>(flight.repeat);
        std::vector<double> runs[2];
        for (auto& r : runs) r.assign(n * static_cast<size_t>(repeats), 0.0);
        for (int rep = 0; rep < repeats; ++rep)
            for (int l = 0; l < 2; ++l)  // alternating, so drift hits both alike
                FlyOnce(libs[l], flight, &runs[l][static_cast<size_t>(rep) * n]);
        for (int l = 0; l < 2; ++l)
            for (size_t i = 0; i < n; ++i) {
                std::vector<double> one;
                for (int rep = 0; rep < repeats; ++rep)
                    one.push_back(runs[l][static_cast<size_t>(rep) * n + i]);
                medians[l].push_back(Quantile(one, 0.5));
            }
    }
    std::printf("%zu flights, %zu Ticks each library, %d repeats\n", flights.size(),
                medians[0].size(), repeats);
    std::printf("%-8s %12s %12s %12s  (microseconds per Tick)\n", "library", "median", "p99",
                "max");
    for (int l = 0; l < 2; ++l)
        std::printf("%-8s %12.1f %12.1f %12.1f\n", libs[l].label, Quantile(medians[l], 0.5) / 1e3,
                    Quantile(medians[l], 0.99) / 1e3, Quantile(medians[l], 1.0) / 1e3);
    std::printf("ratio opt-in / design: median %.3f, p99 %.3f\n",
                Quantile(medians[1], 0.5) / Quantile(medians[0], 0.5),
                Quantile(medians[1], 0.99) / Quantile(medians[0], 0.99));
    for (Library& lib : libs) dlclose(lib.handle);
    return 0;
}
