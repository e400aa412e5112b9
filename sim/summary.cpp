/*
 * Folds flight records into running counts, speed lists, open errors and plug-in builds, then
 * turns these into a JSON summary and that into text. Add reads fields without checking them, so a
 * record must first get an empty answer from RecordProblem. Flown flights are recognised by a
 * 64-bit hash of their key in an open-addressing set, while errors stay under the full key until a
 * flight with that key is counted.
 */
#include "summary.h"

#include <algorithm>
#include <cmath>

#include "lander_assert.h"
#include "report.h"

namespace sim {

namespace {

using nlohmann::json;

// JSON has no NaN or infinity, so the NAN that NearestRank gives for an empty list becomes null,
// which SummaryText detects with is_number().
json Number(double d) { return std::isfinite(d) ? json(d) : json(nullptr); }

// Takes a copy because NearestRank reorders its input. The four calls can share that copy, since
// each selects its rank afresh whatever the order.
json Percentiles(std::vector<double> values) {
    return {{"count", values.size()},
            {"p10", Number(NearestRank(values, 0.10))},
            {"p50", Number(NearestRank(values, 0.50))},
            {"p90", Number(NearestRank(values, 0.90))},
            {"max", Number(NearestRank(values, 1.0))}};
}

bool IsOutcome(const std::string& o) {
    return o == "landed" || o == "crashed" || o == "out_of_bounds" || o == "timeout";
}

// Seeds in numeric order ("seed 9" before "seed 10"), after the scenarios by
// name, so the error list reads in the order the flights were planned.
bool JobOrder(const std::string& a, const std::string& b) {
    auto seed = [](const std::string& job, uint64_t* n) {
        // At most ten digits may follow the five characters of the prefix, so stoull cannot
        // overflow. A bare prefix or a non-digit makes the name a scenario, sorted as text.
        if (job.compare(0, 5, "seed ") != 0 || job.size() > 15 || job.size() == 5) return false;
        if (job.find_first_not_of("0123456789", 5) != std::string::npos) return false;
        *n = std::stoull(job.substr(5));
        return true;
    };
    uint64_t na = 0, nb = 0;
    const bool sa = seed(a, &na), sb = seed(b, &nb);
    if (sa != sb) return sb;  // scenarios first
    return sa ? na < nb : a < b;
}

}  // namespace

// This is 64-bit FNV-1a: xor the byte, then multiply, with unsigned wrap-around intended. Reading
// bytes as unsigned char keeps values above 127 from being sign-extended.
uint64_t KeyHash(const std::string& key) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Probes linearly from the key's low bits until it meets the key or an empty slot. Zero marks an
// empty slot, so key 0 is stored and sought as 1, and the two count as the same key. The loop ends
// only because Insert keeps at least half the slots empty.
bool KeySet::Contains(uint64_t key) const {
    if (slots_.empty()) return false;
    if (key == 0) key = 1;
    const size_t mask = slots_.size() - 1;
    LANDER_ASSERT((slots_.size() & mask) == 0);  // a power of two, or the mask skips slots
    for (size_t i = key & mask;; i = (i + 1) & mask) {
        if (slots_[i] == key) return true;
        if (slots_[i] == 0) return false;
    }
}

bool KeySet::Insert(uint64_t key) {
    if (key == 0) key = 1;
    // Runs before the probe so that an empty slot remains. An empty table grows at once to 1024
    // slots; those take 512 keys, and the next call (2 * 513 > 1024) doubles the table.
    if (2 * (size_ + 1) > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    // At most half full, so the probe below meets an empty slot.
    LANDER_ASSERT((slots_.size() & mask) == 0 && 2 * size_ < slots_.size());
    for (size_t i = key & mask;; i = (i + 1) & mask) {
        if (slots_[i] == key) return false;
        if (slots_[i] == 0) {
            slots_[i] = key;
            ++size_;
            return true;
        }
    }
}

// A key's slot depends on the mask, so every key is inserted anew rather than copied across. size_
// restarts at zero because Insert counts the keys again, and the doubled table has room for them
// without another Grow.
void KeySet::Grow() {
    std::vector<uint64_t> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), 0);
    size_ = 0;
    for (uint64_t k : old)
        if (k != 0) Insert(k);
}

// Picks an actual value, with no interpolation: for 25 values and p = 0.90, ceil(22.5) is rank 23,
// index 22. The clamp keeps rank - 1 within the list. nth_element only partly sorts, so v comes
// back reordered.
double NearestRank(std::vector<double>& v, double p) {
    if (v.empty()) return NAN;
    size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
    rank = std::min(std::max<size_t>(rank, 1), v.size());
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(rank - 1), v.end());
    return v[rank - 1];
}

