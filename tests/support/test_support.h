// What many of the autopilot's test programs share: the float values and
// bit-level comparisons they check against, and an autopilot state of the
// test's own that frees its storage when the test ends.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "host/autopilot_state.h"
#include "host/tick.h"

namespace test_support {

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

/// Rounds a double-precision expression to float, as the autopilot stores it.
inline float F(double value) { return static_cast<float>(value); }

inline uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

/// Equal bit for bit, or both not a number (NaN payloads carry no meaning
/// for the host and are not compared).
inline bool SameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return Bits(a) == Bits(b);
}

/// The float nearest sqrt(2), halved, by its bits (0x3F3504F3).
inline float HalfSqrt2() {
    const uint32_t bits = 0x3F3504F3u;
    float s;
    std::memcpy(&s, &bits, sizeof s);
    return s;
}

/// A whole autopilot state owned by one test; its grid and frontier storage
/// are freed when it goes out of scope.
struct OwnedAutopilot : autopilot::AutopilotState {
    OwnedAutopilot() = default;
    OwnedAutopilot(const OwnedAutopilot&) = delete;
    OwnedAutopilot& operator=(const OwnedAutopilot&) = delete;
    ~OwnedAutopilot() { autopilot::ReleaseAutopilot(*this); }
};

}  // namespace test_support
