// A fresh flight per test with every drawing recorded, and a compact way to
// run one step of the tick cycle.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "callback_recorder.h"
#include "host/tick.h"
#include "overlay/overlay.h"
#include "terrain/grid.h"
#include "test_support.h"

namespace host_test {

struct StepInput {
    float x = 100.25f;
    float y = 200.5f;
    float vx = 3.0f;
    float vy = -4.0f;
    float angle = 0.1f;
    float targetX = 150.0f;
    float targetY = 10.0f;
    std::array<float, 8> sensors{{100, 100, 100, 100, 100, 100, 100, 100}};
};

/// The three output bytes of one step; they start as 0xAA so that a byte the
/// step forgot to write shows.
struct StepOutput {
    uint8_t thrust = 0xAA;
    uint8_t increaseAngle = 0xAA;
    uint8_t decreaseAngle = 0xAA;
};

inline StepOutput Step(autopilot::AutopilotState& pilot, const StepInput& in) {
    StepOutput out;
    autopilot::RunTick(pilot, in.x, in.y, in.vx, in.vy, in.angle, in.targetX, in.targetY,
                       in.sensors.data(), &out.thrust, &out.increaseAngle, &out.decreaseAngle);
    return out;
}

inline bool IsOnOff(uint8_t byte) { return byte == 0 || byte == 1; }

inline void ExpectOnOff(const StepOutput& out) {
    EXPECT_TRUE(IsOnOff(out.thrust)) << int{out.thrust};
    EXPECT_TRUE(IsOnOff(out.increaseAngle)) << int{out.increaseAngle};
    EXPECT_TRUE(IsOnOff(out.decreaseAngle)) << int{out.decreaseAngle};
}

inline void ExpectAllOff(const StepOutput& out) {
    EXPECT_EQ(out.thrust, 0);
    EXPECT_EQ(out.increaseAngle, 0);
    EXPECT_EQ(out.decreaseAngle, 0);
}

/// The number of segments every step draws before its branch: the velocity
/// line and the eight sensor rays.
constexpr size_t PREFIX_LINES = 9;

class FlightTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder::Clear();
        autopilot::SetOverlayCallbacks(pilot.overlay, recorder::RecordText, recorder::RecordLine);
        ASSERT_EQ(autopilot::InitFlight(pilot), 0);
        ASSERT_TRUE(autopilot::GridExists(pilot.grid));
    }
    void TearDown() override {
        autopilot::CleanupFlight(pilot);
        recorder::Clear();
    }

    /// One step of this test's autopilot.
    StepOutput Step(const StepInput& in) { return host_test::Step(pilot, in); }

    test_support::OwnedAutopilot pilot;
};

}  // namespace host_test
