/*
 * Folds flight records into counts and value lists, and turns those into JSON summaries. GroupOf
 * yields the key a record is filed under; GroupStats and TickStats then take records one at a time
 * and leave divisions and percentiles to their Json methods. The rates and the Wilson interval
 * share the flown count as denominator, so errors stay outside them. The order of FailureKind ties
 * the names from FailureCauses to the slots of the cause counts.
 */
#include "evaluation/group_stats.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

using nlohmann::json;

// JSON has no NaN or infinity, so both become null; an empty list thus reports count 0 with null
// percentiles.
json Number(double d) { return std::isfinite(d) ? json(d) : json(nullptr); }

// Takes the list by value because NearestRank reorders what it is given, while the callers pass
// members from const methods.
json Percentiles(std::vector<double> values) {
    return {{"count", values.size()},
            {"p10", Number(NearestRank(values, 0.10))},
            {"p50", Number(NearestRank(values, 0.50))},
            {"p90", Number(NearestRank(values, 0.90))},
            {"max", Number(NearestRank(values, 1.0))}};
}

}  // namespace

// Compares against GroupByName, so the spelling of a name lives in one place; `*by` is left alone
// when nothing matches.
bool ParseGroupBy(const std::string& name, GroupBy* by) {
    for (GroupBy g : {GroupBy::None, GroupBy::Kind, GroupBy::Generator, GroupBy::Scenario}) {
        if (name == GroupByName(g)) {
            *by = g;
            return true;
        }
    }
    return false;
}

const char* GroupByName(GroupBy by) {
    switch (by) {
        case GroupBy::None:
            return "none";
        case GroupBy::Kind:
            return "kind";
        case GroupBy::Generator:
            return "generator";
        case GroupBy::Scenario:
            return "scenario";
    }
    return "none";
}

std::string GroupOf(const FlightRecord& r, GroupBy by) {
    const Nullable<std::string>* field = by == GroupBy::Kind        ? &r.kind
                                         : by == GroupBy::Generator ? &r.generator
                                         : by == GroupBy::Scenario  ? &r.scenario
                                                                    : nullptr;
    // GroupBy::None selects no field, and the shared "" puts all records into one group.
    if (!field) return "";
    // An error record is grouped by its job here, whatever its scenario field holds.
    if (by == GroupBy::Scenario && r.IsError()) return r.job;
    return field->HasValue() && !field->value->empty() ? *field->value : "-";
}

const std::vector<std::string>& FailureCauses() {
    // Built once, on the first call. Index i is the numeric value of the FailureKind, which
    // AddFlown and Json rely on when they index causes_.
    static const std::vector<std::string> causes = [] {
        std::vector<std::string> names;
        for (size_t i = 0; i < static_cast<size_t>(FailureKind::Count); ++i)
            names.push_back(FailureKindName(static_cast<FailureKind>(i)));
        return names;
    }();
    return causes;
}

std::string FailureOf(const json& r) { return RecordFromFields(r).FailureText(); }

Interval WilsonInterval(uint64_t successes, uint64_t n, double z) {
    if (n == 0) return {NAN, NAN};
    const double dn = static_cast<double>(n);
    const double p = static_cast<double>(successes) / dn;
    const double z2 = z * z;
    const double centre = (p + z2 / (2 * dn)) / (1 + z2 / dn);
    const double half = z / (1 + z2 / dn) * std::sqrt(p * (1 - p) / dn + z2 / (4 * dn * dn));
    // At 0 or n successes the bound is 0 or 1 exactly, not a rounding away.
    return {successes == 0 ? 0.0 : std::max(0.0, centre - half),
            successes == n ? 1.0 : std::min(1.0, centre + half)};
}

double NearestRank(std::vector<double>& v, double p) {
    if (v.empty()) return NAN;
    // Ranks count from 1: for 5 values, p = 0.5 gives ceil(2.5) = 3, the element at index 2. The
    // clamp below keeps p = 0 from giving rank 0.
    size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
    rank = std::min(std::max<size_t>(rank, 1), v.size());
    // Only the element at the rank has to be in its sorted place, so a full sort is not needed;
    // the caller's vector ends up reordered.
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(rank - 1), v.end());
    return v[rank - 1];
}

