/*
 * Turns a plan into flights by arithmetic on one index: scenarios first, then seeds, then listed
 * jobs, with that whole block repeated for each level. At builds the job for an index, while
 * IndexOf and IndicesOf lead from a label back to indices at the first level. They rely on
 * seedsBefore_, which SetSeeds rebuilds together with seeds_. The remaining functions write a job
 * as a record key or as worker arguments, and parse seeds from text.
 */
#include "scenarios/jobs.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace sim {

void JobPlan::SetSeeds(std::vector<SeedRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const SeedRange& a, const SeedRange& b) { return a.first < b.first; });
    seeds_.clear();
    for (const SeedRange& r : ranges) {
        // Sorted by first seed, a range can only overlap or touch the last one kept. The + 1 joins
        // neighbours too: 3..5 and 6..8 become 3..8. The max keeps the longer end when one range
        // lies inside another.
        if (!seeds_.empty() && r.first <= seeds_.back().last + 1)
            seeds_.back().last = std::max(seeds_.back().last, r.last);
        else
            seeds_.push_back(r);
    }
    // Running totals let a position among the seeds be found by binary search. For 3..5 and 8..9
    // they are 0 and 3.
    seedsBefore_.clear();
    uint64_t before = 0;
    for (const SeedRange& r : seeds_) {
        seedsBefore_.push_back(before);
        before += r.last - r.first + 1;
    }
}

uint64_t JobPlan::JobsPerLevel() const {
    // The last range's total plus its own length, so 3 + 9 - 8 + 1 = 5 for 3..5 and 8..9.
    const uint64_t seeds =
        seeds_.empty() ? 0 : seedsBefore_.back() + seeds_.back().last - seeds_.back().first + 1;
    return scenarios.size() + seeds + listed.size();
}

namespace {
uint64_t SeedCount(const JobPlan& plan) {
    return plan.JobsPerLevel() - plan.scenarios.size() - plan.listed.size();
}
}  // namespace

// Compares only with what the plan holds at the time of the call, so scenarios, seeds and the
// generator should be set before jobs are listed.
void JobPlan::AddListed(const BatchJob& job) {
    const std::vector<std::string> conditions = ConditionArguments(job.overrides);
    for (const uint64_t index : IndicesOf(job.Label())) {
        const uint64_t n = index - scenarios.size();
        // n wraps around for a scenario's index, so the first test must guard the second.
        // Scenarios and seeds from the plan itself have no conditions of their own and match only
        // a job without overrides.
        const bool isListed = index >= scenarios.size() && n >= SeedCount(*this);
        const ConditionOverrides own =
            isListed ? listed[n - SeedCount(*this)].overrides : ConditionOverrides{};
        if (At(index).generator == job.generator && ConditionArguments(own) == conditions) return;
    }
    // Stores the position in listed, not the plan index, and must read the size before the push.
    listedByLabel.emplace(job.Label(), listed.size());
    listed.push_back(job);
}

std::vector<uint64_t> JobPlan::IndicesOf(const std::string& label) const {
    std::vector<uint64_t> found;
    uint64_t index = 0;
    const auto listedOnes = listedByLabel.equal_range(label);
    // IndexOf finds a scenario or seed first, else one of the listed jobs.
    if (IndexOf(label, &index) && index < scenarios.size() + SeedCount(*this))
        found.push_back(index);
    for (auto it = listedOnes.first; it != listedOnes.second; ++it)
        found.push_back(scenarios.size() + SeedCount(*this) + it->second);
    std::sort(found.begin(), found.end());
    return found;
}

uint64_t JobPlan::Count() const { return JobsPerLevel() * LevelCount(); }

// The index must be below Count(). Its quotient by the jobs per level picks the level, its
// remainder the job.
BatchJob JobPlan::At(uint64_t index) const {
    const uint64_t perLevel = JobsPerLevel();
    const uint64_t at = perLevel ? index % perLevel : 0;
    BatchJob job;
    job.level = perLevel ? static_cast<size_t>(index / perLevel) : 0;
    Conditions file;
    ConditionOverrides own;  // a listed job's conditions as it was flown
    if (at < scenarios.size()) {
        job.scenario = scenarios[at];
        if (at < scenarioConditions.size()) file = scenarioConditions[at];
    } else if (at - scenarios.size() >= SeedCount(*this)) {
        const BatchJob& listedJob = listed[at - scenarios.size() - SeedCount(*this)];
        job.scenario = listedJob.scenario;
        job.seed = listedJob.seed;
        job.generator = listedJob.generator;
        file = listedJob.conditions;
        own = listedJob.overrides;
    } else {
        // With seeds 3..5 and 8..9, n = 4 lies past both totals 0 and 3, so k is 1 and the seed is
        // 8 + (4 - 3) = 9.
        const uint64_t n = at - scenarios.size();
        // The last range that starts at or before the n-th seed.
        const size_t k =
            static_cast<size_t>(std::upper_bound(seedsBefore_.begin(), seedsBefore_.end(), n) -
                                seedsBefore_.begin() - 1);
        job.seed = static_cast<long long>(seeds_[k].first + (n - seedsBefore_[k]));
        job.generator = generator;
    }
    const ConditionOverrides given =
        levels.empty() ? overrides : MergeOverrides(overrides, levels[job.level]);
    // A listed job's own conditions form the base, with the flags and the level's conditions laid
    // over them.
    job.overrides = MergeOverrides(own, given);
    job.conditions = ApplyOverrides(file, job.overrides);
    return job;
}

