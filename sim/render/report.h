// The report of one flight: a few lines for the terminal and the same facts
// as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/text_safety.h"
#include "flight/flight.h"

namespace sim {

/// `seed` is the generator seed of a random scenario, or -1.
nlohmann::json FlightReportJson(const FlightResult& result, const Scenario& scenario,
                                long long seed);
std::string FlightSummaryText(const FlightResult& result, const Scenario& scenario);

/// A summary line is cut to this many bytes.
constexpr size_t MAX_LINE_BYTES = 2000;

/// Appends one printf-formatted line and a newline: control characters
/// shown as escapes (EscapeControls), cut to MAX_LINE_BYTES.
void AppendLine(std::string& out, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

/// BoundedNumber(v, decimals) for a "%s" of AppendLine: the text lives in
/// `keep`, a temporary that lasts to the end of the full expression.
inline const char* Num(double v, int decimals, std::string&& keep = std::string()) {
    keep = BoundedNumber(v, decimals);
    return keep.c_str();
}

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