void GroupStats::AddFlown(const FlightRecord& r) {
    ++flown_;
    const RecordOutcome o = r.outcome;
    landed_ += o == RecordOutcome::Landed;
    crashed_ += o == RecordOutcome::Crashed;
    outOfBounds_ += o == RecordOutcome::OutOfBounds;
    timeout_ += o == RecordOutcome::Timeout;
    // Sums the time of all flown records for mean_flight_time, whereas landingTimes_ holds
    // landings only.
    timeSum_ += r.time;
    if (o == RecordOutcome::Landed) landingTimes_.push_back(r.time);
    const FailureKind failure = r.Failure();
    // Values from Count upwards have no slot in causes_ and must not index it.
    if (failure < FailureKind::Count) ++causes_[static_cast<size_t>(failure)];
    if (r.touchdown.HasValue()) {
        const double speed = r.touchdown.value->speed;
        touchdownSpeeds_.push_back(speed);
        if (o == RecordOutcome::Landed) landingSpeeds_.push_back(speed);
    }
}

json GroupStats::Json() const {
    auto rate = [this](uint64_t n) {
        return flown_ ? json(static_cast<double>(n) / static_cast<double>(flown_)) : json(nullptr);
    };
    const Interval ci = WilsonInterval(landed_, flown_);
    json causes = json::object();
    // AddError touches only errors_, so the Error entry is filled from there instead of from
    // causes_.
    for (size_t i = 0; i < FailureCauses().size(); ++i)
        causes[FailureCauses()[i]] =
            static_cast<FailureKind>(i) == FailureKind::Error ? errors_ : causes_[i];
    return {{"flights", flown_ + errors_},
            {"flown", flown_},
            {"landed", landed_},
            {"crashed", crashed_},
            {"out_of_bounds", outOfBounds_},
            {"timeout", timeout_},
            {"errors", errors_},
            {"landing_rate", rate(landed_)},
            {"landing_rate_ci95", flown_ ? json::array({ci.low, ci.high}) : json(nullptr)},
            {"crash_rate", rate(crashed_)},
            {"out_of_bounds_rate", rate(outOfBounds_)},
            {"timeout_rate", rate(timeout_)},
            {"causes", causes},
            {"time_to_land", Percentiles(landingTimes_)},
            {"touchdown_speed", Percentiles(touchdownSpeeds_)},
            {"landing_speed", Percentiles(landingSpeeds_)},
            {"mean_flight_time",
             flown_ ? json(timeSum_ / static_cast<double>(flown_)) : json(nullptr)}};
}

void TickStats::Add(const FlightRecord& r) {
    if (!r.tickTiming) return;
    const RecordTickTiming& t = *r.tickTiming;
    auto number = [](const std::optional<double>& v) { return v ? *v : NAN; };
    const double ticks = number(t.ticks), mean = number(t.meanUs), p99 = number(t.p99Us),
                 max = number(t.maxUs);
    // Written as a negation so that a NaN tick count, from a missing field, is refused along with
    // a negative one. The check precedes all updates, so a refused record leaves no trace in the
    // totals.
    if (!(ticks >= 0) || !std::isfinite(mean) || !std::isfinite(p99) || !std::isfinite(max)) return;
    ++flights_;
    ticks_ += static_cast<uint64_t>(ticks);
    // Weights each mean by its ticks: 100 ticks at 10 us and 300 at 20 us give 7000 / 400 = 17.5
    // us, not 15.
    microsSum_ += mean * ticks;
    const double over1 = number(t.over1ms), overFrame = number(t.overFrame);
    // A missing count is NaN, fails the comparison and adds 0; the flight still counts as timed.
    over1ms_ += over1 >= 0 ? static_cast<uint64_t>(over1) : 0;
    overFrame_ += overFrame >= 0 ? static_cast<uint64_t>(overFrame) : 0;
    flightP99_.push_back(p99);
    // On a tie the earlier job stays; max_ starts at -1, so even a first maximum of 0 names a job.
    if (max > max_) {
        max_ = max;
        slowestJob_ = r.job;
    }
}

json TickStats::Json() const {
    if (flights_ == 0) return nullptr;
    return {{"flights", flights_},
            {"ticks", ticks_},
            {"mean_us", ticks_ ? microsSum_ / static_cast<double>(ticks_) : 0.0},
            {"flight_p99_us", Percentiles(flightP99_)},
            {"max_us", max_},
            {"over_1ms", over1ms_},
            {"over_frame", overFrame_},
            {"slowest_job", slowestJob_}};
}

}  // namespace sim
