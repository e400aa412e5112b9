// How long the plug-in's Tick calls took, measured by the process that
// calls them: the figure a plug-in author needs to see whether the autopilot
// fits a game's frame. Wall time is not deterministic, so it stays out of
// keys, traces and every comparison of flights.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace sim {

/// One 60 Hz frame, in microseconds.
constexpr double FRAME_MICROSECONDS = 1e6 / 60.0;

struct TickTiming {
    uint64_t ticks = 0;
    double meanUs = 0, p50Us = 0, p99Us = 0, maxUs = 0;
    uint64_t over1ms = 0;    ///< Ticks that took more than 1 ms
    uint64_t overFrame = 0;  ///< Ticks that took more than a 60 Hz frame
};

/// Times each Tick with a steady clock; keeps 4 bytes a Tick for the exact
/// percentiles.
class TickClock {
public:
    void Start() { started_ = std::chrono::steady_clock::now(); }
    void Stop();
    TickTiming Timing() const;

private:
    std::chrono::steady_clock::time_point started_{};
    std::vector<uint32_t> nanos_;  ///< saturated at 2^32 - 1 (4.3 s)
};

/// {"ticks", "mean_us", "p50_us", "p99_us", "max_us", "over_1ms", "over_frame"}
nlohmann::json TickTimingJson(const TickTiming& timing);

}  // namespace sim
