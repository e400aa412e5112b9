#include "planner/motion.h"

#include <cstring>

#include "lander_assert.h"
#include "portable_math.h"

namespace autopilot {

PhaseAcceleration ThrustAcceleration(float angle, bool thrust) {
    float ax = 0.0f;
    float ay = 0.0f;
    if (thrust) {
        // Not the C library's sin and cos: those differ between platforms.
        const float s = ToFloat(portable_math::PortableSin(static_cast<double>(angle)));
        const float c = ToFloat(portable_math::PortableCos(static_cast<double>(angle)));
        ax = ToFloat(-static_cast<double>(s) * THRUST_ACCEL);
        ay = ToFloat(static_cast<double>(c) * THRUST_ACCEL);
    }
    return {ax, ToFloat(ay - GRAVITY)};
}

PhaseAcceleration CachedThrustAcceleration(AccelerationCache* cache, float angle, bool thrust) {
    // Without thrust there is no sine or cosine to save.
    if (cache == nullptr || !thrust) return ThrustAcceleration(angle, thrust);
    uint32_t bits;
    std::memcpy(&bits, &angle, sizeof bits);
    // Nearby attitudes differ in their low mantissa bits; the multiply
    // spreads those over the index.
    const uint32_t slot = (bits * 0x9E3779B1u) >> 24;
    static_assert(AccelerationCache::ENTRIES == 256, "the slot takes the top eight bits");
    LANDER_ASSERT(slot < AccelerationCache::ENTRIES);
    AccelerationCache::Entry& entry = cache->entries[slot];
    if (!entry.filled || entry.angleBits != bits) {
        entry.thrusting = ThrustAcceleration(angle, true);
        entry.angleBits = bits;
        entry.filled = true;
    }
    return entry.thrusting;
}

LanderState AdvanceLander(LanderState state, bool thrust, float dt) {
    return AdvanceWithAcceleration(state, ThrustAcceleration(state.angle, thrust), dt);
}

}  // namespace autopilot
