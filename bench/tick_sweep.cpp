// Looks for the slowest planning Tick over legal inputs: lander states over
// the fixed benchmark terrain with attitudes swept from 1e-3 to 1e30 radians
// (both signs) and random states with log-uniform attitudes, each Tick timed
// with a counting line callback. Prints the slowest inputs (re-timed, median
// of five) against the median planning Tick of the sweep.
//
//   tick_sweep [--random N] [--seed S] [--open]
//
// --open marks every cell observed first: open ground, where only the crash
// speed stops a rollout, the most samples a search can take.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plugin_adapter.h"

namespace {

uint64_t linesCounted = 0;
void CountLine(float, float, float, float, int32_t, uint32_t) { ++linesCounted; }

struct Timed {
    float lander[5];
    double ns;
    uint64_t lines;
};

Timed TimeTick(const float lander[5]) {
    linesCounted = 0;
    const auto start = std::chrono::steady_clock::now();
    adapter::FeedStateOverFixedTerrain(lander, CountLine);
    const auto stop = std::chrono::steady_clock::now();
    Timed t;
    std::memcpy(t.lander, lander, sizeof t.lander);
    t.ns = std::chrono::duration<double, std::nano>(stop - start).count();
    t.lines = linesCounted;
    return t;
}

double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    int randomCount = 20000;
    unsigned seed = 13;
    bool open = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--random" && i + 1 < argc) {
            randomCount = std::atoi(argv[++i]);
        } else if (arg == "--open") {
            open = true;
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr,
                         "tick_sweep: error: unknown argument '%s' (usage: [--random N] [--seed S] "
                         "[--open])\n",
                         arg.c_str());
            return 2;
        }
    }

    std::vector<std::vector<float>> inputs;
    // The fixed states' positions and velocities at every swept attitude.
    adapter::PrepareFixedFlight();
    for (int s = 0; s < adapter::FixedStateCount(); ++s) {
        adapter::FeedFixedState(s);
        const planner_reference::Lander l = adapter::CurrentLander();
        for (int k = -60; k <= 600; ++k)
            for (float sign : {1.0f, -1.0f})
                inputs.push_back(
                    {l.x, l.y, l.vx, l.vy, sign * static_cast<float>(std::pow(10.0, k / 20.0))});
    }
    if (open) adapter::ObserveWholeGrid();
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-100.0f, 240.0f), y(5.0f, 210.0f), v(-10.0f, 10.0f),
        decade(-3.0f, 30.0f);
    for (int i = 0; i < randomCount; ++i) {
        const float sign = (random() & 1) ? 1.0f : -1.0f;
        inputs.push_back({x(random), y(random), v(random), v(random),
                          sign * static_cast<float>(std::pow(10.0, decade(random)))});
    }

    std::vector<Timed> timed;
    std::vector<double> all;
    for (const auto& in : inputs) {
        timed.push_back(TimeTick(in.data()));
        all.push_back(timed.back().ns);
    }
    std::sort(timed.begin(), timed.end(),
              [](const Timed& a, const Timed& b) { return a.ns > b.ns; });

    std::printf("%zu planning Ticks; median %.1f us\n", all.size(), MedianOf(all) / 1000);
    std::printf("slowest (re-timed, median of 5):\n");
    for (size_t i = 0; i < 5 && i < timed.size(); ++i) {
        std::vector<double> again;
        uint64_t lines = 0;
        for (int r = 0; r < 5; ++r) {
            const Timed t = TimeTick(timed[i].lander);
            again.push_back(t.ns);
            lines = t.lines;
        }
        const float* l = timed[i].lander;
        std::printf(
            "  %9.1f us  %8llu lines  x %.9g y %.9g vx %.9g vy %.9g angle %.9g"
            "  (bits %08x %08x %08x %08x %08x)\n",
            MedianOf(again) / 1000, static_cast<unsigned long long>(lines), l[0], l[1], l[2], l[3],
            l[4], Bits(l[0]), Bits(l[1]), Bits(l[2]), Bits(l[3]), Bits(l[4]));
    }
    adapter::EndFlight();
    return 0;
}
