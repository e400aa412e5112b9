// The five entry points the host looks up by name, and the one autopilot
// state of the process they work on. Everything else in the library is hidden.
#include "ai_interface.h"
#include "host/autopilot_state.h"
#include "host/tick.h"

#if defined(_WIN32)
#define AI_EXPORT __declspec(dllexport)
#else
#define AI_EXPORT __attribute__((visibility("default")))
#endif

namespace {

constexpr char AI_NAME[] = "vestrolank";

// The release and the rules, for whoever has the file alone (`strings`
// finds it); kept in the library though nothing refers to it, never exported.
#if LANDER_OPTIN_RULES
#define AI_RULES "opt-in rules"
#else
#define AI_RULES "design rules"
#endif
[[gnu::used]] constexpr char AI_VERSION_TEXT[] =
    "vestrolank autopilot plug-in " AI_INTERFACE_VERSION " (" AI_RULES ")";

// Constant-initialised: loading the library runs no code for it.
autopilot::AutopilotState autopilotState;

// Frees the grid and the frontier's storage when the library is unloaded
// (or the program exits), whether or not the host called Cleanup.
struct ReleaseAtUnload {
    ~ReleaseAtUnload() { autopilot::ReleaseAutopilot(autopilotState); }
};
ReleaseAtUnload releaseAtUnload;

}  // namespace

extern "C" {

AI_EXPORT void AI_CDECL Set_Callback_Functions(AiTextCallback text, AiLineCallback line) {
    autopilot::SetOverlayCallbacks(autopilotState.overlay, text, line);
}

AI_EXPORT int32_t AI_CDECL Init(void) { return autopilot::InitFlight(autopilotState); }

AI_EXPORT void AI_CDECL Tick(int32_t /*unused1*/, float x, float y, float vx, float vy, float angle,
                             float targetX, float targetY, const float* sensors,
                             int32_t /*unused10*/, uint8_t* thrust, uint8_t* increaseAngle,
                             uint8_t* decreaseAngle) {
    autopilot::RunTick(autopilotState, x, y, vx, vy, angle, targetX, targetY, sensors, thrust,
                       increaseAngle, decreaseAngle);
}

AI_EXPORT const char* AI_CDECL Get_AI_Name(void) { return AI_NAME; }

AI_EXPORT void AI_CDECL Cleanup(void) { autopilot::CleanupFlight(autopilotState); }

}  // extern "C"
