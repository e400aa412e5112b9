// The built plug-in loaded at run time by path, as a host loads it: the five
// entry points by name and one flight through them. Each test runs in its own
// process, so each starts from a freshly loaded library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "ai_interface.h"
#include "callback_recorder.h"

namespace {

// Opens a shared library and drives it purely through function pointers resolved by name. The
// fixture's SetUp clears the recorder, loads the library and fills the Plugin. Each test then
// installs the recording callbacks if it wants drawings, and steps with TickOnce, reading the
// answer from the returned bytes and the drawings from the recorder's shared lists. TearDown
// empties the callback slots and cleans up before it closes the library, since the pointers are
// valid only while it is loaded.
struct Plugin {
    void* handle = nullptr;
    AiSetCallbackFunctionsFn setCallbacks = nullptr;
    AiInitFn init = nullptr;
    AiTickFn tick = nullptr;
    AiGetNameFn getName = nullptr;
    AiCleanupFn cleanup = nullptr;
};

// dlsym returns an object pointer, so its bits are copied into the function pointer instead of
// being cast. A missing symbol is a non-fatal failure here, which lets SetUp report every missing
// name in one run.
template <typename Fn>
Fn Lookup(void* handle, const char* name) {
    void* address = dlsym(handle, name);
    EXPECT_NE(address, nullptr) << name;
    Fn fn;
    std::memcpy(&fn, &address, sizeof fn);
    return fn;
}

class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder::Clear();
        // RTLD_NOW resolves undefined symbols during the load, so a missing one fails here and not
        // at some later call.
        plugin.handle = dlopen(AI_INTERFACE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(plugin.handle, nullptr) << dlerror();
        plugin.setCallbacks =
            Lookup<AiSetCallbackFunctionsFn>(plugin.handle, "Set_Callback_Functions");
        plugin.init = Lookup<AiInitFn>(plugin.handle, "Init");
        plugin.tick = Lookup<AiTickFn>(plugin.handle, "Tick");
        plugin.getName = Lookup<AiGetNameFn>(plugin.handle, "Get_AI_Name");
        plugin.cleanup = Lookup<AiCleanupFn>(plugin.handle, "Cleanup");
        // Turns the non-fatal failures of Lookup into a fatal one, so that no test body runs with
        // a null entry point.
        ASSERT_FALSE(HasFailure());
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a failed SetUp; a null handle means there is
        // nothing to clean up or close.
        if (plugin.handle != nullptr) {
            plugin.setCallbacks(nullptr, nullptr);
            plugin.cleanup();
            dlclose(plugin.handle);
        }
        recorder::Clear();
    }

    // 0xAA is neither 0 nor 1, so a byte the library leaves unwritten fails the checks.
    struct Bytes {
        uint8_t thrust = 0xAA;
        uint8_t increaseAngle = 0xAA;
        uint8_t decreaseAngle = 0xAA;
    };

    // The flight state is fixed, so two calls differ only in the first and tenth arguments and in
    // what the library kept from earlier steps.
    Bytes TickOnce(int32_t unused1 = 0, int32_t unused10 = 0) {
        const std::array<float, 8> sensors{{30, 100, 45, 12, 100, 80, 20, 100}};
        Bytes bytes;
        plugin.tick(unused1, 100.0f, 120.0f, 1.5f, -2.0f, 0.05f, 140.0f, 10.0f, sensors.data(),
                    unused10, &bytes.thrust, &bytes.increaseAngle, &bytes.decreaseAngle);
        return bytes;
    }

    static void ExpectOnOff(const Bytes& bytes) {
        EXPECT_TRUE(bytes.thrust == 0 || bytes.thrust == 1) << int{bytes.thrust};
        EXPECT_TRUE(bytes.increaseAngle == 0 || bytes.increaseAngle == 1)
            << int{bytes.increaseAngle};
        EXPECT_TRUE(bytes.decreaseAngle == 0 || bytes.decreaseAngle == 1)
            << int{bytes.decreaseAngle};
    }

    Plugin plugin;
};

