/*
 * Numbers the jobs of a batch, names them and builds the command line that flies one. A JobPlan is
 * one index space made of scenarios, then the seed range, then listed jobs; the range is computed
 * and not stored, so At and IndexOf must agree on that order. The keys tie a job to the hashes of
 * its scenario and plug-in.
 */
#include "jobs.h"

#include <nlohmann/json.hpp>

namespace sim {

namespace {
// Both ends of the range belong to it, hence the + 1: seeds 5 to 7 are three jobs.
uint64_t SeedCount(const JobPlan& plan) {
    return plan.haveSeeds ? plan.seedLast - plan.seedFirst + 1 : 0;
}
}  // namespace

uint64_t JobPlan::Count() const { return scenarios.size() + SeedCount(*this) + listed.size(); }

// With 2 scenarios, seeds 5 to 7 and one listed job, index 3 becomes 1 within the seeds and gives
// seed 6, while index 5 gives listed[0]. The index must be below Count().
BatchJob JobPlan::At(uint64_t index) const {
    if (index < scenarios.size()) return {scenarios[index], -1};
    index -= scenarios.size();
    if (index < SeedCount(*this)) return {"", static_cast<long long>(seedFirst + index), generator};
    return listed[index - SeedCount(*this)];
}

void JobPlan::AddListed(const BatchJob& job) {
    uint64_t index = 0;
    // A label alone does not settle a duplicate: the same seed under another generator is a
    // different job and is added.
    if (IndexOf(job.Label(), &index) && At(index).generator == job.generator) return;
    listedByLabel.emplace(job.Label(), listed.size());
    listed.push_back(job);
}

bool JobPlan::IndexOf(const std::string& label, uint64_t* index) const {
    for (size_t i = 0; i < scenarios.size(); ++i) {
        if (scenarios[i] == label) {
            *index = i;
            return true;
        }
    }
    // Listed jobs are searched before the range, so a label found in both resolves to the listed
    // one.
    const auto found = listedByLabel.find(label);
    if (found != listedByLabel.end()) {
        *index = scenarios.size() + SeedCount(*this) + found->second;
        return true;
    }
    const std::string prefix = "seed ";
    if (!haveSeeds || label.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string digits = label.substr(prefix.size());
    // At most ten digits, so stoull cannot overflow or throw.
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const uint64_t seed = std::stoull(digits);
    if (seed < seedFirst || seed > seedLast) return false;
    *index = scenarios.size() + (seed - seedFirst);
    return true;
}

std::string ShortestDecimal(double value) { return nlohmann::json(value).dump(); }

namespace {
constexpr const char* SCENARIO_PART = " scenario_sha256 ";
constexpr const char* PLUGIN_PART = " plugin ";
}  // namespace

std::string JobKey(const BatchJob& job, double timeLimit, const std::string& scenarioSha256,
                   const std::string& pluginSha256) {
    std::string key =
        job.seed >= 0 ? "seed " + std::to_string(job.seed) : "scenario " + job.scenario;
    // The walk generator and an absent time limit add nothing to the key. Seed 7 with walk, no
    // limit and no scenario hash gives "seed 7 scenario_sha256 none plugin " and the plug-in's
    // hash.
    if (job.seed >= 0 && job.generator != "walk") key += " generator " + job.generator;
    if (timeLimit > 0) key += " time_limit " + ShortestDecimal(timeLimit);
    key += SCENARIO_PART + (scenarioSha256.empty() ? std::string("none") : scenarioSha256);
    return key + PLUGIN_PART + pluginSha256;
}

std::string KeyWithoutScenario(const std::string& key) {
    // The parts come last, so a scenario name holding the words is no risk.
    const size_t plugin = key.rfind(PLUGIN_PART);
    if (plugin == std::string::npos) return key;
    // Searches backwards from the plug-in part. The hash must be a single word reaching right up
    // to that part; otherwise the key is returned unchanged.
    const size_t scenario = key.rfind(SCENARIO_PART, plugin);
    if (scenario == std::string::npos ||
        key.find(' ', scenario + std::string(SCENARIO_PART).size()) != plugin)
        return key;
    return key.substr(0, scenario) + key.substr(plugin);
}

std::vector<std::string> WorkerArguments(const BatchJob& job, const std::string& pluginPath,
                                         double timeLimit, int reportFd, double wallLimit) {
    std::vector<std::string> args{"--plugin",     pluginPath,
                                  "--report-fd",  std::to_string(reportFd),
                                  "--wall-limit", ShortestDecimal(wallLimit)};
    if (job.seed >= 0) {
        args.insert(args.end(), {"--seed", std::to_string(job.seed), "--generator", job.generator});
    } else {
        args.insert(args.end(), {"--scenario", job.scenario});
    }
    if (timeLimit > 0) args.insert(args.end(), {"--time-limit", ShortestDecimal(timeLimit)});
    return args;
}

// Accepts "FIRST..LAST" in plain digits, both ends included. The length check comes before stoull
// so that it cannot overflow. The outputs may already be written when the last check fails, so use
// them only on true.
bool ParseSeedRange(const std::string& text, uint64_t maxCount, uint64_t* first, uint64_t* last) {
    const auto dots = text.find("..");
    if (dots == std::string::npos || dots == 0 || dots + 2 >= text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if ((i < dots || i >= dots + 2) && (text[i] < '0' || text[i] > '9')) return false;
    if (dots > 10 || text.size() - dots - 2 > 10) return false;
    *first = std::stoull(text.substr(0, dots));
    *last = std::stoull(text.substr(dots + 2));
    // The difference is one less than the count, so "0..9" passes with a maxCount of 10 and fails
    // with 9.
    return *first <= *last && *last <= 0xFFFFFFFFull && *last - *first < maxCount;
}

}  // namespace sim
