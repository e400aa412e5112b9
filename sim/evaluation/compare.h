// Two plug-ins over the same flights: the paired outcomes, the exact McNemar
// test on the landings, the flight-time difference over flights both landed,
// and, flight by flight, the first step at which their output bytes differ.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "evaluation/flight_record.h"
#include "evaluation/summary.h"
#include "flight/record.h"

namespace sim {

/// Exact two-sided McNemar p-value for `b` pairs where only A landed and `c`
/// where only B did: twice the binomial(b + c, 1/2) tail at min(b, c),
/// capped at 1. Summed in log space (log-gamma), so it stays accurate for
/// millions of discordant pairs.
double McNemarExactP(uint64_t b, uint64_t c);

/// The median (the mean of the two middle values for an even count); NaN
/// when empty.
double Median(std::vector<double> values);

/// The output bytes of every step as runs: "TTIIDD*N" (the three bytes in
/// hex, then how many steps in a row wrote them), comma-separated.
std::string OutputRuns(const std::vector<TraceRow>& trace);

/// The first step at which two flights' output bytes differ, or at which one
/// has a step the other has not; -1 when equal throughout. False when either
/// string is not in the OutputRuns form.
bool FirstDifferentStep(const std::string& runsA, const std::string& runsB, long long* step);

/// The 2 x 2 table of paired landings: both, A only, B only, neither.
struct PairCells {
    uint64_t both = 0, aOnly = 0, bOnly = 0, neither = 0;
    uint64_t Pairs() const { return both + aOnly + bOnly + neither; }
};

/// The 95 % interval of the paired difference in landing rate, B - A, by
/// Newcombe's method 10 for paired proportions (1998): each rate's Wilson
/// score interval, combined with the correlation of the pairs. NaN to NaN
/// without pairs.
Interval NewcombePairedDifference(const PairCells& cells, double z = Z95);

/// {"pairs", "both_landed", "a_only", "b_only", "neither", "a_rate",
/// "b_rate", "difference" (B - A), "difference_ci95", "mcnemar_p"}
nlohmann::json PairCellsJson(const PairCells& cells);

/// Holm's step-down adjustment of p-values for testing them together: the
/// i-th smallest becomes max over k <= i of (m - k + 1) p(k), capped at 1.
/// Returned in the order given.
std::vector<double> HolmAdjusted(const std::vector<double>& p);

/// The first step at which two records' output runs differ (-1: none);
/// false when either has none or they cannot be read.
bool CompareOutputs(const FlightRecord& a, const FlightRecord& b, long long* step);

/// One flight of both builds as `compare --jsonl` writes it: the two
/// records without their output runs, and where those differed.
PairRecord MakePairRecord(const std::string& job, const std::string& key, FlightRecord a,
                          FlightRecord b);

/// Collects the pairs of a comparison one at a time.
class PairedComparison {
public:
    explicit PairedComparison(GroupBy by = GroupBy::None) : by_(by), sideA_(by), sideB_(by) {}
    /// Both reports of one flight (records as a batch writes them, each with
    /// "output_runs" unless it is an error); `order` places the flight in the
    /// lists, which come out in that order whatever order the flights end in.
    void Add(uint64_t order, const std::string& job, const FlightRecord& a, const FlightRecord& b);
    /// Records as JSON, read by RecordFromFields.
    void Add(uint64_t order, const std::string& job, const nlohmann::json& a,
             const nlohmann::json& b) {
        Add(order, job, RecordFromFields(a), RecordFromFields(b));
    }
    /// A paired record (MakePairRecord), e.g. read back from a file.
    void AddPair(uint64_t order, const PairRecord& pair);
    nlohmann::json Json() const;

private:
    void AddFlights(uint64_t order, const std::string& job, const FlightRecord& a,
                    const FlightRecord& b, const PairRecord* pair);

    GroupBy by_;
    SummaryBuilder sideA_, sideB_;
    PairCells cells_;
    std::map<std::string, PairCells> groups_;
    uint64_t identical_ = 0, pairs_ = 0, readable_ = 0;
    std::vector<double> timeDifferences_;                    ///< B − A over flights both landed
    std::map<uint64_t, nlohmann::json> differing_, errors_;  ///< by order
};

std::string ComparisonText(const nlohmann::json& comparison);

/// Three or more builds: every pair's paired table, McNemar p and its Holm
/// adjustment, as a table for the terminal (and Markdown).
std::string ManyComparisonText(const nlohmann::json& comparison);
std::string ManyComparisonMarkdown(const nlohmann::json& comparison);

}  // namespace sim
