// A robustness sweep: every job flown at every level of one or more
// conditions. One row per level: the landing rate with its 95 % interval,
// the change against the first level paired by job (flights lost and
// gained, the exact McNemar test) and what the failures were.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "evaluation/flight_record.h"
#include "scenarios/jobs.h"

namespace sim {

/// The 95 % Wilson score interval of `successes` in `trials`; {NaN, NaN}
/// for no trials.
struct RateInterval {
    double low, high;
};
RateInterval WilsonInterval95(uint64_t successes, uint64_t trials);

/// "wind=0.2 turbulence=5": the swept fields' values at a level.
std::string SweepLevelLabel(const JobPlan& plan, size_t level);

/// Collects the records of a sweep by level and job; a job recorded twice
/// at one level counts once, a flown record replacing an error.
class SweepTable {
public:
    explicit SweepTable(const JobPlan& plan);
    /// `index` as JobPlan::At takes it.
    void Add(uint64_t index, const FlightRecord& record);
    /// A record as JSON, read by RecordFromFields.
    void Add(uint64_t index, const nlohmann::json& record);
    /// {"swept": [...], "levels": [row, ...]}; see the README for a row.
    nlohmann::json Json() const;

private:
    const JobPlan& plan_;
    uint64_t perLevel_;
    std::vector<uint8_t> outcome_;  ///< by index: 0 none, else an Ending + 1
};

/// The rows as a table for the terminal.
std::string SweepText(const nlohmann::json& sweep);

/// `compare --sweep`: the two plug-ins' comparison level by level, as
/// {"swept", "jobs_per_level", "levels": [{"level", "label", "conditions",
/// "comparison"}]} with PairedComparison::Json() for each.
nlohmann::json SweepComparisonJson(const JobPlan& plan,
                                   const std::vector<nlohmann::json>& comparisons);
std::string SweepComparisonText(const nlohmann::json& sweep);

}  // namespace sim
