// The index page of many flights: outcome counts, histograms of touchdown
// speed and flight time, where each flight touched down against its pad, and
// a table of every flight with a link to its replay where one was written.
// Any command that has a list of flight reports (batch today) writes it the
// same way.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sim {

/// `title` heads the page; `summary` is SummaryBuilder::Json()'s object; each report is
/// FlightReportJson's object (or one with "error"), optionally with
/// "replay": the path of its replay page relative to the index.
std::string RenderFlightIndexHtml(const std::string& title, const nlohmann::json& summary,
                                  const std::vector<nlohmann::json>& reports);

/// The same page from reports already in JsonForScript's form, one string
/// each: what a batch of a million flights keeps (a few hundred bytes a
/// flight) instead of a JSON tree per flight.
std::string RenderFlightIndexHtmlFromScriptJson(const std::string& title,
                                                const nlohmann::json& summary,
                                                const std::vector<std::string>& reports);

/// File name for a flight's replay inside the index's folder: its label made
/// safe ("seed 12" -> "replays/seed-12.html"), numbered by its position in
/// the list so two flights never share one.
std::string ReplayFileName(const std::string& label, size_t position);

}  // namespace sim
