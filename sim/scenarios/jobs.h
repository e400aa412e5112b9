// The flights of a batch: named scenarios and scenario files, then a seed
// range, enumerated by index rather than listed, so a million seeds cost no
// memory; the key that names each flight in the records; and the worker's
// command line for it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "scenarios/conditions.h"

namespace sim {

/// One flight of a batch: a scenario name or file, or a random seed and the
/// generator that turns it into a scenario.
struct BatchJob {
    std::string scenario;
    long long seed = -1;
    std::string generator = "walk";  ///< of a seed job
    size_t level = 0;                ///< the sweep level it is flown at (0 without a sweep)
    /// The flags and the sweep level's conditions, which the worker lays
    /// over the scenario file's own.
    ConditionOverrides overrides;
    Conditions conditions;  ///< what the flight meets: the file's with the overrides on top
    std::string Label() const { return seed >= 0 ? "seed " + std::to_string(seed) : scenario; }
};

/// Seeds first to last, inclusive.
struct SeedRange {
    uint64_t first = 0, last = 0;
    bool operator==(const SeedRange& o) const { return first == o.first && last == o.last; }
};

struct JobPlan {
    std::vector<std::string> scenarios;  ///< names or files, flown first
    std::string generator = "walk";      ///< what the seeds generate (terrain_kinds.h)
    double timeLimit = 0;                ///< > 0: overrides every scenario's time limit
    /// Jobs flown after the scenarios and seeds, e.g. those that failed in
    /// an earlier run (--failed-from), each with the conditions it was
    /// flown at (its `overrides`, under the flags' and the level's).
    std::vector<BatchJob> listed;
    std::unordered_multimap<std::string, size_t> listedByLabel;  ///< index into listed

    /// Adds a job to `listed` unless the plan has it already (the same
    /// label, generator and conditions).
    void AddListed(const BatchJob& job);
    /// The conditions of each scenario file (none for a built-in), by
    /// position in `scenarios`.
    std::vector<Conditions> scenarioConditions;
    ConditionOverrides overrides;  ///< the conditions given as flags
    /// A sweep: every job is flown at every level, level by level; empty
    /// means one level, the flags' conditions alone.
    std::vector<ConditionOverrides> levels;
    std::vector<ConditionField> swept;  ///< the fields the levels vary, in --sweep order

    /// The seeds to fly after the scenarios, in increasing order, each once.
    void SetSeeds(std::vector<SeedRange> ranges);
    const std::vector<SeedRange>& Seeds() const { return seeds_; }
    bool HaveSeeds() const { return !seeds_.empty(); }
    /// The jobs of one level, and all of them.
    uint64_t JobsPerLevel() const;
    size_t LevelCount() const { return levels.empty() ? 1 : levels.size(); }
    uint64_t Count() const;
    BatchJob At(uint64_t index) const;
    /// The index at the first level of the job with this label ("seed 17" or
    /// a scenario as given); false when the plan has none.
    bool IndexOf(const std::string& label, uint64_t* index) const;
    /// Every index at the first level of a job with this label: listed jobs
    /// of one label can differ in generator or conditions.
    std::vector<uint64_t> IndicesOf(const std::string& label) const;

private:
    std::vector<SeedRange> seeds_;       ///< sorted, disjoint, not touching
    std::vector<uint64_t> seedsBefore_;  ///< seeds in the ranges before each one
};

/// What names the flight itself, without the plug-in, the time limit or the
/// conditions: "seed 17", "seed 17 generator hard", "scenario flat". The
/// random streams of the conditions are seeded from it, so both plug-ins of
/// a comparison, and every level of a sweep, fly one job through one world.
std::string JobName(const BatchJob& job);

/// What identifies a flight across runs and machines: the scenario or seed
/// (with its generator unless that is the original walk, so the walk's keys
/// stay as they were), a time limit override if any, the conditions laid
/// over the scenario (flags, sweep level) if any, the SHA-256 of the scenario as flown
/// (scenario_identity.h; "none" when it could not be built) and the plug-in's SHA-256. Two records
/// with the same key are the same flight (flights are deterministic); a walk seed and a hard seed
/// of the same number are not, and neither are a scenario file before and after an edit.
std::string JobKey(const BatchJob& job, double timeLimit, const std::string& scenarioSha256,
                   const std::string& pluginSha256);
/// The key without its scenario hash: the job and the build, whatever
/// scenario the job meant when it was flown (keys of older records, which
/// have no scenario hash, stay as they are).
std::string KeyWithoutScenario(const std::string& key);

/// Arguments (after the executable) that make a worker fly `job` within
/// `wallLimit` seconds and write its report as one JSON line on `reportFd`.
std::vector<std::string> WorkerArguments(const BatchJob& job, const std::string& pluginPath,
                                         double timeLimit, int reportFd, double wallLimit);

/// "A..B", inclusive, both unsigned 32-bit, at most `maxCount` of them.
bool ParseSeedRange(const std::string& text, uint64_t maxCount, uint64_t* first, uint64_t* last);

/// A list of seeds and ranges, "3,8,12..20", each seed below 2^32, as sorted
/// disjoint ranges (a seed given twice is one flight) of at most `maxCount`
/// seeds in all. Returns "" or what is wrong, in a few words.
std::string ParseSeedList(const std::string& text, uint64_t maxCount,
                          std::vector<SeedRange>* ranges);

/// The shortest decimal that reads back as `value` (as JSON writes numbers).
std::string ShortestDecimal(double value);

}  // namespace sim
