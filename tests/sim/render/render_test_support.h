// Shared by the render tests: a segment as a plug-in draws it, a reader of
// the overlay chains' compact form as the page's script reads it, and a
// flight whose every value sits at one number.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "render/overlay_chains.h"

namespace sim::test {

inline LineCall Seg(float x0, float y0, float x1, float y1, uint32_t color = 0xFF00FF00) {
    return {x0, y0, x1, y1, 0, color};
}

// Reads EncodeChains' form back, as the page's script does.
inline std::vector<Chain> Decode(const std::string& code, const std::vector<uint32_t>& colors) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    size_t i = 0;
    auto unsignedValue = [&] {
        uint64_t v = 0;
        int shift = 0;
        size_t d;
        do {
            d = alphabet.find(code.at(i++));
            EXPECT_NE(d, std::string::npos);
            v |= static_cast<uint64_t>(d & 31) << shift;
            shift += 5;
        } while (d & 32);
        return v;
    };
    auto signedValue = [&] {
        const uint64_t u = unsignedValue();
        return (u & 1) ? -static_cast<int64_t>(u >> 1) - 1 : static_cast<int64_t>(u >> 1);
    };
    std::vector<Chain> out;
    int64_t sx = 0, sy = 0;
    while (i < code.size()) {
        Chain c{colors.at(unsignedValue()), {}};
        const uint64_t n = unsignedValue();
        int64_t x = sx + signedValue(), y = sy + signedValue();
        sx = x, sy = y;
        c.points.push_back(
            {static_cast<float>(x * CHAIN_QUANTUM), static_cast<float>(y * CHAIN_QUANTUM)});
        for (uint64_t k = 1; k < n; ++k) {
            x += signedValue();
            y += signedValue();
            c.points.push_back(
                {static_cast<float>(x * CHAIN_QUANTUM), static_cast<float>(y * CHAIN_QUANTUM)});
        }
        out.push_back(c);
    }
    return out;
}

// A flight whose every state, segment and text sits at `v`, as a scenario
// with a huge start velocity or time step leaves it.
inline FlightResult FlightAt(double v) {
    FlightResult r;
    r.scenario = "default";
    r.aiName = "pilot";
    r.outcome = Outcome::OutOfBounds;
    r.reason = "left the world box";
    r.time = v;
    r.steps = 3;
    r.path = {{100, 300, true, 0}, {v, v, false, v}, {v, -v, true, v}, {-v, v, false, 0}};
    r.final = {v, v, v, v, v};
    r.overlay.step = 1;
    r.overlay.time = v;
    const float f = static_cast<float>(v);
    for (int i = 0; i < 12; ++i) r.overlay.lines.push_back({f, 100.0f, 200.0f, f, 0, 0xFF00FF00u});
    r.overlay.lines.push_back({100, 100, 200, 200, 0, 0xFFFF0000u});
    r.overlay.texts.push_back({f, f, f, 0, 0xFFFFFFFFu, "at v"});
    r.overlay.texts.push_back({150, 150, f, 0, 0xFFFFFFFFu, "size v"});
    return r;
}

}  // namespace sim::test
