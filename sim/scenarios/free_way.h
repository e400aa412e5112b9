// Whether a scenario can be landed at all: a coarse search of free space for
// a way from the start to the air over the pad that keeps a margin from every
// terrain surface, and a check that the pad has open air above it. The
// terrain generators use it to throw away draws that no autopilot could land;
// it says nothing about how hard the way is to fly.
#pragma once

#include <string>

#include "scenarios/scenario.h"

namespace sim {

struct FreeWayOptions {
    double cell = 4.0;          ///< side of a search cell, world units
    double clearance = 8.0;     ///< least distance from terrain (and the box edge) along the way
    double padHeadroom = 25.0;  ///< height of the air over the whole pad that must be free
};

/// "" when the scenario is landable in principle, else the reason it is not
/// ("the start is boxed in", "rock over the pad", "no free way ...").
std::string WhyNotLandable(const Scenario& scenario, const FreeWayOptions& options = {});

inline bool IsLandable(const Scenario& scenario, const FreeWayOptions& options = {}) {
    return WhyNotLandable(scenario, options).empty();
}

}  // namespace sim