TEST_F(ExportsTest, AFlightThroughTheLoadedLibrary) {
    const char* name = plugin.getName();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "vestrolank");

    // Before any Init: no grid, but a step still draws and answers.
    plugin.cleanup();
    plugin.setCallbacks(recorder::RecordText, recorder::RecordLine);
    Bytes before = TickOnce();
    EXPECT_EQ(before.thrust, 0);
    EXPECT_EQ(before.increaseAngle, 0);
    EXPECT_EQ(before.decreaseAngle, 0);
    ASSERT_EQ(recorder::texts.size(), 2u);
    EXPECT_EQ(recorder::texts[0].text, "(100.00, 120.00)");
    // The third number is the speed: the root of 1.5 * 1.5 + 2 * 2 = 6.25 is 2.50.
    EXPECT_EQ(recorder::texts[1].text, "(  1.50,  -2.00)   2.50");
    EXPECT_EQ(recorder::lines.size(), 9u);

    EXPECT_EQ(plugin.init(), 0);
    // Comparing two char pointers with EXPECT_EQ compares addresses, so the name must also stay in
    // the same place.
    EXPECT_EQ(plugin.getName(), name);
    for (int step = 0; step < 5; ++step) {
        recorder::Clear();
        ExpectOnOff(TickOnce());
        ASSERT_EQ(recorder::texts.size(), 2u);
        EXPECT_EQ(recorder::texts[0].color, 0xffffff00u);
        EXPECT_EQ(recorder::texts[1].color, 0xff00ff00u);
        // With a grid a step may draw more after the velocity line and the eight rays, so nine is
        // only the lower bound.
        ASSERT_GE(recorder::lines.size(), 9u);
        EXPECT_EQ(recorder::lines[0].color, 0xff00ff00u);
        for (int i = 1; i < 9; ++i) EXPECT_EQ(recorder::lines[i].color, 0xff0000ffu);
    }

    plugin.cleanup();
    plugin.cleanup();
    EXPECT_EQ(plugin.getName(), name);
    EXPECT_STREQ(plugin.getName(), "vestrolank");
    recorder::Clear();
    const Bytes after = TickOnce();
    EXPECT_EQ(after.thrust, 0);
    EXPECT_EQ(after.increaseAngle, 0);
    EXPECT_EQ(after.decreaseAngle, 0);
    // The callbacks outlive Cleanup: the segments still arrive, though no grid is left to plan on.
    EXPECT_EQ(recorder::lines.size(), 9u);
}

TEST_F(ExportsTest, TheTwoUnusedArgumentsChangeNothing) {
    plugin.setCallbacks(recorder::RecordText, recorder::RecordLine);
    ASSERT_EQ(plugin.init(), 0);
    const Bytes plain = TickOnce(0, 0);
    const std::vector<recorder::TextCall> texts = recorder::texts;
    const std::vector<recorder::LineCall> lines = recorder::lines;

    recorder::Clear();
    // A second Init gives the odd step the same fresh start as the plain one; otherwise cells
    // marked by the first step could change the result.
    ASSERT_EQ(plugin.init(), 0);
    const Bytes odd = TickOnce(-1, 0x7fffffff);
    EXPECT_EQ(odd.thrust, plain.thrust);
    EXPECT_EQ(odd.increaseAngle, plain.increaseAngle);
    EXPECT_EQ(odd.decreaseAngle, plain.decreaseAngle);
    ASSERT_EQ(recorder::texts.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(recorder::texts[i].text, texts[i].text);
    ASSERT_EQ(recorder::lines.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const recorder::LineCall& a = recorder::lines[i];
        EXPECT_TRUE(recorder::SameSegment(a, lines[i].x0, lines[i].y0, lines[i].x1, lines[i].y1))
            << i;
        EXPECT_EQ(a.color, lines[i].color) << i;
    }
}

TEST_F(ExportsTest, WithoutCallbacksAStepStillAnswers) {
    ASSERT_EQ(plugin.init(), 0);
    ExpectOnOff(TickOnce());
    EXPECT_TRUE(recorder::texts.empty());
    EXPECT_TRUE(recorder::lines.empty());
}

}  // namespace
