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

json Number(double d) { return std::isfinite(d) ? json(d) : json(nullptr); }

struct Run {
    uint32_t bytes = 0;  ///< thrust << 16 | increase << 8 | decrease
    long long steps = 0;
};

// Reads the next run at `pos`; false at the end or on a malformed run.
bool NextRun(const std::string& s, size_t* pos, Run* run, bool* bad) {
    if (*pos >= s.size()) return false;
    const size_t star = s.find('*', *pos);
    size_t end = s.find(',', *pos);
    if (end == std::string::npos) end = s.size();
    if (star == std::string::npos || star > end || star - *pos != 6 || end == star + 1) {
        *bad = true;
        return false;
    }
    char* stop = nullptr;
    const std::string hex = s.substr(*pos, 6), count = s.substr(star + 1, end - star - 1);
    run->bytes = static_cast<uint32_t>(std::strtoul(hex.c_str(), &stop, 16));
    if (*stop != '\0' || hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
        *bad = true;
        return false;
    }
    if (count.find_first_not_of("0123456789") != std::string::npos || count.size() > 12) {
        *bad = true;
        return false;
    }
    run->steps = std::atoll(count.c_str());
    if (run->steps <= 0) {
        *bad = true;
        return false;
    }
    *pos = end == s.size() ? end : end + 1;
    return true;
}

json Speed(const json& r) {
    return !r.contains("error") && r["touchdown"].is_object() ? r["touchdown"]["speed"]
                                                              : json(nullptr);
}

json InOrder(const std::map<uint64_t, json>& entries) {
    json list = json::array();
    for (const auto& e : entries) list.push_back(e.second);
    return list;
}

}  // namespace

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
    const double top = logTerm(k);  // the tail's terms grow toward k
    double sum = 0;
    for (uint64_t i = k + 1; i-- > 0;) {
        const double term = std::exp(logTerm(i) - top);
        sum += term;
        if (term < 1e-18 * sum) break;  // the rest cannot change the sum
    }
    const double logP = std::log(2.0) + top + std::log(sum);
    return logP >= 0 ? 1.0 : std::exp(logP);
}

double Median(std::vector<double> v) {
    if (v.empty()) return NAN;
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    if (v.size() % 2) return v[mid];
    const double upper = v[mid];
    const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
    return lower + (upper - lower) / 2;
}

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
        if (ra.steps == 0) haveA = NextRun(a, &pa, &ra, &bad);
        if (rb.steps == 0) haveB = NextRun(b, &pb, &rb, &bad);
    }
    *step = haveA || haveB ? at : -1;  // one flight went on: the first step only it has
    return !bad;
}

Interval NewcombePairedDifference(const PairCells& c, double z) {
    const uint64_t n = c.Pairs();
    if (n == 0) return {NAN, NAN};
    const double dn = static_cast<double>(n);
    const double a = static_cast<double>(c.both), b = static_cast<double>(c.aOnly),
                 cc = static_cast<double>(c.bOnly), d = static_cast<double>(c.neither);
    const double pA = (a + b) / dn, pB = (a + cc) / dn;
    const Interval wA = WilsonInterval(c.both + c.aOnly, n, z);
    const Interval wB = WilsonInterval(c.both + c.bOnly, n, z);
    // The correlation of the two landings over the pairs; 0 when a margin
    // is empty.
    const double margins = (a + b) * (cc + d) * (a + cc) * (b + d);
    const double phi = margins > 0 ? (a * d - b * cc) / std::sqrt(margins) : 0.0;
    const double diff = pB - pA;
    const double lowB = pB - wB.low, highB = wB.high - pB;
    const double lowA = pA - wA.low, highA = wA.high - pA;
    const double below =
        std::sqrt(std::max(0.0, lowB * lowB - 2 * phi * lowB * highA + highA * highA));
    const double above =
        std::sqrt(std::max(0.0, highB * highB - 2 * phi * highB * lowA + lowA * lowA));
    return {std::max(-1.0, diff - below), std::min(1.0, diff + above)};
}

json PairCellsJson(const PairCells& c) {
    const uint64_t n = c.Pairs();
    const double dn = static_cast<double>(n);
    const Interval ci = NewcombePairedDifference(c);
    json j = {{"pairs", n},           {"both_landed", c.both},
              {"a_only", c.aOnly},    {"b_only", c.bOnly},
              {"neither", c.neither}, {"mcnemar_p", McNemarExactP(c.aOnly, c.bOnly)}};
    j["a_rate"] = n ? json(static_cast<double>(c.both + c.aOnly) / dn) : json(nullptr);
    j["b_rate"] = n ? json(static_cast<double>(c.both + c.bOnly) / dn) : json(nullptr);
    j["difference"] = n ? json((static_cast<double>(c.bOnly) - static_cast<double>(c.aOnly)) / dn)
                        : json(nullptr);
    j["difference_ci95"] = n ? json::array({ci.low, ci.high}) : json(nullptr);
    return j;
}