bool JobPlan::IndexOf(const std::string& label, uint64_t* index) const {
    for (size_t i = 0; i < scenarios.size(); ++i) {
        if (scenarios[i] == label) {
            *index = i;
            return true;
        }
    }
    const auto found = listedByLabel.find(label);
    if (found != listedByLabel.end()) {
        *index = scenarios.size() + SeedCount(*this) + found->second;
        return true;
    }
    const std::string prefix = "seed ";
    if (seeds_.empty() || label.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string digits = label.substr(prefix.size());
    // Ten digits at most, so the conversion below cannot overflow.
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const uint64_t seed = std::stoull(digits);
    // Finds the first range starting after the seed; only the one before it can hold the seed.
    // With 3..5 and 8..9, seed 6 lands on 3..5 and fails against its end, while seed 9 gives 3 +
    // (9 - 8) = 4, the reverse of At.
    const auto after = std::upper_bound(seeds_.begin(), seeds_.end(), seed,
                                        [](uint64_t s, const SeedRange& r) { return s < r.first; });
    if (after == seeds_.begin()) return false;
    const size_t k = static_cast<size_t>(after - seeds_.begin() - 1);
    if (seed > seeds_[k].last) return false;
    *index = scenarios.size() + seedsBefore_[k] + (seed - seeds_[k].first);
    return true;
}

// A whole number keeps its fraction, as in "60.0", and that text becomes part of the job keys.
std::string ShortestDecimal(double value) { return nlohmann::json(value).dump(); }

// The leading word keeps a scenario that happens to be called "seed 17" apart from the seed
// itself.
std::string JobName(const BatchJob& job) {
    std::string name =
        job.seed >= 0 ? "seed " + std::to_string(job.seed) : "scenario " + job.scenario;
    if (job.seed >= 0 && job.generator != "walk") name += " generator " + job.generator;
    return name;
}

namespace {
constexpr const char* SCENARIO_PART = " scenario_sha256 ";
constexpr const char* PLUGIN_PART = " plugin ";
}  // namespace

std::string JobKey(const BatchJob& job, double timeLimit, const std::string& scenarioSha256,
                   const std::string& pluginSha256) {
    std::string key = JobName(job);
    if (timeLimit > 0) key += " time_limit " + ShortestDecimal(timeLimit);
    // Only the conditions laid over the scenario: a file's own are part of
    // its scenario hash, and an edit of them is an edit of the scenario.
    key += ConditionsKeyPart(ApplyOverrides({}, job.overrides));
    key += SCENARIO_PART + (scenarioSha256.empty() ? std::string("none") : scenarioSha256);
    return key + PLUGIN_PART + pluginSha256;
}

std::string KeyWithoutScenario(const std::string& key) {
    // The parts come last, so a scenario name holding the words is no risk.
    const size_t plugin = key.rfind(PLUGIN_PART);
    if (plugin == std::string::npos) return key;
    // Searches backwards from the plug-in part, and then requires the hash to run without a space
    // right up to it. Otherwise the key is returned whole. "seed 17 scenario_sha256 ab plugin cd"
    // becomes "seed 17 plugin cd".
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
    // Passes the overrides rather than job.conditions, which already have the file's own mixed in.
    const std::vector<std::string> conditions = ConditionArguments(job.overrides);
    args.insert(args.end(), conditions.begin(), conditions.end());
    return args;
}

bool ParseSeedRange(const std::string& text, uint64_t maxCount, uint64_t* first, uint64_t* last) {
    const auto dots = text.find("..");
    if (dots == std::string::npos || dots == 0 || dots + 2 >= text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if ((i < dots || i >= dots + 2) && (text[i] < '0' || text[i] > '9')) return false;
    if (dots > 10 || text.size() - dots - 2 > 10) return false;
    *first = std::stoull(text.substr(0, dots));
    *last = std::stoull(text.substr(dots + 2));
    // The difference is one less than the count, so 5..9 gives 4 and passes a maxCount of 5. Both
    // outputs are already written when this refuses.
    return *first <= *last && *last <= 0xFFFFFFFFull && *last - *first < maxCount;
}

namespace {

// A seed: 1 to 10 digits, below 2^32.
bool ParseSeed(const std::string& text, uint64_t* seed) {
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *seed = std::stoull(text);
    return *seed <= 0xFFFFFFFFull;
}

}  // namespace

std::string ParseSeedList(const std::string& text, uint64_t maxCount,
                          std::vector<SeedRange>* ranges) {
    if (text.empty()) return "no seeds";
    std::vector<SeedRange> items;
    size_t start = 0;
    // Runs once more when start equals the size, so a trailing comma yields an empty item and is
    // refused. After the last item start is one past the size, which ends the loop.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const size_t dots = item.find("..");
        SeedRange r;
        const bool ok = dots == std::string::npos
                            ? ParseSeed(item, &r.first) && (r.last = r.first, true)
                            : ParseSeed(item.substr(0, dots), &r.first) &&
                                  ParseSeed(item.substr(dots + 2), &r.last);
        if (!ok) return "'" + item + "' is not a seed N or a range A..B (0 <= N < 2^32)";
        if (r.first > r.last) return "'" + item + "' runs backwards";
        items.push_back(r);
        start = comma + 1;
    }
    JobPlan plan;
    plan.SetSeeds(items);
    // Counted after merging, so a repeated seed counts once. This plan has no levels, scenarios or
    // listed jobs, so Count() is the number of seeds. The output is set only on success.
    if (plan.Count() > maxCount)
        return std::to_string(plan.Count()) + " seeds, more than " + std::to_string(maxCount);
    *ranges = plan.Seeds();
    return "";
}

}  // namespace sim
