/*
 * Folds flight records into totals, groups and lists, and renders the result as JSON and as text.
 * Add sends a flown record to the statistics once per key and holds a failed one aside until a
 * flown record with the same key replaces it. Json adds the failures still held to copies of the
 * statistics, so it can be called at any time and again. SummaryText works from that JSON alone,
 * including fields a caller has added, such as "files". KeySet and KeyHash let the builder
 * remember flown keys as 64-bit numbers instead of strings.
 */
#include "evaluation/summary.h"

#include <algorithm>
#include <cmath>

#include "base/text_safety.h"
#include "evaluation/tables.h"
#include "lander_assert.h"
#include "render/report.h"
#include "scenarios/jobs.h"
#include "scenarios/scenario_identity.h"

namespace sim {

namespace {

using nlohmann::json;

}  // namespace

// Seeds in numeric order ("seed 9" before "seed 10"), after the scenarios by
// name, so the error list reads in the order the flights were planned.
bool JobOrder(const std::string& a, const std::string& b) {
    // True, with the number in *n, for "seed " and one to ten digits; the length limit keeps
    // stoull from overflowing. Other names are compared as text.
    auto seed = [](const std::string& job, uint64_t* n) {
        if (job.compare(0, 5, "seed ") != 0 || job.size() > 15 || job.size() == 5) return false;
        if (job.find_first_not_of("0123456789", 5) != std::string::npos) return false;
        *n = std::stoull(job.substr(5));
        return true;
    };
    uint64_t na = 0, nb = 0;
    const bool sa = seed(a, &na), sb = seed(b, &nb);
    // Just one of the two is a seed here. If it is b, then a is the scenario and goes first, so sb
    // is the answer.
    if (sa != sb) return sb;  // scenarios first
    return sa ? na < nb : a < b;
}

namespace {

// A field that is missing or not a string, such as a null commit, shows as "-". Text from a record
// is escaped before it reaches the terminal.
std::string HostLabel(const json& host, const char* field) {
    const auto it = host.find(field);
    return it != host.end() && it->is_string() ? EscapeControls(it->get<std::string>()) : "-";
}

}  // namespace

// 64-bit FNV-1a. The bytes must be unsigned: a negative char would be sign-extended and flip the
// upper bits too, giving other hashes where char is signed.
uint64_t KeyHash(const std::string& key) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    return h;
}

bool KeySet::Contains(uint64_t key) const {
    // Without slots the mask below would wrap to the largest size_t and the probe would read
    // outside the vector.
    if (slots_.empty()) return false;
    // 0 marks an empty slot, so a key of 0 is stored as 1. Insert must make the same change, or
    // such a key would not be found again.
    if (key == 0) key = 1;
    const size_t mask = slots_.size() - 1;
    LANDER_ASSERT((slots_.size() & mask) == 0);  // a power of two, or the mask skips slots
    // Linear probing: with 1024 slots key 1030 starts at slot 6, then tries 7, 8 and on, wrapping
    // at the end. An empty slot ends the search, which works because keys are never removed.
    for (size_t i = key & mask;; i = (i + 1) & mask) {
        if (slots_[i] == key) return true;
        if (slots_[i] == 0) return false;
    }
}

bool KeySet::Insert(uint64_t key) {
    if (key == 0) key = 1;
    // Keeps the table at most half full: 1024 slots take 512 keys, and the next call, 2 * 513 >
    // 1024, doubles them first. An empty set gets its first slots here too. The check comes before
    // the search, so a key already present can also trigger it.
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

// A key's slot depends on the table size, so the keys are inserted anew instead of copied. Insert
// calls Grow, but not again from in here: the old table was at most half full, so its keys fill no
// more than a quarter of the new one.
void KeySet::Grow() {
    std::vector<uint64_t> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), 0);
    // Insert counts the keys again as they go back in.
    size_ = 0;
    for (uint64_t k : old)
        if (k != 0) Insert(k);
}

