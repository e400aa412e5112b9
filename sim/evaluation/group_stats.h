// The statistics of one group of flights (a kind of terrain, a generator, a
// scenario, or all of them): outcome and failure counts, the landing rate
// with its 95 % Wilson score interval, and nearest-rank percentiles of the
// time to land and of the touchdown and landing speeds.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "evaluation/flight_record.h"

namespace sim {

/// What a summary splits its flights by.
enum class GroupBy { None, Kind, Generator, Scenario };
/// "none", "kind", "generator", "scenario"; false for any other name.
bool ParseGroupBy(const std::string& name, GroupBy* by);
const char* GroupByName(GroupBy by);
/// The record's group: its kind, generator or scenario name; "-" when the
/// record has none (a named scenario has no generator or kind).
std::string GroupOf(const FlightRecord& record, GroupBy by);

/// Why a flight did not land, in the order the tables list them (the names
/// of FailureKind); "error" is a job that could not be flown.
const std::vector<std::string>& FailureCauses();
/// The failure cause of a flown record ("" for a landing): its "failure"
/// field, or for records written before it, read from the outcome and
/// reason (FlightRecord::Failure).
std::string FailureOf(const nlohmann::json& record);

struct Interval {
    double low = 0, high = 0;
};
/// z of a two-sided 95 % interval.
constexpr double Z95 = 1.959963984540054;
/// The Wilson score interval of `successes` out of `n` (n > 0); for n = 0,
/// NaN to NaN.
Interval WilsonInterval(uint64_t successes, uint64_t n, double z = Z95);

/// The nearest-rank percentile (the smallest value with at least a fraction
/// p of the values at or below it) of unsorted values; NaN when empty.
double NearestRank(std::vector<double>& values, double p);

/// Counts and value lists of one group, one record at a time.
class GroupStats {
public:
    void AddFlown(const FlightRecord& record);
    /// A job that could not be flown: counted apart, in no rate.
    void AddError() { ++errors_; }
    uint64_t Flown() const { return flown_; }
    uint64_t Landed() const { return landed_; }
    /// "flights", "flown", "landed", "errors", "crashed", "out_of_bounds",
    /// "timeout", their rates, "landing_rate_ci95" ([low, high] or null),
    /// "causes" (FailureCauses, each a count), "time_to_land",
    /// "touchdown_speed", "landing_speed" (count, p10, p50, p90, max) and
    /// "mean_flight_time".
    nlohmann::json Json() const;

private:
    uint64_t flown_ = 0, landed_ = 0, crashed_ = 0, outOfBounds_ = 0, timeout_ = 0, errors_ = 0;
    std::vector<uint64_t> causes_ = std::vector<uint64_t>(FailureCauses().size(), 0);
    double timeSum_ = 0;
    std::vector<double> touchdownSpeeds_, landingSpeeds_, landingTimes_;
};

/// Tick timing of many flights: every Tick's count and the worst of each
/// flight, with the job of the slowest.
class TickStats {
public:
    void Add(const FlightRecord& record);
    /// {"flights", "ticks", "mean_us", "flight_p99_us" (p50, p90, max over
    /// flights), "max_us", "over_1ms", "over_frame", "slowest_job"}; null
    /// without any timed flight.
    nlohmann::json Json() const;

private:
    uint64_t flights_ = 0, ticks_ = 0, over1ms_ = 0, overFrame_ = 0;
    double microsSum_ = 0, max_ = -1;
    std::string slowestJob_;
    std::vector<double> flightP99_;
};

}  // namespace sim
