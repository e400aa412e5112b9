#include "evaluation/group_stats.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

using nlohmann::json;

json Number(double d) { return std::isfinite(d) ? json(d) : json(nullptr); }

json Percentiles(std::vector<double> values) {
    return {{"count", values.size()},
            {"p10", Number(NearestRank(values, 0.10))},
            {"p50", Number(NearestRank(values, 0.50))},
            {"p90", Number(NearestRank(values, 0.90))},
            {"max", Number(NearestRank(values, 1.0))}};
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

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

std::string GroupOf(const json& r, GroupBy by) {
    const char* field = by == GroupBy::Kind        ? "kind"
                        : by == GroupBy::Generator ? "generator"
                        : by == GroupBy::Scenario  ? "scenario"
                                                   : nullptr;
    if (!field) return "";
    if (by == GroupBy::Scenario && r.contains("error")) return r.value("job", "-");
    const auto it = r.find(field);
    return it != r.end() && it->is_string() && !it->get_ref<const std::string&>().empty()
               ? it->get<std::string>()
               : "-";
}

const std::vector<std::string>& FailureCauses() {
    static const std::vector<std::string> causes = {"off_pad",    "too_fast", "tilted", "rock",
                                                    "out_of_box", "timeout",  "error"};
    return causes;
}

std::string FailureOf(const json& r) {
    const auto failure = r.find("failure");
    if (failure != r.end()) return failure->is_string() ? failure->get<std::string>() : "";
    const std::string outcome = r.value("outcome", "");
    if (outcome == "landed") return "";
    if (outcome == "out_of_bounds") return "out_of_box";
    if (outcome == "timeout") return "timeout";
    const std::string reason = r.value("reason", "");
    if (StartsWith(reason, "hit rock")) return "rock";
    if (StartsWith(reason, "touched the pad too fast")) return "too_fast";
    if (StartsWith(reason, "touched the pad tilted")) return "tilted";
    return "off_pad";
}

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
    size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
    rank = std::min(std::max<size_t>(rank, 1), v.size());
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(rank - 1), v.end());
    return v[rank - 1];
}

void GroupStats::AddFlown(const json& r) {
    ++flown_;
    const std::string o = r["outcome"];
    const double time = r["time"].get<double>();
    landed_ += o == "landed";
    crashed_ += o == "crashed";
    outOfBounds_ += o == "out_of_bounds";
    timeout_ += o == "timeout";
    timeSum_ += time;
    if (o == "landed") landingTimes_.push_back(time);
    const std::string failure = FailureOf(r);
    const auto& causes = FailureCauses();
    const auto at = std::find(causes.begin(), causes.end(), failure);
    if (at != causes.end()) ++causes_[static_cast<size_t>(at - causes.begin())];
    const json& t = r["touchdown"];
    if (t.is_object()) {
        const double speed = t["speed"];
        touchdownSpeeds_.push_back(speed);
        if (o == "landed") landingSpeeds_.push_back(speed);
    }
}

json GroupStats::Json() const {
    auto rate = [this](uint64_t n) {
        return flown_ ? json(static_cast<double>(n) / static_cast<double>(flown_)) : json(nullptr);
    };
    const Interval ci = WilsonInterval(landed_, flown_);
    json causes = json::object();
    for (size_t i = 0; i < FailureCauses().size(); ++i)
        causes[FailureCauses()[i]] = FailureCauses()[i] == "error" ? errors_ : causes_[i];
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

void TickStats::Add(const json& r) {
    const auto it = r.find("tick_timing");
    if (it == r.end() || !it->is_object()) return;
    const json& t = *it;
    auto number = [&t](const char* key) {
        const auto v = t.find(key);
        return v != t.end() && v->is_number() ? v->get<double>() : NAN;
    };
    const double ticks = number("ticks"), mean = number("mean_us"), p99 = number("p99_us"),
                 max = number("max_us");
    if (!(ticks >= 0) || !std::isfinite(mean) || !std::isfinite(p99) || !std::isfinite(max)) return;
    ++flights_;
    ticks_ += static_cast<uint64_t>(ticks);
    microsSum_ += mean * ticks;
    const double over1 = number("over_1ms"), overFrame = number("over_frame");
    over1ms_ += over1 >= 0 ? static_cast<uint64_t>(over1) : 0;
    overFrame_ += overFrame >= 0 ? static_cast<uint64_t>(overFrame) : 0;
    flightP99_.push_back(p99);
    if (max > max_) {
        max_ = max;
        slowestJob_ = r.value("job", "");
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
