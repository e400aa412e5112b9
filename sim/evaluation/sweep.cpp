/*
 * Reduces each record of a sweep to a one-byte ending in a flat array laid out level by level. The
 * JSON step then reads that array once per level, comparing each job with the same job at the
 * first level to get the rates, the paired changes and the failure counts. A second pair of
 * functions wraps ready-made paired comparisons, one per level, in the same row header. The text
 * functions work from the finished JSON alone, so they need its fields but not the plan.
 */
#include "evaluation/sweep.h"

#include <cmath>

#include "evaluation/compare.h"
#include "evaluation/tables.h"
#include "render/report.h"

namespace sim {

namespace {

using nlohmann::json;

// How a flight ended, as the failure causes count it.
enum Ending : uint8_t {
    // The order carries meaning: the loops in SweepTable::Json take everything before ERROR as
    // flown and HIT_ROCK up to ERROR as failures. A new failure belongs between those two, with
    // its name at the same place in ENDING_NAMES.
    LANDED,
    HIT_ROCK,
    OFF_PAD,
    TOO_FAST,
    TILTED,
    OTHER_CRASH,
    OUT_OF_BOUNDS,
    TIMEOUT,
    ERROR,
    ENDING_COUNT
};
const char* const ENDING_NAMES[ENDING_COUNT] = {"landed",        "hit_rock", "off_pad",
                                                "too_fast",      "tilted",   "other_crash",
                                                "out_of_bounds", "timeout",  "error"};

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// An error is decided first, so its outcome is not looked at. Outcomes without a case of their own
// are split by the reason text; a missing reason becomes "" and ends as OTHER_CRASH.
Ending EndingOf(const FlightRecord& r) {
    if (r.IsError()) return ERROR;
    switch (r.outcome) {
        case RecordOutcome::Landed:
            return LANDED;
        case RecordOutcome::OutOfBounds:
            return OUT_OF_BOUNDS;
        case RecordOutcome::Timeout:
            return TIMEOUT;
        default:
            break;
    }
    // The reason is free text in a record read back.
    const std::string reason = r.reason.value_or("");
    if (reason == "hit rock") return HIT_ROCK;
    // These three match by prefix, so a reason may go on with details after the fixed words, while
    // "hit rock" above must match whole. Rewording the reasons where they are written would move
    // those flights to OTHER_CRASH.
    if (StartsWith(reason, "touched the ground off the pad")) return OFF_PAD;
    if (StartsWith(reason, "touched the pad too fast")) return TOO_FAST;
    if (StartsWith(reason, "touched the pad tilted")) return TILTED;
    return OTHER_CRASH;
}

// JSON has no NaN or infinity, so the NaN bounds of an interval without trials are written as
// null.
json Number(double d) { return std::isfinite(d) ? json(d) : json(nullptr); }

// A row lists at most this many of the jobs it lost and gained, by name, in
// plan order: enough to fly them again, small for a million jobs.
constexpr size_t MAX_LISTED_JOBS = 100;

}  // namespace

RateInterval WilsonInterval95(uint64_t successes, uint64_t trials) {
    if (trials == 0) return {NAN, NAN};
    const double z = 1.959963984540054;  // the 97.5 % point of the standard normal
    const double n = static_cast<double>(trials), p = static_cast<double>(successes) / n;
    // The centre is pulled from p towards one half, more so for small n. For 2 landings in 3
    // flights, p is 0.667, the centre 0.573 and the half width 0.365, giving about 0.21 to 0.94.
    const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
    const double half = z / (1 + z * z / n) * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n));
    // At 0 or n successes one bound is exactly 0 or 1 in theory; the clamp keeps rounding from
    // pushing it just outside.
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

std::string SweepLevelLabel(const JobPlan& plan, size_t level) {
    std::string label;
    // A level outside the plan's list gets an empty label instead of an out-of-range read.
    if (level >= plan.levels.size()) return label;
    const Conditions values = plan.levels[level].values;
    for (const ConditionField f : plan.swept) {
        const nlohmann::ordered_json v = ConditionValueJson(values, f);
        label += (label.empty() ? "" : " ") + std::string(ConditionName(f)) + "=" +
                 ConditionValueText(v);
    }
    return label;
}

