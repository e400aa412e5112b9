/* Loads the plug-in by path the way a host does (LoadLibraryA on Windows,
 * dlopen elsewhere), looks up the five exports by their plain names and flies
 * a short scripted sequence of ticks. Everything the plug-in hands back (the
 * output bytes and every drawing callback) is printed in a fixed text form
 * with floats as exact hexadecimal, so the outputs of the Windows and the
 * Linux build can be compared byte for byte.
 *
 * Usage: dll_smoke PLUGIN_PATH
 * Exit status 0 on success; 1 with a one-line message on stderr otherwise. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ai_interface.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
typedef HMODULE LibraryHandle;
static LibraryHandle OpenLibrary(const char* path) { return LoadLibraryA(path); }
static void* FindExport(LibraryHandle library, const char* name) {
    return (void*)GetProcAddress(library, name);
}
static void CloseLibrary(LibraryHandle library) { FreeLibrary(library); }
#else
#include <dlfcn.h>
typedef void* LibraryHandle;
static LibraryHandle OpenLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* FindExport(LibraryHandle library, const char* name) { return dlsym(library, name); }
static void CloseLibrary(LibraryHandle library) { dlclose(library); }
#endif

static const char* pluginPath = "";

static void Fail(const char* what) {
    fprintf(stderr, "dll_smoke: %s: %s\n", pluginPath, what);
    exit(1);
}

/* A float as exact hexadecimal, built from its bits so that no C runtime's
 * own formatting takes part: [-]0x1.hhhhhhp[+-]e, trailing zero digits
 * dropped; zero as 0x0p+0, subnormals as 0x0.hhhhhhp-126. */
static void FormatHexFloat(float value, char* out, size_t size) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    const char* sign = (bits >> 31) ? "-" : "";
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t fraction = bits & 0x7FFFFFu;
    if (exponent == 0xFFu) {
        if (fraction == 0) {
            snprintf(out, size, "%sinf", sign);
        } else {
            snprintf(out, size, "%snan:%06lx", sign, (unsigned long)fraction);
        }
        return;
    }
    if (exponent == 0 && fraction == 0) {
        snprintf(out, size, "%s0x0p+0", sign);
        return;
    }
    char digits[8];
    snprintf(digits, sizeof digits, "%06lx", (unsigned long)(fraction << 1));
    size_t length = 6;
    while (length > 0 && digits[length - 1] == '0') --length;
    digits[length] = '\0';
    const int lead = exponent == 0 ? 0 : 1;
    const int power = exponent == 0 ? -126 : (int)exponent - 127;
    snprintf(out, size, "%s0x%d%s%sp%+d", sign, lead, length > 0 ? "." : "", digits, power);
}

static void PrintFloat(float value) {
    char text[32];
    FormatHexFloat(value, text, sizeof text);
    printf(" %s", text);
}

static void AI_CDECL RecordText(float x, float y, float size, int32_t zero, uint32_t color,
                                const char* text) {
    printf("text");
    PrintFloat(x);
    PrintFloat(y);
    PrintFloat(size);
    printf(" %ld %08lx \"", (long)zero, (unsigned long)color);
    for (const unsigned char* c = (const unsigned char*)text; *c != '\0'; ++c) {
        if (*c < 0x20 || *c >= 0x7F || *c == '"' || *c == '\\') {
            printf("\\x%02x", *c);
        } else {
            putchar(*c);
        }
    }
    printf("\"\n");
}

static void AI_CDECL RecordLine(float x0, float y0, float x1, float y1, int32_t zero,
                                uint32_t color) {
    printf("line");
    PrintFloat(x0);
    PrintFloat(y0);
    PrintFloat(x1);
    PrintFloat(y1);
    printf(" %ld %08lx\n", (long)zero, (unsigned long)color);
}

#if defined(_WIN32) && defined(__i386__)
/* Calls function with count 32-bit stack arguments (args[0] pushed last, so
 * it is the first argument) and returns how far the callee moved the stack
 * pointer: 0 when the caller removes the arguments, as the C calling
 * convention requires; 4 * count when the callee removes them. */
