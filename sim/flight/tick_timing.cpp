/*
 * Collects one duration per Start and Stop pair and sums them up on request as mean, percentiles,
 * maximum and counts of slow Ticks. Samples are whole nanoseconds; the summary is in microseconds.
 */
#include "flight/tick_timing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

namespace {

// Nearest rank of sorted values: the smallest with at least a fraction p at
// or below it.
uint32_t Rank(const std::vector<uint32_t>& sorted, double p) {
    // For 5 values and p = 0.5, ceil(2.5) gives rank 3, the middle value at index 2. The list must
    // not be empty, which Timing ensures by returning early.
    size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size())));
    rank = std::min(std::max<size_t>(rank, 1), sorted.size());
    return sorted[rank - 1];
}

}  // namespace

void TickClock::Stop() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - started_)
                             .count();
    const auto most = static_cast<long long>(std::numeric_limits<uint32_t>::max());
    nanos_.push_back(static_cast<uint32_t>(std::clamp<long long>(elapsed, 0, most)));
}

TickTiming TickClock::Timing() const {
    TickTiming t;
    if (nanos_.empty()) return t;
    // Sorting a copy keeps this method const and the samples in call order.
    std::vector<uint32_t> sorted = nanos_;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (uint32_t ns : sorted) {
        sum += ns;
        // Adds 1 when the comparison holds; a Tick of exactly 1,000,000 ns is not counted.
        t.over1ms += ns > 1000000u;
        t.overFrame += ns / 1e3 > FRAME_MICROSECONDS;
    }
    t.ticks = sorted.size();
    t.meanUs = sum / static_cast<double>(sorted.size()) / 1e3;
    t.p50Us = Rank(sorted, 0.50) / 1e3;
    t.p99Us = Rank(sorted, 0.99) / 1e3;
    t.maxUs = sorted.back() / 1e3;
    return t;
}

nlohmann::json TickTimingJson(const TickTiming& t) {
    // Whole nanoseconds: finer digits would be noise.
    auto us = [](double v) { return std::round(v * 1e3) / 1e3; };
    return {{"ticks", t.ticks},         {"mean_us", us(t.meanUs)}, {"p50_us", us(t.p50Us)},
            {"p99_us", us(t.p99Us)},    {"max_us", us(t.maxUs)},   {"over_1ms", t.over1ms},
            {"over_frame", t.overFrame}};
}

}  // namespace sim