void SummaryBuilder::AddPlugin(const FlightRecord& r) {
    if (!r.plugin) return;
    const std::string& sha = r.plugin->sha256;
    json& seen = plugins_[sha];
    // operator[] creates a null entry for a new SHA-256. The path and AI name are those of the
    // first record with it; later records only raise the count.
    if (seen.is_null()) {
        seen = {{"sha256", sha},
                {"path", r.plugin->path.value_or("")},
                {"ai_name", r.aiName.value_or("")},
                {"records", 0}};
    }
    seen["records"] = seen["records"].get<uint64_t>() + 1;
}

// True only when a second or further host turns up, so a caller warns once per new host and not on
// each of its records. The first host gives false, as does a record without one.
bool SummaryBuilder::AddHost(const FlightRecord& r) {
    if (!r.host) return false;
    const json& version = r.host->version;
    const json& commit = r.host->commit;
    // dump() keeps the JSON type in the map key: a null commit and the string "null" stay apart.
    json& seen = hosts_[version.dump() + " " + commit.dump()];
    const bool first = seen.is_null();
    if (first) seen = {{"version", version}, {"commit", commit}, {"records", 0}};
    seen["records"] = seen["records"].get<uint64_t>() + 1;
    return first && hosts_.size() > 1;
}

bool SummaryBuilder::MixesScenario(const FlightRecord& r) {
    // The first 16 hex digits make a 64-bit value, and | 1 keeps it from being 0, which stands for
    // no usable hash: "00000000000000a0..." becomes 0xa1. The IsSha256Hex check comes first
    // because stoull throws on text that is not a number.
    const uint64_t scenario = r.scenarioSha256 && IsSha256Hex(*r.scenarioSha256)
                                  ? std::stoull(r.scenarioSha256->substr(0, 16), nullptr, 16) | 1
                                  : 0;
    // emplace leaves an existing entry alone, so later records are compared with the first one of
    // the job. A record with a hash after one without also counts as mixed.
    const auto [at, inserted] =
        scenarioOfJob_.emplace(KeyHash(KeyWithoutScenario(r.key)), scenario);
    if (inserted || at->second == scenario) return false;
    ++mixedScenarios_;
    return true;
}

// The order of an error and a flown record of one key does not matter: both ways end as one flown
// flight. With `fresh` the caller vouches that the key has not been seen; the key is then neither
// looked up nor remembered, so the same key added later without `fresh` would count again.
SummaryBuilder::Added SummaryBuilder::Add(const FlightRecord& r, bool fresh) {
    Added added;
    const std::string& key = r.key;
    const std::string group = by_ == GroupBy::None ? "" : GroupOf(r, by_);
    if (r.IsError()) {
        if (!fresh && flownKeys_.Contains(KeyHash(key))) return added;  // flown after all: history
        // Keyed by flight, so several failed tries leave one entry, the latest. The group is kept
        // with it for Json to count.
        errors_[key] = {r, group};
        return added;
    }
    if (!fresh && !flownKeys_.Insert(KeyHash(key))) {
        ++duplicates_;
        return added;
    }
    // Comes after the duplicate check, so a line merely repeated is not taken for another scenario
    // version.
    if (!fresh) added.mixedScenario = MixesScenario(r);
    // An earlier failure of this flight is settled now that it has flown.
    errors_.erase(key);
    AddPlugin(r);
    added.anotherHost = AddHost(r);
    total_.AddFlown(r);
    if (by_ != GroupBy::None) groups_[group].AddFlown(r);
    ticks_.Add(r);
    added.counted = true;
    return added;
}

std::vector<FlightRecord> SummaryBuilder::ErrorRecords() const {
    std::vector<FlightRecord> records;
    records.reserve(errors_.size());
    for (const auto& e : errors_) records.push_back(e.second.first);
    // Stable, so records with equal job names keep the order errors_ gives them.
    std::stable_sort(
        records.begin(), records.end(),
        [](const FlightRecord& a, const FlightRecord& b) { return JobOrder(a.job, b.job); });
    return records;
}

