/* A deliberately wrong plug-in for the export/import check to reject: Init
 * with a decorated (callee-cleans) name, an extra export, and an import of a
 * DLL that is not part of Windows. */
#include <stdint.h>

__declspec(dllimport) int32_t LanderHelperValue(void);

__declspec(dllexport) void Set_Callback_Functions(void* text, void* line) {
    (void)text;
    (void)line;
}
__declspec(dllexport) int32_t __stdcall Init(void) { return LanderHelperValue(); }
__declspec(dllexport) void Tick(void) {}
__declspec(dllexport) const char* Get_AI_Name(void) { return "bad"; }
__declspec(dllexport) void Cleanup(void) {}
__declspec(dllexport) int32_t Extra_Entry(void) { return 1; }
