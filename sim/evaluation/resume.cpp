#include "evaluation/resume.h"

#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "base/identity.h"
#include "base/text_safety.h"
#include "evaluation/evaluation.h"
#include "evaluation/flight_record.h"
#include "evaluation/jsonl.h"
#include "evaluation/run_outputs.h"

namespace sim {

using nlohmann::json;

// A seed's scenario is a function of the seed, the generator, the time
// limit and the lander-sim executable that generated it, so a record of a
// seed job with a scenario hash, written by this very executable (its
// SHA-256), need not be generated again to be checked: that spares --resume
// about 2.6 ms a hard seed. Scenario files can change under any build and
// are always hashed again, as are seeds of any other executable.
bool TrustedSeedRecord(const FlightRecord& record, const BatchJob& job) {
    if (job.seed < 0 || !record.scenarioSha256 || SimExecutableSha256().empty()) return false;
    return record.host && record.host->sha256 == SimExecutableSha256();
}

std::string JobBaseKey(const BatchJob& job, double timeLimit, const std::string& pluginSha) {
    return KeyWithoutScenario(JobKey(job, timeLimit, "", pluginSha));
}

// Where a record read back belongs in the plan: its job's place at the
// level whose key (without the scenario hash) it has; false when it belongs
// to no planned flight.
namespace {

// The key without its scenario hash as records of earlier versions have it,
// when that differs: they named a scenario file's own conditions too.
std::string EarlierBaseKey(const BatchJob& job, double timeLimit, const std::string& pluginSha) {
    const Conditions laidOver = ApplyOverrides({}, job.overrides);
    if (ConditionsKeyPart(laidOver) == ConditionsKeyPart(job.conditions)) return "";
    BatchJob earlier = job;
    earlier.overrides = OverridesBetween({}, job.conditions);
    return JobBaseKey(earlier, timeLimit, pluginSha);
}

}  // namespace

bool PlanPosition(const JobPlan& plan, const FlightRecord& record, const std::string& pluginSha,
                  uint64_t* position) {
    const std::string key = KeyWithoutScenario(record.key);
    for (const uint64_t first : plan.IndicesOf(record.job)) {
        for (size_t level = 0; level < plan.LevelCount(); ++level) {
            const uint64_t at = level * plan.JobsPerLevel() + first;
            const BatchJob job = plan.At(at);
            // A record of an earlier version is its job's too, and, its key
            // being another, stale.
            if (key == JobBaseKey(job, plan.timeLimit, pluginSha) ||
                key == EarlierBaseKey(job, plan.timeLimit, pluginSha)) {
                *position = at;
                return true;
            }
        }
    }
    return false;
}

// --resume's reading of its record file: a last line a kill cut short is
// dropped, each line handed to `each`, and the lines it found stale
// (earlier->staleLines) removed from the file. 0, or the exit status to end
// with.
int ReadForResume(const std::string& path, Earlier* earlier,
                  const std::function<std::string(const json&, size_t)>& each) {
    std::string error;
    bool cut = false;
    if (!DropPartialLastLine(path, &cut, &error)) {
        Fail(error);
        return 1;
    }
    if (cut)
        std::cerr << "lander-sim: warning: " << path
                  << ": the last line is cut short (an interrupted run?); dropped it\n";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return 0;  // nothing flown yet
    if (!ReadJsonl(path, each, &error)) {
        Fail(error);
        return 2;
    }
    if (!earlier->staleLines.empty() && !RemoveLines(path, earlier->staleLines, &error)) {
        Fail(error);
        return 1;
    }
    return 0;
}

void SayResume(const BatchOptions& o, const Earlier& e, uint64_t total, uint64_t toFly,
               std::ostream& info) {
    info << "resume           " << e.records << " records in " << o.jsonlPath << ", "
         << total - toFly << " of " << total << " flights already flown\n";
    const uint64_t stale = e.changed + e.unhashed + e.retried;
    if (stale == 0) return;
    std::string why;
    if (e.retried) why = std::to_string(e.retried) + " that failed before or were paired twice";
    if (e.changed)
        why += (why.empty() ? "" : ", ") + std::to_string(e.changed) +
               " flown on a scenario that has changed since";
    if (e.unhashed)
        why += (why.empty() ? "" : ", ") + std::to_string(e.unhashed) +
               " recorded without a scenario hash (an older lander-sim)";
    info << "re-flown         " << stale << " flights whose records no longer match their "
         << "scenario (" << why << "); their old records are removed from " << o.jsonlPath << "\n";
}

}  // namespace sim

#endif  // !_WIN32
