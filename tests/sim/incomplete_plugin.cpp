// A library with four of the five exports: Tick is missing.
#include "ai_interface.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT void Set_Callback_Functions(AiTextCallback, AiLineCallback) {}
EXPORT int32_t Init(void) { return 0; }
EXPORT const char* Get_AI_Name(void) { return "incomplete"; }
EXPORT void Cleanup(void) {}
