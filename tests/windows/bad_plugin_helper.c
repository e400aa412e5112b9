/* Stands for a runtime DLL that a plug-in must not depend on. */
#include <stdint.h>

__declspec(dllexport) int32_t LanderHelperValue(void) { return 0; }
