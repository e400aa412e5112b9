// Drives the plug-in's five exports with call sequences read from the fuzz
// input: any order of calls, arbitrary float bit patterns for every Tick
// argument, null sensor and output pointers, and callbacks that are null,
// that record, or that call back into the plug-in and switch the callbacks
// while a Tick is drawing. What must hold whatever the input: no crash or
// sanitizer report, every output byte written as 0 or 1, every text handed
// to a callback NUL-terminated within the plug-in's text buffer, and one
// constant name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ai_interface.h"
#include "fuzz_input.h"

extern "C" {
void Set_Callback_Functions(AiTextCallback text, AiLineCallback line);
int32_t Init(void);
void Tick(int32_t unused1, float x, float y, float vx, float vy, float angle, float targetX,
          float targetY, const float* sensors, int32_t unused10, uint8_t* thrust,
          uint8_t* increaseAngle, uint8_t* decreaseAngle);
const char* Get_AI_Name(void);
void Cleanup(void);
}

namespace {

using fuzz::Input;

void Check(bool ok, const char* what) {
    if (!ok) {
        __builtin_trap();  // the fuzzer reports the input; `what` is in the stack trace
    }
    (void)what;
}

const char* g_name = nullptr;
bool g_switchInCallback = false;

void CheckName() {
    const char* name = Get_AI_Name();
    Check(name != nullptr && std::strcmp(name, "vestrolank") == 0, "Get_AI_Name text");
    if (g_name == nullptr) g_name = name;
    Check(name == g_name, "Get_AI_Name pointer is constant");
}

void AI_CDECL RecordText(float, float, float, int32_t zero, uint32_t, const char* text) {
    Check(zero == 0, "text callback zero argument");
    Check(text != nullptr, "text pointer");
    Check(strnlen(text, 512) < 512, "text NUL-terminated within the buffer");
}

void AI_CDECL RecordLine(float, float, float, float, int32_t zero, uint32_t) {
    Check(zero == 0, "line callback zero argument");
}

// Calls back into the plug-in from inside its own drawing: the name, and a
// switch of the callbacks themselves.
void AI_CDECL ReenterText(float x, float y, float size, int32_t zero, uint32_t color,
                          const char* text) {
    RecordText(x, y, size, zero, color, text);
    CheckName();
    if (g_switchInCallback) Set_Callback_Functions(RecordText, RecordLine);
}

void AI_CDECL ReenterLine(float x0, float y0, float x1, float y1, int32_t zero, uint32_t color) {
    RecordLine(x0, y0, x1, y1, zero, color);
    if (g_switchInCallback) Set_Callback_Functions(nullptr, ReenterLine);
}

const AiTextCallback TEXT_CALLBACKS[3] = {nullptr, RecordText, ReenterText};
const AiLineCallback LINE_CALLBACKS[3] = {nullptr, RecordLine, ReenterLine};

void OneTick(Input& in) {
    const uint8_t shape = in.Byte();
    const int32_t unused1 = static_cast<int32_t>(in.Word());
    float args[7];
    for (float& a : args) a = in.FloatBits();
    float sensors[8];
    for (float& s : sensors) s = in.FloatBits();
    const int32_t unused10 = static_cast<int32_t>(in.Word());
    // Output bytes preset to whatever the input says: the plug-in must not
    // read them, and must leave 0 or 1.
    uint8_t out[3] = {in.Byte(), in.Byte(), in.Byte()};
    uint8_t* ptr[3];
    for (int i = 0; i < 3; ++i) ptr[i] = (shape >> i) & 1 ? nullptr : &out[i];
    const float* sensorPtr = (shape & 8) ? nullptr : sensors;
    Tick(unused1, args[0], args[1], args[2], args[3], args[4], args[5], args[6], sensorPtr,
         unused10, ptr[0], ptr[1], ptr[2]);
    for (int i = 0; i < 3; ++i)
        if (ptr[i]) Check(out[i] == 0 || out[i] == 1, "output byte is 0 or 1");
}

// A short stretch of flight: a plausible state moved a little each step, so
// the wavefront and the planner get past their first step.
void Burst(Input& in) {
    const int steps = 1 + in.Byte() % 32;
    float x = in.FloatBits(), y = in.FloatBits(), vx = in.FloatBits(), vy = in.FloatBits(),
          angle = in.FloatBits();
    const float tx = in.FloatBits(), ty = in.FloatBits();
    float sensors[8];
    for (float& s : sensors) s = in.FloatBits();
    for (int k = 0; k < steps; ++k) {
        uint8_t out[3] = {7, 7, 7};
        Tick(0, x, y, vx, vy, angle, tx, ty, sensors, 0, &out[0], &out[1], &out[2]);
        for (uint8_t b : out) Check(b == 0 || b == 1, "output byte is 0 or 1");
        x += vx / 60.0f;
        y += vy / 60.0f;
        vy += (out[0] ? 8.15f : 0.0f) - 1.63f / 60.0f;
        angle += out[1] ? 0.05f : (out[2] ? -0.05f : 0.0f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input starts from the state after a finished flight, so a finding
    // replays on its own.
    Set_Callback_Functions(nullptr, nullptr);
    Init();
    Cleanup();
    Input in(data, size);
    int ticks = 0;
    while (!in.Done() && ticks < 256) {
        const uint8_t op = in.Byte();
        switch (op % 6) {
            case 0: {
                const uint8_t pick = in.Byte();
                g_switchInCallback = (pick & 0x80) != 0;
                Set_Callback_Functions(TEXT_CALLBACKS[(pick & 3) % 3],
                                       LINE_CALLBACKS[((pick >> 2) & 3) % 3]);
                break;
            }
            case 1:
                Check(Init() == 0, "Init returns 0");
                break;
            case 2:
                OneTick(in);
                ++ticks;
                break;
            case 3:
                CheckName();
                break;
            case 4:
                Cleanup();
                break;
            case 5:
                Burst(in);
                ticks += 16;
                break;
        }
    }
    Set_Callback_Functions(nullptr, nullptr);
    Cleanup();
    return 0;
}
