// One flight: the host loop around the plug-in and the rules that end it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flight/physics.h"
#include "flight/plugin_loader.h"
#include "flight/record.h"
#include "flight/tick_timing.h"
#include "scenarios/scenario.h"

namespace sim {

enum class Outcome { Landed, Crashed, OutOfBounds, Timeout };
const char* OutcomeName(Outcome outcome);

/// Who is running in a flight, and at which step: a call into the plug-in
/// or a phase of the host's own work. Written as the flight goes, so a host
/// watching from outside (the flight may run in a child process, with this
/// record in shared memory) can say where a flight that hung or crashed was,
/// and whose fault it was. The plug-in's drawing callbacks count as part of
/// the call that made them: they run on the plug-in's arguments.
struct FlightProgress {
    enum Call : int32_t {
        NONE,
        LOAD,
        SET_CALLBACKS,
        NAME,
        INIT,
        TICK,
        CLEANUP,
        DONE,
        // The host's own work, from here on.
        HOST_FLIGHT,   ///< stepping the world between two calls
        HOST_REPORT,   ///< the summary and the JSON report
        HOST_PICTURE,  ///< the SVG picture
        HOST_PAGE,     ///< the replay page
        HOST_TRACE,    ///< the trace
    };
    static bool IsHost(int32_t call) { return call >= HOST_FLIGHT; }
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
    /// Names the flight for the random streams of the scenario's conditions
    /// (JobName: "seed 17", "scenario flat"), so a job meets the same gusts
    /// and noise wherever and in whatever order it is flown.
    std::string flightName;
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

/// The plug-in's name goes into every summary line, page and record: it is
/// cut to this many bytes (at a character boundary), and a longer one is
/// known by its length and SHA-256.
constexpr size_t MAX_AI_NAME_BYTES = 256;

struct FlightResult {
    std::string scenario;
    std::string aiName;        ///< at most MAX_AI_NAME_BYTES
    size_t aiNameBytes = 0;    ///< the length of the name the plug-in gave
    std::string aiNameSha256;  ///< its SHA-256, when it was cut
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