std::vector<double> HolmAdjusted(const std::vector<double>& p) {
    std::vector<size_t> order(p.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&p](size_t x, size_t y) { return p[x] < p[y]; });
    std::vector<double> adjusted(p.size());
    double running = 0;
    const double m = static_cast<double>(p.size());
    for (size_t k = 0; k < order.size(); ++k) {
        running = std::max(running, std::min(1.0, (m - static_cast<double>(k)) * p[order[k]]));
        adjusted[order[k]] = running;
    }
    return adjusted;
}

bool CompareOutputs(const json& a, const json& b, long long* step) {
    *step = -1;
    return a.contains("output_runs") && b.contains("output_runs") && a["output_runs"].is_string() &&
           b["output_runs"].is_string() &&
           FirstDifferentStep(a["output_runs"], b["output_runs"], step);
}

json MakePairRecord(const std::string& job, const std::string& key, json a, json b) {
    long long step = -1;
    const bool compared = CompareOutputs(a, b, &step);
    a.erase("output_runs");
    b.erase("output_runs");
    return {{"job", job},
            {"key", key},
            {"output_bytes_compared", compared},
            {"first_different_step", compared && step >= 0 ? json(step) : json(nullptr)},
            {"a", std::move(a)},
            {"b", std::move(b)}};
}

std::string PairRecordProblem(const json& r) {
    if (!r.is_object()) return "not a JSON object";
    for (const char* field : {"job", "key"})
        if (!r.contains(field) || !r[field].is_string())
            return std::string("no '") + field + "' string";
    for (const char* side : {"a", "b"}) {
        if (!r.contains(side)) return std::string("no '") + side + "' record";
        const std::string problem = RecordProblem(r[side]);
        if (!problem.empty()) return std::string("'") + side + "': " + problem;
    }
    if (!r.contains("first_different_step") ||
        !(r["first_different_step"].is_null() || r["first_different_step"].is_number_integer()))
        return "no 'first_different_step' (a step or null)";
    return "";
}

bool IsPairRecord(const json& r) { return r.is_object() && r.contains("a") && r.contains("b"); }

void PairedComparison::AddPair(uint64_t order, const json& pair) {
    AddFlights(order, pair["job"], pair["a"], pair["b"], &pair);
}

void PairedComparison::Add(uint64_t order, const std::string& job, const json& a, const json& b) {
    AddFlights(order, job, a, b, nullptr);
}

void PairedComparison::AddFlights(uint64_t order, const std::string& job, const json& a,
                                  const json& b, const json* pair) {
    sideA_.Add(a, /*fresh=*/true);  // every flight of a comparison is flown once
    sideB_.Add(b, /*fresh=*/true);
    if (a.contains("error") || b.contains("error")) {
        errors_.emplace(order, json{{"job", job},
                                    {"a", a.contains("error") ? a["error"] : json(nullptr)},
                                    {"b", b.contains("error") ? b["error"] : json(nullptr)}});
        return;
    }
    ++pairs_;
    const bool landedA = a["outcome"] == "landed", landedB = b["outcome"] == "landed";
    auto count = [&](PairCells& c) {
        c.both += landedA && landedB;
        c.aOnly += landedA && !landedB;
        c.bOnly += !landedA && landedB;
        c.neither += !landedA && !landedB;
    };
    count(cells_);
    if (by_ != GroupBy::None) count(groups_[GroupOf(a, by_)]);
    if (landedA && landedB)
        timeDifferences_.push_back(b["time"].get<double>() - a["time"].get<double>());
    long long step = -1;
    bool readable = false;
    if (a.contains("output_runs") || b.contains("output_runs")) {
        readable = CompareOutputs(a, b, &step);
    } else if (pair && pair->contains("first_different_step")) {
        // A paired record: compared when it was flown.
        readable = pair->value("output_bytes_compared", false);
        const json& at = (*pair)["first_different_step"];
        step = at.is_number_integer() ? at.get<long long>() : -1;
    }
    readable_ += readable;
    if (readable && step < 0) ++identical_;
    if (a["outcome"] != b["outcome"])
        differing_.emplace(order, json{{"job", job},
                                       {"a", a["outcome"]},
                                       {"b", b["outcome"]},
                                       {"a_reason", a.value("reason", "")},
                                       {"b_reason", b.value("reason", "")},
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
            entry.update(PairCellsJson(g.second));
            groups.push_back(std::move(entry));
        }
        c["groups"] = groups;
    }
    return c;
}