json SummaryBuilder::Json() const {
    json errors = json::array();
    // Errors are added to copies: a failure held now may still be replaced by a flown record, and
    // a second call must not count it twice.
    GroupStats total = total_;
    std::map<std::string, GroupStats> groups = groups_;
    for (const FlightRecord& e : ErrorRecords())
        errors.push_back({{"job", e.job}, {"error", *e.error}});
    for (const auto& e : errors_) {
        total.AddError();
        // Creates the group if it has no flown flight, so a group with nothing but errors is still
        // listed.
        if (by_ != GroupBy::None) groups[e.second.second].AddError();
    }
    json plugins = json::array();
    for (const auto& p : plugins_) plugins.push_back(p.second);
    json hosts = json::array();
    for (const auto& h : hosts_) hosts.push_back(h.second);
    json summary = total.Json();
    summary["tick_timing"] = ticks_.Json();
    summary["duplicates"] = duplicates_;
    summary["mixed_scenario_jobs"] = mixedScenarios_;
    summary["error_list"] = errors;
    summary["plugins"] = plugins;
    summary["hosts"] = hosts;
    if (by_ != GroupBy::None) {
        summary["by"] = GroupByName(by_);
        json list = json::array();
        for (const auto& g : groups) {
            json entry = {{"group", g.first}};
            // Puts the statistics beside the "group" name in one flat object, where BelowRate
            // looks for "landing_rate".
            entry.update(g.second.Json());
            list.push_back(std::move(entry));
        }
        summary["groups"] = list;
    }
    return summary;
}

