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

/// AppendLine onto `out` as a callable, for text built line by line; a line
/// without arguments is taken as text, not read as a format.
inline auto LineWriter(std::string& out) {
    return [&out](const char* format, auto... args) {
        if constexpr (sizeof...(args) == 0)
            AppendLine(out, "%s", format);
        else
            AppendLine(out, format, args...);
    };
}

}  // namespace sim