std::string ComparisonText(const json& c) {
    std::string out;
    auto line = LineWriter(out);
    auto u = [](const json& v) { return v.get<unsigned long long>(); };
    const json &a = c["a"], &b = c["b"];
    // The sides' names: "A" and "B" unless the comparison was given labels.
    const std::string nameA = a.value("label", std::string("A"));
    const std::string nameB = b.value("label", std::string("B"));
    const char *A = nameA.c_str(), *B = nameB.c_str();
    const bool labelled = nameA != "A" || nameB != "B";
    for (const char* side : {"a", "b"}) {
        const json& s = c[side];
        const std::string letter = std::string(side) == "a" ? "A" : "B";
        const std::string name = s.value("label", letter);
        if (s.contains("plugin"))
            line("%s  %.12s  %s (%s)", (labelled ? letter + " = " + name : letter).c_str(),
                 s["plugin"]["sha256"].get<std::string>().c_str(),
                 s["plugin"]["path"].get<std::string>().c_str(),
                 s.value("ai_name", std::string()).c_str());
    }
    line("pairs            %llu flights flown by both", u(c["pairs"]));
    // The two-by-two table, its first column as wide as its longest name.
    const std::string rowA = nameA + " landed", rowA2 = nameA + " not";
    const int first =
        static_cast<int>(std::max<size_t>(16, std::max(rowA.size(), rowA2.size()))) + 1;
    const std::string colB = nameB + " landed";
    const int second = static_cast<int>(std::max<size_t>(10, colB.size() + 1));
    line("%-*s%-*s%s not", first, "", second, colB.c_str(), B);
    line("%-*s%-*llu %llu", first, rowA.c_str(), second - 1, u(c["both_landed"]), u(c["a_only"]));
    line("%-*s%-*llu %llu", first, rowA2.c_str(), second - 1, u(c["b_only"]), u(c["neither"]));
    line("both landed %llu, %s only %llu, %s only %llu, neither %llu", u(c["both_landed"]), A,
         u(c["a_only"]), B, u(c["b_only"]), u(c["neither"]));
    line("McNemar exact    p = %.6g (two-sided, %llu discordant pairs)",
         c["mcnemar_p"].get<double>(), u(c["a_only"]) + u(c["b_only"]));
    if (c["difference"].is_number())
        line(
            "difference       %s - %s %+.1f points, 95 %% interval %+.1f..%+.1f (Newcombe, paired)",
            B, A, 100.0 * c["difference"].get<double>(),
            100.0 * c["difference_ci95"][0].get<double>(),
            100.0 * c["difference_ci95"][1].get<double>());
    if (c["median_time_difference"].is_number())
        line("flight time      median %s - %s %s%s over %llu flights both landed", B, A,
             !(c["median_time_difference"].get<double>() < 0) ? "+" : "",
             Num(c["median_time_difference"].get<double>(), 3), u(c["both_landed_flights"]));
    else
        line("flight time      median %s - %s - (no flight both landed)", B, A);
    if (c["identical_flights"].is_number())
        line("identical        %llu of %llu flights, every output byte of every step",
             u(c["identical_flights"]), u(c["pairs"]));
    else
        line("identical        - (the records hold no output bytes)");
    line("");
    line("%-17s%-30s%s", "", A, B);
    auto both = [&](const char* label, const std::string& va, const std::string& vb) {
        line("%-17s%-30s%s", label, va.c_str(), vb.c_str());
    };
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
        if (!p["p50"].is_number()) return std::string("n=0  -");
        std::snprintf(buf, sizeof buf, "n=%llu  p50 %s  max %s",
                      p["count"].get<unsigned long long>(), Num(p["p50"].get<double>(), 3),
                      Num(p["max"].get<double>(), 3));
        return std::string(buf);
    };
    both("touchdown speed", speeds(a["touchdown_speed"]), speeds(b["touchdown_speed"]));
    both("landing speed", speeds(a["landing_speed"]), speeds(b["landing_speed"]));
    both("errors", std::to_string(u(a["errors"])), std::to_string(u(b["errors"])));
    auto slowest = [](const json& s) {
        const json& t = s.value("tick_timing", json());
        if (!t.is_object()) return std::string("-");
        char buf[160];
        std::snprintf(buf, sizeof buf, "max %.0f us, %llu > frame, ", t["max_us"].get<double>(),
                      t["over_frame"].get<unsigned long long>());
        return std::string(buf) + EscapeControls(t["slowest_job"].get<std::string>());
    };
    both("slowest Ticks", slowest(a), slowest(b));
    if (c.contains("groups")) {
        line("");
        out += TextTable(PairedTableRows(c));
    }

    const json& diff = c["differing_outcomes"];
    if (!diff.empty()) {
        line("");
        line("flights whose outcomes differ:");
        constexpr size_t SHOWN = 50;
        for (size_t i = 0; i < diff.size() && i < SHOWN; ++i) {
            const json& d = diff[i];
            // "crashed (hit rock), touchdown speed 3.214"
            auto side = [&d](const char* outcome, const char* reason, const char* speed) {
                std::string text = d[outcome].get<std::string>();
                const std::string why = d.value(reason, std::string());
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
                d["first_different_step"].is_number()
                    ? "outputs differ from step " +
                          std::to_string(d["first_different_step"].get<long long>())
                    : "outputs differ from step -";
            line("  %-14s %s: %s; %s: %s; %s", d["job"].get<std::string>().c_str(), A,
                 side("a", "a_reason", "a_touchdown_speed").c_str(), B,
                 side("b", "b_reason", "b_touchdown_speed").c_str(), step.c_str());
        }
        if (diff.size() > SHOWN) line("  ... and %zu more in the JSON", diff.size() - SHOWN);
    }
    const json& errors = c["pair_errors"];
    if (!errors.empty()) {
        line("");
        line("flights not flown by both (left out of the pairs):");
        for (size_t i = 0; i < errors.size() && i < 20; ++i) {
            const json& e = errors[i];
            line("  %-14s %s: %s  %s: %s", e["job"].get<std::string>().c_str(), A,
                 e["a"].is_string() ? e["a"].get<std::string>().c_str() : "flown", B,
                 e["b"].is_string() ? e["b"].get<std::string>().c_str() : "flown");
        }
        if (errors.size() > 20) line("  ... and %zu more in the JSON", errors.size() - 20);
    }
    return out;
}

