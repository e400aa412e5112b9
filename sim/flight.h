// One flight: the host loop around the plug-in and the rules that end it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "physics.h"
#include "plugin_loader.h"
#include "record.h"
#include "scenario.h"
#include "tick_timing.h"

namespace sim {

enum class Outcome { Landed, Crashed, OutOfBounds, Timeout };
const char* OutcomeName(Outcome outcome);

/// Which call into the plug-in a flight is in, and at which step: written as
/// the flight goes, so a host watching from outside (the flight may run in a
/// child process, with this record in shared memory) can say where a
/// plug-in that hung or crashed was.
struct FlightProgress {
    enum Call : int32_t { NONE, LOAD, SET_CALLBACKS, NAME, INIT, TICK, CLEANUP, DONE };
    std::atomic<int32_t> call{NONE};
    std::atomic<int64_t> step{-1};
    /// Called between two calls into the plug-in, while `call` and `step`
    /// still name the one that returned (the host's stdout watch uses it).
    void (*betweenCalls)(FlightProgress&) = nullptr;
    /// The first call (and its step) after which the plug-in had written to
    /// stdout, as betweenCalls found; -1: none.
    std::atomic<int32_t> stdoutCall{-1};
    std::atomic<int64_t> stdoutStep{-1};
    int stdoutProbe = -1;  ///< for betweenCalls: a descriptor it may look at
};

struct FlightOptions {
    int overlayStep = -1;                ///< step whose overlay to keep; -1: the last plan step
    bool keepTrace = false;              ///< keep one TraceRow per step
    bool keepPath = true;                ///< keep the flown path for drawing
    bool keepOverlay = true;             ///< keep the chosen step's callbacks for drawing
    FlightProgress* progress = nullptr;  ///< where to record the running call, if anywhere
    /// With keepOverlay: sees every step's callbacks as the step ends.
    std::function<void(const StepOverlay&)> onStep;
};

/// Where the flown path was at the start of each step, whether the engine
/// was on during that step, and the attitude.
struct PathPoint {
    double x, y;
    bool thrust;
    double angle;
};

struct Touchdown {
    double x = 0, y = 0, vx = 0, vy = 0, angle = 0;
    double speed = 0;
    bool onPad = false;
    bool rock = false;
};

struct FlightResult {
    std::string scenario;
    std::string aiName;
    Outcome outcome = Outcome::Timeout;
    std::string reason;     ///< a few words on why the flight ended
    int steps = 0;          ///< Ticks called
    double time = 0;        ///< time units until the flight ended
    double thrustTime = 0;  ///< time units with the engine on
    bool touched = false;   ///< the flight ended in contact with terrain
    Touchdown touchdown;    ///< valid when touched
    LanderState final;
    Controls finalControls;
    std::vector<PathPoint> path;
    std::vector<TraceRow> trace;
    StepOverlay overlay;
    TickTiming tickTiming;  ///< wall time of the Tick calls (not deterministic)
};

/// Flies the plug-in over the scenario: Set_Callback_Functions, Init, one
/// Tick per step until contact, leaving the world box or the time limit,
/// then Cleanup.
FlightResult Fly(Plugin& plugin, const Scenario& scenario, const FlightOptions& options);

}  // namespace sim
