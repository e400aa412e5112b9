/*
 * Compares two builds over the same flights and renders the result. PairedComparison takes one
 * flight at a time: AddFlights feeds both sides' summaries, then either lists the flight as an
 * error or counts it in the 2 x 2 landing table, and Json derives the statistics from those
 * counts. Output bytes are compared through the run strings that OutputRuns writes and NextRun
 * reads, so those two must agree on the format. The text and Markdown functions work from the
 * finished JSON alone, which means a key renamed in Json or PairCellsJson must be renamed in them
 * too.
 */
#include "evaluation/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/text_safety.h"
#include "evaluation/tables.h"
#include "render/report.h"

namespace sim {

namespace {

using nlohmann::json;

// JSON has no NaN or infinity, so these become null, and ComparisonText prints "-" where it finds
// no number.
json Number(double d) { return std::isfinite(d) ? json(d) : json(nullptr); }

// One decoded "TTIIDD*N" entry. FirstDifferentStep counts `steps` down as it walks, so there it
// holds what is left of the run.
struct Run {
    uint32_t bytes = 0;  ///< thrust << 16 | increase << 8 | decrease
    long long steps = 0;
};

// Reads the next run at `pos`; false at the end or on a malformed run.
bool NextRun(const std::string& s, size_t* pos, Run* run, bool* bad) {
    // A normal end leaves `bad` untouched; that is how the caller tells it from a malformed run.
    if (*pos >= s.size()) return false;
    const size_t star = s.find('*', *pos);
    size_t end = s.find(',', *pos);
    if (end == std::string::npos) end = s.size();
    // In "0a0000*3,0b0000*2" at position 0 the star is at 6 and the end at 8. A star beyond the
    // end belongs to a later run, and an end right after the star means the count is empty.
    if (star == std::string::npos || star > end || star - *pos != 6 || end == star + 1) {
        *bad = true;
        return false;
    }
    char* stop = nullptr;
    const std::string hex = s.substr(*pos, 6), count = s.substr(star + 1, end - star - 1);
    run->bytes = static_cast<uint32_t>(std::strtoul(hex.c_str(), &stop, 16));
    // strtoul alone would also take a sign, leading blanks, a "0x" prefix or capitals. The
    // character check admits only the lower-case digits that OutputRuns writes.
    if (*stop != '\0' || hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
        *bad = true;
        return false;
    }
    // Twelve digits at most keep the value below 10^12, well inside long long; atoll has no
    // defined result on overflow.
    if (count.find_first_not_of("0123456789") != std::string::npos || count.size() > 12) {
        *bad = true;
        return false;
    }
    run->steps = std::atoll(count.c_str());
    // An empty run would let FirstDifferentStep report a difference at a step neither flight has.
    if (run->steps <= 0) {
        *bad = true;
        return false;
    }
    *pos = end == s.size() ? end : end + 1;
    return true;
}

// Null for an error or a flight without a touchdown; ComparisonText then leaves the speed out of
// its line.
json Speed(const FlightRecord& r) {
    return !r.IsError() && r.touchdown.HasValue() ? json(r.touchdown.value->speed) : json(nullptr);
}

// A std::map is walked by ascending key, so the list follows the flights' order numbers and not
// the order in which they were added.
json InOrder(const std::map<uint64_t, json>& entries) {
    json list = json::array();
    for (const auto& e : entries) list.push_back(e.second);
    return list;
}

}  // namespace

// With b = 1 and c = 3, n is 4 and k is 1: the tail is (C(4,1) + C(4,0)) / 16 = 5/16, and doubling
// it gives p = 0.625. Equal counts return early because their doubled tail is at least 1.
double McNemarExactP(uint64_t b, uint64_t c) {
    const uint64_t n = b + c;
    if (n == 0 || b == c) return 1.0;
    const uint64_t k = std::min(b, c);
    const double dn = static_cast<double>(n);
    // log of C(n, i) / 2^n, summed from the largest term down for accuracy.
    auto logTerm = [&](uint64_t i) {
        const double di = static_cast<double>(i);
        return std::lgamma(dn + 1) - std::lgamma(di + 1) - std::lgamma(dn - di + 1) -
               dn * std::log(2.0);
    };
    // Dividing every term by the largest makes the first one exp(0) = 1. Without this, 2^-n would
    // underflow to zero for a few thousand pairs; `top` is added back as a logarithm at the end.
    const double top = logTerm(k);  // the tail's terms grow toward k
    double sum = 0;
    // The decrement sits in the test so that the unsigned index runs from k down to and including
    // 0 without wrapping.
    for (uint64_t i = k + 1; i-- > 0;) {
        const double term = std::exp(logTerm(i) - top);
        sum += term;
        if (term < 1e-18 * sum) break;  // the rest cannot change the sum
    }
    const double logP = std::log(2.0) + top + std::log(sum);
    // The doubled tail can reach 1 or pass it through rounding: b = 2 and c = 3 give 2 * 16/32 =
    // 1.
    return logP >= 0 ? 1.0 : std::exp(logP);
}

// Takes its own copy because nth_element reorders the values.
double Median(std::vector<double> v) {
    if (v.empty()) return NAN;
    const size_t mid = v.size() / 2;
    // This puts the element of rank `mid` in place with nothing larger before it, so for an even
    // count the lower middle value is the maximum of the front part. For {4, 1, 3, 2} the upper is
    // 3, the lower 2 and the median 2.5.
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    if (v.size() % 2) return v[mid];
    const double upper = v[mid];
    const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
    return lower + (upper - lower) / 2;
}

// Each run is extended as far as the bytes stay the same, so neighbouring runs differ. Three steps
// of 255, 0, 0 followed by two of 0, 1, 0 give "ff0000*3,000100*2"; an empty trace gives "".
std::string OutputRuns(const std::vector<TraceRow>& trace) {
    std::string out;
    char buf[48];
    for (size_t i = 0; i < trace.size();) {
        size_t j = i + 1;
        const uint8_t* o = trace[i].outputs;
        while (j < trace.size() && trace[j].outputs[0] == o[0] && trace[j].outputs[1] == o[1] &&
               trace[j].outputs[2] == o[2])
            ++j;
        std::snprintf(buf, sizeof buf, "%s%02x%02x%02x*%zu", out.empty() ? "" : ",", o[0], o[1],
                      o[2], j - i);
        out += buf;
        i = j;
    }
    return out;
}

// Walks both strings at once, in stretches that lie within one run of each, so the cost depends on
// the number of runs and not of steps. For "000000*5,ff0000*2" against "000000*3,ff0000*4" the
// first stretch is 3 steps long; then A still has 000000 where B has ff0000, and the answer is
// step 3, counted from 0.
bool FirstDifferentStep(const std::string& a, const std::string& b, long long* step) {
    size_t pa = 0, pb = 0;
    Run ra, rb;
    bool bad = false;
    bool haveA = NextRun(a, &pa, &ra, &bad), haveB = NextRun(b, &pb, &rb, &bad);
    long long at = 0;  // the first step of the current runs
    while (haveA && haveB) {
        if (ra.bytes != rb.bytes) {
            *step = at;
            return !bad;
        }
        const long long common = std::min(ra.steps, rb.steps);
        at += common;
        ra.steps -= common;
        rb.steps -= common;
        // Only a side whose run is used up moves on. When both runs end together, both must
        // advance before the bytes are compared again.
        if (ra.steps == 0) haveA = NextRun(a, &pa, &ra, &bad);
        if (rb.steps == 0) haveB = NextRun(b, &pb, &rb, &bad);
    }
    *step = haveA || haveB ? at : -1;  // one flight went on: the first step only it has
    // A malformed run stops the loop just as the end of a flight does, so `step` means nothing
    // when this returns false.
    return !bad;
}

// With both = 6, aOnly = 1, bOnly = 2 and neither = 1, the rates are 0.7 and 0.8, the difference
// is 0.1 and phi is (6*1 - 1*2) / sqrt(7*3*8*2), about 0.22. A positive correlation narrows the
// interval.
Interval NewcombePairedDifference(const PairCells& c, double z) {
    const uint64_t n = c.Pairs();
    if (n == 0) return {NAN, NAN};
    const double dn = static_cast<double>(n);
    const double a = static_cast<double>(c.both), b = static_cast<double>(c.aOnly),
                 cc = static_cast<double>(c.bOnly), d = static_cast<double>(c.neither);
    const double pA = (a + b) / dn, pB = (a + cc) / dn;
    // Each side's own rate counts the pairs both landed plus those only it landed.
    const Interval wA = WilsonInterval(c.both + c.aOnly, n, z);
    const Interval wB = WilsonInterval(c.both + c.bOnly, n, z);
    // The correlation of the two landings over the pairs; 0 when a margin
    // is empty.
    const double margins = (a + b) * (cc + d) * (a + cc) * (b + d);
    const double phi = margins > 0 ? (a * d - b * cc) / std::sqrt(margins) : 0.0;
    const double diff = pB - pA;
    const double lowB = pB - wB.low, highB = wB.high - pB;
    const double lowA = pA - wA.low, highA = wA.high - pA;
    // The difference B - A is lowest when B's rate is low and A's is high, so this arm joins B's
    // lower distance with A's upper one; the other arm is the mirror image. With phi at most 1 the
    // sum cannot be negative except by rounding, which the max keeps out of the square root.
    const double below =
        std::sqrt(std::max(0.0, lowB * lowB - 2 * phi * lowB * highA + highA * highA));
    const double above =
        std::sqrt(std::max(0.0, highB * highB - 2 * phi * highB * lowA + lowA * lowA));
    // A difference of two rates cannot leave -1..1, but the combined arms can.
    return {std::max(-1.0, diff - below), std::min(1.0, diff + above)};
}

// Serves both the whole comparison and each of its groups, so their entries share the same keys.
// Without pairs the rates, the difference and its interval are null, while the counts and the
// p-value are still numbers.
json PairCellsJson(const PairCells& c) {
    const uint64_t n = c.Pairs();
    const double dn = static_cast<double>(n);
    const Interval ci = NewcombePairedDifference(c);
    json j = {{"pairs", n},           {"both_landed", c.both},
              {"a_only", c.aOnly},    {"b_only", c.bOnly},
              {"neither", c.neither}, {"mcnemar_p", McNemarExactP(c.aOnly, c.bOnly)}};
    j["a_rate"] = n ? json(static_cast<double>(c.both + c.aOnly) / dn) : json(nullptr);
    j["b_rate"] = n ? json(static_cast<double>(c.both + c.bOnly) / dn) : json(nullptr);
    // The pairs both landed cancel out, which leaves (bOnly - aOnly) / n. The counts become double
    // before the subtraction because unsigned values would wrap whenever A landed more.
    j["difference"] = n ? json((static_cast<double>(c.bOnly) - static_cast<double>(c.aOnly)) / dn)
                        : json(nullptr);
    j["difference_ci95"] = n ? json::array({ci.low, ci.high}) : json(nullptr);
    return j;
}

// For {0.04, 0.01, 0.03} the sorted products are 3 * 0.01 = 0.03, 2 * 0.03 = 0.06 and 1 * 0.04 =
// 0.04. The running maximum lifts the last to 0.06, so the result in the given order is {0.06,
// 0.03, 0.06}.
std::vector<double> HolmAdjusted(const std::vector<double>& p) {
    std::vector<size_t> order(p.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted instead of the values, so that each result can go back to its input's
    // place.
    std::stable_sort(order.begin(), order.end(), [&p](size_t x, size_t y) { return p[x] < p[y]; });
    std::vector<double> adjusted(p.size());
    double running = 0;
    const double m = static_cast<double>(p.size());
    for (size_t k = 0; k < order.size(); ++k) {
        // The running maximum keeps a larger p-value from ending up with a smaller adjusted one.
        running = std::max(running, std::min(1.0, (m - static_cast<double>(k)) * p[order[k]]));
        adjusted[order[k]] = running;
    }
    return adjusted;
}

// False means that nothing is known, not that the outputs differ, so callers must look at the
// result before they use `step`.
bool CompareOutputs(const FlightRecord& a, const FlightRecord& b, long long* step) {
    *step = -1;
    return a.outputRuns && b.outputRuns && FirstDifferentStep(*a.outputRuns, *b.outputRuns, step);
}

// Takes both records by value: it strips the runs from its own copies and moves those into the
// pair.
PairRecord MakePairRecord(const std::string& job, const std::string& key, FlightRecord a,
                          FlightRecord b) {
    long long step = -1;
    // This has to come before the resets below, since it reads the runs they drop.
    const bool compared = CompareOutputs(a, b, &step);
    a.outputRuns.reset();
    b.outputRuns.reset();
    PairRecord pair;
    pair.job = job;
    pair.key = key;
    pair.outputBytesCompared = compared;
    // A pair that was compared but has no step here is one with identical outputs; AddFlights
    // relies on that reading.
    if (compared && step >= 0) pair.firstDifferentStep = step;
    pair.a = std::move(a);
    pair.b = std::move(b);
    return pair;
}

// Passes the pair along because its records may no longer hold output runs, only the stored result
// of comparing them.
void PairedComparison::AddPair(uint64_t order, const PairRecord& pair) {
    AddFlights(order, pair.job, pair.a, pair.b, &pair);
}

void PairedComparison::Add(uint64_t order, const std::string& job, const FlightRecord& a,
                           const FlightRecord& b) {
    AddFlights(order, job, a, b, nullptr);
}

// Both flights enter their side's summary even when one is an error, so a side's totals can exceed
// the number of pairs. Past the error check, `pairs_` and the cells count the same flights.
void PairedComparison::AddFlights(uint64_t order, const std::string& job, const FlightRecord& a,
                                  const FlightRecord& b, const PairRecord* pair) {
    sideA_.Add(a, /*fresh=*/true);  // every flight of a comparison is flown once
    sideB_.Add(b, /*fresh=*/true);
    if (a.IsError() || b.IsError()) {
        auto error = [](const FlightRecord& r) { return r.error ? json(*r.error) : json(nullptr); };
        // A null side is one that did fly, which ComparisonText prints as "flown". emplace keeps
        // the first entry for an order number, so each flight needs its own.
        errors_.emplace(order, json{{"job", job}, {"a", error(a)}, {"b", error(b)}});
        return;
    }
    ++pairs_;
    const bool landedA = a.Landed(), landedB = b.Landed();
    // The four conditions exclude each other, so each call raises exactly one cell by one.
    auto count = [&](PairCells& c) {
        c.both += landedA && landedB;
        c.aOnly += landedA && !landedB;
        c.bOnly += !landedA && landedB;
        c.neither += !landedA && !landedB;
    };
    count(cells_);
    // The group is read from A's record alone, so both records must be of the same flight.
    if (by_ != GroupBy::None) count(groups_[GroupOf(a, by_)]);
    // B minus A: a negative value means that B's flight was shorter.
    if (landedA && landedB) timeDifferences_.push_back(b.time - a.time);
    long long step = -1;
    bool readable = false;
    // Runs in the records take precedence over a stored result. If only one side has them, the
    // comparison fails and the flight counts as not readable.
    if (a.outputRuns || b.outputRuns) {
        readable = CompareOutputs(a, b, &step);
    } else if (pair) {
        // A paired record: compared when it was flown.
        readable = pair->outputBytesCompared;
        step = pair->firstDifferentStep.value_or(-1);
    }
    readable_ += readable;
    if (readable && step < 0) ++identical_;
    // Only the outcomes decide: two crashes for different reasons are not listed.
    if (a.outcome != b.outcome)
        differing_.emplace(order, json{{"job", job},
                                       {"a", OutcomeName(a.outcome)},
                                       {"b", OutcomeName(b.outcome)},
                                       {"a_reason", a.reason.value_or("")},
                                       {"b_reason", b.reason.value_or("")},
                                       {"a_touchdown_speed", Speed(a)},
                                       {"b_touchdown_speed", Speed(b)},
                                       {"first_different_step",
                                        readable && step >= 0 ? json(step) : json(nullptr)}});
}

json PairedComparison::Json() const {
    json c = PairCellsJson(cells_);
    c["difference_method"] =
        "Newcombe's method 10 for paired proportions (Wilson score intervals and the pairs' "
        "correlation)";
    // The median of no flights is NaN, which Number turns into null.
    c["median_time_difference"] = Number(Median(timeDifferences_));
    c["both_landed_flights"] = timeDifferences_.size();
    // Records of batches hold no output bytes: then nothing is known of it.
    c["identical_flights"] = readable_ || pairs_ == 0 ? json(identical_) : json(nullptr);
    c["differing_outcomes"] = InOrder(differing_);
    c["pair_errors"] = InOrder(errors_);
    c["a"] = sideA_.Json();
    c["b"] = sideB_.Json();
    if (by_ != GroupBy::None) {
        c["by"] = GroupByName(by_);
        json groups = json::array();
        for (const auto& g : groups_) {
            json entry = {{"group", g.first}};
            // Adds the cell statistics next to the "group" key, so a group has the same fields as
            // the comparison itself.
            entry.update(PairCellsJson(g.second));
            groups.push_back(std::move(entry));
        }
        c["groups"] = groups;
    }
    return c;
}

// Renders the JSON of PairedComparison::Json, to which the caller may have added "label", "plugin"
// and "ai_name" on each side. Nulls become "-" or drop their part of the text.
std::string ComparisonText(const json& c) {
    std::string out;
    auto line = LineWriter(out);
    // The variadic %llu needs exactly this type, so each count is converted before it is passed.
    auto u = [](const json& v) { return v.get<unsigned long long>(); };
    const json &a = Field(c, "a"), &b = Field(c, "b");
    // The sides' names: "A" and "B" unless the comparison was given labels.
    const std::string nameA = a.value("label", std::string("A"));
    const std::string nameB = b.value("label", std::string("B"));
    // These point into the two strings above, which must stay alive and unchanged while lines are
    // written.
    const char *A = nameA.c_str(), *B = nameB.c_str();
    const bool labelled = nameA != "A" || nameB != "B";
    for (const char* side : {"a", "b"}) {
        const json& s = c[side];
        const std::string letter = std::string(side) == "a" ? "A" : "B";
        const std::string name = s.value("label", letter);
        if (s.contains("plugin"))
            line("%s  %.12s  %s (%s)", (labelled ? letter + " = " + name : letter).c_str(),
                 Field(Field(s, "plugin"), "sha256").get<std::string>().c_str(),
                 Field(Field(s, "plugin"), "path").get<std::string>().c_str(),
                 s.value("ai_name", std::string()).c_str());
    }
    line("pairs            %llu flights flown by both", u(Field(c, "pairs")));
    // The two-by-two table, its first column as wide as its longest name.
    const std::string rowA = nameA + " landed", rowA2 = nameA + " not";
    // The column fits the longer of A's two row names plus a space, and is at least 17 wide. With
    // the plain name "A", "A landed" takes 8 characters and the minimum applies.
    const int first =
        static_cast<int>(std::max<size_t>(16, std::max(rowA.size(), rowA2.size()))) + 1;
    const std::string colB = nameB + " landed";
    const int second = static_cast<int>(std::max<size_t>(10, colB.size() + 1));
    line("%-*s%-*s%s not", first, "", second, colB.c_str(), B);
    // The number is padded to one less than the column because the format adds a space after it.
    line("%-*s%-*llu %llu", first, rowA.c_str(), second - 1, u(Field(c, "both_landed")),
         u(Field(c, "a_only")));
    line("%-*s%-*llu %llu", first, rowA2.c_str(), second - 1, u(Field(c, "b_only")),
         u(Field(c, "neither")));
    line("both landed %llu, %s only %llu, %s only %llu, neither %llu", u(Field(c, "both_landed")),
         A, u(Field(c, "a_only")), B, u(Field(c, "b_only")), u(Field(c, "neither")));
    line("McNemar exact    p = %.6g (two-sided, %llu discordant pairs)",
         Field(c, "mcnemar_p").get<double>(), u(Field(c, "a_only")) + u(Field(c, "b_only")));
    // Rates are fractions in the JSON and points here, so 0.1 prints as +10.0. Without pairs the
    // line is left out.
    if (Field(c, "difference").is_number())
        line(
            "difference       %s - %s %+.1f points, 95 %% interval %+.1f..%+.1f (Newcombe, paired)",
            B, A, 100.0 * Field(c, "difference").get<double>(),
            100.0 * Field(c, "difference_ci95")[0].get<double>(),
            100.0 * Field(c, "difference_ci95")[1].get<double>());
    if (Field(c, "median_time_difference").is_number())
        line("flight time      median %s - %s %s%s over %llu flights both landed", B, A,
             !(Field(c, "median_time_difference").get<double>() < 0) ? "+" : "",
             Num(Field(c, "median_time_difference").get<double>(), 3),
             u(Field(c, "both_landed_flights")));
    else
        line("flight time      median %s - %s - (no flight both landed)", B, A);
    // Null here means that there were pairs but none whose output bytes could be compared.
    if (Field(c, "identical_flights").is_number())
        line("identical        %llu of %llu flights, every output byte of every step",
             u(Field(c, "identical_flights")), u(Field(c, "pairs")));
    else
        line("identical        - (the records hold no output bytes)");
    line("");
    line("%-17s%-30s%s", "", A, B);
    auto both = [&](const char* label, const std::string& va, const std::string& vb) {
        line("%-17s%-30s%s", label, va.c_str(), vb.c_str());
    };
    // The rate is null when it is not known; then the count stands alone.
    auto countRate = [](const json& s, const char* n, const char* r) {
        char buf[64];
        if (s[r].is_number())
            std::snprintf(buf, sizeof buf, "%llu (%s %%)", s[n].get<unsigned long long>(),
                          Num(100.0 * s[r].get<double>(), 1));
        else
            std::snprintf(buf, sizeof buf, "%llu", s[n].get<unsigned long long>());
        return std::string(buf);
    };
    both("landed", countRate(a, "landed", "landing_rate"), countRate(b, "landed", "landing_rate"));
    both("crashed", countRate(a, "crashed", "crash_rate"), countRate(b, "crashed", "crash_rate"));
    both("out of bounds", countRate(a, "out_of_bounds", "out_of_bounds_rate"),
         countRate(b, "out_of_bounds", "out_of_bounds_rate"));
    both("timeout", countRate(a, "timeout", "timeout_rate"),
         countRate(b, "timeout", "timeout_rate"));
    auto speeds = [](const json& p) {
        char buf[96];
        if (!Field(p, "p50").is_number()) return std::string("n=0  -");
        std::snprintf(buf, sizeof buf, "n=%llu  p50 %s  max %s",
                      Field(p, "count").get<unsigned long long>(),
                      Num(Field(p, "p50").get<double>(), 3), Num(Field(p, "max").get<double>(), 3));
        return std::string(buf);
    };
    both("touchdown speed", speeds(Field(a, "touchdown_speed")),
         speeds(Field(b, "touchdown_speed")));
    both("landing speed", speeds(Field(a, "landing_speed")), speeds(Field(b, "landing_speed")));
    both("errors", std::to_string(u(Field(a, "errors"))), std::to_string(u(Field(b, "errors"))));
    auto slowest = [](const json& s) {
        // The default is a null value, so a side without timing fails the object test and shows
        // "-".
        const json& t = s.value("tick_timing", json());
        if (!t.is_object()) return std::string("-");
        char buf[160];
        std::snprintf(buf, sizeof buf, "max %.0f us, %llu > frame, ",
                      Field(t, "max_us").get<double>(),
                      Field(t, "over_frame").get<unsigned long long>());
        // The job's name is appended outside the fixed buffer, so a long one is not cut, and its
        // control characters are escaped before they reach the terminal.
        return std::string(buf) + EscapeControls(Field(t, "slowest_job").get<std::string>());
    };
    both("slowest Ticks", slowest(a), slowest(b));
    if (c.contains("groups")) {
        line("");
        out += TextTable(PairedTableRows(c));
    }

    const json& diff = Field(c, "differing_outcomes");
    if (!diff.empty()) {
        line("");
        line("flights whose outcomes differ:");
        // Limits the text only; the JSON lists every differing flight.
        constexpr size_t SHOWN = 50;
        for (size_t i = 0; i < diff.size() && i < SHOWN; ++i) {
            const json& d = diff[i];
            // "crashed (hit rock), touchdown speed 3.214"
            auto side = [&d](const char* outcome, const char* reason, const char* speed) {
                std::string text = d[outcome].get<std::string>();
                const std::string why = d.value(reason, std::string());
                // A reason that merely repeats the outcome is not printed a second time.
                if (!why.empty() && why != text) text += " (" + why + ")";
                if (d[speed].is_number()) {
                    char buf[48];
                    std::snprintf(buf, sizeof buf, ", touchdown speed %s",
                                  Num(d[speed].get<double>(), 3));
                    text += buf;
                }
                return text;
            };
            const std::string step =
                Field(d, "first_different_step").is_number()
                    ? "outputs differ from step " +
                          std::to_string(Field(d, "first_different_step").get<long long>())
                    : "outputs differ from step -";
            line("  %-14s %s: %s; %s: %s; %s", Field(d, "job").get<std::string>().c_str(), A,
                 side("a", "a_reason", "a_touchdown_speed").c_str(), B,
                 side("b", "b_reason", "b_touchdown_speed").c_str(), step.c_str());
        }
        if (diff.size() > SHOWN) line("  ... and %zu more in the JSON", diff.size() - SHOWN);
    }
    const json& errors = Field(c, "pair_errors");
    if (!errors.empty()) {
        line("");
        line("flights not flown by both (left out of the pairs):");
        for (size_t i = 0; i < errors.size() && i < 20; ++i) {
            const json& e = errors[i];
            line("  %-14s %s: %s  %s: %s", Field(e, "job").get<std::string>().c_str(), A,
                 Field(e, "a").is_string() ? Field(e, "a").get<std::string>().c_str() : "flown", B,
                 Field(e, "b").is_string() ? Field(e, "b").get<std::string>().c_str() : "flown");
        }
        if (errors.size() > 20) line("  ... and %zu more in the JSON", errors.size() - 20);
    }
    return out;
}

namespace {

// One row for each tested pair. It borrows the total row that PairedTableRows puts last, so the
// cells after that row's first must match the headings from "pairs" to "McNemar p".
Table ManyTable(const json& c) {
    Table t = {{"A", "B", "pairs", "both landed", "A only", "B only", "neither", "A rate", "B rate",
                "B - A (95 % interval)", "McNemar p", "Holm p"}};
    const json& builds = Field(c, "builds");
    for (const json& p : Field(c, "pairwise")) {
        std::vector<std::string> row = PairedTableRows(p).back();  // the pair's total row
        // The first cell names the row and gives way to the two builds' labels. B is inserted
        // before A because each goes to the front, which leaves A first. The pair's "a" and "b"
        // are indices into "builds".
        row.erase(row.begin());
        row.insert(row.begin(), builds[Field(p, "b").get<size_t>()]["label"].get<std::string>());
        row.insert(row.begin(), builds[Field(p, "a").get<size_t>()]["label"].get<std::string>());
        char holm[32];
        std::snprintf(holm, sizeof holm, "%.4g", Field(p, "mcnemar_p_holm").get<double>());
        row.push_back(holm);
        t.push_back(row);
    }
    return t;
}

Table BuildsTable(const json& c) {
    Table t = {{"build", "sha256", "name", "flights", "landed", "landing rate", "95 % interval"}};
    for (const json& b : Field(c, "builds")) {
        const json& s = Field(b, "summary");
        // Stays "-" when the build has no landing rate.
        char rate[32] = "-";
        if (Field(s, "landing_rate").is_number())
            std::snprintf(rate, sizeof rate, "%.1f %%",
                          100.0 * Field(s, "landing_rate").get<double>());
        t.push_back({Field(b, "label"),
                     Field(Field(b, "plugin"), "sha256").get<std::string>().substr(0, 12),
                     Field(b, "ai_name"),
                     std::to_string(Field(s, "flights").get<unsigned long long>()),
                     std::to_string(Field(s, "landed").get<unsigned long long>()), rate,
                     PercentRange(Field(s, "landing_rate_ci95"))});
    }
    return t;
}

}  // namespace

// Prints the builds first, so that the labels in the pair table can be looked up. The number of
// pairs is given because Holm's factor depends on it: four builds make six pairs.
std::string ManyComparisonText(const json& c) {
    std::string out = TextTable(BuildsTable(c)) + "\n";
    out += TextTable(ManyTable(c));
    out += "McNemar p exact and two-sided for each pair; Holm p adjusted for the " +
           std::to_string(Field(c, "pairwise").size()) + " pairs tested together\n";
    return out;
}

// Uses the same two tables as the terminal text, so a column added there appears here too.
std::string ManyComparisonMarkdown(const json& c) {
    return "### " + std::to_string(Field(c, "builds").size()) + " builds\n\n" +
           MarkdownTable(BuildsTable(c)) + "\n" + MarkdownTable(ManyTable(c)) +
           "\nMcNemar p: exact, two-sided; Holm p: adjusted for the pairs tested together. "
           "B - A: the paired difference in landing rate in points (Newcombe's method 10).\n";
}

}  // namespace sim