namespace {

// The part of a row that SweepTable::Json and SweepComparisonJson share. When the plan has swept
// fields, the level must be within plan.levels, since the conditions are read without a check.
json LevelHeader(const JobPlan& plan, size_t level) {
    json row;
    row["level"] = level;
    row["label"] = SweepLevelLabel(plan, level);
    row["conditions"] = json::object();
    for (const ConditionField f : plan.swept)
        row["conditions"][ConditionName(f)] = ConditionValueJson(plan.levels[level].values, f);
    return row;
}

json SweptNames(const JobPlan& plan) {
    json names = json::array();
    for (const ConditionField f : plan.swept) names.push_back(ConditionName(f));
    return names;
}

std::string SweptLine(const json& sweep) {
    std::string swept;
    for (const auto& name : Field(sweep, "swept"))
        swept += (swept.empty() ? "" : ", ") + name.get<std::string>();
    char buf[256];
    std::snprintf(buf, sizeof buf, "sweep            %s: %zu levels of %llu flights each",
                  swept.c_str(), Field(sweep, "levels").size(),
                  static_cast<unsigned long long>(Field(sweep, "jobs_per_level").get<uint64_t>()));
    return buf;
}

// "66.7 % 58-75": a rate and its interval in percent.
std::string RateText(uint64_t landed, uint64_t flights) {
    // Returning here also avoids dividing by zero below.
    if (flights == 0) return "-";
    const RateInterval ci = WilsonInterval95(landed, flights);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f %% %.0f-%.0f", 100.0 * landed / flights, 100 * ci.low,
                  100 * ci.high);
    return buf;
}

}  // namespace

// The plan is kept by reference and must outlive the table. Memory is one byte per planned flight,
// however large the records are.
SweepTable::SweepTable(const JobPlan& plan)
    : plan_(plan), perLevel_(plan.JobsPerLevel()), outcome_(plan.Count(), 0) {}

void SweepTable::Add(uint64_t index, const json& record) { Add(index, RecordFromFields(record)); }

void SweepTable::Add(uint64_t index, const FlightRecord& record) {
    if (index >= outcome_.size()) return;
    const Ending e = EndingOf(record);
    uint8_t& slot = outcome_[index];
    // The first flown record of a slot stays. ERROR is 8 and stored as 9, so a slot of 9 gives way
    // to a later landing (1), but a 1 is not changed by a later error or a second flight.
    if (slot == 0 || (slot == ERROR + 1 && e != ERROR)) slot = static_cast<uint8_t>(e + 1);
}

json SweepTable::Json() const {
    json out;
    out["swept"] = SweptNames(plan_);
    out["jobs_per_level"] = perLevel_;
    out["levels"] = json::array();
    for (size_t level = 0; level < plan_.LevelCount(); ++level) {
        uint64_t counts[ENDING_COUNT] = {};
        uint64_t paired = 0, lost = 0, gained = 0;
        json lostJobs = json::array(), gainedJobs = json::array();
        for (uint64_t job = 0; job < perLevel_; ++job) {
            // Levels lie one after another, so with 100 jobs per level, job 7 of level 2 is at 207
            // and its partner at the first level is at 7.
            const uint8_t here = outcome_[level * perLevel_ + job], first = outcome_[job];
            if (here == 0) continue;
            ++counts[here - 1];
            // An error is counted above but forms no pair, nor does a job whose first level has no
            // flown record. The paired count can therefore be smaller than the flights of the row.
            if (first == 0 || first == ERROR + 1 || here == ERROR + 1) continue;
            ++paired;
            const bool landedFirst = first == LANDED + 1, landedHere = here == LANDED + 1;
            const bool lostHere = landedFirst && !landedHere,
                       gainedHere = !landedFirst && landedHere;
            lost += lostHere;
            gained += gainedHere;
            // A job that changed neither way also selects gainedJobs here; the condition below
            // keeps it from being listed. The counts above go on after the list is full.
            json& list = lostHere ? lostJobs : gainedJobs;
            if ((lostHere || gainedHere) && list.size() < MAX_LISTED_JOBS)
                list.push_back(plan_.At(job).Label());
        }
        // Errors are left out of the divisor, so a job that could not be flown does not lower the
        // landing rate.
        uint64_t flown = 0;
        for (int e = 0; e < ERROR; ++e) flown += counts[e];
        const RateInterval ci = WilsonInterval95(counts[LANDED], flown);
        json row = LevelHeader(plan_, level);
        row["flights"] = flown;
        row["landed"] = counts[LANDED];
        row["landing_rate"] = flown ? json(static_cast<double>(counts[LANDED]) / flown) : json();
        row["interval"] = {Number(ci.low), Number(ci.high)};
        row["paired"] = paired;
        row["lost"] = lost;
        row["gained"] = gained;
        row["lost_jobs"] = std::move(lostJobs);
        row["gained_jobs"] = std::move(gainedJobs);
        // The counts are unsigned, so they become doubles before the subtraction; otherwise more
        // losses than gains would wrap round. With 100 pairs, 12 lost and 5 gained, the change is
        // -0.07. It is taken over pairs, so it can differ from the difference of the two levels'
        // landing rates.
        row["change"] =
            paired ? json((static_cast<double>(gained) - static_cast<double>(lost)) / paired)
                   : json();
        row["mcnemar_p"] = McNemarExactP(lost, gained);
        json failures;
        for (int e = HIT_ROCK; e < ERROR; ++e) failures[ENDING_NAMES[e]] = counts[e];
        row["failures"] = failures;
        row["errors"] = counts[ERROR];
        out["levels"].push_back(row);
    }
    return out;
}

