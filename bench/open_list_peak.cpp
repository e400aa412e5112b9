// The opt-in build's frontier in real flights: flies each seed with the
// opt-in library in the simulator, replays the flight's inputs through the
// opt-in code linked in here (checking that it writes the same bytes), and
// reports the largest open list and the Ticks spent in extended waves.
//
//   open_list_peak [--generator walk|hard] [--seeds A..B] [--time-limit T]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/rules.h"
#include "flight/flight.h"
#include "flight/plugin_loader.h"
#include "host/tick.h"
#include "scenarios/scenario_random.h"
#include "scenarios/terrain_kinds.h"

namespace {

// What one replay yields. The sizes are sampled after each Tick returns, so a list that grew and
// shrank again within one Tick is not seen at its largest.
struct Peak {
    uint32_t openList = 0;
    uint32_t capacity = 0;
    int extendedTicks = 0;
    bool bytesAgree = true;
};

// Feeds the trace to a state of its own, so nothing carries over from one flight to the next; the
// recorded inputs steer the replay, not its own outputs.
Peak ReplayFlight(const sim::FlightResult& flown) {
    autopilot::AutopilotState state;
    autopilot::InitFlight(state);
    Peak peak;
    for (const sim::TraceRow& row : flown.trace) {
        // Order of the 15 floats: 0 to 4 are x, y, vx, vy and angle, 5 and 6 the target, 7 to 14
        // the eight sensors.
        float in[15];
        std::memcpy(in, row.inputs, sizeof in);
        uint8_t out[3];
        autopilot::RunTick(state, in[0], in[1], in[2], in[3], in[4], in[5], in[6], in + 7, &out[0],
                           &out[1], &out[2]);
        // One differing byte marks the whole flight for good, even if later Ticks agree again.
        if (std::memcmp(out, row.outputs, 3) != 0) peak.bytesAgree = false;
        if (state.wave.open.size > peak.openList) peak.openList = state.wave.open.size;
        if (state.wave.extended) ++peak.extendedTicks;
    }
    // Read before the state is released.
    peak.capacity = state.wave.open.capacity;
    autopilot::ReleaseAutopilot(state);
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    // Stops the build if the rules compiled in here are not the opt-in ones, since the replay
    // would then run other code than the library flown.
    static_assert(autopilot::rules::STUCK_WAVE_GOES_ON, "linked against the opt-in core");
    std::string generator = "hard";
    long first = 1, last = 20;
    double timeLimit = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--generator") {
            generator = argv[i + 1];
        } else if (arg == "--seeds") {
            // Both ends are included: 5..5 flies one seed, while 7..3 is refused.
            if (std::sscanf(argv[i + 1], "%ld..%ld", &first, &last) != 2 || first > last) {
                std::fprintf(stderr, "open_list_peak: --seeds wants A..B, not '%s'\n", argv[i + 1]);
                return 2;
            }
        } else if (arg == "--time-limit") {
            timeLimit = std::atof(argv[i + 1]);
        } else {
            std::fprintf(stderr, "open_list_peak: unknown argument '%s'\n", arg.c_str());
            return 2;
        }
    }
    // Checked here because the choice of scenario below takes anything but "hard" as the walk.
    if (generator != "hard" && generator != "walk") {
        std::fprintf(stderr, "open_list_peak: --generator is walk or hard, not '%s'\n",
                     generator.c_str());
        return 2;
    }
    sim::Plugin library(OPTIN_LIBRARY);
    uint32_t worst = 0, worstCapacity = 0;
    long worstSeed = 0, flightsExtended = 0;
    for (long seed = first; seed <= last; ++seed) {
        const uint32_t s = static_cast<uint32_t>(seed);
        sim::Scenario scenario =
            generator == "hard" ? sim::HardScenario(s) : sim::RandomWalkScenario(s);
        // The default of 0 keeps the scenario's own limit.
        if (timeLimit > 0) scenario.rules.timeLimit = timeLimit;
        sim::FlightOptions options;
        // The replay reads the trace; nothing here uses the path.
        options.keepTrace = true;
        options.keepPath = false;
        const Peak peak = ReplayFlight(sim::Fly(library, scenario, options));
        // After a mismatch the replay's figures would not describe the library's flight, so the
        // run ends.
        if (!peak.bytesAgree) {
            std::fprintf(stderr, "open_list_peak: %s: the replay wrote other bytes\n",
                         scenario.name.c_str());
            return 1;
        }
        std::printf("%s: open list peak %u, capacity %u, %d Ticks in extended waves\n",
                    scenario.name.c_str(), peak.openList, peak.capacity, peak.extendedTicks);
        if (peak.extendedTicks > 0) ++flightsExtended;
        // On a tie the earlier seed stays. The capacity is the one of that flight, not necessarily
        // the largest of all.
        if (peak.openList > worst) {
            worst = peak.openList;
            worstCapacity = peak.capacity;
            worstSeed = seed;
        }
    }
    std::printf(
        "largest open list %u nodes (seed %ld, capacity %u, %.1f MB); %ld of %ld flights "
        "had an extended wave\n",
        worst, worstSeed, worstCapacity,
        static_cast<double>(worstCapacity) * sizeof(autopilot::FrontierNode) / 1e6, flightsExtended,
        last - first + 1);
    return 0;
}
