/*
 * Turns what a worker reports about one job into a FlightRecord. MakeRecord rebuilds an error
 * report from the job's own fields, adds the label, key and plug-in identity to either kind of
 * report, and only then has ParseFlightRecord check the whole. ErrorReportJson builds its error
 * report by way of a FlightRecord, so it has the same form as any other record.
 */
#include "evaluation/batch_record.h"

#include "base/text_safety.h"
#include "scenarios/scenario_identity.h"

namespace sim {

using nlohmann::json;

std::string ReportedScenarioSha256(const json& report) {
    const auto sha = report.find("scenario_sha256");
    return sha != report.end() && IsSha256Hex(*sha) ? sha->get<std::string>() : "";
}

json ErrorReportJson(const std::string& message, const std::string& cause, long long step) {
    json report = FlightRecordJson(ErrorRecord(message, cause, step));
    report.erase("job");  // the job and its key are the batch's to add
    report.erase("key");
    return report;
}

namespace {

// An error report as a record of the job: what was to be flown, and why it
// was not.
json ErrorOfJob(const BatchJob& job, const json& report) {
    // Exactly one of scenario and seed is non-null: a seed of 0 or more selects the seed, a
    // negative one the scenario text.
    json error = {{"scenario", job.seed >= 0 ? json(nullptr) : json(ValidUtf8(job.scenario))},
                  {"seed", job.seed >= 0 ? json(job.seed) : json(nullptr)},
                  {"error", report["error"]}};
    if (job.seed >= 0) {
        error["generator"] = job.generator;
        error["kind"] = SeedKind(job.generator, static_cast<uint32_t>(job.seed));
    }
    // A detail the report lacks stays absent here instead of becoming null.
    for (const char* detail : {"cause", "step", "scenario_sha256"})
        if (report.contains(detail)) error[detail] = report[detail];
    if (!NoConditions(job.conditions)) error["conditions"] = ConditionsToJson(job.conditions);
    return error;
}

}  // namespace

FlightRecord MakeRecord(const BatchJob& job, const std::string& key, json report,
                        const PluginIdentity& plugin, const std::string& errorScenarioSha256) {
    if (report.contains("error")) {
        // A valid hash from the worker wins; the caller's one only fills the gap.
        if (!errorScenarioSha256.empty() && ReportedScenarioSha256(report).empty())
            report["scenario_sha256"] = errorScenarioSha256;
        report = ErrorOfJob(job, report);
    }
    // nlohmann::json throws when it dumps a string that is not valid UTF-8.
    report["job"] = ValidUtf8(job.Label());
    report["key"] = key;
    AddIdentity(report, plugin);
    FlightRecord record;
    std::string problem;
    if (!ParseFlightRecord(report, &record, &problem))
        return MakeRecord(job, key, {{"error", "worker report: " + problem}}, plugin);
    return record;
}

bool IsInternalError(const FlightRecord& record) {
    return record.cause.HasValue() && *record.cause.value == ErrorCause::Internal;
}

}  // namespace sim
