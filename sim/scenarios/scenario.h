// The world a flight takes place in: terrain, landing pad, the lander's start
// and the host's rules. Built-in scenarios (builtin_scenarios.h), JSON files
// (scenario_json.h) and seeded random terrains (scenario_random.h) all end up
// in this one model and pass the same validation.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "scenarios/conditions.h"

namespace sim {

struct Vec2 {
    double x = 0;
    double y = 0;
};

/// A closed polygon of rock (boulder, overhang, cave roof); the last vertex
/// joins the first.
struct Polygon {
    std::vector<Vec2> vertices;
};

/// A flat landing pad lying on the ground: from x0 to x1 at height y.
struct Pad {
    double x0 = 0;
    double x1 = 0;
    double y = 0;
    double CentreX() const { return (x0 + x1) / 2; }
};

struct LanderStart {
    double x = 0, y = 0, vx = 0, vy = 0;
    double angle = 0;  ///< radians; 0 means thrust straight up
};

/// The world box: the area the plug-in maps. Leaving it ends the flight.
constexpr double WORLD_MIN = -300.0;
constexpr double WORLD_MAX = 800.0;

struct Rules {
    double timeStep = 1.0 / 60.0;  ///< time units per Tick
    double timeLimit = 300.0;      ///< time units before the flight times out
    double sensorRange = 100.0;    ///< reading reported when a sensor sees nothing
    double maxLandingSpeed = 3.0;  ///< speed at first contact that still counts as a landing
    double maxTilt = -1.0;         ///< |angle| limit at touchdown in radians; negative: not judged
};

/// What a scenario may hold, so that no file can make a flight crawl or
/// exhaust memory: every step casts eight rays and sweeps the lander's path
/// against every edge, so the edge count bounds the cost of a step (about
/// 0.3 ms at the limits, against 0.01 ms for the built-in scenarios).
constexpr size_t MAX_SCENARIO_FILE_BYTES = 1 << 20;
constexpr size_t MAX_GROUND_POINTS = 5000;
constexpr size_t MAX_ROCKS = 200;
constexpr size_t MAX_ROCK_VERTICES = 1000;        ///< in one rock
constexpr size_t MAX_TOTAL_ROCK_VERTICES = 5000;  ///< in all rocks together

/// The ranges a scenario's start and rules must lie in, so that every value
/// a flight computes stays finite and every output can draw it: a lander
/// faster than MAX_START_SPEED crosses the world box in a fraction of a time
/// unit, and a step longer than MAX_TIME_STEP jumps across it.
constexpr double MAX_START_SPEED = 1e4;    ///< |start.vx|, |start.vy|
constexpr double MAX_START_ANGLE = 1000;   ///< |start.angle|, radians
constexpr double MIN_TIME_STEP = 1e-4;     ///< rules.time_step
constexpr double MAX_TIME_STEP = 1;        ///< rules.time_step
constexpr double MAX_TIME_LIMIT = 1e6;     ///< rules.time_limit
constexpr double MAX_STEPS = 1e7;          ///< rules.time_limit / rules.time_step
constexpr double MAX_SENSOR_RANGE = 1e4;   ///< rules.sensor_range
constexpr double MAX_LANDING_SPEED = 1e3;  ///< rules.max_landing_speed
constexpr double MAX_TILT = 1e3;           ///< rules.max_tilt, radians

struct Scenario {
    std::string name;
    std::string description;
    /// Ground polyline, x strictly increasing from WORLD_MIN to WORLD_MAX.
    std::vector<Vec2> ground;
    std::vector<Polygon> rocks;
    Pad pad;
    LanderStart start;
    Rules rules;
    Conditions conditions;  ///< how the world differs from the plug-in's model; none by default
};

/// A scenario that cannot be used; the message names the source and the field.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Checks the geometric rules (ground spans the box, pad on the ground, start
/// in free space inside the box, its velocity and angle and the rule values
/// in their ranges); throws ScenarioError.
void ValidateScenario(const Scenario& scenario, const std::string& source);

/// The rules' part of ValidateScenario, for rules changed afterwards (a
/// time limit from the command line): `limitName` names the time limit.
void ValidateRules(const Rules& rules, const std::string& source,
                   const std::string& limitName = "rules.time_limit");

/// Ground height at x (linear between the polyline's vertices).
double GroundHeightAt(const Scenario& scenario, double x);

}  // namespace sim