int32_t LanderCallMeasuringStack(void* function, const uint32_t* args, int32_t count);
__asm__(
    ".text\n"
    ".globl _LanderCallMeasuringStack\n"
    "_LanderCallMeasuringStack:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl %ebx\n"
    "  movl %esp, %edi\n"
    "  movl 8(%ebp), %eax\n"
    "  movl 12(%ebp), %esi\n"
    "  movl 16(%ebp), %ecx\n"
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  decl %ecx\n"
    "  pushl (%esi,%ecx,4)\n"
    "  jmp 1b\n"
    "2:\n"
    "  movl %esp, %ebx\n"
    "  call *%eax\n"
    "  movl %esp, %eax\n"
    "  subl %ebx, %eax\n"
    "  movl %edi, %esp\n"
    "  popl %ebx\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");
#define LANDER_CHECK_CALLER_CLEANUP 1

static uint32_t Slot(const void* pointer) { return (uint32_t)(uintptr_t)pointer; }
static uint32_t FloatSlot(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}
#endif

static void CallSetCallbacks(AiSetCallbackFunctionsFn function, AiTextCallback text,
                             AiLineCallback line) {
#if defined(LANDER_CHECK_CALLER_CLEANUP)
    const uint32_t args[2] = {Slot((const void*)text), Slot((const void*)line)};
    if (LanderCallMeasuringStack((void*)function, args, 2) != 0) {
        Fail("Set_Callback_Functions removes its own arguments (not the C calling convention)");
    }
#else
    function(text, line);
#endif
}

static void CallTick(AiTickFn function, int32_t unused1, float x, float y, float vx, float vy,
                     float angle, float targetX, float targetY, const float* sensors,
                     int32_t unused10, uint8_t* thrust, uint8_t* increaseAngle,
                     uint8_t* decreaseAngle) {
#if defined(LANDER_CHECK_CALLER_CLEANUP)
    const uint32_t args[13] = {(uint32_t)unused1,  FloatSlot(x),       FloatSlot(y),
                               FloatSlot(vx),      FloatSlot(vy),      FloatSlot(angle),
                               FloatSlot(targetX), FloatSlot(targetY), Slot(sensors),
                               (uint32_t)unused10, Slot(thrust),       Slot(increaseAngle),
                               Slot(decreaseAngle)};
    if (LanderCallMeasuringStack((void*)function, args, 13) != 0) {
        Fail("Tick removes its own arguments (not the C calling convention)");
    }
#else
    function(unused1, x, y, vx, vy, angle, targetX, targetY, sensors, unused10, thrust,
             increaseAngle, decreaseAngle);
#endif
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: dll_smoke PLUGIN_PATH\n");
        return 1;
    }
    pluginPath = argv[1];
