/* The plug-in's binary interface: the five entry points a host looks up by
 * name and the two drawing callbacks it hands in. Plain C, so that a host in
 * any language, and our own simulator, can use it without the internals. */
#ifndef AI_INTERFACE_H
#define AI_INTERFACE_H

#include <stdint.h>

/* The release of this interface and of the plug-in built from the same
 * source. The library carries the same number in its version string (and,
 * on Windows, in its version resource); the build takes it from here. */
#define AI_INTERFACE_VERSION_MAJOR 0
#define AI_INTERFACE_VERSION_MINOR 1
/* "MAJOR.MINOR", made from the two numbers above. */
#define AI_INTERFACE_VERSION                         \
    AI_INTERFACE_TEXT_OF(AI_INTERFACE_VERSION_MAJOR) \
    "." AI_INTERFACE_TEXT_OF(AI_INTERFACE_VERSION_MINOR)
#define AI_INTERFACE_TEXT_OF(number) AI_INTERFACE_TEXT_OF_(number)
#define AI_INTERFACE_TEXT_OF_(number) #number

#if defined(_WIN32) && !defined(_WIN64)
#define AI_CDECL __cdecl
#else
#define AI_CDECL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Draws a text at (x, y) in world units; zero is always 0; color is 0xAARRGGBB;
 * text is valid only until the call returns. */
typedef void(AI_CDECL* AiTextCallback)(float x, float y, float size, int32_t zero, uint32_t color,
                                       const char* text);
/* Draws the segment (x0, y0)-(x1, y1) in world units; zero is always 0. */
typedef void(AI_CDECL* AiLineCallback)(float x0, float y0, float x1, float y1, int32_t zero,
                                       uint32_t color);

typedef void(AI_CDECL* AiSetCallbackFunctionsFn)(AiTextCallback text, AiLineCallback line);
typedef int32_t(AI_CDECL* AiInitFn)(void);
/* One control step. Slots 1 and 10 are never read. The three bytes are
 * written with 0 or 1 on every call: thrust, increase angle, decrease angle. */
typedef void(AI_CDECL* AiTickFn)(int32_t unused1, float x, float y, float vx, float vy, float angle,
                                 float targetX, float targetY, const float* sensors,
                                 int32_t unused10, uint8_t* thrust, uint8_t* increaseAngle,
                                 uint8_t* decreaseAngle);
typedef const char*(AI_CDECL* AiGetNameFn)(void);
typedef void(AI_CDECL* AiCleanupFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* AI_INTERFACE_H */
