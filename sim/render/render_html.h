// The replay page: one self-contained HTML file that plays a flight back
// (terrain, path, lander, the plug-in's overlay, a timeline and the values of
// every step). Its script and style come from sim/render/html/, its data is the
// flight as JSON inside the page.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "flight/flight.h"
#include "render/replay_record.h"
#include "scenarios/scenario.h"

namespace sim {

/// Sets `options` to keep what a replay needs (every step's inputs, the path,
/// and every step's callbacks handed to `replay`).
void RecordForReplay(FlightOptions& options, ReplayRecorder& replay);

/// A replay page's overall budget unless asked otherwise (--html-budget),
/// and the least it may be given: the page's script and style alone take
/// about 30 kB.
constexpr double DEFAULT_PAGE_BUDGET_MB = 8;
constexpr double MIN_PAGE_BUDGET_MB = 0.1;
constexpr double MAX_PAGE_BUDGET_MB = 4000;

/// A recorder whose budgets leave room in a page of `pageBytes` for the
/// flight's track and the page's script.
ReplayRecorder RecorderForPage(size_t pageBytes);

/// The page for a flight flown with RecordForReplay, at most `budgetBytes`
/// long: the overlay is thinned until it fits (the page says so). Empty,
/// with `problem` set, when the flight's own data (its track: about 40
/// bytes a step in the compact form) does not fit without any overlay.
/// `indexLink`: "" or the relative path of the batch index the page
/// belongs to, linked back to.
std::string ReplayPage(const Scenario& scenario, const FlightResult& result, ReplayRecorder& replay,
                       const nlohmann::json& report, const std::string& indexLink,
                       size_t budgetBytes, std::string* problem);

/// The flight's data as the page's script reads it. `result` must have been
/// flown with keepTrace and keepPath, `replay` fed every step.
/// With `compactTrack` the track and the sensor readings go as EncodeColumn
/// strings ("track_code"), about a third of their size as numbers: for a
/// long flight in a small budget.
nlohmann::json ReplayData(const Scenario& scenario, const FlightResult& result,
                          const ReplayRecorder& replay, const nlohmann::json& report,
                          bool compactTrack = false);

/// The whole page for ReplayData's JSON.
std::string RenderReplayHtml(const nlohmann::json& data);

/// The step at which the plug-in's touchdown controller took over, as seen
/// from outside: the first of the steps after the last planning step (one
/// that drew more than the base segments), when at least one step planned
/// and the flight went on past it; -1 otherwise.
int TouchdownControllerStep(int lastPlanStep, int steps);

}  // namespace sim