#if defined(_WIN32)
    /* Plain LF line ends, as on Linux. */
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    setvbuf(stdout, NULL, _IOFBF, 1 << 16);

    LibraryHandle library = OpenLibrary(pluginPath);
    if (library == NULL) Fail("cannot load the library");

    AiSetCallbackFunctionsFn setCallbacks =
        (AiSetCallbackFunctionsFn)FindExport(library, "Set_Callback_Functions");
    AiInitFn init = (AiInitFn)FindExport(library, "Init");
    AiTickFn tick = (AiTickFn)FindExport(library, "Tick");
    AiGetNameFn getName = (AiGetNameFn)FindExport(library, "Get_AI_Name");
    AiCleanupFn cleanup = (AiCleanupFn)FindExport(library, "Cleanup");
    if (setCallbacks == NULL) Fail("no export named Set_Callback_Functions");
    if (init == NULL) Fail("no export named Init");
    if (tick == NULL) Fail("no export named Tick");
    if (getName == NULL) Fail("no export named Get_AI_Name");
    if (cleanup == NULL) Fail("no export named Cleanup");

    const char* name = getName();
    if (name == NULL || strcmp(name, "vestrolank") != 0) Fail("Get_AI_Name is not \"vestrolank\"");
    printf("name %s\n", name);

    CallSetCallbacks(setCallbacks, RecordText, RecordLine);
    const int32_t initResult = init();
    if (initResult != 0) Fail("Init did not return 0");
    printf("init %ld\n", (long)initResult);
    if (getName() != name) Fail("Get_AI_Name changed its pointer after Init");

    /* A scripted flight: a crude float-only integration of the controls the
     * plug-in chooses (no library maths, so both builds of this program feed
     * the plug-in identical inputs), with fixed sensor readings that include
     * short, long and zero ranges. */
    float x = 120.0f, y = 260.0f, vx = 3.25f, vy = -1.5f, angle = 0.125f;
    const float targetX = 180.0f, targetY = 40.0f;
    const float dt = 0.0625f;
    for (int step = 0; step < 12; ++step) {
        float sensors[8];
        for (int i = 0; i < 8; ++i) sensors[i] = 5.0f + 7.5f * (float)((i * 3 + step) % 8);
        sensors[(step + 2) % 8] = 0.0f;
        uint8_t out[3] = {0xAA, 0xAA, 0xAA};
        printf("tick %d\n", step);
        CallTick(tick, 0x5A5A5A5A, x, y, vx, vy, angle, targetX, targetY, sensors,
                 (int32_t)0xA5A5A5A5, &out[0], &out[1], &out[2]);
        printf("out %u %u %u\n", out[0], out[1], out[2]);
        for (int i = 0; i < 3; ++i) {
            if (out[i] > 1) Fail("Tick left an output byte other than 0 or 1");
        }
        if (out[1]) angle += 0.0625f;
        if (out[2]) angle -= 0.0625f;
        vy -= 1.625f * dt;
        if (out[0]) vy += 8.125f * dt;
        x += vx * dt;
        y += vy * dt;
    }

    /* A second flight whose states put the overlay texts' number formatting
     * to the test: exact halves of the last printed digit (which a C library
     * may round either way), negative zero, values wider than six
     * characters, the largest float and infinities. */
    cleanup();
    if (init() != 0) Fail("Init did not return 0 for the second flight");
    {
        static const float samples[][4] = {
            {100.125f, 250.375f, -0.625f, 0.875f},
            {-0.125f, 2.5f, -0.0f, 0.0f},
            {-123.456f, 799.995f, 1e6f, -2.5e-3f},
            {0.005f, 1.005f, 0.015625f, -1.0f / 3.0f},
            {3.4028235e38f, -3.4028235e38f, 1e-45f, -7.0e5f},
            {1.0f / 0.0f, -1.0f / 0.0f, 1.0f / 0.0f, 0.0f},
        };
        const float sensors[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        for (size_t i = 0; i < sizeof samples / sizeof samples[0]; ++i) {
            uint8_t out[3] = {0xAA, 0xAA, 0xAA};
            printf("format %u\n", (unsigned)i);
            CallTick(tick, 0, samples[i][0], samples[i][1], samples[i][2], samples[i][3], 0.0f,
                     targetX, targetY, sensors, 0, &out[0], &out[1], &out[2]);
            printf("out %u %u %u\n", out[0], out[1], out[2]);
        }
    }

    /* Drawing with both slots empty must be skipped, everything else unchanged. */
    CallSetCallbacks(setCallbacks, NULL, NULL);
    {
        float sensors[8] = {10, 10, 10, 10, 10, 10, 10, 10};
        uint8_t out[3] = {0xAA, 0xAA, 0xAA};
        CallTick(tick, 0, x, y, vx, vy, angle, targetX, targetY, sensors, 0, &out[0], &out[1],
                 &out[2]);
        printf("quiet out %u %u %u\n", out[0], out[1], out[2]);
    }

    cleanup();
    cleanup();
    if (getName() != name) Fail("Get_AI_Name changed its pointer after Cleanup");
    printf("cleanup\n");
    if (fflush(stdout) != 0) Fail("cannot write the output");
    CloseLibrary(library);
    return 0;
}