std::string SummaryText(const json& s) {
    std::string out;
    auto line = LineWriter(out);
    // unsigned long long matches %llu on every platform, which uint64_t need not.
    auto count = [&s](const char* key) { return Field(s, key).get<unsigned long long>(); };
    auto percent = [&s](const char* key) {
        char buf[32];
        // A rate that is null, as when nothing has flown, prints "-"; get<double>() would throw on
        // it. Rates are fractions, so 0.875 is shown as 87.5.
        if (!Field(s, key).is_number()) return std::string("-");
        std::snprintf(buf, sizeof buf, "%s %%", Num(100.0 * Field(s, key).get<double>(), 1));
        return std::string(buf);
    };
    std::string where;
    if (s.contains("workers")) {
        const unsigned workers = Field(s, "workers");
        char buf[64];
        std::snprintf(buf, sizeof buf, " (%u worker%s, %.1f s wall)", workers,
                      workers == 1 ? "" : "s", Field(s, "wall_seconds").get<double>());
        where = buf;
    }
    // "files" replaces the workers text if a summary has both.
    if (s.contains("files")) {
        const int files = Field(s, "files");
        where = " (from " + std::to_string(files) + (files == 1 ? " file)" : " files)");
    }
    line("flights          %llu flown%s", count("flown"), where.c_str());
    std::string interval;
    if (s.contains("landing_rate_ci95") && Field(s, "landing_rate_ci95").is_array())
        interval = "; 95 % interval " + PercentRange(Field(s, "landing_rate_ci95"));
    line("landing rate     %s (%llu landed%s)", percent("landing_rate").c_str(), count("landed"),
         interval.c_str());
    line("crashed          %llu (%s)", count("crashed"), percent("crash_rate").c_str());
    line("out of bounds    %llu (%s)", count("out_of_bounds"),
         percent("out_of_bounds_rate").c_str());
    line("timeout          %llu (%s)", count("timeout"), percent("timeout_rate").c_str());
    for (const char* key : {"touchdown_speed", "landing_speed"}) {
        const json& p = Field(s, key);
        // Made a std::string because == on two char pointers would compare addresses, not text.
        const char* label =
            std::string(key) == "touchdown_speed" ? "touchdown speed" : "landing speed";
        // Without a median there are no values to show, and reading the percentiles as numbers
        // would throw.
        if (!Field(p, "p50").is_number()) {
            line("%-16s n=0  -", label);
            continue;
        }
        line("%-16s n=%llu  p10 %s  p50 %s  p90 %s  max %s", label,
             Field(p, "count").get<unsigned long long>(), Num(Field(p, "p10").get<double>(), 3),
             Num(Field(p, "p50").get<double>(), 3), Num(Field(p, "p90").get<double>(), 3),
             Num(Field(p, "max").get<double>(), 3));
    }
    if (s.contains("causes")) {
        std::string causes;
        // Goes by the list of causes, not the JSON object, whose keys come back in alphabetical
        // order.
        for (const std::string& cause : FailureCauses())
            causes += (causes.empty() ? "" : ", ") + CauseLabel(cause) + " " +
                      std::to_string(Field(Field(s, "causes"), cause).get<unsigned long long>());
        line("not landed       %s", causes.c_str());
    }
    if (s.contains("time_to_land")) {
        const json& p = Field(s, "time_to_land");
        if (Field(p, "p50").is_number())
            line("time to land     n=%llu  p10 %.3f  p50 %.3f  p90 %.3f  max %.3f",
                 Field(p, "count").get<unsigned long long>(), Field(p, "p10").get<double>(),
                 Field(p, "p50").get<double>(), Field(p, "p90").get<double>(),
                 Field(p, "max").get<double>());
        else
            line("time to land     n=0  -");
    }
    if (Field(s, "mean_flight_time").is_number())
        line("mean flight time %s", Num(Field(s, "mean_flight_time").get<double>(), 3));
    else
        line("mean flight time -");
    // Left out when the timing is missing or null.
    if (s.contains("tick_timing") && Field(s, "tick_timing").is_object()) {
        const json& t = Field(s, "tick_timing");
        line(
            "tick time        mean %.1f us, flights' p99 p50 %.1f p90 %.1f, max %.1f us (%s); "
            "%llu over 1 ms, %llu over a 60 Hz frame, of %llu Ticks",
            Field(t, "mean_us").get<double>(),
            Field(Field(t, "flight_p99_us"), "p50").get<double>(),
            Field(Field(t, "flight_p99_us"), "p90").get<double>(), Field(t, "max_us").get<double>(),
            EscapeControls(Field(t, "slowest_job").get<std::string>()).c_str(),
            Field(t, "over_1ms").get<unsigned long long>(),
            Field(t, "over_frame").get<unsigned long long>(),
            Field(t, "ticks").get<unsigned long long>());
    }
    if (s.contains("groups")) {
        line("");
        // The table is finished text, so it is appended directly and not given to line(), whose
        // first argument is a format.
        out += TextTable(GroupTableRows(s));
        line("");
    }
    if (count("duplicates") > 0)
        line("duplicates       %llu records of flights already counted, ignored",
             count("duplicates"));
    const json& errors = Field(s, "error_list");
    if (!errors.empty()) {
        line("errors           %zu, not flown and in no rate:", errors.size());
        // With 23 errors, 20 are listed and the last line says "3 more".
        constexpr size_t SHOWN = 20;
        for (size_t i = 0; i < errors.size() && i < SHOWN; ++i)
            line("  %-14s %s", Field(errors[i], "job").get<std::string>().c_str(),
                 Field(errors[i], "error").get<std::string>().c_str());
        if (errors.size() > SHOWN)
            line("  ... and %zu more in the JSON summary", errors.size() - SHOWN);
    }
    // One build is the normal case and gets no list. %.12s prints the first 12 characters of the
    // SHA-256, enough to tell builds apart by eye.
    if (Field(s, "plugins").size() > 1) {
        line("plug-ins         %zu different builds in these records:", Field(s, "plugins").size());
        for (const json& p : Field(s, "plugins"))
            line("  %.12s  %s (%llu records)", Field(p, "sha256").get<std::string>().c_str(),
                 Field(p, "path").get<std::string>().c_str(),
                 Field(p, "records").get<unsigned long long>());
    }
    if (s.contains("hosts") && Field(s, "hosts").size() > 1) {
        line("lander-sim       %zu different versions in these records:", Field(s, "hosts").size());
        for (const json& h : Field(s, "hosts"))
            line("  %s  %s (%llu records)", HostLabel(h, "version").c_str(),
                 HostLabel(h, "commit").c_str(), Field(h, "records").get<unsigned long long>());
    }
    // value() gives 0 when the key is absent, so such a summary prints no line here.
    if (s.value("mixed_scenario_jobs", 0ull) > 0)
        line("mixed            %llu jobs flown on more than one version of their scenario",
             Field(s, "mixed_scenario_jobs").get<unsigned long long>());
    return out;
}

}  // namespace sim
