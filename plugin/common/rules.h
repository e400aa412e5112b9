// Which rules the autopilot is built with, decided at compile time and only
// here. By default it flies by the design's rules, which every recorded trace
// pins. LANDER_OPTIN_RULES=1 builds the opt-in autopilot, which adds small
// rules that make it land far more often:
//
//  1. First-step thrust: when the winning manoeuvre coasts through a turn
//     shorter than one host step, the step is mostly flown in its next phase,
//     the thrust of its best trial; the thrust byte follows that phase.
//  2. Braking touchdown: the touchdown controller picks its side by the drift
//     before the position, and fires the engine while leaning against it.
//  3. Short stop horizon: the score order ranks stops before 1.5 time units
//     (not 3.0) above cost.
//
//  4. Faster than now: a rollout sample stops at the crash speed only when it
//     is also faster than the lander is now.
//  5. Own cell free: when the lander's own cell reads blocked, the rollouts
//     skip their samples in it.
//  6. Rock margin: unless the lander is already next to rock, a sample next
//     to a blocked cell stops as a blocked one would.
//  7. Fast descent while high: the touchdown controller lets the lander sink
//     at 3 while the ground below is more than 6 away.
//  8. Lean of one radian in the touchdown controller.
//  9. Ray shadow: cells behind an obstacle a ray met are marked shadowed,
//     and the wave does not expand them.
// 10. Wave floor: the wave does not expand unobserved cells more than 8 rows
//     below both the aim and the lander.
// 11. Stuck wave goes on: a wave whose allowance ran out before it reached
//     the lander, while the lander made no progress, gets a larger allowance
//     and a larger share per step once.
//
// Each rule has its own switch for experiments (LANDER_RULE_...=0 or 1); the
// opt-in build is all of them, and LANDER_OPTIN_FIRST_SET=1 turns rules 4 to
// 11 off (the first three alone). The plug-in reads no configuration at run
// time.
#pragma once

#ifndef LANDER_OPTIN_RULES
#define LANDER_OPTIN_RULES 0
#endif
#ifndef LANDER_RULE_FIRST_STEP_THRUST
#define LANDER_RULE_FIRST_STEP_THRUST LANDER_OPTIN_RULES
#endif
#ifndef LANDER_RULE_BRAKING_TOUCHDOWN
#define LANDER_RULE_BRAKING_TOUCHDOWN LANDER_OPTIN_RULES
#endif
#ifndef LANDER_RULE_SHORT_STOP_HORIZON
#define LANDER_RULE_SHORT_STOP_HORIZON LANDER_OPTIN_RULES
#endif
#ifndef LANDER_OPTIN_FIRST_SET
#define LANDER_OPTIN_FIRST_SET 0
#endif
#if LANDER_OPTIN_FIRST_SET
#define LANDER_OPTIN_SECOND_SET 0
#else
#define LANDER_OPTIN_SECOND_SET LANDER_OPTIN_RULES
#endif
#ifndef LANDER_RULE_FASTER_THAN_NOW
#define LANDER_RULE_FASTER_THAN_NOW LANDER_OPTIN_SECOND_SET
#endif
#ifndef LANDER_RULE_OWN_CELL_FREE
#define LANDER_RULE_OWN_CELL_FREE LANDER_OPTIN_SECOND_SET
#endif
#ifndef LANDER_RULE_ROCK_MARGIN
#define LANDER_RULE_ROCK_MARGIN LANDER_OPTIN_SECOND_SET
#endif
#ifndef LANDER_RULE_FAST_HIGH_DESCENT
#define LANDER_RULE_FAST_HIGH_DESCENT LANDER_OPTIN_SECOND_SET
#endif
#ifndef LANDER_RULE_LEAN_ONE_RADIAN
#define LANDER_RULE_LEAN_ONE_RADIAN LANDER_OPTIN_SECOND_SET
#endif
#ifndef LANDER_RULE_RAY_SHADOW
#define LANDER_RULE_RAY_SHADOW LANDER_OPTIN_SECOND_SET
#endif
#ifndef LANDER_RULE_WAVE_FLOOR
#define LANDER_RULE_WAVE_FLOOR LANDER_OPTIN_SECOND_SET
#endif
#ifndef LANDER_RULE_STUCK_WAVE_GOES_ON
#define LANDER_RULE_STUCK_WAVE_GOES_ON LANDER_OPTIN_SECOND_SET
#endif

namespace autopilot::rules {

constexpr bool FIRST_STEP_THRUST = LANDER_RULE_FIRST_STEP_THRUST != 0;
constexpr bool BRAKING_TOUCHDOWN = LANDER_RULE_BRAKING_TOUCHDOWN != 0;
constexpr bool SHORT_STOP_HORIZON = LANDER_RULE_SHORT_STOP_HORIZON != 0;
constexpr bool FASTER_THAN_NOW = LANDER_RULE_FASTER_THAN_NOW != 0;
constexpr bool OWN_CELL_FREE = LANDER_RULE_OWN_CELL_FREE != 0;
constexpr bool ROCK_MARGIN = LANDER_RULE_ROCK_MARGIN != 0;
constexpr bool FAST_HIGH_DESCENT = LANDER_RULE_FAST_HIGH_DESCENT != 0;
constexpr bool LEAN_ONE_RADIAN = LANDER_RULE_LEAN_ONE_RADIAN != 0;
constexpr bool RAY_SHADOW = LANDER_RULE_RAY_SHADOW != 0;
constexpr bool WAVE_FLOOR = LANDER_RULE_WAVE_FLOOR != 0;
constexpr bool STUCK_WAVE_GOES_ON = LANDER_RULE_STUCK_WAVE_GOES_ON != 0;
/// The open list's bound in the opt-in build (the extended waves' frontier).
constexpr bool BOUNDED_OPEN_LIST = LANDER_OPTIN_RULES != 0;

}  // namespace autopilot::rules
