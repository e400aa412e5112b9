// One flight: the host loop around the plug-in and the rules that end it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "physics.h"
#include "plugin_loader.h"
#include "record.h"
#include "scenario.h"

namespace sim {

enum class Outcome { Landed, Crashed, OutOfBounds, Timeout };
const char* OutcomeName(Outcome outcome);

struct FlightOptions {
    int overlayStep = -1;     ///< step whose overlay to keep; -1: the last plan step
    bool keepTrace = false;   ///< keep one TraceRow per step
    bool keepPath = true;     ///< keep the flown path for drawing
    bool keepOverlay = true;  ///< keep the chosen step's callbacks for drawing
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
};

/// Flies the plug-in over the scenario: Set_Callback_Functions, Init, one
/// Tick per step until contact, leaving the world box or the time limit,
/// then Cleanup.
FlightResult Fly(Plugin& plugin, const Scenario& scenario, const FlightOptions& options);

}  // namespace sim
