// A second, plain implementation of the planner's search and of the
// touchdown controller, written from the rules as they read, with each of the
// three opt-in rules switchable: the first-step thrust rule, touchdown by
// drift with braking, and the shorter stop horizon. With every rule off it is
// the design's behaviour, with all on the opt-in build's. It shares no code
// with the plug-in: the cost field comes in through a lookup function and
// the drawing goes out as a list of lines, so the tests can run it next to
// either library and compare bit for bit.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace rules_reference {

struct Lander {
    float x, y, vx, vy, angle;
};

struct Score {
    float stopTime;
    uint32_t bestCost;
    float bestTime;
};

struct Line {
    float x0, y0, x1, y1;
    uint32_t color;
};

struct Bytes {
    uint8_t thrust, increase, decrease;
};

struct Rules {
    bool firstStepThrust = false;   ///< rule 1: the thrust byte from the winner's best trial
    bool brakingTouchdown = false;  ///< rule 2: the side by drift first, braking thrust
    bool shortStopHorizon = false;  ///< rule 3: stop times compared with 1.5 instead of 3.0
};

constexpr Rules DESIGN_RULES = {false, false, false};
constexpr Rules OPT_IN_RULES = {true, true, true};

/// The cost field's answer at a world point (negative as int32: must not go).
using CostLookup = std::function<uint32_t(float x, float y)>;

/// Index of the best trial reported by Evaluate when no trial ran.
constexpr int NO_TRIAL = -1;

/// The float nearest 1/60, one host step: rule 1 applies to turn times below it.
constexpr float ONE_STEP = 0.016666668f;

bool Better(const Score& contender, const Score& incumbent, const Rules& rules);

/// One manoeuvre: its score, its drawing appended to `drawn`, and in
/// `bestTrial` the index 0..9 of the trial whose score it returns, or
/// NO_TRIAL when it stopped before the trials.
Score Evaluate(bool thrustDuringTurn, Lander state, bool increase, bool decrease, float horizon,
               float turnTime, uint32_t color, const CostLookup& cost, std::vector<Line>& drawn,
               const Rules& rules, int* bestTrial);

/// What decided a planning step, for tests that count which cases they met.
struct Winner {
    int pass = 0;
    int attitude = 0;
    float turnTime = 0;
    int bestTrial = NO_TRIAL;
};

/// The 28-candidate search from `state`, its drawing (the winner repeated in
/// the highlight colour last) and the three bytes.
Bytes Plan(const Lander& state, const CostLookup& cost, std::vector<Line>& drawn,
           const Rules& rules, Winner* winner = nullptr);

struct TouchdownMemory {
    int32_t phase = 2;
    uint8_t turning = 0;
};

/// One touchdown step; reads x, vx, vy and angle of the lander.
Bytes Touchdown(TouchdownMemory& memory, const Lander& state, float targetX, const Rules& rules);

}  // namespace rules_reference
