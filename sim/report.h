// The report of one flight: a few lines for the terminal and the same facts
// as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "flight.h"

namespace sim {

/// `seed` is the generator seed of a random scenario, or -1.
nlohmann::json FlightReportJson(const FlightResult& result, const Scenario& scenario,
                                long long seed);
std::string FlightSummaryText(const FlightResult& result, const Scenario& scenario);

/// Appends one printf-formatted line, however long, and a newline.
void AppendLine(std::string& out, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace sim
