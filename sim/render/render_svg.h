// A picture of a flight: terrain, pad, the flown path coloured by thrust, the
// lander at the end, and the plug-in's own overlay of one step, zoomed.
#pragma once

#include <string>

#include "flight/flight.h"
#include "scenarios/scenario.h"

namespace sim {

/// SVG for the flight; the overlay panel shows result.overlay, drawn from
/// the recorded callbacks with colours read as 0xAARRGGBB.
std::string RenderFlightSvg(const Scenario& scenario, const FlightResult& result);

/// "#RRGGBB" of a colour word and its alpha as 0..1.
std::string SvgColor(uint32_t argb);
double SvgOpacity(uint32_t argb);

}  // namespace sim
