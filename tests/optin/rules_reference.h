// A second, plain implementation of the planner's search, of the touchdown
// controller and of the terrain map with its cost wave, written from the
// rules as they read, with each of the opt-in rules switchable. With every
// rule off it is the design's behaviour, with all on the opt-in build's. It
// shares no code with the plug-in: the cost field comes in through a lookup
// function (the reference's own map gives one) and the drawing goes out as a
// list of lines, so the tests can run it next to either library and compare
// bit for bit.
#pragma once

#include <cmath>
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
    bool fasterThanNow = false;     ///< rule 4: a crash-speed stop must be faster than now
    bool ownCellFree = false;       ///< rule 5: samples in a blocked own cell are skipped
    bool rockMargin = false;        ///< rule 6: a sample next to a blocked cell stops
    bool fastHighDescent = false;   ///< rule 7: sink limit -3 while the ground is > 6 below
    bool leanOneRadian = false;     ///< rule 8: touchdown lean of 1 radian
    bool rayShadow = false;         ///< rule 9: shadowed cells behind a hit, kept out of the wave
    bool waveFloor = false;         ///< rule 10: no unobserved cells > 8 rows below aim and lander
    bool stuckWaveGoesOn = false;   ///< rule 11: a stuck wave gets 15 allowances more, once
    uint32_t openListBound = 0;     ///< most nodes the frontier holds (0: no bound)
};

constexpr Rules DESIGN_RULES = {};
constexpr Rules OPT_IN_RULES = {true, true, true, true, true, true,
                                true, true, true, true, true, 1u << 20};
/// The opt-in build with its first three rules only.
constexpr Rules FIRST_SET_RULES = {true,  true,  true,  false, false, false,
                                   false, false, false, false, false, 1u << 20};

/// The cost field's answer at a world point (negative as int32: must not go).
using CostLookup = std::function<uint32_t(float x, float y)>;

/// Index of the best trial reported by Evaluate when no trial ran.
constexpr int NO_TRIAL = -1;

/// The float nearest 1/60, one host step: rule 1 applies to turn times below it.
constexpr float ONE_STEP = 0.016666668f;

/// The word of grid cell (cx, cy); 0xFFFFFFFF outside the grid.
using CellReader = std::function<uint32_t(int32_t cx, int32_t cy)>;

/// What the sample rules (4 to 6) fix once per planning step.
struct StepView {
    float speedNow = 0.0f;    ///< the lander's speed
    bool ownBlocked = false;  ///< the lander's own cell reads blocked
    int32_t ownCx = 0, ownCy = 0;
    bool ownNear = true;  ///< no grid, own cell blocked or next to a blocked cell
    CellReader cells;     ///< null: no margin applies
};

/// The step view of a planning step from the lander's state.
StepView ViewOf(const Lander& state, const CostLookup& cost, const CellReader& cells);

bool Better(const Score& contender, const Score& incumbent, const Rules& rules);

/// One manoeuvre: its score, its drawing appended to `drawn`, and in
/// `bestTrial` the index 0..9 of the trial whose score it returns, or
/// NO_TRIAL when it stopped before the trials.
Score Evaluate(bool thrustDuringTurn, Lander state, bool increase, bool decrease, float horizon,
               float turnTime, uint32_t color, const CostLookup& cost, std::vector<Line>& drawn,
               const Rules& rules, int* bestTrial, const StepView& view = {});

/// What decided a planning step, for tests that count which cases they met.
struct Winner {
    int pass = 0;
    int attitude = 0;
    float turnTime = 0;
    int bestTrial = NO_TRIAL;
};

/// The 28-candidate search from `state`, its drawing (the winner repeated in
/// the highlight colour last) and the three bytes. `cells` reads the grid for
/// the sample rules (null: no grid).
Bytes Plan(const Lander& state, const CostLookup& cost, std::vector<Line>& drawn,
           const Rules& rules, Winner* winner = nullptr, const CellReader& cells = nullptr);

struct TouchdownMemory {
    int32_t phase = 2;
    uint8_t turning = 0;
};

/// One touchdown step; reads x, vx, vy and angle of the lander and the
/// straight-down reading.
Bytes Touchdown(TouchdownMemory& memory, const Lander& state, float targetX, const Rules& rules,
                float downReading = NAN);

/// The terrain map and its cost wave: 800 x 800 cells over [-300, 800) on
/// both axes, the wave's stamp, allowance and frontier.
struct Map {
    struct Node {
        int32_t x, y;
        uint32_t key;
    };
    std::vector<uint32_t> cells;  ///< row-major; empty before MapInit
    uint32_t stamp = 0x3FFF;
    uint32_t popsLeft = 0xFFFF;
    std::vector<Node> heap;
    bool extended = false;
    float startDistance = 0.0f;
};

/// A fresh grid and a reset wave, as Init leaves them.
void MapInit(Map& map);
int32_t AxisCell(float v);
uint32_t MapCell(const Map& map, int32_t cx, int32_t cy);
/// The cost of the world point (x, y) toward the aim (ax, ay).
uint32_t MapLookup(const Map& map, float ax, float ay, float x, float y);
/// The eight sensor rays of a step from the lander's position.
void MapRays(Map& map, const Lander& state, const float readings[8], const Rules& rules);
/// One planning step's wave step toward the lander.
void MapWave(Map& map, const Lander& state, float ax, float ay, const Rules& rules);

}  // namespace rules_reference
