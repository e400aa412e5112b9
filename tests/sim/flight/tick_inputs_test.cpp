#include "flight/tick_inputs.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

namespace sim {
namespace {

// What Tick received in its last call, slot by slot as the plug-in reads
// them: the seven float arguments, then the eight readings.
std::array<float, TICK_INPUT_COUNT> g_received;

void AI_CDECL RecordingTick(int32_t, float x, float y, float vx, float vy, float angle,
                            float targetX, float targetY, const float* sensors, int32_t,
                            uint8_t* thrust, uint8_t* increaseAngle, uint8_t* decreaseAngle) {
    g_received = {x, y, vx, vy, angle, targetX, targetY};
    for (int i = 0; i < 8; ++i) g_received[7 + i] = sensors[i];
    *thrust = 1;
    *increaseAngle = 0;
    *decreaseAngle = 1;
}

struct FieldCase {
    const char* name;
    float TickInputs::*field;  // nullptr: the reading `sensor`
    int sensor;
    int slot;  // where the plug-in reads it, and where a trace row records it
};

// The field's name, not its bytes, in a failure message and in CTest's list.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

const FieldCase FIELDS[] = {
    {"x", &TickInputs::x, -1, 0},
    {"y", &TickInputs::y, -1, 1},
    {"vx", &TickInputs::vx, -1, 2},
    {"vy", &TickInputs::vy, -1, 3},
    {"angle", &TickInputs::angle, -1, 4},
    {"targetX", &TickInputs::targetX, -1, 5},
    {"targetY", &TickInputs::targetY, -1, 6},
    {"sensor0", nullptr, 0, 7},
    {"sensor1", nullptr, 1, 8},
    {"sensor2", nullptr, 2, 9},
    {"sensor3", nullptr, 3, 10},
    {"sensor4", nullptr, 4, 11},
    {"sensor5", nullptr, 5, 12},
    {"sensor6", nullptr, 6, 13},
    {"sensor7", nullptr, 7, 14},
};

class TickInputSlot : public testing::TestWithParam<FieldCase> {};

// One field set apart from the rest must arrive in its own slot of the call
// and of the trace array, and nowhere else.
TEST_P(TickInputSlot, FieldReachesTheSlotThePluginReads) {
    const FieldCase& c = GetParam();
    TickInputs in;
    if (c.field) {
        in.*c.field = 7.25f;
    } else {
        in.sensors[c.sensor] = 7.25f;
    }
    const std::array<float, TICK_INPUT_COUNT> array = TickInputArray(in);
    uint8_t out[3] = {9, 9, 9};
    CallTick(RecordingTick, in, out);
    for (int slot = 0; slot < TICK_INPUT_COUNT; ++slot) {
        const float expected = slot == c.slot ? 7.25f : 0.0f;
        EXPECT_EQ(array[slot], expected) << "trace slot " << slot;
        EXPECT_EQ(g_received[slot], expected) << "call slot " << slot;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryField, TickInputSlot, testing::ValuesIn(FIELDS),
                         [](const testing::TestParamInfo<FieldCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TickInputs, ThePluginsThreeBytesComeBackInOrder) {
    uint8_t out[3] = {9, 9, 9};
    CallTick(RecordingTick, TickInputs{}, out);
    EXPECT_EQ(out[0], 1);  // thrust
    EXPECT_EQ(out[1], 0);  // increase angle
    EXPECT_EQ(out[2], 1);  // decrease angle
}

}  // namespace
}  // namespace sim