json SweepComparisonJson(const JobPlan& plan, const std::vector<json>& comparisons) {
    json out;
    out["swept"] = SweptNames(plan);
    out["jobs_per_level"] = plan.JobsPerLevel();
    out["levels"] = json::array();
    // The position in the vector is the level, so the comparisons must be in plan order and no
    // more than the plan's levels.
    for (size_t level = 0; level < comparisons.size(); ++level) {
        json row = LevelHeader(plan, level);
        row["comparison"] = comparisons[level];
        out["levels"].push_back(std::move(row));
    }
    return out;
}

std::string SweepComparisonText(const json& sweep) {
    std::string out;
    auto line = LineWriter(out);
    line("%s", SweptLine(sweep).c_str());
    line("%-28s %6s  %-15s %-15s %6s %6s %s", "level", "pairs", "A landed (95 %)",
         "B landed (95 %)", "A only", "B only", "McNemar p");
    for (const json& row : Field(sweep, "levels")) {
        const json& c = Field(row, "comparison");
        const uint64_t pairs = Field(c, "pairs").get<uint64_t>();
        // A side's landings are those it shares plus its own: with 60 both, 10 A only and 5 B
        // only, A landed 70 and B 65. Both rates are over the same pairs.
        const uint64_t a =
            Field(c, "both_landed").get<uint64_t>() + Field(c, "a_only").get<uint64_t>();
        const uint64_t b =
            Field(c, "both_landed").get<uint64_t>() + Field(c, "b_only").get<uint64_t>();
        line("%-28s %6llu  %-15s %-15s %6llu %6llu %.3g",
             Field(row, "label").get<std::string>().c_str(), static_cast<unsigned long long>(pairs),
             RateText(a, pairs).c_str(), RateText(b, pairs).c_str(),
             static_cast<unsigned long long>(Field(c, "a_only").get<uint64_t>()),
             static_cast<unsigned long long>(Field(c, "b_only").get<uint64_t>()),
             Field(c, "mcnemar_p").get<double>());
    }
    return out;
}

std::string SweepText(const json& sweep) {
    std::string out;
    auto line = LineWriter(out);
    line("%s", SweptLine(sweep).c_str());
    line("%-28s %7s %7s  %-15s %5s %6s %-10s %s", "level", "flights", "landed", "rate (95 %)",
         "lost", "gained", "p", "failures");
    // Field yields null for an absent key and get throws on null, so each row must hold the
    // numbers read here.
    for (const json& row : Field(sweep, "levels")) {
        const std::string rate =
            RateText(Field(row, "landed").get<uint64_t>(), Field(row, "flights").get<uint64_t>());
        std::string failures;
        for (auto it = Field(row, "failures").begin(); it != Field(row, "failures").end(); ++it) {
            if (it->get<uint64_t>() == 0) continue;
            std::string name = it.key();
            for (char& c : name)
                if (c == '_') c = ' ';
            failures += (failures.empty() ? "" : ", ") + name + " " + it->dump();
        }
        if (Field(row, "errors").get<uint64_t>() > 0)
            failures += (failures.empty() ? "" : ", ") + std::string("errors ") +
                        Field(row, "errors").dump();
        if (failures.empty()) failures = "none";
        // The first level is compared with itself, so its lost, gained and p say nothing and are
        // shown as "-".
        const bool first = Field(row, "level").get<size_t>() == 0;
        char p[32];
        std::snprintf(p, sizeof p, "%.3g", Field(row, "mcnemar_p").get<double>());
        // The strings made by dump() and RateText live until the whole call ends, which is long
        // enough for the pointers passed here.
        line("%-28s %7llu %7llu  %-15s %5s %6s %-10s %s",
             Field(row, "label").get<std::string>().c_str(),
             static_cast<unsigned long long>(Field(row, "flights").get<uint64_t>()),
             static_cast<unsigned long long>(Field(row, "landed").get<uint64_t>()), rate.c_str(),
             first ? "-" : Field(row, "lost").dump().c_str(),
             first ? "-" : Field(row, "gained").dump().c_str(), first ? "-" : p, failures.c_str());
    }
    return out;
}

}  // namespace sim
