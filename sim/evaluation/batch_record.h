// The record of one finished job of a batch or comparison: the worker's
// report (or the error of a job it could not fly) with the job, its key and
// who flew it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/identity.h"
#include "evaluation/flight_record.h"
#include "scenarios/jobs.h"

namespace sim {

/// The worker's hash of the scenario it flew; "" when the report has none
/// that this tool writes.
std::string ReportedScenarioSha256(const nlohmann::json& report);

/// The report of a job that could not be flown, as a worker sends it or as
/// the batch makes it for a worker that gave none: {"error", "cause",
/// "step"}, the step null when below 0 (not known, or never flown).
nlohmann::json ErrorReportJson(const std::string& message, const std::string& cause,
                               long long step = -1);

/// The record of one finished job. An error report gets the job's scenario,
/// seed and conditions, and `errorScenarioSha256` unless the worker named
/// one ("" for none); a report that is no record becomes the error "worker
/// report: ..." naming why.
FlightRecord MakeRecord(const BatchJob& job, const std::string& key, nlohmann::json report,
                        const PluginIdentity& plugin, const std::string& errorScenarioSha256 = "");

/// Whether a lander-sim fault of our own, never the plug-in's, ended it.
bool IsInternalError(const FlightRecord& record);

}  // namespace sim
