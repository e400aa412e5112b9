/* A plug-in with the right names but the wrong calling convention: its
 * functions with arguments remove them themselves (stdcall), exported under
 * plain names. The load check must notice. */
#include <stdint.h>

__declspec(dllexport) void __stdcall Set_Callback_Functions(void* text, void* line) {
    (void)text;
    (void)line;
}
__declspec(dllexport) int32_t Init(void) { return 0; }
__declspec(dllexport) void __stdcall Tick(int32_t a1, float x, float y, float vx, float vy,
                                          float angle, float tx, float ty, const float* sensors,
                                          int32_t a10, uint8_t* thrust, uint8_t* up,
                                          uint8_t* down) {
    (void)a1, (void)x, (void)y, (void)vx, (void)vy, (void)angle, (void)tx, (void)ty;
    (void)sensors, (void)a10;
    *thrust = 0;
    *up = 0;
    *down = 0;
}
__declspec(dllexport) const char* Get_AI_Name(void) { return "vestrolank"; }
__declspec(dllexport) void Cleanup(void) {}