namespace {

Table ManyTable(const json& c) {
    Table t = {{"A", "B", "pairs", "both landed", "A only", "B only", "neither", "A rate", "B rate",
                "B - A (95 % interval)", "McNemar p", "Holm p"}};
    const json& builds = c["builds"];
    for (const json& p : c["pairwise"]) {
        std::vector<std::string> row = PairedTableRows(p).back();  // the pair's total row
        row.erase(row.begin());
        row.insert(row.begin(), builds[p["b"].get<size_t>()]["label"].get<std::string>());
        row.insert(row.begin(), builds[p["a"].get<size_t>()]["label"].get<std::string>());
        char holm[32];
        std::snprintf(holm, sizeof holm, "%.4g", p["mcnemar_p_holm"].get<double>());
        row.push_back(holm);
        t.push_back(row);
    }
    return t;
}

Table BuildsTable(const json& c) {
    Table t = {{"build", "sha256", "name", "flights", "landed", "landing rate", "95 % interval"}};
    for (const json& b : c["builds"]) {
        const json& s = b["summary"];
        char rate[32] = "-";
        if (s["landing_rate"].is_number())
            std::snprintf(rate, sizeof rate, "%.1f %%", 100.0 * s["landing_rate"].get<double>());
        t.push_back({b["label"], b["plugin"]["sha256"].get<std::string>().substr(0, 12),
                     b["ai_name"], std::to_string(s["flights"].get<unsigned long long>()),
                     std::to_string(s["landed"].get<unsigned long long>()), rate,
                     PercentRange(s["landing_rate_ci95"])});
    }
    return t;
}

}  // namespace

std::string ManyComparisonText(const json& c) {
    std::string out = TextTable(BuildsTable(c)) + "\n";
    out += TextTable(ManyTable(c));
    out += "McNemar p exact and two-sided for each pair; Holm p adjusted for the " +
           std::to_string(c["pairwise"].size()) + " pairs tested together\n";
    return out;
}

std::string ManyComparisonMarkdown(const json& c) {
    return "### " + std::to_string(c["builds"].size()) + " builds\n\n" +
           MarkdownTable(BuildsTable(c)) + "\n" + MarkdownTable(ManyTable(c)) +
           "\nMcNemar p: exact, two-sided; Holm p: adjusted for the pairs tested together. "
           "B - A: the paired difference in landing rate in points (Newcombe's method 10).\n";
}

}  // namespace sim