// An empty string means the record is usable. Each field is tested for presence before it is read,
// because operator[] on a const json must not be given a missing key.
std::string RecordProblem(const json& r) {
    if (!r.is_object()) return "not a JSON object";
    if (!r.contains("key") || !r["key"].is_string()) return "no 'key' string";
    if (!r.contains("job") || !r["job"].is_string()) return "no 'job' string";
    // An error record needs no outcome, time or touchdown, so it is settled before those checks.
    if (r.contains("error")) return r["error"].is_string() ? "" : "'error' is not a string";
    if (!r.contains("outcome") || !r["outcome"].is_string() ||
        !IsOutcome(r["outcome"].get<std::string>()))
        return "no 'outcome' of landed, crashed, out_of_bounds or timeout";
    if (!r.contains("time") || !r["time"].is_number()) return "no number 'time'";
    if (!r.contains("touchdown")) return "no 'touchdown'";
    const json& t = r["touchdown"];
    if (!t.is_null() && !(t.is_object() && t.contains("speed") && t["speed"].is_number()))
        return "'touchdown' is neither null nor an object with a number 'speed'";
    // Optional, but AddPlugin reads it with value(), which throws when the key is present with
    // another type. The same holds for the plug-in's path.
    if (r.contains("ai_name") && !r["ai_name"].is_string()) return "'ai_name' is not a string";
    if (r.contains("plugin")) {
        const json& p = r["plugin"];
        if (!(p.is_object() && p.contains("sha256") && p["sha256"].is_string()))
            return "'plugin' has no 'sha256' string";
        if (p.contains("path") && !p["path"].is_string()) return "'plugin.path' is not a string";
    }
    return "";
}

void SummaryBuilder::AddPlugin(const json& r) {
    if (!r.contains("plugin")) return;
    const json& p = r["plugin"];
    const std::string sha = p["sha256"];
    json& seen = plugins_[sha];
    // A null entry was just created by the lookup, so this hash is new. Path and name stay those
    // of its first counted record.
    if (seen.is_null()) {
        seen = {{"sha256", sha},
                {"path", p.value("path", "")},
                {"ai_name", r.value("ai_name", "")},
                {"records", 0}};
    }
    seen["records"] = seen["records"].get<uint64_t>() + 1;
}

// With fresh set, the key is neither looked up nor remembered, so the caller has to vouch that its
// flight is not yet counted. A repeated error overwrites the earlier one under its key.
void SummaryBuilder::Add(const json& r, bool fresh) {
    const std::string key = r["key"];
    if (r.contains("error")) {
        if (!fresh && flownKeys_.Contains(KeyHash(key))) return;  // flown after all: history
        errors_[key] = {{"job", r["job"]}, {"error", r["error"]}};
        return;
    }
    if (!fresh && !flownKeys_.Insert(KeyHash(key))) {
        ++duplicates_;
        return;
    }
    // The flight replaces an error met earlier under the same key; with the check above, the order
    // of the two does not matter for records that are not fresh.
    errors_.erase(key);
    AddPlugin(r);
    ++flown_;
    const std::string o = r["outcome"];
    landed_ += o == "landed";
    crashed_ += o == "crashed";
    outOfBounds_ += o == "out_of_bounds";
    timeout_ += o == "timeout";
    timeSum_ += r["time"].get<double>();
    const json& t = r["touchdown"];
    if (t.is_object()) {
        const double speed = t["speed"];
        touchdownSpeeds_.push_back(speed);
        if (o == "landed") landingSpeeds_.push_back(speed);
    }
}

