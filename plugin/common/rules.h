// Which rules the autopilot is built with, decided at compile time and only
// here. By default it flies by the design's rules, which every recorded trace
// pins. LANDER_OPTIN_RULES=1 builds the opt-in autopilot, which adds three
// small rules that make it land far more often:
//
//  1. First-step thrust: when the winning manoeuvre coasts through a turn
//     shorter than one host step, the step is mostly flown in its next phase,
//     the thrust of its best trial; the thrust byte follows that phase.
//  2. Braking touchdown: the touchdown controller picks its side by the drift
//     before the position, and fires the engine while leaning against it.
//  3. Short stop horizon: the score order ranks stops before 1.5 time units
//     (not 3.0) above cost.
//
// Each rule has its own switch for experiments (LANDER_RULE_...=0 or 1); the
// opt-in build is all three. The plug-in reads no configuration at run time.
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

namespace autopilot::rules {

constexpr bool FIRST_STEP_THRUST = LANDER_RULE_FIRST_STEP_THRUST != 0;
constexpr bool BRAKING_TOUCHDOWN = LANDER_RULE_BRAKING_TOUCHDOWN != 0;
constexpr bool SHORT_STOP_HORIZON = LANDER_RULE_SHORT_STOP_HORIZON != 0;

}  // namespace autopilot::rules