json SummaryBuilder::Json() const {
    // Errors count in "flights" but not in the divisor: 8 flown, 6 of them landed, plus 2 errors
    // gives 10 flights and a landing rate of 0.75. With nothing flown, the rate is null.
    auto rate = [this](uint64_t n) {
        return flown_ ? json(static_cast<double>(n) / static_cast<double>(flown_)) : json(nullptr);
    };
    json errors = json::array();
    for (const auto& e : errors_) errors.push_back(e.second);
    std::sort(errors.begin(), errors.end(),
              [](const json& a, const json& b) { return JobOrder(a["job"], b["job"]); });
    json plugins = json::array();
    for (const auto& p : plugins_) plugins.push_back(p.second);
    return {
        {"flights", flown_ + errors_.size()},
        {"flown", flown_},
        {"landed", landed_},
        {"crashed", crashed_},
        {"out_of_bounds", outOfBounds_},
        {"timeout", timeout_},
        {"errors", errors_.size()},
        {"landing_rate", rate(landed_)},
        {"crash_rate", rate(crashed_)},
        {"out_of_bounds_rate", rate(outOfBounds_)},
        {"timeout_rate", rate(timeout_)},
        {"touchdown_speed", Percentiles(touchdownSpeeds_)},
        {"landing_speed", Percentiles(landingSpeeds_)},
        {"mean_flight_time", flown_ ? json(timeSum_ / static_cast<double>(flown_)) : json(nullptr)},
        {"duplicates", duplicates_},
        {"error_list", errors},
        {"plugins", plugins}};
}

std::string SummaryText(const json& s) {
    std::string out;
    auto line = LineWriter(out);
    auto count = [&s](const char* key) { return s[key].get<unsigned long long>(); };
    auto percent = [&s](const char* key) {
        char buf[32];
        if (!s[key].is_number()) return std::string("-");
        std::snprintf(buf, sizeof buf, "%s %%", Num(100.0 * s[key].get<double>(), 1));
        return std::string(buf);
    };
    std::string where;
    // Json() writes neither "workers" nor "files"; the caller adds them, with "wall_seconds"
    // beside "workers". If both are present, the text for files wins.
    if (s.contains("workers")) {
        const unsigned workers = s["workers"];
        char buf[64];
        std::snprintf(buf, sizeof buf, " (%u worker%s, %.1f s wall)", workers,
                      workers == 1 ? "" : "s", s["wall_seconds"].get<double>());
        where = buf;
    }
    if (s.contains("files")) {
        const int files = s["files"];
        where = " (from " + std::to_string(files) + (files == 1 ? " file)" : " files)");
    }
    line("flights          %llu flown%s", count("flown"), where.c_str());
    line("landing rate     %s (%llu landed)", percent("landing_rate").c_str(), count("landed"));
    line("crashed          %llu (%s)", count("crashed"), percent("crash_rate").c_str());
    line("out of bounds    %llu (%s)", count("out_of_bounds"),
         percent("out_of_bounds_rate").c_str());
    line("timeout          %llu (%s)", count("timeout"), percent("timeout_rate").c_str());
    for (const char* key : {"touchdown_speed", "landing_speed"}) {
        const json& p = s[key];
        const char* label =
            std::string(key) == "touchdown_speed" ? "touchdown speed" : "landing speed";
        // A null median comes from an empty list, and the get<double>() calls below would throw on
        // null.
        if (!p["p50"].is_number()) {
            line("%-16s n=0  -", label);
            continue;
        }
        line("%-16s n=%llu  p10 %s  p50 %s  p90 %s  max %s", label,
             p["count"].get<unsigned long long>(), Num(p["p10"].get<double>(), 3),
             Num(p["p50"].get<double>(), 3), Num(p["p90"].get<double>(), 3),
             Num(p["max"].get<double>(), 3));
    }
    if (s["mean_flight_time"].is_number())
        line("mean flight time %s", Num(s["mean_flight_time"].get<double>(), 3));
    else
        line("mean flight time -");
    if (count("duplicates") > 0)
        line("duplicates       %llu records of flights already counted, ignored",
             count("duplicates"));
    const json& errors = s["error_list"];
    if (!errors.empty()) {
        line("errors           %zu, not flown and in no rate:", errors.size());
        // Caps the text only, as the JSON keeps the full list: 23 errors print 20 lines and "3
        // more".
        constexpr size_t SHOWN = 20;
        for (size_t i = 0; i < errors.size() && i < SHOWN; ++i)
            line("  %-14s %s", errors[i]["job"].get<std::string>().c_str(),
                 errors[i]["error"].get<std::string>().c_str());
        if (errors.size() > SHOWN)
            line("  ... and %zu more in the JSON summary", errors.size() - SHOWN);
    }
    // One build needs no list; several mean that the rates above mix different plug-ins.
    if (s["plugins"].size() > 1) {
        line("plug-ins         %zu different builds in these records:", s["plugins"].size());
        for (const json& p : s["plugins"])
            line("  %.12s  %s (%llu records)", p["sha256"].get<std::string>().c_str(),
                 p["path"].get<std::string>().c_str(), p["records"].get<unsigned long long>());
    }
    return out;
}

}  // namespace sim
